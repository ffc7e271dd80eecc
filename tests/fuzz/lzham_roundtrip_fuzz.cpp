// Compresses arbitrary bytes with the LZHAM encoder and decodes them again:
// the stream must decode to exactly the input, and feeding the compressor in
// pieces (of the size given by the first byte) through a small output window
// must give the same bytes as one piece.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/lzham/lzham.h"

namespace {

std::vector<uint8_t> Compress(const uint8_t* data, size_t size, size_t piece, size_t window) {
  lzham::compressor c;
  if (c.Init({}) != lzham::compress_status::success) std::abort();
  std::vector<uint8_t> stream;
  std::vector<uint8_t> out(window);
  size_t pos = 0;
  lzham::compress_status s;
  do {
    size_t in_size = std::min(size - pos, piece);
    size_t out_size = out.size();
    const auto flush = pos + in_size == size ? lzham::flush_type::finish : lzham::flush_type::no_flush;
    s = c.Compress(data + pos, in_size, out.data(), out_size, flush);
    pos += in_size;
    stream.insert(stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out_size));
  } while (static_cast<int>(s) < static_cast<int>(lzham::compress_status::success));
  if (s != lzham::compress_status::success || pos != size) std::abort();
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = size_t{data[0]} + 1;
  ++data;
  --size;

  const std::vector<uint8_t> stream = Compress(data, size, SIZE_MAX, 65536);
  if (Compress(data, size, piece, 3) != stream) std::abort();

  static lzham::decompressor* state = new lzham::decompressor();
  if (state->Init({}) != lzham::decompress_status::success) std::abort();
  std::vector<uint8_t> out(size);
  size_t consumed = 0, produced = 0;
  if (state->Decompress(stream.data(), stream.size(), consumed, out.data(), out.size(), produced) !=
          lzham::decompress_status::success ||
      produced != size || (size != 0 && std::memcmp(out.data(), data, size) != 0)) {
    std::abort();
  }
  return 0;
}
