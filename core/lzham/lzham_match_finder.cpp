/*
 * Finds earlier occurrences of the bytes at each position for an LZ compressor through three
 * structures: a head table keyed by a 3-byte hash, one keyed by a 4-byte hash, and rows of tagged
 * entries keyed by a 6-byte hash. Init must size and clear them first. Find searches and then
 * records a position, Insert only records it, and Slide rebases stored positions when the window
 * moves. found_matches runs Find over a range into one flat list, and match_helper hands such
 * ranges to one background thread through a bounded ticketed queue.
 */
#include "core/lzham/lzham_match_finder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lzham {

namespace {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian hosts only: the hashes need not be portable, just stable
}

// Shifting left by 8 drops the fourth byte, so only the first three bytes feed the multiply; the
// top `bits` bits of the product form the hash. Hash6 drops the top two of eight bytes the same
// way.
inline uint32_t Hash3(uint64_t v, uint32_t bits) {
  return ((static_cast<uint32_t>(v) << 8) * 2654435761u) >> (32 - bits);
}
inline uint32_t Hash4(uint64_t v, uint32_t bits) {
  return (static_cast<uint32_t>(v) * 2654435761u) >> (32 - bits);
}
inline uint32_t Hash6(uint64_t v, uint32_t bits) {
  return static_cast<uint32_t>(((v << 16) * 0xCF1BBCDCB7A56463ull) >> (64 - bits));
}

// The rows are touched at random all over: on a table of many megabytes
// nearly every lookup would also miss the TLB, so ask for huge pages.
constexpr size_t kHugePage = size_t{2} << 20;

// Bit i set when entry i of a row carries the tag.
inline uint32_t TagMatches(const uint32_t* e, uint32_t tag) {
#ifdef __SSE2__
  // Each 32-bit entry is masked to its tag byte and compared; two saturating packs narrow the 16
  // results from 32 to 8 bits, keeping -1 for a hit, and movemask gives one bit per entry.
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i t = _mm_set1_epi32(static_cast<int>(tag));
  auto eq = [&](int i) {
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(e) + i), low), t);
  };
  const __m128i lo = _mm_packs_epi32(eq(0), eq(1));
  const __m128i hi = _mm_packs_epi32(eq(2), eq(3));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
#else
  uint32_t m = 0;
  for (uint32_t i = 0; i < match_finder::kRowEntries; ++i)
    m |= static_cast<uint32_t>((e[i] & 0xFF) == tag) << i;
  return m;
#endif
}

}  // namespace

// Blocks of one huge page or more are aligned to 2 MiB so madvise covers whole huge pages; a null
// result is passed back for Init to report.
match_finder::row* match_finder::AllocateRows(uint32_t count) {
  const size_t bytes = sizeof(row) * count;
  if (bytes < kHugePage) return static_cast<row*>(std::aligned_alloc(alignof(row), bytes));
  void* p = std::aligned_alloc(kHugePage, bytes);  // bytes is a multiple of the huge page here
#ifdef MADV_HUGEPAGE
  if (p != nullptr) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<row*>(p);
}

void match_finder::row_deleter::operator()(row* r) const { std::free(r); }

// Compares eight bytes at a time; the lowest set bit of the XOR marks the first differing byte,
// e.g. x = 0xFF0000 gives ctz 16, so two more equal bytes. The clamp is needed because a step can
// pass max_len.
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t max_len) {
  uint32_t len = 0;
  while (len < max_len) {
    uint64_t x = Load64(a + len) ^ Load64(b + len);
    if (x != 0) {
      len += static_cast<uint32_t>(__builtin_ctzll(x)) >> 3;
      return len < max_len ? len : max_len;
    }
    len += 8;
  }
  return max_len;
}

// For size_hint 5000, log2 stops at 13: head tables of 8192 slots and 512 rows.
bool match_finder::Init(uint32_t max_dist, uint32_t nice_len, uint32_t size_hint) {
  // Tables in proportion to the data (a small input does not pay for clearing
  // megabytes), up to what the whole window needs.
  uint32_t log2 = 10;
  while (log2 < kWindowLog2 && (1u << log2) < size_hint) ++log2;
  h3_bits_ = std::min<uint32_t>(log2, 16);
  h4_bits_ = std::min<uint32_t>(log2, 18);
  row_bits_ = log2 - 4;  // one row entry per window byte
  max_dist_ = std::min(max_dist, kMaxDist);
  nice_len_ = nice_len;
  head3_.assign(size_t{1} << h3_bits_, kEmpty);
  head4_.assign(size_t{1} << h4_bits_, kEmpty);
  // Rows are reallocated only when their count changes; zeroing num_rows_ on failure makes the
  // next Init try again.
  if (num_rows_ != (1u << row_bits_)) {
    rows_.reset(AllocateRows(1u << row_bits_));
    num_rows_ = rows_ ? 1u << row_bits_ : 0;
    if (!rows_) return false;
  }
  std::memset(rows_.get(), 0xFF, sizeof(row) * num_rows_);
  return true;
}

// Returns how many matches were written to out; each is longer than the one before, so lengths
// ascend.
uint32_t match_finder::Find(const uint8_t* data, uint32_t pos, uint32_t limit, uint32_t max_len,
                            lz_match* out) {
  const uint32_t avail = limit - pos;
  if (max_len > avail) max_len = avail;
  const uint8_t* cur = data + pos;
  const uint64_t v = Load64(cur);

  // The tables are far larger than the caches and every lookup lands at
  // random: fetch what a position some way ahead will need.
  // Two stages: the table entries of a far position, then the candidate
  // bytes of a nearer one, whose entries have arrived by now.
  if (avail >= kPrefetchAhead + 8) {
    const uint64_t ahead = Load64(cur + kPrefetchAhead);
    __builtin_prefetch(&head4_[Hash4(ahead, h4_bits_)]);
    __builtin_prefetch(&rows_[Hash6(ahead, row_bits_)]);
    const uint64_t near = Load64(cur + kPrefetchNear);
    const uint32_t c4 = head4_[Hash4(near, h4_bits_)];
    if (c4 < pos) __builtin_prefetch(data + c4);
    const uint32_t h = Hash6(near, row_bits_ + 8);
    const uint32_t* e = rows_[h >> 8].e;
    const uint32_t m = TagMatches(e, h & 0xFF);
    if (m != 0) {
      const uint32_t c = e[__builtin_ctz(m)] >> 8;
      if (c < pos) __builtin_prefetch(data + c);
    }
  }

  uint32_t n = 0;
  // Starting best at 1 means a match needs at least two bytes. Check compares byte `best` first,
  // because a candidate differing there cannot beat best.
  uint32_t best = 1;
  auto check = [&](uint32_t cand) {
    if (cand >= pos || pos - cand > max_dist_) return;
    const uint8_t* c = data + cand;
    if (c[best] != cur[best] || c[0] != cur[0]) return;
    uint32_t len = MatchLength(c, cur, max_len);
    if (len > best) {
      best = len;
      out[n++] = {len, pos - cand};
    }
  };

  if (avail < 3) return 0;
  uint32_t& h3 = head3_[Hash3(v, h3_bits_)];
  // A 3-byte candidate is only tried within kMaxDist3 of pos.
  if (pos - h3 <= kMaxDist3) check(h3);
  // Head tables keep only the latest position per hash, overwritten after the lookup.
  h3 = pos;
  if (avail < 4) return n;
  uint32_t& h4 = head4_[Hash4(v, h4_bits_)];
  check(h4);
  h4 = pos;
  if (avail < 6) return n;

  // The top row_bits_ bits pick the row and the low 8 are the tag, kept in the entry's low byte
  // beside pos << 8; e.g. row_bits_ 9, h 0x1A3F5 gives row 0x1A3, tag 0xF5.
  const uint32_t h = Hash6(v, row_bits_ + 8);
  const uint32_t r = h >> 8;
  const uint32_t tag = h & 0xFF;
  const uint32_t* e = rows_[r].e;
  // m &= m - 1 clears the candidate just tried; the search ends once best reaches max_len or
  // nice_len_.
  for (uint32_t m = TagMatches(e, tag); m != 0 && best < max_len && best < nice_len_; m &= m - 1) {
    check(e[__builtin_ctz(m)] >> 8);
  }
  InsertRow(r, pos << 8 | tag);
  return n;
}

// Records pos in all three structures without searching.
void match_finder::Insert(const uint8_t* data, uint32_t pos, uint32_t limit) {
  const uint32_t avail = limit - pos;
  if (avail < 3) return;
  if (avail >= kPrefetchAhead + 8) {
    const uint64_t ahead = Load64(data + pos + kPrefetchAhead);
    __builtin_prefetch(&head4_[Hash4(ahead, h4_bits_)]);
    __builtin_prefetch(&rows_[Hash6(ahead, row_bits_)]);
  }
  const uint64_t v = Load64(data + pos);
  head3_[Hash3(v, h3_bits_)] = pos;
  if (avail < 4) return;
  head4_[Hash4(v, h4_bits_)] = pos;
  if (avail < 6) return;
  const uint32_t h = Hash6(v, row_bits_ + 8);
  InsertRow(h >> 8, pos << 8 | (h & 0xFF));
}

// Matches for position from + i occupy list[first[i], first[i + 1]). list keeps kMaxMatches free
// slots before each call and is only ever grown.
void found_matches::Find(match_finder& finder, const uint8_t* data, uint32_t from, uint32_t to,
                         uint32_t max_len) {
  start = from;
  end = to;
  const uint32_t n = to - from;
  first.resize(size_t{n} + 1);
  if (list.size() < size_t{n} + match_finder::kMaxMatches) list.resize(size_t{n} + match_finder::kMaxMatches);
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (list.size() - count < match_finder::kMaxMatches) list.resize(list.size() * 2);
    first[i] = count;
    const uint32_t p = from + i;
    count += finder.Find(data, p, to, std::min(to - p, max_len), list.data() + count);
  }
  first[n] = count;
}

// Starts the worker on first use and returns kNoThread if it cannot. It blocks while kQueue jobs
// are outstanding, and the returned ticket is the job's order, which Wait compares with done_.
uint64_t match_helper::Post(match_finder& finder, const uint8_t* data, uint32_t start, uint32_t end,
                            uint32_t max_len, found_matches& out) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) {
    stop_ = false;
    try {
      thread_ = std::thread(&match_helper::Run, this);
    } catch (const std::system_error&) {
      return kNoThread;
    }
  }
  changed_.wait(lock, [&] { return posted_ - done_ < kQueue; });
  queue_[posted_ % kQueue] = {&finder, data, start, end, max_len, &out};
  const uint64_t ticket = posted_++;
  changed_.notify_all();
  return ticket;
}

// Clearing error_ before rethrowing reports each failure once; callers hold mutex_.
void match_helper::RethrowLocked() {
  if (error_) {
    std::exception_ptr e = error_;
    error_ = nullptr;
    std::rethrow_exception(e);
  }
}

void match_helper::Wait(uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return done_ > ticket; });
  RethrowLocked();
}

void match_helper::WaitAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return done_ == posted_; });
  RethrowLocked();
}

void match_helper::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  // What was queued and never searched counts as done: nobody waits for it.
  done_ = posted_;
  error_ = nullptr;
}

// The search runs unlocked so Post and Wait can proceed. Its slot is not reused meanwhile, because
// done_ advances only after the search. Only the first error is kept, and stop_ is checked before
// queued jobs are run.
void match_helper::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || done_ < posted_; });
    if (stop_) return;
    const job j = queue_[done_ % kQueue];
    lock.unlock();
    std::exception_ptr error;
    try {
      j.out->Find(*j.finder, j.data, j.start, j.end, j.max_len);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && !error_) error_ = error;
    ++done_;
    changed_.notify_all();
  }
}

// Rows subtract amount << 8 so the tag byte stays intact: entry 0x50003C slid by 0x1000 becomes
// 0x40003C. Positions below amount become empty.
void match_finder::Slide(uint32_t amount) {
  auto shift = [amount](uint32_t& e) { e = (e == kEmpty || e < amount) ? kEmpty : e - amount; };
  for (uint32_t& e : head3_) shift(e);
  for (uint32_t& e : head4_) shift(e);
  const uint32_t tagged = amount << 8;
  for (uint32_t r = 0; r < num_rows_; ++r) {
    for (uint32_t& e : rows_[r].e) e = (e == kEmpty || e < tagged) ? kEmpty : e - tagged;
  }
}

}  // namespace lzham
