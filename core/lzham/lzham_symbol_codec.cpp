#include "core/lzham/lzham_symbol_codec.h"

namespace lzham {

void arith_encoder::PropagateCarry() {
  for (size_t i = bytes_.size(); i > 0; --i) {
    if (bytes_[i - 1] == 0xFF) {
      bytes_[i - 1] = 0;
    } else {
      ++bytes_[i - 1];
      return;
    }
  }
}

void arith_encoder::Flush() {
  // Pick a value inside the final interval that needs as few bytes as
  // possible; the decoder reads zeros for anything not written.
  uint32_t new_low;
  if (range_ > (1u << 25)) {
    new_low = low_ + (1u << 24);
    range_ = 1u << 23;
  } else {
    new_low = low_ + (1u << 23);
    range_ = 1u << 15;
  }
  if (new_low < low_) PropagateCarry();
  low_ = new_low;
  do {
    bytes_.push_back(static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
    range_ <<= 8;
  } while (range_ < (1u << 24));
  while (bytes_.size() < 4) bytes_.push_back(0);
}

}  // namespace lzham
