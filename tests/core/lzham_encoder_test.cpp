#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lzham/lzham.h"
#include "tests/support/orvex_gtest_support.h"

namespace lzham {
namespace {

using orvex_test::ReadLzhamVector;

struct compressed {
  compress_status status;
  std::vector<uint8_t> stream;
};

// Drives the compressor the way the compressed container does: all input not
// yet consumed, at most in_piece bytes of it per call, and an output window of
// out_window bytes, repeating while the status is below success.
compressed Compress(const std::vector<uint8_t>& input, size_t in_piece = SIZE_MAX, size_t out_window = 65536,
                    const compress_params& params = {}) {
  compressor c;
  compressed r{c.Init(params), {}};
  if (IsFailure(r.status)) return r;
  std::vector<uint8_t> window(out_window);
  size_t pos = 0;
  do {
    size_t in_size = std::min(input.size() - pos, in_piece);
    size_t out_size = window.size();
    const flush_type flush = pos + in_size == input.size() ? flush_type::finish : flush_type::no_flush;
    r.status = c.Compress(input.data() + pos, in_size, window.data(), out_size, flush);
    pos += in_size;
    r.stream.insert(r.stream.end(), window.begin(), window.begin() + out_size);
  } while (static_cast<int>(r.status) < static_cast<int>(compress_status::success));
  EXPECT_EQ(pos, input.size());
  return r;
}

decompress_status Decode(const std::vector<uint8_t>& stream, size_t size, std::vector<uint8_t>& out,
                         uint32_t dict_size_log2 = 21) {
  decompressor d;
  decompress_params params;
  params.dict_size_log2 = dict_size_log2;
  EXPECT_EQ(d.Init(params), decompress_status::success);
  out.assign(size, 0xCC);
  size_t consumed = 0, produced = 0;
  return d.Decompress(stream.data(), stream.size(), consumed, out.data(), out.size(), produced);
}

std::vector<uint8_t> Lcg(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  uint32_t x = seed;
  for (auto& b : v) {
    x = 1664525u * x + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t size) {
  return std::vector<uint8_t>(v.begin() + from, v.begin() + from + size);
}

constexpr size_t kBlock = 256 * 1024;  // the compressor's block size with a 2 MiB dictionary

TEST(LzhamEncoder, EmptyAndOneByteStreamsAreExact) {
  // Worked out by hand: header 6E CD; the empty input is only the end block
  // (11 + 6 pad bits, Adler-32 1); one byte does not shrink, so it is a raw
  // block (10, length-1 = 0 in 24 bits, check 0, pad) and the end block with
  // Adler-32 of "A" = 0x00420042.
  EXPECT_EQ(Compress({}).stream, (std::vector<uint8_t>{0x6E, 0xCD, 0xC0, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Compress({'A'}).stream, (std::vector<uint8_t>{0x6E, 0xCD, 0x80, 0x00, 0x00, 0x00, 0x00, 0x41,
                                                          0xC0, 0x00, 0x42, 0x00, 0x42}));
}

TEST(LzhamEncoder, RoundTrips) {
  const auto props = ReadLzhamVector("props_300k.bin");
  const auto random = Lcg(100000, 1);
  struct test_case {
    const char* name;
    std::vector<uint8_t> input;
  };
  const std::vector<test_case> cases = {
      {"two bytes", {'a', 'b'}},
      {"run", std::vector<uint8_t>(1000, 'a')},
      {"run over blocks", std::vector<uint8_t>(3 * kBlock + 17, 0)},
      {"sentence", ReadLzhamVector("sentence.bin")},
      {"pattern", ReadLzhamVector("pattern7_64k.bin")},
      {"random", random},
      {"huge lengths", ReadLzhamVector("x_huge_len.bin")},
      {"props", props},
      {"big, over 2 MiB", ReadLzhamVector("big_3m.bin")},
      {"one block less one", Slice(props, 0, kBlock - 1)},
      {"exactly one block", Slice(props, 0, kBlock)},
      {"one block and one byte", Slice(props, 0, kBlock + 1)},
      // Repeats that straddle the block boundary: matches must stop at it.
      {"repeat across boundary", Concat({Lcg(kBlock - 50, 2), Lcg(5000, 2)})},
      // A copy at 2 MiB + 1: just out of reach, so it must be coded some other way.
      {"copy just beyond the window", Concat({Lcg(1 << 21, 7), {'x'}, Slice(Lcg(1 << 21, 7), 0, 70000)})},
      // Every byte value in both literal contexts.
      {"all byte values", Concat({Lcg(3000, 3), Lcg(3000, 3), Lcg(3000, 4), Lcg(3000, 3)})},
  };
  for (const auto& c : cases) {
    const compressed z = Compress(c.input);
    ASSERT_EQ(z.status, compress_status::success) << c.name;
    std::vector<uint8_t> out;
    EXPECT_EQ(Decode(z.stream, c.input.size(), out), decompress_status::success) << c.name;
    EXPECT_TRUE(out == c.input) << c.name;
  }
}

TEST(LzhamEncoder, CompressesLikeTheReference) {
  // Ratio guards against a parser that silently stops finding matches; the
  // reference codec's sizes are 190, 78965 and 1416708 bytes.
  struct test_case {
    const char* name;
    size_t max_size;
  };
  for (const test_case& c :
       {test_case{"pattern7_64k", 190}, test_case{"props_300k", 85282}, test_case{"big_3m", 1629214}}) {
    const compressed z = Compress(ReadLzhamVector(std::string(c.name) + ".bin"));
    EXPECT_LE(z.stream.size(), c.max_size) << c.name;
  }
}

TEST(LzhamEncoder, SameBytesHoweverTheInputAndOutputAreSplit) {
  const auto props = ReadLzhamVector("props_300k.bin");
  const auto input = Concat({props, Lcg(20000, 9), Slice(props, 1000, 300000)});
  const compressed whole = Compress(input);
  ASSERT_EQ(whole.status, compress_status::success);
  EXPECT_EQ(Compress(input).stream, whole.stream);
  EXPECT_EQ(Compress(input, 1000, 65536).stream, whole.stream);
  EXPECT_EQ(Compress(input, 65536 + 3, 7).stream, whole.stream);
  EXPECT_EQ(Compress(input, kBlock, 1).stream, whole.stream);

  const auto small = ReadLzhamVector("sentence.bin");
  EXPECT_EQ(Compress(small, 1, 1).stream, Compress(small).stream);
}

compress_params WithHelper(bool helper) {
  compress_params p;
  p.max_helper_threads = helper ? 1 : 0;
  return p;
}

TEST(LzhamEncoder, SameBytesWithAndWithoutTheHelperThread) {
  // Without the helper every block is searched as it is parsed; with it the
  // next block is searched ahead on the helper thread. Both must give the same
  // stream, block boundaries, raw blocks and splits included. (The window's
  // move while a block waits is covered by the long input test below, which
  // runs with the helper.)
  const auto props = ReadLzhamVector("props_300k.bin");
  const auto big = ReadLzhamVector("big_3m.bin");
  struct test_case {
    const char* name;
    std::vector<uint8_t> input;
    size_t in_piece;
    size_t out_window;
  };
  const std::vector<test_case> cases = {
      {"one block and one byte", Slice(props, 0, kBlock + 1), SIZE_MAX, 65536},
      {"exactly two blocks", Concat({Slice(props, 0, kBlock), Slice(props, 7, kBlock)}), SIZE_MAX, 65536},
      {"run over blocks", std::vector<uint8_t>(3 * kBlock + 17, 0), SIZE_MAX, 65536},
      {"raw block between", Concat({Slice(props, 0, kBlock), Lcg(kBlock, 5), Slice(props, 40000, kBlock)}),
       SIZE_MAX, 65536},
      {"small pieces", Concat({props, Slice(props, 1000, 300000)}), 1000, 65536},
      {"block pieces, tiny window", Slice(big, 0, 5 * kBlock / 2), kBlock, 7},
  };
  for (const auto& c : cases) {
    const compressed alone = Compress(c.input, SIZE_MAX, 65536, WithHelper(false));
    const compressed helped = Compress(c.input, c.in_piece, c.out_window, WithHelper(true));
    ASSERT_EQ(alone.status, compress_status::success) << c.name;
    ASSERT_EQ(helped.status, compress_status::success) << c.name;
    EXPECT_TRUE(helped.stream == alone.stream) << c.name;
  }
}

size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(LzhamEncoder, HelperThreadLivesAsLongAsTheCompressor) {
  const auto input = Concat({ReadLzhamVector("props_300k.bin"), ReadLzhamVector("props_300k.bin"),
                             ReadLzhamVector("props_300k.bin")});
  // Counted after one compression with the helper: a thread sanitizer starts a
  // thread of its own at the first thread the program makes.
  ASSERT_EQ(Compress(input).status, compress_status::success);
  const size_t before = ThreadCount();
  for (const bool helper : {true, false}) {
    {
      compressor c;
      ASSERT_EQ(c.Init(WithHelper(helper)), compress_status::success);
      std::vector<uint8_t> window(1 << 20);
      size_t in_size = input.size(), out_size = window.size();
      EXPECT_EQ(c.Compress(input.data(), in_size, window.data(), out_size, flush_type::no_flush),
                compress_status::needs_more_input);
      EXPECT_EQ(ThreadCount(), before + (helper ? 1 : 0)) << helper;
      compress_status s;
      do {
        in_size = 0;
        out_size = window.size();
        s = c.Compress(nullptr, in_size, window.data(), out_size, flush_type::finish);
      } while (s == compress_status::has_more_output);
      EXPECT_EQ(s, compress_status::success);
    }
    EXPECT_EQ(ThreadCount(), before) << helper;  // joined when the compressor went
  }
}

TEST(LzhamEncoder, IncompressibleBlockIsStoredRawAndTheModelsRestored) {
  // Compressible, random, compressible: the middle block is tried as a
  // compressed block (which adapts the models) and then stored raw. The
  // decoder never sees that attempt, so the third block decodes only if the
  // encoder put its models back (and then applied the third block's
  // update-rate reset to them, as the decoder does).
  const auto props = ReadLzhamVector("props_300k.bin");
  const auto random = Lcg(kBlock, 5);
  const auto input = Concat({Slice(props, 0, kBlock), random, Slice(props, 40000, kBlock)});
  const compressed z = Compress(input);
  ASSERT_EQ(z.status, compress_status::success);
  std::vector<uint8_t> out;
  EXPECT_EQ(Decode(z.stream, input.size(), out), decompress_status::success);
  EXPECT_TRUE(out == input);

  // The raw block carries the random bytes verbatim, after its 5-byte header
  // 10 | length - 1 (24 bits) | check (8 bits) | pad: length 0x40000 gives
  // field 0x3FFFF and check 0xFF ^ 0xFF ^ 0x03 = 0x03.
  auto at = std::search(z.stream.begin(), z.stream.end(), random.begin(), random.end());
  ASSERT_NE(at, z.stream.end());
  ASSERT_GE(at - z.stream.begin(), 5);
  EXPECT_EQ(std::vector<uint8_t>(at - 5, at), (std::vector<uint8_t>{0x80, 0xFF, 0xFF, 0xC0, 0xC0}));
  EXPECT_LT(z.stream.size(), input.size() / 2 + kBlock);

  // After a raw block the next compressed block asks for an update-rate reset:
  // type 01, 32 bits of coder start, then flush type 1 in bits 34-35.
  const auto next = at + static_cast<std::ptrdiff_t>(random.size());
  ASSERT_GT(z.stream.end() - next, 5);
  EXPECT_EQ(next[0] >> 6, 1);
  EXPECT_EQ((next[4] >> 4) & 3, 1);
}

std::vector<uint8_t> Letters(size_t size, uint32_t seed) {
  static const char kAlphabet[] = "etaoinshrdlucmfw";
  std::vector<uint8_t> v(size);
  uint32_t x = seed;
  for (auto& b : v) {
    x = 1664525u * x + 1013904223u;
    b = static_cast<uint8_t>(kAlphabet[x >> 28]);
  }
  return v;
}

TEST(LzhamEncoder, LongInputsKeepFindingMatchesAfterTheWindowMoves) {
  // Past 4 MiB the compressor drops the oldest 2 MiB of its buffer and
  // renumbers its match tables; a copy 1.5 MiB back that straddles that point
  // must still be found and coded right.
  const auto text = Letters(4608 * 1024, 3);
  const auto input = Concat({text, Slice(text, 3 * 1024 * 1024, 1024 * 1024)});
  const compressed z = Compress(input);
  ASSERT_EQ(z.status, compress_status::success);
  std::vector<uint8_t> out;
  EXPECT_EQ(Decode(z.stream, input.size(), out), decompress_status::success);
  EXPECT_TRUE(out == input);
  // 16 letters cost 4 bits each; the copy should cost next to nothing.
  EXPECT_LT(z.stream.size(), text.size() / 2 + 64 * 1024);
}

TEST(LzhamEncoder, SmallDictionaryKeepsDistancesInReach) {
  // With a 32 KiB dictionary a repeat 40000 bytes back cannot be coded (the
  // main table has no slot for it); the stream must still decode.
  const auto part = Lcg(40000, 11);
  const auto input = Concat({part, part, part});
  compress_params params;
  params.dict_size_log2 = 15;
  const compressed z = Compress(input, SIZE_MAX, 65536, params);
  ASSERT_EQ(z.status, compress_status::success);
  EXPECT_EQ(z.stream[0], 0x0E);  // CM 14, CINFO 0
  EXPECT_EQ((z.stream[0] * 256 + z.stream[1]) % 31, 0);
  std::vector<uint8_t> out;
  EXPECT_EQ(Decode(z.stream, input.size(), out, 15), decompress_status::success);
  EXPECT_TRUE(out == input);
}

TEST(LzhamEncoder, StreamingStatuses) {
  compressor c;
  uint8_t out[16];
  size_t in_size = 0, out_size = sizeof(out);
  EXPECT_EQ(c.Compress(nullptr, in_size, out, out_size, flush_type::finish), compress_status::failed);

  ASSERT_EQ(c.Init({}), compress_status::success);
  const uint8_t text[] = "abcabcabcabc";
  in_size = sizeof(text);
  out_size = sizeof(out);
  EXPECT_EQ(c.Compress(text, in_size, out, out_size, flush_type::no_flush),
            compress_status::needs_more_input);
  EXPECT_EQ(in_size, sizeof(text));
  EXPECT_EQ(out_size, 2u);  // the zlib header goes out at once

  in_size = 0;
  out_size = sizeof(out);
  EXPECT_EQ(c.Compress(nullptr, in_size, out, out_size, flush_type::sync_flush),
            compress_status::invalid_parameter);

  // Drain through a 1-byte window.
  std::vector<uint8_t> stream = {0x6E, 0xCD};
  compress_status s;
  do {
    in_size = 0;
    out_size = 1;
    s = c.Compress(nullptr, in_size, out, out_size, flush_type::finish);
    stream.insert(stream.end(), out, out + out_size);
  } while (s == compress_status::has_more_output);
  EXPECT_EQ(s, compress_status::success);
  out_size = sizeof(out);
  EXPECT_EQ(c.Compress(nullptr, in_size, out, out_size, flush_type::finish), compress_status::success);
  EXPECT_EQ(out_size, 0u);

  std::vector<uint8_t> decoded;
  EXPECT_EQ(Decode(stream, sizeof(text), decoded), decompress_status::success);
  EXPECT_EQ(0, std::memcmp(decoded.data(), text, sizeof(text)));
}

TEST(LzhamEncoder, UnsupportedParametersAreRefused) {
  auto with = [](auto change) {
    compress_params p;
    change(p);
    compressor c;
    return c.Init(p);
  };
  EXPECT_EQ(with([](compress_params& p) { p.dict_size_log2 = 14; }), compress_status::invalid_parameter);
  EXPECT_EQ(with([](compress_params& p) { p.dict_size_log2 = 30; }), compress_status::invalid_parameter);
  EXPECT_EQ(with([](compress_params& p) { p.table_update_rate = 21; }), compress_status::invalid_parameter);
  EXPECT_EQ(with([](compress_params& p) { p.compress_flags = kCompFlagDeterministicParsing; }),
            compress_status::invalid_parameter);
  static const uint8_t seed[4] = {1, 2, 3, 4};
  EXPECT_EQ(with([](compress_params& p) {
              p.num_seed_bytes = sizeof(seed);
              p.seed_bytes = seed;
            }),
            compress_status::invalid_parameter);
  // A compressor refused at Init stays unusable.
  compressor c;
  compress_params p;
  p.dict_size_log2 = 30;
  ASSERT_EQ(c.Init(p), compress_status::invalid_parameter);
  uint8_t out[16];
  size_t in_size = 0, out_size = sizeof(out);
  EXPECT_EQ(c.Compress(nullptr, in_size, out, out_size, flush_type::finish), compress_status::failed);
}

}  // namespace
}  // namespace lzham
