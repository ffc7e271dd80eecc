/*
 * Tests that round-trip data through the compressor and decoder and pin down the output byte
 * layout: a 64-byte little-endian header, then a zlib-framed stream. Helpers build headers by
 * hand, wrap reference LZHAM streams from the support files, and make zlib streams with the real
 * zlib. Failures are checked through the in-memory log history. The decoder-pool test holds every
 * slot of the shared `tmcompress_decoder_pool` singleton and then frees them all again, so later
 * tests find the pool empty.
 */
#include "core/tmcompress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_in_memory_env.h"

namespace {

using orvex_test::HistoryNarrow;
using orvex_test::ListOf;
using orvex_test::ReadLzhamBytes;
using orvex_test::VectorOf;

void PutLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Our 64-byte header, laid out field by field.
std::vector<uint8_t> Header(uint64_t uncompressed, uint64_t total, uint32_t dict_log2 = 21) {
  std::vector<uint8_t> h;
  // Eleven fields totalling 64 bytes: 4+4+8+8+8+8+8+4+4+4+4; this first one is the header size
  // itself.
  PutLe(h, 64, 4);
  PutLe(h, 0xa810bef4, 4);
  PutLe(h, uncompressed, 8);
  PutLe(h, total, 8);
  PutLe(h, 0, 8);
  PutLe(h, 0, 8);
  // Bytes 40..47, which `HeaderFields` reads back in little-endian order as the stream id.
  PutLe(h, 0x17f34df32797945cull, 8);
  PutLe(h, dict_log2, 4);
  PutLe(h, 20, 4);
  PutLe(h, 0, 4);
  PutLe(h, 0, 4);
  return h;
}

std::vector<uint8_t> Wrapped(const std::vector<uint8_t>& stream, uint64_t uncompressed,
                             uint32_t dict_log2 = 21) {
  // The total size field counts the header as well, so a 100-byte stream gives 164.
  std::vector<uint8_t> data = Header(uncompressed, 64 + stream.size(), dict_log2);
  data.insert(data.end(), stream.begin(), stream.end());
  return data;
}

std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& data) {
  // `compressBound` gives the worst-case output size; the buffer is shrunk to what `compress2`
  // actually wrote.
  uLongf size = compressBound(data.size());
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

std::vector<uint8_t> Sample(size_t n) {
  std::vector<uint8_t> v(n);
  // The 32-character phrase repeats, but XOR with `i / 977` changes every 977 bytes, so long
  // samples are not one short period; e.g. i = 1000 uses phrase index 8 XOR 1.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t("geometry, patches and materials "[i % 32] ^ (i / 977));
  return v;
}

TEST(tmcompress, HeaderFields) {
  const std::vector<uint8_t> input = ReadLzhamBytes("sentence.bin");
  ASSERT_EQ(input.size(), 76u);
  tmslist<uint8_t> out;
  ASSERT_TRUE(tmcompress::Compress(ListOf(input), out));
  ASSERT_GT(out.Count(), 66u);
  const std::vector<uint8_t> bytes = VectorOf(out);
  const std::vector<uint8_t> expected = {
      0x40, 0x00, 0x00, 0x00, 0xf4, 0xbe, 0x10, 0xa8,  // header size 64, magic
      0x4c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 76 bytes uncompressed
  };
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), expected);
  uint64_t total = 0;
  // Reads the eight bytes at offset 16 as a little-endian total, most significant byte first into
  // the accumulator.
  for (int i = 7; i >= 0; --i) total = total << 8 | bytes[16 + i];
  EXPECT_EQ(total, out.Count());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 40), std::vector<uint8_t>(16, 0));
  const std::vector<uint8_t> tail = {
      0x5c, 0x94, 0x97, 0x27, 0xf3, 0x4d, 0xf3, 0x17,  // LZHAM stream id
      0x15, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,  // dictionary log2 21, update rate 20
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 64), tail);
  // zlib framing: method 14 with a 2^21 window, and a valid header check.
  EXPECT_EQ(bytes[64], 0x6e);
  // Standard zlib rule: the first two bytes read as a big-endian number must be a multiple of 31.
  EXPECT_EQ((bytes[64] * 256 + bytes[65]) % 31, 0);
}

size_t ThreadCount() {
  size_t n = 0;
  // On Linux each entry under /proc/self/task is one thread of the process, so the count is the
  // current thread count.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(tmcompress, DataInPiecesGiveTheSameBytes) {
  const std::vector<uint8_t> input = Sample(700000);  // several of the compressor's blocks
  tmslist<uint8_t> whole;
  ASSERT_TRUE(tmcompress::Compress(ListOf(input), whole));
  // Counted after one compression: a thread sanitizer starts a thread of its own at
  // the first thread the program makes.
  const size_t threads = ThreadCount();
  tmslist<uint8_t> again;
  ASSERT_TRUE(tmcompress::Compress(ListOf(input), again));
  EXPECT_EQ(ThreadCount(), threads);  // the helper thread is joined before Compress returns
  EXPECT_TRUE(VectorOf(again) == VectorOf(whole));

  // Pieces of every size, appended behind what the list already holds; with and
  // without the helper thread.
  for (const bool helper : {true, false}) {
    SCOPED_TRACE(helper);
    const std::vector<uint8_t> prefix = {1, 2, 3};
    tmslist<uint8_t> out = ListOf(prefix);
    // The second argument chooses whether a helper thread is used; output is appended behind the
    // three prefix bytes already in the list.
    tmcompress::stream_compressor compressor(out, helper);
    size_t at = 0;
    for (size_t piece : {size_t(1), size_t(1000), size_t(300000)}) {
      compressor.Write(input.data() + at, piece);
      at += piece;
    }
    // After pieces of 1, 1000 and 300000 bytes the remainder is 700000 - 301001 = 398999 bytes.
    compressor.Write(input.data() + at, input.size() - at);
    EXPECT_EQ(compressor.InputBytes(), input.size());
    ASSERT_TRUE(compressor.Finish());
    EXPECT_EQ(ThreadCount(), threads);
    const std::vector<uint8_t> bytes = VectorOf(out);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), prefix);
    // Bytes after the prefix must equal the one-shot result, so splitting the input must not
    // change the output.
    EXPECT_TRUE(std::vector<uint8_t>(bytes.begin() + 3, bytes.end()) == VectorOf(whole));
  }
}

TEST(tmcompress, RoundTrips) {
  // Sizes from a single byte up to several hundred kilobytes.
  for (size_t n : {size_t(1), size_t(65), size_t(4096), size_t(300000)}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> input = Sample(n);
    tmslist<uint8_t> packed, unpacked;
    ASSERT_TRUE(tmcompress::Compress(ListOf(input), packed));
    ASSERT_TRUE(tmcompress::Decompress(packed, unpacked, 0));
    EXPECT_EQ(VectorOf(unpacked), input);
  }
}

TEST(tmcompress, DecodesReferenceStreamsInOurHeader) {
  for (const char* name : {"one_byte", "sentence", "pattern7_64k", "random_100k", "props_300k", "big_3m"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> input = ReadLzhamBytes(std::string(name) + ".bin");
    const std::vector<uint8_t> stream = ReadLzhamBytes(std::string(name) + ".lzham");
    ASSERT_FALSE(stream.empty());
    tmslist<uint8_t> out;
    // The expected size is not used on this path.
    ASSERT_TRUE(tmcompress::Decompress(ListOf(Wrapped(stream, input.size())), out, 12345));
    EXPECT_TRUE(VectorOf(out) == input);
  }
}

TEST(tmcompress, EmptyInputIsNotTakenAsAHeader) {
  tmslist<uint8_t> packed, out;
  ASSERT_TRUE(tmcompress::Compress(tmslist<uint8_t>(), packed));
  // Offset 8 is the low byte of the uncompressed-size field.
  EXPECT_EQ(packed[8], 0);  // uncompressed size 0
  // With a declared size of zero the data is not decoded as LZHAM; the zlib path then fails with
  // status -1, which is logged.
  EXPECT_FALSE(tmcompress::Decompress(packed, out, 0));
  EXPECT_NE(HistoryNarrow().find("-tmcompress:"), std::string::npos);
  EXPECT_NE(HistoryNarrow().find("ERROR:  tinfl_decompress() failed with status -1!\n"), std::string::npos)
      << HistoryNarrow();
}

TEST(tmcompress, SixtyFourBytesAreNeverAHeader) {
  tmslist<uint8_t> out;
  // A header alone, with no stream after it, is rejected the same way and logged as an inflate
  // failure.
  EXPECT_FALSE(tmcompress::Decompress(ListOf(Header(10, 64)), out, 0));
  EXPECT_NE(HistoryNarrow().find("tinfl_decompress() failed with status -1!\n"), std::string::npos)
      << HistoryNarrow();
}

TEST(tmcompress, LargeDictionaryIsRefusedSilently) {
  const std::vector<uint8_t> input = ReadLzhamBytes("sentence.bin");
  const std::vector<uint8_t> stream = ReadLzhamBytes("sentence.lzham");
  tmslist<uint8_t> out;
  // A dictionary log2 of 30 makes decoding fail while the log history stays empty.
  EXPECT_FALSE(tmcompress::Decompress(ListOf(Wrapped(stream, input.size(), 30)), out, 0));
  EXPECT_EQ(HistoryNarrow(), "");
}

TEST(tmcompress, DamagedLzhamStreamIsLogged) {
  const std::vector<uint8_t> input = ReadLzhamBytes("sentence.bin");
  std::vector<uint8_t> stream = ReadLzhamBytes("sentence.lzham");
  // Cutting 10 bytes off the end leaves an LZHAM stream the library cannot finish.
  stream.resize(stream.size() - 10);
  tmslist<uint8_t> out;
  const tmslist<uint8_t> in = ListOf(Wrapped(stream, input.size()));
  EXPECT_FALSE(tmcompress::Decompress(in, out, 0));
  // status, consumed, produced, then the input and output lengths.
  const std::regex line("ERROR:  \\(lzham_lib_decompress failed with status [0-9]+ \\([0-9]+ [0-9]+    " +
                        std::to_string(in.Count()) + " " + std::to_string(input.size()) + "\\)\\)\n");
  EXPECT_TRUE(std::regex_search(HistoryNarrow(), line)) << HistoryNarrow();
}

TEST(tmcompress, DeclaredSizeOverTheLimitIsRefused) {
  const std::vector<uint8_t> stream = ReadLzhamBytes("sentence.lzham");
  tmslist<uint8_t> out;
  // The declared size is one byte over the limit, 1073741825 against 1073741824 in the logged
  // message, and nothing is written to the output.
  EXPECT_FALSE(tmcompress::Decompress(ListOf(Wrapped(stream, tmcompress::default_size_limit + 1)), out, 0));
  EXPECT_EQ(out.Count(), 0u);
  EXPECT_NE(
      HistoryNarrow().find("ERROR:  (uncompressed size 1073741825 is over the limit of 1073741824 bytes)\n"),
      std::string::npos)
      << HistoryNarrow();

  // The inflate path takes the low 32 bits of the expected size and checks them too.
  const tmslist<uint8_t> zlib = ListOf(ZlibStream(Sample(100)));
  // 0xC0000000 is 3221225472, over the 1073741824 limit, so it is refused; 2^32 + 100 has low 32
  // bits of 100, which passes and yields exactly 100 bytes.
  EXPECT_FALSE(tmcompress::Decompress(zlib, out, 0xC0000000u));
  EXPECT_TRUE(tmcompress::Decompress(zlib, out, (uint64_t(1) << 32) + 100));
  EXPECT_EQ(out.Count(), 100u);
}

TEST(tmcompress, InflateHonoursTheExpectedSize) {
  const std::vector<uint8_t> input = Sample(100);
  const tmslist<uint8_t> zlib = ListOf(ZlibStream(input));
  tmslist<uint8_t> out;

  ASSERT_TRUE(tmcompress::Decompress(zlib, out, 0));
  EXPECT_EQ(VectorOf(out), input);

  // A shorter stream leaves zero bytes at the end.
  ASSERT_TRUE(tmcompress::Decompress(zlib, out, 120));
  std::vector<uint8_t> padded = input;
  padded.resize(120, 0);
  EXPECT_EQ(VectorOf(out), padded);

  // A longer one never runs past the expected size.
  EXPECT_FALSE(tmcompress::Decompress(zlib, out, 80));
  EXPECT_NE(HistoryNarrow().find("ERROR:  inflate output is larger than the expected 80 bytes\n"),
            std::string::npos)
      << HistoryNarrow();
}

TEST(tmcompress, InflateLargerThanItsWindow) {
  const std::vector<uint8_t> input = Sample(200000);
  tmslist<uint8_t> out;
  // 200000 bytes of output is more than a single inflate window holds, so the decoder has to keep
  // producing output across window refills.
  ASSERT_TRUE(tmcompress::Decompress(ListOf(ZlibStream(input)), out, input.size()));
  EXPECT_TRUE(VectorOf(out) == input);
}

TEST(tmcompress, DamagedZlibStreams) {
  const std::vector<uint8_t> good = ZlibStream(Sample(5000));
  struct damaged_case {
    const char* what;
    std::vector<uint8_t> bytes;
    int status;
  };
  std::vector<damaged_case> cases;
  std::vector<uint8_t> bad_check = good;
  // Flipping a bit of the second header byte breaks the multiple-of-31 check, expected as status
  // -1.
  bad_check[1] ^= 1;
  cases.push_back({"header check", bad_check, -1});
  std::vector<uint8_t> bad_adler = good;
  // The last byte belongs to the Adler-32 trailer; damaging it is expected to give status -2.
  bad_adler.back() ^= 0xff;
  cases.push_back({"Adler-32", bad_adler, -2});
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), -1});
  cases.push_back({"two bytes", {0x78, 0xda}, -1});
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.what);
    tmslist<uint8_t> out;
    EXPECT_FALSE(tmcompress::Decompress(ListOf(c.bytes), out, 5000));
    EXPECT_NE(
        HistoryNarrow().find("tinfl_decompress() failed with status " + std::to_string(c.status) + "!\n"),
        std::string::npos)
        << HistoryNarrow();
  }
}

TEST(tmcompress, WaitsForAFreeDecoderState) {
  const std::vector<uint8_t> input = ReadLzhamBytes("sentence.bin");
  const tmslist<uint8_t> in = ListOf(Wrapped(ReadLzhamBytes("sentence.lzham"), input.size()));
  tmcompress_decoder_pool& pool = tmcompress_decoder_pool::Instance();
  // Claiming every slot hands out indices 0, 1, 2 and so on in order, leaving none for the decoder
  // thread.
  int held[tmcompress_decoder_pool::slot_count];
  for (int i = 0; i < tmcompress_decoder_pool::slot_count; ++i) {
    held[i] = pool.Claim();
    EXPECT_EQ(held[i], i);
  }

  std::atomic<bool> done{false};
  bool ok = false;
  tmslist<uint8_t> out;
  std::thread decoder([&] {
    ok = tmcompress::Decompress(in, out, 0);
    done = true;
  });
  // After 50 ms the decoder is expected still to be blocked waiting for a slot.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  // Freeing slot 5 lets the waiting `Decompress` claim it, decode and return it.
  pool.Release(held[5]);
  decoder.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(VectorOf(out), input);
  // The slot was given back: claiming again finds it first.
  EXPECT_EQ(pool.Claim(), 5);
  // Frees every slot, including 5, so the shared pool is left fully free for later tests.
  for (int i = 0; i < tmcompress_decoder_pool::slot_count; ++i) pool.Release(i);
}

}  // namespace
