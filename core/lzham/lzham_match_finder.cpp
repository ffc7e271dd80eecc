#include "core/lzham/lzham_match_finder.h"

#include <cstring>

namespace lzham {

namespace {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian hosts only: the hashes need not be portable, just stable
}

inline uint32_t Hash2(uint64_t v) { return static_cast<uint32_t>(v & 0xFFFF); }
inline uint32_t Hash3(uint64_t v, uint32_t bits) {
  return ((static_cast<uint32_t>(v) << 8) * 2654435761u) >> (32 - bits);
}
inline uint32_t Hash4(uint64_t v, uint32_t bits) {
  return (static_cast<uint32_t>(v) * 2654435761u) >> (32 - bits);
}
inline uint32_t Hash6(uint64_t v, uint32_t bits) {
  return static_cast<uint32_t>(((v << 16) * 0xCF1BBCDCB7A56463ull) >> (64 - bits));
}

}  // namespace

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

void match_finder::Init(uint32_t max_dist, uint32_t max_chain_depth, uint32_t nice_len) {
  max_dist_ = max_dist < kMaxDist ? max_dist : kMaxDist;
  max_depth_ = max_chain_depth;
  nice_len_ = nice_len;
  head2_.assign(size_t{1} << kHash2Bits, kEmpty);
  head3_.assign(size_t{1} << kHash3Bits, kEmpty);
  head4_.assign(size_t{1} << kHash4Bits, kEmpty);
  head6_.assign(size_t{1} << kHash6Bits, kEmpty);
  chain_.assign(kWindowSize, kEmpty);
}

uint32_t match_finder::Find(const uint8_t* data, uint32_t pos, uint32_t limit, uint32_t max_len,
                            lz_match* out) {
  const uint32_t avail = limit - pos;
  if (max_len > avail) max_len = avail;
  if (avail < 2) return 0;

  const uint8_t* cur = data + pos;
  const uint64_t v = Load64(cur);
  uint32_t n = 0;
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

  uint32_t& h2 = head2_[Hash2(v)];
  check(h2);
  h2 = pos;
  if (avail < 3) return n;

  uint32_t& h3 = head3_[Hash3(v, kHash3Bits)];
  if (best < max_len) check(h3);
  h3 = pos;
  if (avail < 4) return n;

  uint32_t& h4 = head4_[Hash4(v, kHash4Bits)];
  if (best < max_len) check(h4);
  h4 = pos;
  if (avail < 6) return n;

  uint32_t& h6 = head6_[Hash6(v, kHash6Bits)];
  uint32_t cand = h6;
  h6 = pos;
  chain_[pos & (kWindowSize - 1)] = cand;
  for (uint32_t depth = max_depth_; depth != 0 && best < max_len && best < nice_len_ && n < kMaxMatches; --depth) {
    if (cand >= pos || pos - cand > max_dist_) break;
    check(cand);
    cand = chain_[cand & (kWindowSize - 1)];
  }
  return n;
}

void match_finder::Insert(const uint8_t* data, uint32_t pos, uint32_t limit) {
  const uint32_t avail = limit - pos;
  if (avail < 2) return;
  const uint64_t v = Load64(data + pos);
  head2_[Hash2(v)] = pos;
  if (avail < 3) return;
  head3_[Hash3(v, kHash3Bits)] = pos;
  if (avail < 4) return;
  head4_[Hash4(v, kHash4Bits)] = pos;
  if (avail < 6) return;
  uint32_t& h6 = head6_[Hash6(v, kHash6Bits)];
  chain_[pos & (kWindowSize - 1)] = h6;
  h6 = pos;
}

void match_finder::Slide(uint32_t amount) {
  auto shift = [amount](std::vector<uint32_t>& table) {
    for (uint32_t& e : table) e = (e == kEmpty || e < amount) ? kEmpty : e - amount;
  };
  shift(head2_);
  shift(head3_);
  shift(head4_);
  shift(head6_);
  shift(chain_);
}

}  // namespace lzham
