// Models shared by the LZHAM-compatible encoder and decoder: stream constants,
// distance slots, Adler-32, adaptive bit models and the quasi-adaptive Huffman
// models. Every adaptive decision is made identically on both sides from data
// already coded, so the encoder and the decoder must run exactly this code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/lzham/lzham.h"

namespace lzham {

// ---------------------------------------------------------------------------
// Stream constants

inline constexpr uint32_t kNumStates = 12;
inline constexpr uint32_t kNumLitStates = 7;  // states 0..6 follow literals
inline constexpr uint32_t kMinMatchLen = 2;
inline constexpr uint32_t kMaxMatchLen = 257;  // longest length without a huge-length code
inline constexpr uint32_t kMaxHugeMatchLen = 71169;

inline constexpr uint32_t kLitTableSize = 256;
inline constexpr uint32_t kRepLenTableSize = 257;    // 0..255 = len 2..257, 256 = huge length follows
inline constexpr uint32_t kLargeLenTableSize = 250;  // 0..248 = len 9..257, 249 = huge length follows
inline constexpr uint32_t kDistLowTableSize = 16;
inline constexpr uint32_t kMaxDistSlots = 66;
inline constexpr uint32_t kMaxMainTableSize = 2 + 8 * (kMaxDistSlots - 1);
inline constexpr uint32_t kMaxHuffSymbols = kMaxMainTableSize;
inline constexpr uint32_t kMaxCodeLength = 16;

// Main symbols: 0 = end of block, 1 = partial state reset, 2.. = match.
inline constexpr uint32_t kMainSymEndOfBlock = 0;
inline constexpr uint32_t kMainSymPartialReset = 1;
inline constexpr uint32_t kMainSymFirstMatch = 2;

// Block types (2-bit field at every block start).
inline constexpr uint32_t kBlockSync = 0;
inline constexpr uint32_t kBlockCompressed = 1;
inline constexpr uint32_t kBlockRaw = 2;
inline constexpr uint32_t kBlockEnd = 3;

// Flush types carried by sync and compressed blocks.
inline constexpr uint32_t kFlushNone = 0;
inline constexpr uint32_t kFlushUpdateRateReset = 1;
inline constexpr uint32_t kFlushFullReset = 2;
inline constexpr uint32_t kFlushSync = 3;

// State after each kind of item, indexed by the state before it.
inline constexpr uint8_t kNextStateAfterLiteral[kNumStates] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};
inline constexpr uint8_t NextStateAfterMatch(uint32_t state) { return state < kNumLitStates ? 7 : 10; }
inline constexpr uint8_t NextStateAfterRep(uint32_t state) { return state < kNumLitStates ? 8 : 11; }
inline constexpr uint8_t NextStateAfterShortRep(uint32_t state) { return state < kNumLitStates ? 9 : 11; }

// Huge-length codes: prefix of up to three 1 bits selects the class.
inline constexpr uint32_t kHugeLenBits[4] = {8, 10, 12, 16};
inline constexpr uint32_t kHugeLenBase[4] = {258, 514, 1538, 5634};

// zlib framing: CMF, and the FLEVEL the public library writes for level 4.
inline constexpr uint32_t kZlibMethodLzham = 14;

// ---------------------------------------------------------------------------
// Distance slots

struct distance_slots {
  uint32_t base[kMaxDistSlots];
  uint8_t extra_bits[kMaxDistSlots];
};

constexpr distance_slots MakeDistanceSlots() {
  distance_slots t{};
  uint32_t base = 0;
  for (uint32_t s = 0; s < kMaxDistSlots; ++s) {
    const uint32_t bits = s < 4 ? 0 : ((s - 2) >> 1 < 25 ? (s - 2) >> 1 : 25);
    t.base[s] = base;
    t.extra_bits[s] = static_cast<uint8_t>(bits);
    base += 1u << bits;
  }
  return t;
}
inline constexpr distance_slots kDistanceSlots = MakeDistanceSlots();

// Number of distance slots for a dictionary of 2^dict_size_log2 bytes (15..29).
uint32_t NumDistSlots(uint32_t dict_size_log2);
// Size of the main Huffman table for that dictionary.
inline uint32_t MainTableSize(uint32_t dict_size_log2) { return 2 + 8 * (NumDistSlots(dict_size_log2) - 1); }
// Slot of a distance >= 1 (slot 1..65).
uint32_t DistanceToSlot(uint32_t dist);

// ---------------------------------------------------------------------------
// Adler-32 (RFC 1950); start with 1.

uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// ---------------------------------------------------------------------------
// Adaptive bit model: probability of a 0 bit in units of 1/2048.

inline constexpr uint32_t kBitModelTotalBits = 11;
inline constexpr uint32_t kBitModelTotal = 1u << kBitModelTotalBits;
inline constexpr uint32_t kBitModelMoveBits = 5;

struct bit_model {
  uint16_t p = kBitModelTotal / 2;

  void Reset() { p = kBitModelTotal / 2; }
  void Update(uint32_t bit) {
    if (bit)
      p = static_cast<uint16_t>(p - (p >> kBitModelMoveBits));
    else
      p = static_cast<uint16_t>(p + ((kBitModelTotal - p) >> kBitModelMoveBits));
  }
};

// The 72 bit models, six arrays indexed by the LZ state.
struct bit_models {
  bit_model is_match[kNumStates];
  bit_model is_rep[kNumStates];
  bit_model is_rep0[kNumStates];
  bit_model is_rep0_single[kNumStates];
  bit_model is_rep1[kNumStates];
  bit_model is_rep2[kNumStates];

  void Reset();
};

// ---------------------------------------------------------------------------
// Quasi-adaptive Huffman model

// How fast the tables follow the data: taken from the table update rate and
// the optional explicit intervals of the parameter record.
struct table_update_settings {
  uint32_t max_update_interval = 2048;
  uint32_t update_interval_slow_rate = 384;

  // rate 0 means the default rate (8); nonzero explicit values replace the
  // rate's row. Returns false when the rate is above the maximum (20).
  bool Set(uint32_t rate, uint32_t explicit_max_interval, uint32_t explicit_slow_rate);
};

// Code lengths of n (2..kMaxHuffSymbols) symbols from their frequencies (all
// >= 1), limited to 16 bits, exactly as the stream format requires. Returns
// the longest length.
uint32_t ComputeCodeLengths(uint32_t n, const uint32_t* freq, uint8_t* lengths);

// Canonical codes from lengths. Returns false if the lengths do not form a
// complete prefix code.
bool ComputeCanonicalCodes(uint32_t n, const uint8_t* lengths, uint16_t* codes);

// Decoding tables of one canonical code: a direct lookup on the first
// table_bits bits, and for longer codes a search by length.
class huffman_decode_table {
 public:
  static constexpr uint32_t kMaxTableBits = 11;  // lengths up to 11 fit the entry's 4 bits

  // Tables for the canonical code of these lengths (1..16 for every symbol).
  // table_bits 1..kMaxTableBits: a larger table costs more to build and
  // decodes more codes at once. Returns false, and decodes everything as
  // symbol 0, when the lengths do not form a complete prefix code.
  bool Build(uint32_t n, const uint8_t* lengths, uint32_t table_bits);

  // Decodes the symbol whose code starts at the top of `bits` (the next bits
  // of the stream, left-aligned; at least 16 of them valid) and sets its
  // length. Every pattern decodes, because codes are complete.
  uint32_t Decode(uint64_t bits, uint32_t& length) const {
    const uint32_t e = lookup_[bits >> shift_];
    if (e & 15) {
      length = e & 15;
      return e >> 4;
    }
    const uint32_t peek = static_cast<uint32_t>(bits >> 48);
    uint32_t len = 64 - shift_ + 1;
    while (len < kMaxCodeLength && peek >= limit_[len]) ++len;
    length = len;
    return sorted_[static_cast<uint32_t>(static_cast<int32_t>(peek >> (16 - len)) + offset_[len])];
  }
  // The same for a 16-bit left-aligned peek.
  uint32_t Decode16(uint32_t peek, uint32_t& length) const { return Decode(uint64_t{peek} << 48, length); }

 private:
  bool BuildInvalid();

  // entry = symbol << 4 | length, 0 for codes longer than the table;
  // limit_[L] = first left-aligned 16-bit value past the codes of length L;
  // offset_[L] maps a code of length L to its place in sorted_ (symbols
  // ordered by length, then number).
  uint32_t shift_ = 64 - kMaxTableBits;  // 64 - table bits
  uint16_t lookup_[1u << kMaxTableBits];
  uint32_t limit_[kMaxCodeLength + 1];
  int32_t offset_[kMaxCodeLength + 1];
  uint16_t sorted_[kMaxHuffSymbols];
};

class huffman_model {
 public:
  // Sets the symbol count and schedule and resets to the initial state. With
  // decode_tables false the decoder tables are not built (encoder side).
  void Init(uint32_t n, const table_update_settings& settings, bool decode_tables);

  // Full reset: every frequency 1, shortcut lengths, schedule restarted.
  void Reset();
  // Update-rate reset: frequencies halved once, short interval; the current
  // codes stay in force until the next rebuild.
  void ResetUpdateRate();

  // Counts a coded symbol; rebuilds the codes when the interval is over.
  void Update(uint32_t sym) {
    ++freq_[sym];
    if (--countdown_ == 0) [[unlikely]]
      Rebuild();
  }

  uint32_t NumSymbols() const { return n_; }
  // Encoder side (a model made without decoder tables): the current code of
  // a symbol, written most significant bit first.
  uint32_t Code(uint32_t sym) const { return codes_[sym]; }
  uint32_t Length(uint32_t sym) const { return lengths_[sym]; }
  const uint8_t* Lengths() const { return lengths_; }
  const uint32_t* Frequencies() const { return freq_; }
  uint32_t Cycle() const { return cycle_; }
  uint32_t Countdown() const { return countdown_; }

  // Decoder side; see huffman_decode_table::Decode.
  uint32_t Decode(uint64_t bits, uint32_t& length) const { return table_.Decode(bits, length); }

 private:
  // Rare next to the symbols counted, and kept out of line so that decoding
  // loops do not pay for the call in their register use.
  __attribute__((cold, noinline)) void Rebuild();
  void BuildCodes();

  uint32_t n_ = 0;
  uint32_t cycle_ = 0;
  uint32_t countdown_ = 0;
  uint32_t max_cycle_ = 0;
  uint32_t slow_rate_ = 0;
  bool decode_tables_ = true;
  uint32_t table_bits_ = 0;

  uint32_t freq_[kMaxHuffSymbols];
  uint8_t lengths_[kMaxHuffSymbols];
  uint16_t codes_[kMaxHuffSymbols];
  huffman_decode_table table_;
};

}  // namespace lzham
