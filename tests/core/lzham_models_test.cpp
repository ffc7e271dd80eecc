/*
 * Checks the LZHAM building blocks one at a time: code lengths computed from frequencies against
 * reference vectors, canonical codes and the decode table built from them, the adaptive
 * huffman_model's starting codes, rebuild schedule and update-rate reset, the table update
 * settings, the distance slot table, Adler-32, the adaptive bit model, the arithmetic encoder and
 * the MSB-first bit writer. The reference vectors come from LoadLengthCases and feed both the
 * length test and the decode-table test. The arithmetic encoder is checked against a decoder
 * written out in this file.
 */
#include "core/lzham/lzham_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/lzham/lzham_symbol_codec.h"
#include "tests/support/orvex_test_support.h"

namespace lzham {
namespace {

// One row of the reference file: title is the latest '#' line above the row, freq holds one
// frequency per symbol and lengths the expected code length of each symbol.
struct lengths_case {
  std::string title;
  std::vector<uint32_t> freq;
  std::vector<uint8_t> lengths;
};

// Reads rows shaped as a count, a separator token, that many frequencies, another separator and
// that many lengths; both separators are read into bar and ignored. Blank lines are skipped and
// '#' lines set the title of the rows after them. A file that cannot be opened gives an empty
// list, which the count check in the first test turns into a failure.
std::vector<lengths_case> LoadLengthCases() {
  std::ifstream in(orvex_test::LzhamVectorPath("huffman_lengths.txt"));
  std::vector<lengths_case> cases;
  std::string line;
  std::string title;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      title = line;
      continue;
    }
    std::istringstream row(line);
    lengths_case c;
    c.title = title;
    uint32_t n = 0;
    std::string bar;
    row >> n >> bar;
    c.freq.resize(n);
    for (auto& f : c.freq) row >> f;
    row >> bar;
    c.lengths.resize(n);
    for (auto& l : c.lengths) {
      // Read through unsigned because extracting into a uint8_t would take one character, not a
      // number.
      unsigned v = 0;
      row >> v;
      l = static_cast<uint8_t>(v);
    }
    // A short or malformed row is reported here but still appended to the cases.
    EXPECT_FALSE(row.fail()) << "bad row after " << title;
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(LzhamCodeLengths, MatchTheReferenceVectors) {
  const auto cases = LoadLengthCases();
  // The file holds 20 rows; pinning the count makes a truncated or missing file fail instead of
  // passing with no cases.
  ASSERT_EQ(cases.size(), 20u);
  for (const auto& c : cases) {
    std::vector<uint8_t> got(c.freq.size());
    ComputeCodeLengths(static_cast<uint32_t>(c.freq.size()), c.freq.data(), got.data());
    EXPECT_EQ(got, c.lengths) << c.title;
  }
}

// Every code, left-aligned in 16 bits with any bits after it, decodes to its
// own symbol with its own length: covers the direct table and the long-code
// search (the limited cases have 16-bit codes).
TEST(LzhamHuffmanDecodeTable, DecodesEveryCodeOfTheReferenceVectors) {
  for (const auto& c : LoadLengthCases()) {
    const uint32_t n = static_cast<uint32_t>(c.freq.size());
    std::vector<uint16_t> codes(n);
    ASSERT_TRUE(ComputeCanonicalCodes(n, c.lengths.data(), codes.data())) << c.title;
    auto table = std::make_unique<huffman_decode_table>();
    // Direct-table widths from 1 to 11 bits, so codes are found both by direct lookup and, when
    // longer than the table, by the long-code search; with 1 bit nearly every code goes through
    // the search.
    for (uint32_t table_bits : {1u, 5u, 9u, 11u}) {
      ASSERT_TRUE(table->Build(n, c.lengths.data(), table_bits));
      for (uint32_t s = 0; s < n; ++s) {
        const uint32_t len = c.lengths[s];
        for (uint32_t tail : {0u, 0xFFFFu, 0x5A5Au}) {
          // Fills the bits after the code from tail, so the decoder must ignore them: a 3-bit code
          // with tail 0x5A5A gets low = 0x5A5A & 0x1FFF = 0x1A5A. A 16-bit code leaves no spare
          // bits.
          const uint32_t low = len < 16 ? (tail & ((1u << (16 - len)) - 1)) : 0;
          const uint32_t peek = (static_cast<uint32_t>(codes[s]) << (16 - len)) | low;
          uint32_t got_len = 0;
          ASSERT_EQ(table->Decode16(peek, got_len), s)
              << c.title << " symbol " << s << " bits " << table_bits;
          ASSERT_EQ(got_len, len) << c.title << " symbol " << s << " bits " << table_bits;
        }
      }
    }
  }
}

TEST(LzhamHuffmanDecodeTable, RefusesLengthsThatAreNotACompleteCode) {
  auto table = std::make_unique<huffman_decode_table>();
  // Kraft sums: over is 1/2 + 1/2 + 1/4 > 1, under is 1/2 + 1/4 + 1/8 = 7/8 < 1, and 17 is longer
  // than the 16 bits Decode16 looks at.
  const uint8_t over[] = {1, 1, 2};   // more codes than fit
  const uint8_t under[] = {1, 2, 3};  // gaps no code fills
  const uint8_t too_long[] = {1, 17};
  for (const uint8_t* lengths : {over, under}) {
    EXPECT_FALSE(table->Build(3, lengths, 11));
    uint32_t len = 0;
    // A refused build still answers Decode16, giving symbol 0 with length 1 for any input.
    EXPECT_EQ(table->Decode16(0xFFFF, len), 0u);
    EXPECT_EQ(len, 1u);
  }
  EXPECT_FALSE(table->Build(2, too_long, 11));
}

TEST(LzhamCanonicalCodes, DeflateOrderAndCompleteness) {
  // Lengths 2,1,3,3 -> codes 10, 0, 110, 111.
  const uint8_t lengths[] = {2, 1, 3, 3};
  uint16_t codes[4] = {};
  EXPECT_TRUE(ComputeCanonicalCodes(4, lengths, codes));
  EXPECT_EQ(codes[0], 0b10);
  EXPECT_EQ(codes[1], 0b0);
  EXPECT_EQ(codes[2], 0b110);
  EXPECT_EQ(codes[3], 0b111);
  // Dropping the last length leaves code 111 unused, so the set is incomplete and refused.
  const uint8_t incomplete[] = {2, 1, 3};
  EXPECT_FALSE(ComputeCanonicalCodes(3, incomplete, codes));
}

// Expected starting lengths for n symbols: the first longer symbols get length + 1, the rest
// length, which makes the code complete. For n = 250, 244 codes of 8 bits and 6 of 7 give 244/256
// + 12/256 = 1; for 330, 148 of 9 bits and 182 of 8 give 148/512 + 364/512 = 1.
struct initial_case {
  uint32_t n;
  uint32_t longer;  // symbols 0..longer-1 have the longer length
  uint32_t length;  // the shorter length
};

TEST(LzhamHuffmanModel, InitialLengthsAndCodes) {
  // Rate 20 with both interval arguments 0, which takes the rate's own intervals (see the settings
  // test below).
  table_update_settings settings;
  ASSERT_TRUE(settings.Set(20, 0, 0));
  const initial_case cases[] = {{16, 0, 4}, {250, 244, 7}, {256, 0, 8}, {257, 2, 8}, {330, 148, 8}};
  for (const auto& c : cases) {
    auto model = std::make_unique<huffman_model>();
    model->Init(c.n, settings, true);
    for (uint32_t s = 0; s < c.n; ++s)
      ASSERT_EQ(model->Length(s), s < c.longer ? c.length + 1 : c.length) << c.n << " " << s;
    // Every table size starts with a rebuild cycle of 16 symbols.
    EXPECT_EQ(model->Cycle(), 16u);
  }
  auto literal = std::make_unique<huffman_model>();
  literal->Init(256, settings, false);
  // 256 symbols of 8 bits each: the canonical code of every literal is its own value.
  for (uint32_t s = 0; s < 256; ++s) ASSERT_EQ(literal->Code(s), s);
  auto main = std::make_unique<huffman_model>();
  main->Init(330, settings, false);
  EXPECT_EQ(main->Code(0), 364u);  // end of block starts as 101101100
  EXPECT_EQ(main->Length(0), 9u);
}

TEST(LzhamHuffmanModel, RebuildSchedule) {
  table_update_settings settings;
  ASSERT_TRUE(settings.Set(20, 0, 0));
  auto model = std::make_unique<huffman_model>();
  model->Init(257, settings, false);
  // Rebuilds after 16, 208, 2512, 30160, 62927 symbols.
  std::vector<uint32_t> seen;
  // A rebuild shows as the countdown sitting back at the full cycle right after an update. The
  // gaps 16, 192, 2304, 27648 grow twelvefold each time; the fifth, 62927 - 30160 = 32767, is less
  // than twelve times the fourth.
  for (uint32_t i = 1; i <= 62927; ++i) {
    model->Update(i % 7);
    if (model->Countdown() == model->Cycle()) seen.push_back(i);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{16, 208, 2512, 30160, 62927}));

  // After an update-rate reset: 8, then 96, 1152, 13824.
  model->ResetUpdateRate();
  // The reset restarts the schedule at 8, half the initial 16, and the same twelvefold growth
  // follows: 8, 96, 1152, 13824.
  EXPECT_EQ(model->Cycle(), 8u);
  seen.clear();
  for (uint32_t i = 1; i <= 8 + 96 + 1152 + 13824; ++i) {
    model->Update(i % 5);
    if (model->Countdown() == model->Cycle()) seen.push_back(i);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{8, 104, 1256, 15080}));
}

TEST(LzhamHuffmanModel, UpdateRateResetHalvesOnceAndKeepsCodes) {
  table_update_settings settings;
  ASSERT_TRUE(settings.Set(20, 0, 0));
  auto model = std::make_unique<huffman_model>();
  model->Init(16, settings, true);
  for (uint32_t i = 0; i < 16; ++i) model->Update(3);  // rebuild: symbol 3 gets a short code
  const uint32_t len3 = model->Length(3);
  EXPECT_LT(len3, 4u);
  for (uint32_t i = 0; i < 5; ++i) model->Update(3);
  // freq[3] = 1 + 21 = 22, others 1: total 37 > 16, so halve once (rounding up).
  model->ResetUpdateRate();
  EXPECT_EQ(model->Frequencies()[3], 11u);
  EXPECT_EQ(model->Frequencies()[0], 1u);
  // The reset changes counts and schedule only; code lengths stay those of the last rebuild.
  EXPECT_EQ(model->Length(3), len3);
  EXPECT_EQ(model->Cycle(), 8u);
  EXPECT_EQ(model->Countdown(), 8u);

  // Nothing to halve when every frequency is still 1.
  model->Reset();
  // After Reset each of the 16 frequencies is 1, a total of 16, which is not above 16.
  model->ResetUpdateRate();
  EXPECT_EQ(model->Frequencies()[3], 1u);
}

TEST(LzhamTableUpdateSettings, RatesAndExplicitIntervals) {
  table_update_settings s;
  // Zeros for the two interval arguments mean the rate's own values are used; rates 0 and 1 give
  // 64/64 and 4/32.
  EXPECT_TRUE(s.Set(0, 0, 0));
  EXPECT_EQ(s.max_update_interval, 64u);
  EXPECT_EQ(s.update_interval_slow_rate, 64u);
  EXPECT_TRUE(s.Set(1, 0, 0));
  EXPECT_EQ(s.max_update_interval, 4u);
  EXPECT_EQ(s.update_interval_slow_rate, 32u);
  EXPECT_TRUE(s.Set(20, 0, 0));
  EXPECT_EQ(s.max_update_interval, 2048u);
  EXPECT_EQ(s.update_interval_slow_rate, 384u);
  // Rates run from 0 to 20; 21 is refused.
  EXPECT_FALSE(s.Set(21, 0, 0));
  // Nonzero interval arguments replace the rate's values as given.
  EXPECT_TRUE(s.Set(20, 100, 40));
  EXPECT_EQ(s.max_update_interval, 100u);
  EXPECT_EQ(s.update_interval_slow_rate, 40u);
}

TEST(LzhamDistanceSlots, TableAndLookup) {
  // The slot count grows with the dictionary's log2 size: 30 slots for 32 KiB, 42 for 2 MiB.
  EXPECT_EQ(NumDistSlots(15), 30u);
  EXPECT_EQ(NumDistSlots(21), 42u);
  EXPECT_EQ(NumDistSlots(28), 58u);
  EXPECT_EQ(NumDistSlots(29), 66u);
  EXPECT_EQ(MainTableSize(21), 330u);
  struct row {
    uint32_t slot, bits, base;
  };
  // Each slot covers base up to base + 2^bits - 1: slot 7 (base 12, 2 bits) covers 12..15 and slot
  // 8 starts at 16; slot 40 (base 1048576, 19 bits) ends at 1572863, where slot 41 begins.
  for (const row r : {row{1, 0, 1}, row{3, 0, 3}, row{4, 1, 4}, row{7, 2, 12}, row{8, 3, 16}, row{11, 4, 48},
                      row{12, 5, 64}, row{31, 14, 49152}, row{40, 19, 1048576}, row{41, 19, 1572864}}) {
    EXPECT_EQ(kDistanceSlots.extra_bits[r.slot], r.bits) << r.slot;
    EXPECT_EQ(kDistanceSlots.base[r.slot], r.base) << r.slot;
  }
  // Every distance of the 2 MiB window, and some beyond, maps to the slot
  // whose range holds it.
  for (uint32_t d = 1; d < (1u << 21); ++d) {
    // Exhaustive over the 2 MiB window: the slot found must satisfy base <= d < base + 2^bits.
    const uint32_t s = DistanceToSlot(d);
    ASSERT_GE(d, kDistanceSlots.base[s]) << d;
    ASSERT_LT(d - kDistanceSlots.base[s], 1u << kDistanceSlots.extra_bits[s]) << d;
  }
  // Edges of the larger dictionaries, up to 2^29 - 1.
  for (uint32_t d : {(1u << 26) - 1, 1u << 26, (1u << 29) - 1}) {
    const uint32_t s = DistanceToSlot(d);
    ASSERT_GE(d, kDistanceSlots.base[s]) << d;
    ASSERT_LT(d - kDistanceSlots.base[s], 1u << kDistanceSlots.extra_bits[s]) << d;
  }
}

TEST(LzhamAdler32, KnownValues) {
  // An empty input leaves the starting sums a = 1, b = 0, so the checksum is 1.
  EXPECT_EQ(Adler32(nullptr, 0), 1u);
  const char* wiki = "Wikipedia";
  EXPECT_EQ(Adler32(reinterpret_cast<const uint8_t*>(wiki), 9), 0x11E60398u);
  // Long input: the modulo must be taken before the sums overflow; compare
  // with a byte-at-a-time computation, also when split in two calls.
  std::vector<uint8_t> data(100000, 0xFF);
  for (size_t i = 0; i < data.size(); i += 3) data[i] = static_cast<uint8_t>(i);
  // Reference value computed byte by byte, reducing modulo 65521 at each step so neither sum can
  // overflow.
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(Adler32(data.data(), data.size()), (b << 16) | a);
  // The third argument carries the checksum of the first 777 bytes into the second call, which
  // must give the one-call result.
  EXPECT_EQ(Adler32(data.data() + 777, data.size() - 777, Adler32(data.data(), 777)), (b << 16) | a);
}

TEST(LzhamBitModel, Update) {
  bit_model m;
  // p starts at 1024 of 2048. ArithDecode below reads bit 0 when value < p * (range >> 11), so p /
  // 2048 is the chance of a 0.
  EXPECT_EQ(m.p, 1024);
  m.Update(0);
  // The expected values fit a step of one 32nd toward the bit's end: 1024 + (2048 - 1024) / 32 =
  // 1056, then 1056 - 1056 / 32 = 1023 with the division truncated.
  EXPECT_EQ(m.p, 1056);
  m.Update(1);
  EXPECT_EQ(m.p, 1023);
  // Stays inside 1..2047 however long one bit repeats.
  for (int i = 0; i < 1000; ++i) m.Update(1);
  // Long runs must never push p to 0 or 2048, which would leave one of the bits no share of the
  // range.
  EXPECT_GE(m.p, 1);
  for (int i = 0; i < 1000; ++i) m.Update(0);
  EXPECT_LE(m.p, 2047);
}

// The decoder's side of the arithmetic coder, written out from the stream
// rules: reads the encoder's bytes in order (zeros past their end).
std::vector<uint32_t> ArithDecode(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& contexts) {
  size_t pos = 0;
  auto next = [&]() -> uint32_t { return pos < bytes.size() ? bytes[pos++] : 0; };
  uint32_t value = 0;
  // The decoder reads four bytes before the first bit; the test below starts its byte count at 4
  // for the same reason.
  for (int i = 0; i < 4; ++i) value = (value << 8) | next();
  uint32_t range = 0xFFFFFFFFu;
  std::vector<bit_model> models(4);
  std::vector<uint32_t> bits;
  for (uint32_t ctx : contexts) {
    // Renormalise before each bit: while the range has fallen below 2^24, shift in the next byte.
    while (range < (1u << 24)) {
      value = (value << 8) | next();
      range <<= 8;
    }
    // The split point: values below x stand for 0, the rest of the range for 1.
    const uint32_t x = models[ctx].p * (range >> 11);
    uint32_t bit;
    if (value >= x) {
      bit = 1;
      value -= x;
      range -= x;
    } else {
      bit = 0;
      range = x;
    }
    // Models adapt after each bit exactly as the encoder's do, so both sides keep the same p.
    models[ctx].Update(bit);
    bits.push_back(bit);
  }
  return bits;
}

TEST(LzhamArithEncoder, RoundTripsAndMatchesDecoderRangeTracking) {
  // Skewed and balanced bit sequences in four contexts, long enough to force
  // carries and renormalisations.
  uint32_t seed = 99;
  auto rnd = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // skew is the percent chance of a 1; at 100 every bit is 1 and p is driven to its limit.
  for (uint32_t skew : {2u, 50u, 97u, 100u}) {
    std::vector<uint32_t> bits, contexts;
    for (int i = 0; i < 20000; ++i) {
      contexts.push_back(rnd() % 4);
      bits.push_back(rnd() % 100 < skew ? 1u : 0u);
    }
    arith_encoder enc;
    enc.Reset();
    std::vector<bit_model> models(4);
    // arith_range follows the decoder's range on its own, to count how many bytes the decoder will
    // have read; the count starts at the 4 priming bytes.
    arith_range tracker;
    size_t bytes_read = 4;
    for (size_t i = 0; i < bits.size(); ++i) {
      bytes_read += tracker.BytesBeforeBit();
      // The tracker is given p before Encode updates the model, so both see the probability the
      // bit is coded with.
      tracker.AfterBit(bits[i], models[contexts[i]].p);
      enc.Encode(bits[i], models[contexts[i]]);
    }
    enc.Flush();
    ASSERT_GE(enc.Bytes().size(), 4u);
    // Only the bytes the decoder reads matter; past the encoder's bytes it
    // reads zeros.
    std::vector<uint8_t> used(enc.Bytes().begin(),
                              enc.Bytes().begin() + std::min(bytes_read, enc.Bytes().size()));
    // Only the bytes the tracker counted are passed on; if it counted too few, the decoder would
    // read zeros in place of real bytes and the bits would not match.
    EXPECT_EQ(ArithDecode(used, contexts), bits) << skew;
  }
}

// 2 + 32 + 2 = 36 bits, aligned to 40; 0x29EE in 32 bits gives 16 zero bits before
// 0010100111101110.
TEST(LzhamBitWriter, MostSignificantBitFirst) {
  bit_writer w;
  w.Put(0b01, 2);
  w.Put(0x29EE, 32);
  w.Put(0, 2);
  w.Align();
  // 01 + 00000000 00000000 00101001 11101110 + 00 + 000000
  EXPECT_EQ(w.Bytes(), (std::vector<uint8_t>{0x40, 0x00, 0x0A, 0x7B, 0x80}));
  // BitCount includes the 4 padding bits added by Align.
  EXPECT_EQ(w.BitCount(), 40u);
}

}  // namespace
}  // namespace lzham
