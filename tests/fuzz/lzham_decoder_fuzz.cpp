// Feeds arbitrary bytes to the LZHAM decoder. Input layout: a 4-byte
// little-endian output size (bounded below), then the stream. The seeds are
// the reference vectors in that layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/lzham/lzham.h"
#include "core/lzham/lzham_models.h"

namespace {
constexpr uint32_t kMaxOutput = 1u << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t out_size = (static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                             static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24) %
                            (kMaxOutput + 1);
  // Exact-size copies, so that any read or write outside them is caught.
  const std::vector<uint8_t> in(data + 4, data + size);
  std::vector<uint8_t> out(out_size);

  static lzham::decompressor* state = [] {
    auto* d = new lzham::decompressor();
    if (d->Init({}) != lzham::decompress_status::success) std::abort();
    return d;
  }();
  size_t consumed = 0, produced = 0;
  const lzham::decompress_status status =
      state->Decompress(in.data(), in.size(), consumed, out.data(), out.size(), produced);
  if (consumed > in.size() || produced > out.size()) std::abort();
  if (status == lzham::decompress_status::success && (produced != out.size() || consumed < 7)) std::abort();
  return 0;
}
