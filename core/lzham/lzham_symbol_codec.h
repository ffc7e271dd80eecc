// Encoder-side bit output and binary arithmetic encoder of the LZHAM stream.
//
// The stream is one bit stream, most significant bit first. The arithmetic
// coder's bytes are 8-bit fields inside it, placed where the decoder's
// renormalisation reads them; the encoder therefore produces the coder's bytes
// first (arith_encoder) and interleaves them with the plain fields afterwards,
// tracking the decoder's range with arith_range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/lzham/lzham_models.h"

namespace lzham {

// Appends fields most significant bit first.
class bit_writer {
 public:
  void Clear() {
    bytes_.clear();
    acc_ = 0;
    acc_bits_ = 0;
  }
  // Writes the low `count` bits of value (count 0..32).
  void Put(uint32_t value, uint32_t count) {
    if (count == 0) return;
    acc_ = (acc_ << count) | (value & (count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1)));
    acc_bits_ += count;
    while (acc_bits_ >= 8) {
      acc_bits_ -= 8;
      bytes_.push_back(static_cast<uint8_t>(acc_ >> acc_bits_));
    }
  }
  // Pads with 0 bits up to the next byte boundary.
  void Align() {
    if (acc_bits_ != 0) Put(0, 8 - acc_bits_);
  }
  uint64_t BitCount() const { return bytes_.size() * 8ull + acc_bits_; }
  // The whole bytes written so far (call Align first to include the last bits).
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;  // only the low acc_bits_ bits are pending
  uint32_t acc_bits_ = 0;
};

// Binary arithmetic encoder for one compressed block. Encode updates the bit
// model exactly as the decoder will.
class arith_encoder {
 public:
  void Reset() {
    low_ = 0;
    range_ = 0xFFFFFFFFu;
    bytes_.clear();
  }
  void Encode(uint32_t bit, bit_model& model) {
    uint32_t x = model.p * (range_ >> kBitModelTotalBits);
    if (bit) {
      uint32_t new_low = low_ + x;
      if (new_low < low_) PropagateCarry();
      low_ = new_low;
      range_ -= x;
    } else {
      range_ = x;
    }
    model.Update(bit);
    while (range_ < (1u << 24)) {
      bytes_.push_back(static_cast<uint8_t>(low_ >> 24));
      low_ <<= 8;
      range_ <<= 8;
    }
  }
  // Ends the block's arithmetic data; afterwards Bytes() holds at least the
  // four start bytes the decoder reads.
  void Flush();
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void PropagateCarry();

  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  std::vector<uint8_t> bytes_;
};

// The decoder's view of the arithmetic range, for placing the encoder's bytes:
// before each arithmetic bit the decoder reads BytesBeforeBit() bytes, then
// the range follows the bit.
struct arith_range {
  uint32_t range = 0xFFFFFFFFu;

  void Reset() { range = 0xFFFFFFFFu; }
  // Number of 8-bit fields the decoder reads right before the next bit, and
  // the range renormalised accordingly.
  uint32_t BytesBeforeBit() {
    uint32_t count = 0;
    while (range < (1u << 24)) {
      range <<= 8;
      ++count;
    }
    return count;
  }
  // p is the model's probability before the update of this bit.
  void AfterBit(uint32_t bit, uint32_t p) {
    uint32_t x = p * (range >> kBitModelTotalBits);
    range = bit ? range - x : x;
  }
};

}  // namespace lzham
