// Match finder of the LZHAM-compatible encoder.
//
// Positions are indices into the compressor's window buffer. Three sources
// feed every search, cheapest first:
//  - the most recent position with the same 2 bytes (length-2 matches close by),
//  - the most recent position with the same 3 bytes, and the same 4 bytes,
//  - a hash chain over 6-byte prefixes, walked to a bounded depth.
// The chain is keyed on 6 bytes so that on text with a small alphabet (where
// 3- and 4-byte prefixes repeat everywhere) a bounded walk still reaches
// the long matches far back in the 2 MiB window. Everything depends only on
// the bytes inserted, so the results are the same on every run.
#pragma once

#include <cstdint>
#include <vector>

namespace lzham {

struct lz_match {
  uint32_t len;
  uint32_t dist;
};

class match_finder {
 public:
  static constexpr uint32_t kWindowLog2 = 21;
  static constexpr uint32_t kWindowSize = 1u << kWindowLog2;
  // Largest distance the stream can code (slot 41 ends at 2^21 - 1).
  static constexpr uint32_t kMaxDist = kWindowSize - 1;
  static constexpr uint32_t kMaxMatches = 64;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  // max_dist: farthest distance returned; the chain walk stops at a match
  // of nice_len or after max_chain_depth candidates.
  void Init(uint32_t max_dist, uint32_t max_chain_depth, uint32_t nice_len);

  // Finds matches at pos against earlier positions and then inserts pos.
  // data[0..limit) is readable and data must have 8 bytes of readable slack
  // past limit; matches end at or before limit and are at most max_len long.
  // Lengths in `out` strictly increase; each carries the nearest distance
  // found for it. Returns the number of matches.
  uint32_t Find(const uint8_t* data, uint32_t pos, uint32_t limit, uint32_t max_len, lz_match* out);

  // Inserts pos without searching (for positions inside a chosen match).
  void Insert(const uint8_t* data, uint32_t pos, uint32_t limit);

  // The window buffer dropped its first `amount` bytes (a multiple of the
  // window size, so chain slots keep their meaning).
  void Slide(uint32_t amount);

 private:
  static constexpr uint32_t kHash2Bits = 16;
  static constexpr uint32_t kHash3Bits = 16;
  static constexpr uint32_t kHash4Bits = 18;
  static constexpr uint32_t kHash6Bits = 20;

  std::vector<uint32_t> head2_;
  std::vector<uint32_t> head3_;
  std::vector<uint32_t> head4_;
  std::vector<uint32_t> head6_;
  std::vector<uint32_t> chain_;  // previous position with the same 6-byte hash, by pos % window
  uint32_t max_dist_ = kMaxDist;
  uint32_t max_depth_ = 32;
  uint32_t nice_len_ = 64;
};

// Length of the common prefix of a and b, at most max_len. Both must have
// 8 bytes of readable slack past max_len.
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t max_len);

}  // namespace lzham
