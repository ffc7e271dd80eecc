#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "core/lzham/lzham.h"
#include "core/lzham/lzham_models.h"
#include "core/lzham/lzham_symbol_codec.h"
#include "tests/support/orvex_gtest_support.h"

namespace lzham {
namespace {

using orvex_test::ReadLzhamVector;

struct result {
  decompress_status status;
  size_t consumed;
  size_t produced;
  std::vector<uint8_t> out;
};

// Decodes into an output of exactly out_size bytes, the way the compressed
// container does.
result Decode(const std::vector<uint8_t>& stream, size_t out_size, decompress_params params = {}) {
  decompressor d;
  result r{};
  EXPECT_EQ(d.Init(params), decompress_status::success);
  r.out.assign(out_size, 0xCC);
  r.status = d.Decompress(stream.data(), stream.size(), r.consumed, r.out.data(), r.out.size(), r.produced);
  return r;
}

const char* const kVectors[] = {"empty",      "one_byte", "sentence",   "pattern7_64k", "random_100k",
                                "props_300k", "big_3m",   "x_huge_len", "x_resets_sync"};

TEST(LzhamDecoder, DecodesEveryVectorExactly) {
  for (const char* name : kVectors) {
    const auto stream = ReadLzhamVector(std::string(name) + ".lzham");
    const auto expected = ReadLzhamVector(std::string(name) + ".bin");
    const result r = Decode(stream, expected.size());
    EXPECT_EQ(r.status, decompress_status::success) << name;
    EXPECT_EQ(r.produced, expected.size()) << name;
    EXPECT_EQ(r.consumed, stream.size()) << name;
    EXPECT_TRUE(r.out == expected) << name;
  }
}

TEST(LzhamDecoder, OneStateDecodesStreamAfterStream) {
  // Model state left over from one stream must not leak into the next.
  decompressor d;
  ASSERT_EQ(d.Init({}), decompress_status::success);
  for (const char* name : {"props_300k", "sentence", "x_resets_sync", "props_300k", "empty", "sentence"}) {
    const auto stream = ReadLzhamVector(std::string(name) + ".lzham");
    const auto expected = ReadLzhamVector(std::string(name) + ".bin");
    std::vector<uint8_t> out(expected.size());
    size_t consumed = 0, produced = 0;
    ASSERT_EQ(d.Decompress(stream.data(), stream.size(), consumed, out.data(), out.size(), produced),
              decompress_status::success)
        << name;
    ASSERT_TRUE(out == expected) << name;
  }
}

TEST(LzhamDecoder, BytesAfterTheEndBlockAreIgnored) {
  auto stream = ReadLzhamVector("sentence.lzham");
  const auto expected = ReadLzhamVector("sentence.bin");
  const size_t size = stream.size();
  stream.insert(stream.end(), {0x12, 0x34, 0x56});
  const result r = Decode(stream, expected.size());
  EXPECT_EQ(r.status, decompress_status::success);
  EXPECT_EQ(r.consumed, size);
  EXPECT_TRUE(r.out == expected);
}

TEST(LzhamDecoder, OutputSizeMustMatchExactly) {
  for (const char* name : {"sentence", "one_byte", "pattern7_64k", "random_100k", "x_huge_len"}) {
    const auto stream = ReadLzhamVector(std::string(name) + ".lzham");
    const auto expected = ReadLzhamVector(std::string(name) + ".bin");
    // A larger buffer would keep a zero-filled tail: the stream is short.
    const result longer = Decode(stream, expected.size() + 1);
    EXPECT_EQ(longer.status, decompress_status::failed_short_output) << name;
    EXPECT_EQ(longer.produced, expected.size()) << name;
  }
  EXPECT_EQ(Decode(ReadLzhamVector("empty.lzham"), 1).status, decompress_status::failed_short_output);
}

// A valid stream in an output too small for it reports the output full, whether the
// item that does not fit is a literal, a short match or a huge one, and wherever the
// end falls: that is what makes a caller that sized the output by a guess grow it
// (any other status is taken as damage). Nothing is written past the end (the
// sanitizer build checks the bound) and what was produced is the stream's start.
TEST(LzhamDecoder, TooSmallAnOutputIsReportedAsFull) {
  for (const char* name : {"sentence", "one_byte", "pattern7_64k", "random_100k", "props_300k", "x_huge_len",
                           "x_resets_sync"}) {
    const auto stream = ReadLzhamVector(std::string(name) + ".lzham");
    const auto expected = ReadLzhamVector(std::string(name) + ".bin");
    const size_t n = expected.size();
    for (size_t size : {size_t(0), size_t(1), n / 7, n / 3, n / 2, n - n / 5, n - 2, n - 1}) {
      if (size >= n) continue;
      std::vector<uint8_t> out(size);
      decompressor d;
      ASSERT_EQ(d.Init({}), decompress_status::success);
      size_t consumed = 0, produced = 0;
      const decompress_status s =
          d.Decompress(stream.data(), stream.size(), consumed, out.data(), out.size(), produced);
      EXPECT_EQ(s, decompress_status::failed_dest_buf_too_small) << name << " into " << size;
      ASSERT_LE(produced, size);
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + produced, expected.begin())) << name << " into " << size;
    }
  }
}

TEST(LzhamDecoder, WrongAdler32Fails) {
  for (const char* name : {"empty", "one_byte", "sentence", "props_300k"}) {
    auto stream = ReadLzhamVector(std::string(name) + ".lzham");
    const auto expected = ReadLzhamVector(std::string(name) + ".bin");
    stream.back() ^= 0x01;
    EXPECT_EQ(Decode(stream, expected.size()).status, decompress_status::failed_adler32) << name;
  }
}

TEST(LzhamDecoder, TruncatedStreamsFail) {
  for (const char* name : {"empty", "one_byte", "sentence", "pattern7_64k", "x_huge_len", "props_300k"}) {
    const auto stream = ReadLzhamVector(std::string(name) + ".lzham");
    const auto expected = ReadLzhamVector(std::string(name) + ".bin");
    const size_t step = stream.size() > 1000 ? 997 : 1;
    for (size_t cut = 0; cut < stream.size(); cut += step) {
      const std::vector<uint8_t> part(stream.begin(), stream.begin() + cut);
      const result r = Decode(part, expected.size());
      ASSERT_NE(r.status, decompress_status::success) << name << " cut at " << cut;
      ASSERT_LE(r.consumed, part.size()) << name << " cut at " << cut;
    }
  }
  // The raw block of random_100k running past the input.
  auto raw = ReadLzhamVector("random_100k.lzham");
  raw.resize(raw.size() - 100);
  EXPECT_EQ(Decode(raw, 102400).status, decompress_status::failed_expected_more_raw_bytes);
}

// A flipped bit either makes the stream fail or, when it lands in padding
// that no decoder reads, still gives the exact input: never wrong bytes
// reported as success.
TEST(LzhamDecoder, FlippedBitsNeverGiveWrongOutput) {
  for (const char* name : {"one_byte", "sentence", "pattern7_64k", "x_huge_len", "x_resets_sync"}) {
    const auto stream = ReadLzhamVector(std::string(name) + ".lzham");
    const auto expected = ReadLzhamVector(std::string(name) + ".bin");
    // Spread about 300 flips over each stream, primes apart to vary the bit.
    const size_t step = stream.size() * 8 > 600 ? (stream.size() * 8 / 300) | 1 : 1;
    size_t failures = 0, tried = 0;
    for (size_t bit = 0; bit < stream.size() * 8; bit += step) {
      auto damaged = stream;
      damaged[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
      const result r = Decode(damaged, expected.size());
      ++tried;
      if (r.status == decompress_status::success)
        ASSERT_TRUE(r.out == expected) << name << " bit " << bit;
      else
        ++failures;
    }
    EXPECT_GT(failures, tried / 2) << name;
  }
}

struct header_case {
  std::vector<uint8_t> stream;
  decompress_status status;
};

TEST(LzhamDecoder, FramingAndBlockChecks) {
  using ds = decompress_status;
  const header_case cases[] = {
      {{}, ds::needs_more_input},
      {{0x6E}, ds::needs_more_input},
      {{0x6E, 0xCD}, ds::needs_more_input},                                      // no end block
      {{0x6E, 0xCE, 0xC0, 0, 0, 0, 1}, ds::failed_bad_zlib_header},              // check mod 31
      {{0x68, 0x81, 0xC0, 0, 0, 0, 1}, ds::failed_bad_zlib_header},              // deflate, not LZHAM
      {{0x6E, 0x32, 0, 0, 0, 0, 0xC0, 0, 0, 0, 1}, ds::failed_need_seed_bytes},  // FDICT set
      {{0x6E, 0xCD, 0xC0, 0, 0, 0, 1}, ds::success},
      {{0x6E, 0xCD, 0xC0, 0, 0, 0}, ds::needs_more_input},  // Adler-32 cut short
      // Sync blocks: marker 0000 FFFF, then the end block.
      {{0x6E, 0xCD, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xC0, 0, 0, 0, 1}, ds::success},
      // Every flush type of a sync block is decoded through: update-rate
      // reset, full reset, plain sync.
      {{0x6E, 0xCD, 0x10, 0x00, 0x00, 0xFF, 0xFF, 0xC0, 0, 0, 0, 1}, ds::success},
      {{0x6E, 0xCD, 0x20, 0x00, 0x00, 0xFF, 0xFF, 0xC0, 0, 0, 0, 1}, ds::success},
      {{0x6E, 0xCD, 0x30, 0x00, 0x00, 0xFF, 0xFF, 0xC0, 0, 0, 0, 1}, ds::success},
      {{0x6E, 0xCD, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0xC0, 0, 0, 0, 1}, ds::failed_bad_sync_block},
      {{0x6E, 0xCD, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xC0, 0, 0, 0, 1}, ds::failed_bad_sync_block},
      // Raw block of one byte 'A' (one_byte.lzham), then with a wrong check byte.
      {{0x6E, 0xCD, 0x80, 0, 0, 0, 0, 0x41, 0xC0, 0x00, 0x42, 0x00, 0x42}, ds::success},
      {{0x6E, 0xCD, 0x80, 0, 0, 0, 0x40, 0x41, 0xC0, 0x00, 0x42, 0x00, 0x42}, ds::failed_bad_raw_block},
      // Raw block claiming 2 bytes (field 1, check 1) with only one there.
      {{0x6E, 0xCD, 0x80, 0, 0, 0x40, 0x40, 0x41}, ds::failed_expected_more_raw_bytes},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const size_t out_size = c.stream.size() == 13 ? 1 : 0;
    const result r = Decode(c.stream, out_size);
    EXPECT_EQ(r.status, c.status) << "case " << i;
    EXPECT_LE(r.consumed, c.stream.size()) << "case " << i;
  }
}

// Builds a compressed block holding only arithmetic bits, each coded with a
// fresh model (p = 1/2), as the decoder reads them before it fails.
std::vector<uint8_t> ArithOnlyStream(const std::vector<uint32_t>& bits) {
  arith_encoder enc;
  enc.Reset();
  for (uint32_t b : bits) {
    bit_model m;
    enc.Encode(b, m);
  }
  enc.Flush();
  bit_writer w;
  w.Put(0x6E, 8);
  w.Put(0xCD, 8);
  w.Put(kBlockCompressed, 2);
  for (int i = 0; i < 4; ++i) w.Put(enc.Bytes()[i], 8);
  w.Put(kFlushNone, 2);
  w.Align();
  std::vector<uint8_t> out = w.Bytes();
  out.insert(out.end(), 8, 0);
  return out;
}

TEST(LzhamDecoder, MatchBeforeAnyOutputIsABadCode) {
  // is_match = 1, is_rep = 1, is_rep0 = 1, is_rep0_single = 1: a one-byte
  // copy from distance 1 at the very start of the output.
  const result r = Decode(ArithOnlyStream({1, 1, 1, 1}), 16);
  EXPECT_EQ(r.status, decompress_status::failed_bad_code);
  EXPECT_EQ(r.produced, 0u);
}

TEST(LzhamDecoder, ParametersAreChecked) {
  struct param_case {
    uint32_t dict_log2, rate, flags, seed;
    decompress_status status;
  };
  const param_case cases[] = {
      {21, 20, kDecompFlagOutputUnbuffered | kDecompFlagReadZlibStream, 0, decompress_status::success},
      {15, 0, kDecompFlagReadZlibStream, 0, decompress_status::success},
      {29, 1, kDecompFlagReadZlibStream | kDecompFlagComputeAdler32, 0, decompress_status::success},
      {14, 20, kDecompFlagReadZlibStream, 0, decompress_status::invalid_parameter},
      {30, 20, kDecompFlagReadZlibStream, 0, decompress_status::invalid_parameter},
      {21, 21, kDecompFlagReadZlibStream, 0, decompress_status::invalid_parameter},
      {21, 20, kDecompFlagOutputUnbuffered, 0, decompress_status::invalid_parameter},
      {21, 20, kDecompFlagReadZlibStream, 16, decompress_status::invalid_parameter},
  };
  for (const auto& c : cases) {
    decompress_params p;
    p.dict_size_log2 = c.dict_log2;
    p.table_update_rate = c.rate;
    p.decompress_flags = c.flags;
    p.num_seed_bytes = c.seed;
    decompressor d;
    EXPECT_EQ(d.Init(p), c.status) << c.dict_log2 << " " << c.rate << " " << c.flags << " " << c.seed;
    if (c.status != decompress_status::success) {
      // A state whose set-up failed refuses to decode.
      const std::vector<uint8_t> empty = {0x6E, 0xCD, 0xC0, 0, 0, 0, 1};
      size_t consumed = 0, produced = 0;
      EXPECT_EQ(d.Decompress(empty.data(), empty.size(), consumed, nullptr, 0, produced),
                decompress_status::failed_initializing);
    }
  }
}

}  // namespace
}  // namespace lzham
