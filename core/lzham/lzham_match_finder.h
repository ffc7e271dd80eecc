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

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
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

// The matches of every position of one stretch [start, end) of the window,
// searched in order with `end` as the limit (each position is inserted as it
// is searched). A search depends only on the bytes inserted before it, so
// these are exactly the matches the parser would get by searching as it goes:
// the parser may take them from here, and skip inserting what it jumps over.
struct found_matches {
  uint32_t start = 0;
  uint32_t end = 0;
  // Matches of position start + i are list[first[i], first[i + 1]).
  std::vector<uint32_t> first;
  std::vector<lz_match> list;

  // Searches every position of [start, end); a match is at most max_len long.
  void Find(match_finder& finder, const uint8_t* data, uint32_t start, uint32_t end, uint32_t max_len);

  const lz_match* At(uint32_t pos, uint32_t& count) const {
    const uint32_t i = pos - start;
    count = first[i + 1] - first[i];
    return list.data() + first[i];
  }

  // The window buffer dropped its first `amount` bytes.
  void Slide(uint32_t amount) {
    start -= amount;
    end -= amount;
  }
};

// One helper thread that searches stretches of the window, in the order they
// were posted, while the caller parses earlier ones. The thread starts at the
// first Post and is joined by Stop (also on destruction), so it never outlives
// its owner. While a stretch is outstanding the caller must change neither the
// finder nor the window bytes up to the stretch's end + 16.
class match_helper {
 public:
  match_helper() = default;
  match_helper(const match_helper&) = delete;
  match_helper& operator=(const match_helper&) = delete;
  ~match_helper() { Stop(); }

  // Queues a search of [start, end) into out. Returns a ticket for Wait, or
  // kNoThread when no thread could be started (the caller searches itself).
  static constexpr uint64_t kNoThread = ~uint64_t{0};
  uint64_t Post(match_finder& finder, const uint8_t* data, uint32_t start, uint32_t end, uint32_t max_len,
                found_matches& out);
  // Waits until the search of `ticket` is done. Rethrows what a search threw
  // (the allocation of a match list can fail).
  void Wait(uint64_t ticket);
  // Waits until every posted search is done.
  void WaitAll();
  // Waits for the search under way, drops the queued ones and joins the thread.
  void Stop();

 private:
  struct job {
    match_finder* finder;
    const uint8_t* data;
    uint32_t start;
    uint32_t end;
    uint32_t max_len;
    found_matches* out;
  };
  static constexpr uint32_t kQueue = 4;

  void Run();
  void RethrowLocked();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  job queue_[kQueue] = {};
  uint64_t posted_ = 0;  // jobs ever posted; job n sits at queue_[n % kQueue]
  uint64_t done_ = 0;    // jobs finished, in order
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace lzham
