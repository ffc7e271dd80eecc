#include "core/lzham/lzham_models.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzham {

// ---------------------------------------------------------------------------
// Distance slots

namespace {

// Slots per dictionary size, log2 15..29.
constexpr uint8_t kNumDistSlotsByLog2[] = {30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 58, 66};

}  // namespace

uint32_t NumDistSlots(uint32_t dict_size_log2) {
  dict_size_log2 = std::clamp<uint32_t>(dict_size_log2, 15, 29);
  return kNumDistSlotsByLog2[dict_size_log2 - 15];
}

uint32_t DistanceToSlot(uint32_t dist) {
  if (dist < 4) return dist;
  // Below the 25-bit cap every bit count has two slots; the top bit picks the
  // pair and the next bit the slot within it.
  if (dist < kDistanceSlots.base[54]) {
    uint32_t top = 31u - static_cast<uint32_t>(__builtin_clz(dist));
    return 2 * top + ((dist >> (top - 1)) & 1);
  }
  uint32_t s = 54;
  while (s + 1 < kMaxDistSlots && dist >= kDistanceSlots.base[s + 1]) ++s;
  return s;
}

// ---------------------------------------------------------------------------
// Adler-32

uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler) {
  constexpr uint32_t kMod = 65521;
  // Runs short enough that no sum below can overflow before the modulo.
  constexpr size_t kRun = 5552 / 16 * 16;
  uint64_t s1 = adler & 0xFFFF;
  uint64_t s2 = adler >> 16;
  // Per 16-byte chunk, s2 gains 16 * s1 (s1 before the chunk) plus each byte
  // weighted by 16 - its index; so a run adds 16 * chunks * s1 at its start,
  // 16 * the sum of the byte sums before each chunk, and the weighted bytes.
  while (size >= 16) {
    const size_t run = std::min(size, kRun) & ~size_t{15};
    const uint64_t chunks = run / 16;
    uint64_t bytes_sum = 0;   // all bytes of the run
    uint64_t prefix_sum = 0;  // byte sums before each chunk, added up
    uint64_t weighted = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights_lo = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i weights_hi = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    __m128i v_sum = zero;
    __m128i v_prefix = zero;
    __m128i v_weighted = zero;
    for (size_t off = 0; off < run; off += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + off));
      v_prefix = _mm_add_epi32(v_prefix, v_sum);
      v_sum = _mm_add_epi32(v_sum, _mm_sad_epu8(v, zero));
      v_weighted = _mm_add_epi32(v_weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights_lo));
      v_weighted = _mm_add_epi32(v_weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights_hi));
    }
    uint32_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v_sum);
    bytes_sum = uint64_t{lanes[0]} + lanes[2];  // the byte sums sit in the low half of each 64-bit lane
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v_prefix);
    prefix_sum = uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v_weighted);
    weighted = uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
#else
    for (size_t off = 0; off < run; off += 16) {
      prefix_sum += bytes_sum;
      for (int i = 0; i < 16; ++i) {
        bytes_sum += data[off + i];
        weighted += static_cast<uint64_t>(16 - i) * data[off + i];
      }
    }
#endif
    s2 += 16 * chunks * s1 + 16 * prefix_sum + weighted;
    s1 += bytes_sum;
    data += run;
    size -= run;
    s1 %= kMod;
    s2 %= kMod;
  }
  while (size-- > 0) {
    s1 += *data++;
    s2 += s1;
  }
  s1 %= kMod;
  s2 %= kMod;
  return static_cast<uint32_t>((s2 << 16) | s1);
}

// ---------------------------------------------------------------------------
// Bit models

void bit_models::Reset() {
  for (uint32_t i = 0; i < kNumStates; ++i) {
    is_match[i].Reset();
    is_rep[i].Reset();
    is_rep0[i].Reset();
    is_rep0_single[i].Reset();
    is_rep1[i].Reset();
    is_rep2[i].Reset();
  }
}

// ---------------------------------------------------------------------------
// Table update settings

namespace {

// {max update interval, slow rate} for table update rates 1..20.
constexpr uint16_t kUpdateRateTable[kMaxTableUpdateRate][2] = {
    {4, 32},     {5, 33},     {6, 34},     {7, 35},     {8, 36},     {16, 48},    {32, 72},
    {64, 64},    {98, 80},    {128, 96},   {192, 112},  {256, 128},  {512, 160},  {1024, 192},
    {2048, 224}, {2048, 256}, {2048, 288}, {2048, 320}, {2048, 352}, {2048, 384},
};

}  // namespace

bool table_update_settings::Set(uint32_t rate, uint32_t explicit_max_interval, uint32_t explicit_slow_rate) {
  if (explicit_max_interval != 0 || explicit_slow_rate != 0) {
    max_update_interval = explicit_max_interval;
    update_interval_slow_rate = explicit_slow_rate;
    return true;
  }
  if (rate == 0) rate = 8;
  if (rate > kMaxTableUpdateRate) return false;
  max_update_interval = kUpdateRateTable[rate - 1][0];
  update_interval_slow_rate = kUpdateRateTable[rate - 1][1];
  return true;
}

// ---------------------------------------------------------------------------
// Code lengths

uint32_t ComputeCodeLengths(uint32_t n, const uint32_t* freq, uint8_t* lengths) {
  if (n == 0) return 0;
  if (n == 1) {
    lengths[0] = 1;
    return 1;
  }

  // Stable sort of the symbols by frequency: two 8-bit radix passes over the
  // low 16 bits, then a stable insertion pass for any larger frequencies.
  uint16_t order[kMaxHuffSymbols];
  uint16_t tmp[kMaxHuffSymbols];
  uint32_t max_freq = 0;
  for (uint32_t i = 0; i < n; ++i) {
    tmp[i] = static_cast<uint16_t>(i);
    max_freq = std::max(max_freq, freq[i]);
  }
  const bool large = max_freq > 0xFFFF;
  {
    uint16_t* src = tmp;
    uint16_t* dst = order;
    const uint32_t passes = max_freq < 256 ? 1 : 2;
    // Two half-lists with their own counts and positions: two independent
    // chains of counter updates instead of one (repeated frequencies would
    // otherwise serialise on one counter). The first half's entries go first
    // within each bucket, so the sort stays stable.
    const uint32_t half = n / 2;
    for (uint32_t pass = 0; pass < passes; ++pass) {
      const uint32_t shift = pass * 8;
      uint32_t count_a[256] = {};
      uint32_t count_b[256] = {};
      for (uint32_t i = 0; i < half; ++i) {
        ++count_a[(freq[src[i]] >> shift) & 0xFF];
        ++count_b[(freq[src[half + i]] >> shift) & 0xFF];
      }
      if (n & 1) ++count_b[(freq[src[n - 1]] >> shift) & 0xFF];
      uint32_t at = 0;
      for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t a = count_a[b];
        const uint32_t c = count_b[b];
        count_a[b] = at;
        count_b[b] = at + a;
        at += a + c;
      }
      for (uint32_t i = 0; i < half; ++i) {
        const uint16_t sa = src[i];
        const uint16_t sb = src[half + i];
        dst[count_a[(freq[sa] >> shift) & 0xFF]++] = sa;
        dst[count_b[(freq[sb] >> shift) & 0xFF]++] = sb;
      }
      if (n & 1) dst[count_b[(freq[src[n - 1]] >> shift) & 0xFF]++] = src[n - 1];
      std::swap(src, dst);
    }
    if (src != order) std::memcpy(order, src, n * sizeof(uint16_t));
  }
  if (large) {
    for (uint32_t i = 1; i < n; ++i) {
      uint16_t s = order[i];
      uint32_t j = i;
      while (j > 0 && freq[order[j - 1]] > freq[s]) {
        order[j] = order[j - 1];
        --j;
      }
      order[j] = s;
    }
  }

  // In-place minimum-redundancy code lengths (Moffat and Katajainen). The tie
  // rules below decide between equal weights and are part of the format.
  uint32_t w[kMaxHuffSymbols];
  const int m = static_cast<int>(n);
  for (int i = 0; i < m; ++i) w[i] = freq[order[i]];

  w[0] += w[1];
  int r = 0;
  int l = 2;
  for (int k = 1; k <= m - 2; ++k) {
    if (l >= m || w[r] < w[l]) {
      w[k] = w[r];
      w[r] = static_cast<uint32_t>(k);
      ++r;
    } else {
      w[k] = w[l];
      ++l;
    }
    if (l >= m || (r < k && w[r] < w[l])) {
      w[k] += w[r];
      w[r] = static_cast<uint32_t>(k);
      ++r;
    } else {
      w[k] += w[l];
      ++l;
    }
  }
  w[m - 2] = 0;
  for (int k = m - 3; k >= 0; --k) w[k] = w[w[k]] + 1;
  {
    int avail = 1;
    int used = 0;
    uint32_t depth = 0;
    r = m - 2;
    int k = m - 1;
    while (avail > 0) {
      while (r >= 0 && w[r] == depth) {
        ++used;
        --r;
      }
      while (avail > used) {
        w[k--] = depth;
        --avail;
      }
      avail = 2 * used;
      ++depth;
      used = 0;
    }
  }

  uint32_t max_len = 0;
  for (int i = 0; i < m; ++i) max_len = std::max(max_len, w[i]);
  if (max_len <= kMaxCodeLength) {
    for (int i = 0; i < m; ++i) lengths[order[i]] = static_cast<uint8_t>(w[i]);
    return max_len;
  }

  // Limit to 16 bits: fold the long codes into length 16, then repay the
  // overdraft of the Kraft sum by splitting the longest codes shorter than 16.
  uint32_t count[kMaxHuffSymbols + 1] = {};
  for (int i = 0; i < m; ++i) ++count[w[i]];
  for (uint32_t len = kMaxCodeLength + 1; len <= max_len; ++len) {
    count[kMaxCodeLength] += count[len];
    count[len] = 0;
  }
  uint32_t total = 0;
  for (uint32_t len = 1; len <= kMaxCodeLength; ++len) total += count[len] << (kMaxCodeLength - len);
  while (total != (1u << kMaxCodeLength)) {
    --count[kMaxCodeLength];
    for (uint32_t len = kMaxCodeLength - 1; len > 0; --len) {
      if (count[len] != 0) {
        --count[len];
        count[len + 1] += 2;
        break;
      }
    }
    --total;
  }

  // The new lengths, shortest first, go to the symbols ranked by (old length,
  // symbol number). The sorted order holds the longest codes first, so rank
  // by a counting sort on the old length.
  uint32_t start[kMaxHuffSymbols + 2] = {};
  for (int i = 0; i < m; ++i) ++start[w[i] + 1];
  for (uint32_t len = 1; len <= max_len + 1; ++len) start[len] += start[len - 1];
  uint16_t ranked[kMaxHuffSymbols];
  {
    // Symbols in number order, so that equal old lengths keep that order.
    uint16_t old_len[kMaxHuffSymbols];
    for (int i = 0; i < m; ++i) old_len[order[i]] = static_cast<uint16_t>(w[i]);
    for (uint32_t s = 0; s < n; ++s) ranked[start[old_len[s]]++] = static_cast<uint16_t>(s);
  }
  uint32_t j = 0;
  for (uint32_t len = 1; len <= kMaxCodeLength; ++len) {
    for (uint32_t c = 0; c < count[len]; ++c) lengths[ranked[j++]] = static_cast<uint8_t>(len);
  }
  return kMaxCodeLength;
}

bool ComputeCanonicalCodes(uint32_t n, const uint8_t* lengths, uint16_t* codes) {
  uint32_t count[kMaxCodeLength + 1] = {};
  for (uint32_t s = 0; s < n; ++s) {
    if (lengths[s] > kMaxCodeLength) return false;
    ++count[lengths[s]];
  }
  uint32_t next[kMaxCodeLength + 1] = {};
  uint32_t code = 0;
  for (uint32_t len = 1; len <= kMaxCodeLength; ++len) {
    next[len] = code;
    code = (code + count[len]) << 1;
  }
  for (uint32_t s = 0; s < n; ++s) {
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
  }
  return code == (1u << (kMaxCodeLength + 1));
}

// ---------------------------------------------------------------------------
// Quasi-adaptive Huffman model

void huffman_model::Init(uint32_t n, const table_update_settings& settings, bool decode_tables) {
  n_ = std::clamp<uint32_t>(n, 2, kMaxHuffSymbols);
  decode_tables_ = decode_tables;
  // Two bits more than a flat code of n symbols needs, at most the table limit.
  uint32_t bits = 1;
  while ((1u << bits) < n_) ++bits;
  table_bits_ = std::min(bits + 2, huffman_decode_table::kMaxTableBits);
  uint32_t max_interval = settings.max_update_interval ? settings.max_update_interval : 64;
  uint32_t slow_rate = settings.update_interval_slow_rate ? settings.update_interval_slow_rate : 64;
  max_cycle_ = std::min<uint32_t>((std::max<uint32_t>(24, n_) + 6) * max_interval, 32767);
  slow_rate_ = std::max<uint32_t>(32, slow_rate);
  Reset();
}

void huffman_model::Reset() {
  for (uint32_t s = 0; s < n_; ++s) freq_[s] = 1;
  // Lengths of a flat distribution without a Huffman run: the first k symbols
  // get one bit more.
  uint32_t b = 31u - static_cast<uint32_t>(__builtin_clz(n_));
  uint32_t k = std::min(2 * (n_ - (1u << b)), n_);
  for (uint32_t s = 0; s < n_; ++s) lengths_[s] = static_cast<uint8_t>(s < k ? b + 1 : b);
  cycle_ = countdown_ = std::min<uint32_t>(max_cycle_, 16);
  BuildCodes();
}

void huffman_model::ResetUpdateRate() {
  uint32_t total = 0;
  for (uint32_t s = 0; s < n_; ++s) total += freq_[s];
  if (total > n_) {
    for (uint32_t s = 0; s < n_; ++s) freq_[s] = (freq_[s] + 1) >> 1;
  }
  cycle_ = countdown_ = std::min<uint32_t>(8, cycle_);
}

void huffman_model::Rebuild() {
  uint32_t total = 0;
  for (uint32_t s = 0; s < n_; ++s) total += freq_[s];
  while (total >= 32768) {
    total = 0;
    for (uint32_t s = 0; s < n_; ++s) {
      freq_[s] = (freq_[s] + 1) >> 1;
      total += freq_[s];
    }
  }
  ComputeCodeLengths(n_, freq_, lengths_);
  cycle_ = std::min<uint32_t>((31 + cycle_ * slow_rate_) >> 5, max_cycle_);
  countdown_ = cycle_;
  BuildCodes();
}

void huffman_model::BuildCodes() {
  if (!decode_tables_) {
    ComputeCanonicalCodes(n_, lengths_, codes_);
    return;
  }
  // A short interval does not pay for a large lookup table: the codes change
  // again after a few symbols.
  table_.Build(n_, lengths_, countdown_ < 512 ? std::min(table_bits_, 6u) : table_bits_);
}

bool huffman_decode_table::Build(uint32_t n, const uint8_t* lengths, uint32_t table_bits) {
  // Counts and positions are kept per half of the symbol list: many symbols
  // share a length, and one counter per length would make every step wait
  // for the previous one. The first half goes first within each length, so
  // the order stays (length, symbol).
  const uint32_t half = n / 2;
  // Sized for any 5-bit index, so that bad lengths are counted harmlessly
  // before they are refused.
  uint32_t count_a[32] = {};
  uint32_t count_b[32] = {};
  uint32_t bad = 0;
  for (uint32_t s = 0; s < half; ++s) {
    const uint32_t la = lengths[s];
    const uint32_t lb = lengths[half + s];
    bad |= (la - 1) | (lb - 1);  // a length of 0 wraps around
    ++count_a[la & 31];
    ++count_b[lb & 31];
  }
  for (uint32_t s = 2 * half; s < n; ++s) {
    bad |= lengths[s] - 1u;
    ++count_b[lengths[s] & 31];
  }
  if (bad >= kMaxCodeLength) return BuildInvalid();

  uint32_t count[kMaxCodeLength + 1];
  uint32_t kraft = 0;
  uint32_t max_len = 1;
  for (uint32_t len = 1; len <= kMaxCodeLength; ++len) {
    count[len] = count_a[len] + count_b[len];
    kraft += count[len] << (kMaxCodeLength - len);
    if (count[len] != 0) max_len = len;
  }
  if (kraft != (1u << kMaxCodeLength)) return BuildInvalid();

  // No point in a table wider than the longest code.
  table_bits = std::clamp<uint32_t>(table_bits, 1, std::min(kMaxTableBits, max_len));
  shift_ = 64 - table_bits;

  uint32_t first_code = 0;
  uint32_t pos = 0;
  for (uint32_t len = 1; len <= kMaxCodeLength; ++len) {
    offset_[len] = static_cast<int32_t>(pos) - static_cast<int32_t>(first_code);
    limit_[len] = (first_code + count[len]) << (kMaxCodeLength - len);
    const uint32_t a = count_a[len];
    count_a[len] = pos;      // now: next place of the first half's symbols
    count_b[len] = pos + a;  // and of the second half's
    pos += count[len];
    first_code = (first_code + count[len]) << 1;
  }
  for (uint32_t s = 0; s < half; ++s) {
    sorted_[count_a[lengths[s]]++] = static_cast<uint16_t>(s);
    sorted_[count_b[lengths[half + s]]++] = static_cast<uint16_t>(half + s);
  }
  for (uint32_t s = 2 * half; s < n; ++s) sorted_[count_b[lengths[s]]++] = static_cast<uint16_t>(s);

  // Canonical codes of up to table_bits bits fill the table from its start,
  // in the sorted order; the entries after them begin longer codes.
  uint32_t at = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t s = sorted_[i];
    const uint32_t len = lengths[s];
    if (len > table_bits) break;
    const uint16_t entry = static_cast<uint16_t>((s << 4) | len);
    const uint32_t end = at + (1u << (table_bits - len));
    for (; at < end; ++at) lookup_[at] = entry;
  }
  std::memset(lookup_ + at, 0, sizeof(lookup_[0]) * ((1u << table_bits) - at));
  return true;
}

bool huffman_decode_table::BuildInvalid() {
  // Decodes every pattern as symbol 0 with one bit, so that a caller that
  // ignores the failure still stays inside the table.
  shift_ = 64 - 1;
  lookup_[0] = lookup_[1] = static_cast<uint16_t>(1);
  return false;
}

}  // namespace lzham
