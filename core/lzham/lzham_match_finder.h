// Match finder of the LZHAM-compatible encoder.
//
// Positions are indices into the compressor's window buffer (always below
// 2^23). Three sources feed every search:
//  - the most recent position with the same 3 bytes, when it is close by,
//  - the most recent position with the same 4 bytes,
//  - a row of the 16 most recent positions whose 6-byte prefix hashes to the
//    row, newest first. Each entry carries 8 more bits of the hash, so only
//    likely matches touch the data.
// Length-2 matches, and 3-byte matches from farther back, are left out on
// purpose: the few bits they seem to save are lost again through the match
// history and the adaptive codes they disturb (measured on property files and
// on text). Close 3-byte matches pay on small inputs.
// A row is one cache line and is fetched some positions ahead, so a search
// costs about one memory access however far back the window reaches. The
// rows are keyed on 6 bytes so that on text with a small alphabet (where 3-
// and 4-byte prefixes repeat everywhere) they still reach the long matches
// far back in the 2 MiB window. Everything depends only on the bytes inserted,
// so the results are the same on every run.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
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
  static constexpr uint32_t kMaxMatches = 24;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr uint32_t kRowEntries = 16;

  // max_dist: farthest distance returned; a search stops at a match of
  // nice_len. size_hint: the most bytes the stream will hold (the window size
  // when not known); the tables are sized for it. False when the tables
  // cannot be allocated.
  bool Init(uint32_t max_dist, uint32_t nice_len, uint32_t size_hint);

  // Finds matches at pos against earlier positions and then inserts pos.
  // data[0..limit) is readable and data must have 8 bytes of readable slack
  // past limit; matches end at or before limit and are at most max_len long.
  // Lengths in `out` (room for kMaxMatches) strictly increase; each carries
  // the nearest distance found for it. Returns the number of matches.
  uint32_t Find(const uint8_t* data, uint32_t pos, uint32_t limit, uint32_t max_len, lz_match* out);

  // Inserts pos without searching (for positions inside a chosen match).
  void Insert(const uint8_t* data, uint32_t pos, uint32_t limit);

  // The window buffer dropped its first `amount` bytes.
  void Slide(uint32_t amount);

 private:
  static constexpr uint32_t kMaxDist3 = 1024;  // farthest 3-byte match offered
  static constexpr uint32_t kPrefetchAhead = 16;
  static constexpr uint32_t kPrefetchNear = 8;

  struct alignas(64) row {
    uint32_t e[kRowEntries];  // position << 8 | tag, newest first
  };

  void InsertRow(uint32_t r, uint32_t entry) {
    uint32_t* e = rows_[r].e;
    uint32_t keep[kRowEntries - 1];
    std::memcpy(keep, e, sizeof(keep));
    std::memcpy(e + 1, keep, sizeof(keep));
    e[0] = entry;
  }

  std::vector<uint32_t> head3_;
  std::vector<uint32_t> head4_;
  static row* AllocateRows(uint32_t count);
  struct row_deleter {
    void operator()(row* r) const;
  };
  std::unique_ptr<row[], row_deleter> rows_;
  uint32_t num_rows_ = 0;
  uint32_t h3_bits_ = 16;
  uint32_t h4_bits_ = 18;
  uint32_t row_bits_ = 18;
  uint32_t max_dist_ = kMaxDist;
  uint32_t nice_len_ = 64;
};

// Length of the common prefix of a and b, at most max_len. Both must have
// 8 bytes of readable slack past max_len.
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t max_len);

}  // namespace lzham
