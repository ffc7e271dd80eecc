// Streaming compressor of the LZHAM-compatible codec.
//
// Input is cut into blocks (dictionary / 8, at most 512 KiB). Every block is
// parsed and coded as a compressed block; when that is not smaller than the
// block's input it is stored raw instead, and the models are put back to the
// state they had before the block, since a decoder leaves them untouched on a
// raw block. Matches never cross a block boundary, so either form covers
// exactly the block's bytes.
//
// The parser is a forward shortest-path parse over chunks of the block, priced
// with the live models (bit model probabilities and current Huffman code
// lengths), with the LZ state and match history carried along each path.
// Everything depends only on the input bytes, so the output is the same on
// every run and however the caller splits the input.
//
// With a helper thread the match finder runs one block ahead of the parser:
// while the caller's thread parses and codes block k, the helper searches
// every position of block k + 1 (searches depend only on the bytes inserted
// before them, so they give what the parser would have found itself; see
// found_matches). The parse, and so the output, is the same with or without
// the helper. A lone block is searched by the parser as it goes, as is every
// block without a helper. So is the block after one whose parse jumped over
// most of its positions (long repeats): the parser inserts what it jumps over
// without searching it, whereas the helper, not knowing the parse, has to
// search every position, which there would cost more than it saves.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/lzham/lzham.h"
#include "core/lzham/lzham_match_finder.h"
#include "core/lzham/lzham_models.h"
#include "core/lzham/lzham_symbol_codec.h"

namespace lzham {

namespace {

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Prices are in 1/16 bit.
constexpr uint32_t kPriceBits = 4;
constexpr uint32_t kInfinitePrice = 0xFFFFFFFFu;

// log2(x) * 16 for x in 1..2048, in integers so that the parse (and with it
// the output) cannot depend on the floating-point library.
constexpr uint32_t Log2Times16(uint32_t x) {
  uint32_t l = 31u - static_cast<uint32_t>(__builtin_clz(x));
  uint64_t y = (static_cast<uint64_t>(x) << 16) >> l;  // x / 2^l in Q16, in [1, 2)
  uint32_t frac = 0;
  for (int i = 0; i < 4; ++i) {
    y = (y * y) >> 16;
    frac <<= 1;
    if (y >= (2u << 16)) {
      y >>= 1;
      frac |= 1;
    }
  }
  return (l << kPriceBits) | frac;
}

struct bit_price_table {
  uint32_t price[kBitModelTotal + 1];
  constexpr bit_price_table() : price{} {
    for (uint32_t p = 1; p <= kBitModelTotal; ++p)
      price[p] = (kBitModelTotalBits << kPriceBits) - Log2Times16(p);
  }
};
constexpr bit_price_table kBitPrices;

inline uint32_t BitPrice(const bit_model& m, uint32_t bit) {
  return kBitPrices.price[bit ? kBitModelTotal - m.p : m.p];
}

struct models {
  bit_models bits;
  huffman_model lit;
  huffman_model delta_lit;
  huffman_model main;
  huffman_model rep_len[2];
  huffman_model large_len[2];
  huffman_model dist_low;

  void Init(uint32_t main_size, const table_update_settings& settings) {
    bits.Reset();
    lit.Init(kLitTableSize, settings, false);
    delta_lit.Init(kLitTableSize, settings, false);
    main.Init(main_size, settings, false);
    for (int i = 0; i < 2; ++i) {
      rep_len[i].Init(kRepLenTableSize, settings, false);
      large_len[i].Init(kLargeLenTableSize, settings, false);
    }
    dist_low.Init(kDistLowTableSize, settings, false);
  }
  void ResetUpdateRate() {
    lit.ResetUpdateRate();
    delta_lit.ResetUpdateRate();
    main.ResetUpdateRate();
    for (int i = 0; i < 2; ++i) {
      rep_len[i].ResetUpdateRate();
      large_len[i].ResetUpdateRate();
    }
    dist_low.ResetUpdateRate();
  }
};

// Prices of everything the parser weighs, taken from the models at the start
// of a chunk.
struct prices {
  uint32_t is_match[kNumStates][2];
  uint32_t is_rep[kNumStates][2];
  uint32_t short_rep[kNumStates];      // rep0 of length 1
  uint32_t rep_select[kNumStates][4];  // bits choosing rep0 (with length) .. rep3
  uint32_t lit[256];
  uint32_t delta_lit[256];
  uint32_t rep_len[2][kRepLenTableSize];
  uint32_t large_len[2][kLargeLenTableSize];
  uint32_t main[kMaxMainTableSize];
  uint32_t dist_low[kDistLowTableSize];

  void Update(const models& m) {
    const bit_models& b = m.bits;
    for (uint32_t s = 0; s < kNumStates; ++s) {
      for (uint32_t bit = 0; bit < 2; ++bit) {
        is_match[s][bit] = BitPrice(b.is_match[s], bit);
        is_rep[s][bit] = BitPrice(b.is_rep[s], bit);
      }
      short_rep[s] = BitPrice(b.is_rep0[s], 1) + BitPrice(b.is_rep0_single[s], 1);
      rep_select[s][0] = BitPrice(b.is_rep0[s], 1) + BitPrice(b.is_rep0_single[s], 0);
      uint32_t not0 = BitPrice(b.is_rep0[s], 0);
      rep_select[s][1] = not0 + BitPrice(b.is_rep1[s], 1);
      rep_select[s][2] = not0 + BitPrice(b.is_rep1[s], 0) + BitPrice(b.is_rep2[s], 1);
      rep_select[s][3] = not0 + BitPrice(b.is_rep1[s], 0) + BitPrice(b.is_rep2[s], 0);
    }
    auto fill = [](uint32_t* out, const huffman_model& h) {
      const uint8_t* len = h.Lengths();
      for (uint32_t i = 0; i < h.NumSymbols(); ++i) out[i] = static_cast<uint32_t>(len[i]) << kPriceBits;
    };
    fill(lit, m.lit);
    fill(delta_lit, m.delta_lit);
    fill(main, m.main);
    for (int i = 0; i < 2; ++i) {
      fill(rep_len[i], m.rep_len[i]);
      fill(large_len[i], m.large_len[i]);
    }
    fill(dist_low, m.dist_low);
  }

  uint32_t DistExtra(uint32_t slot, uint32_t dist) const {
    uint32_t nb = kDistanceSlots.extra_bits[slot];
    uint32_t extra = dist - kDistanceSlots.base[slot];
    if (nb < 3) return nb << kPriceBits;
    if (nb <= 4) return dist_low[extra];
    return ((nb - 4) << kPriceBits) + dist_low[extra & 15];
  }
};

// One position of the parse: the cheapest known way to get here and the LZ
// state that way leaves.
struct parse_node {
  uint32_t cost;
  uint32_t from;  // node index the last item starts at
  uint32_t len;   // length of the last item (1 for a literal or a short rep)
  uint32_t dist;  // full match distance; 0 for literals and rep matches
  uint32_t reps[4];
  uint8_t rep_index;  // for rep matches: which history entry
  uint8_t kind;       // 0 literal, 1 rep match (len 1 = short rep), 2 full match
  uint8_t state;
};

enum : uint8_t { kItemLiteral = 0, kItemRep = 1, kItemMatch = 2 };

// Takes the item {from, len, dist, kind, rep_index} as the way into nx when it
// is cheaper than what nx has; reps is the match history after that item.
inline void Relax(parse_node& nx, uint32_t cost, uint32_t from, uint32_t len, uint32_t dist, uint8_t kind,
                  uint8_t rep_index, uint8_t state, const uint32_t (&reps)[4]) {
  if (cost >= nx.cost) return;
  nx.cost = cost;
  nx.from = from;
  nx.len = len;
  nx.dist = dist;
  nx.kind = kind;
  nx.rep_index = rep_index;
  nx.state = state;
  std::memcpy(nx.reps, reps, sizeof(nx.reps));
}

struct lz_item {
  uint32_t len;
  uint32_t dist;
  uint8_t kind;
  uint8_t rep_index;
};

// Codes one compressed block: the bit stream with the arithmetic coder's bytes
// placed where the decoder's renormalisation reads them.
class block_writer {
 public:
  void Begin(uint32_t flush_type) {
    bits_.Clear();
    arith_.Reset();
    range_.Reset();
    slots_.clear();
    bits_.Put(kBlockCompressed, 2);
    for (int i = 0; i < 4; ++i) ReserveSlot();
    bits_.Put(flush_type, 2);
  }
  void Bit(uint32_t bit, bit_model& m) {
    for (uint32_t n = range_.BytesBeforeBit(); n != 0; --n) ReserveSlot();
    range_.AfterBit(bit, m.p);
    arith_.Encode(bit, m);
  }
  void Symbol(uint32_t sym, huffman_model& h) {
    bits_.Put(h.Code(sym), h.Length(sym));
    h.Update(sym);
  }
  void Plain(uint32_t value, uint32_t count) { bits_.Put(value, count); }

  // Ends the block and returns its bytes.
  const std::vector<uint8_t>& End() {
    arith_.Flush();
    bits_.Align();
    std::vector<uint8_t>& out = bits_.Bytes();
    const std::vector<uint8_t>& a = arith_.Bytes();
    for (size_t i = 0; i < slots_.size(); ++i) {
      // Bytes the coder never produced read as 0, which is what the slots hold.
      if (i >= a.size()) break;
      uint64_t pos = slots_[i];
      size_t byte = static_cast<size_t>(pos >> 3);
      uint32_t shift = static_cast<uint32_t>(pos & 7);
      out[byte] |= static_cast<uint8_t>(a[i] >> shift);
      if (shift != 0) out[byte + 1] |= static_cast<uint8_t>(a[i] << (8 - shift));
    }
    return out;
  }

 private:
  void ReserveSlot() {
    slots_.push_back(bits_.BitCount());
    bits_.Put(0, 8);
  }

  bit_writer bits_;
  arith_encoder arith_;
  arith_range range_;
  std::vector<uint64_t> slots_;
};

}  // namespace

struct compressor::impl {
  // Parse chunk length and the match length the parser takes at once.
  static constexpr uint32_t kChunk = 2048;
  static constexpr uint32_t kNiceLen = 128;

  bool initialized = false;
  bool failed = false;
  bool finished = false;
  bool input_ended = false;  // the caller asked to finish and gave all its input
  bool use_helper = false;
  bool helper_pays = true;  // the last block's parse searched most of its positions
  uint32_t jumped = 0;      // positions of this block's parse inserted without a search
  bool finder_ready = false;  // set up at the first block, when the input size may be known
  bool adaptive_resets = false;
  uint32_t block_size = 0;
  uint32_t max_dist = 0;
  uint32_t main_size = 0;

  // Window buffer: buf[0..valid) are input bytes, the first at stream offset
  // origin; 16 zero bytes follow for the match finder's wide loads.
  std::vector<uint8_t> buf;
  uint32_t valid = 0;
  uint32_t coded = 0;  // buf index of the first byte not yet coded
  uint64_t origin = 0;
  uint32_t adler = 1;

  std::vector<uint8_t> pending;  // output not yet handed to the caller
  size_t pending_pos = 0;

  models live;
  models snapshot;
  prices price;
  match_finder finder;
  block_writer writer;

  // The last blocks: output per 1000 input bytes, stored raw, with an
  // update-rate reset.
  struct block_record {
    uint32_t ratio;
    bool raw;
    bool reset;
  };
  static constexpr size_t kHistory = 6;
  std::vector<block_record> history;

  std::vector<parse_node> nodes;
  std::vector<lz_item> path;
  lz_match matches[match_finder::kMaxMatches];

  // Blocks handed to the helper and not yet coded, in block order; block n of
  // the stream is searched into found[n % 2].
  struct search_job {
    found_matches* matches;
    uint64_t ticket;
  };
  found_matches found[2];
  uint32_t next_found = 0;
  search_job jobs[2] = {};
  uint32_t num_jobs = 0;
  match_helper helper;  // declared last: its thread is joined before the rest goes

  ~impl() { helper.Stop(); }

  compress_status Init(const compress_params& p);
  compress_status Compress(const uint8_t* in, size_t& in_size, uint8_t* out, size_t& out_size,
                           flush_type flush);

  void AppendInput(const uint8_t* in, size_t size);
  uint32_t NextBlockEnd(uint32_t end) const;
  bool PostSearch(uint32_t start, uint32_t end);
  void CodeBlock(uint32_t start, uint32_t end, bool last);
  void ParseChunk(uint32_t& pos, uint32_t end, uint32_t& state, uint32_t* reps, const found_matches* pre);
  void CodeItem(const lz_item& item, uint32_t pos, uint32_t& state, uint32_t* reps);
  void WriteEnd();
  bool ShouldResetUpdateRate() const;
};

compress_status compressor::impl::Init(const compress_params& p) {
  initialized = false;
  helper.Stop();
  num_jobs = 0;
  if (p.dict_size_log2 < kMinDictSizeLog2 || p.dict_size_log2 > kMaxDictSizeLog2) {
    return compress_status::invalid_parameter;
  }
  // Only zlib-framed streams without a preset dictionary: that is all our
  // decoder reads.
  if ((p.compress_flags & kCompFlagWriteZlibStream) == 0 || p.num_seed_bytes != 0) {
    return compress_status::invalid_parameter;
  }
  table_update_settings settings;
  if (!settings.Set(p.table_update_rate, p.table_max_update_interval, p.table_update_interval_slow_rate)) {
    return compress_status::invalid_parameter;
  }
  const uint32_t dict_size = 1u << p.dict_size_log2;
  block_size = std::min<uint32_t>(std::max<uint32_t>(dict_size / 8, 4096), 512u << 10);
  max_dist = std::min<uint32_t>(dict_size - 1, match_finder::kMaxDist);
  main_size = MainTableSize(p.dict_size_log2);

  buf.assign(16, 0);
  valid = 0;
  coded = 0;
  origin = 0;
  adler = 1;
  pending.clear();
  pending_pos = 0;
  history.clear();
  adaptive_resets = (p.compress_flags & kCompFlagTradeoffDecompressionRateForCompRatio) != 0;
  live.Init(main_size, settings);
  finder_ready = false;
  nodes.resize(kChunk + kMaxMatchLen + 2);
  failed = false;
  finished = false;
  input_ended = false;
  use_helper = p.max_helper_threads > 0;
  helper_pays = true;
  next_found = 0;
  initialized = true;

  // zlib header: CM 14, CINFO = log2 - 15, FLEVEL 3 (what the public library
  // writes for its strongest level), FCHECK making CMF*256+FLG a multiple of 31.
  const uint32_t cmf = kZlibMethodLzham | ((p.dict_size_log2 - 15) << 4);
  uint32_t flg = 3u << 6;
  flg += (31 - (cmf * 256 + flg) % 31) % 31;
  pending.push_back(static_cast<uint8_t>(cmf));
  pending.push_back(static_cast<uint8_t>(flg));
  return compress_status::success;
}

void compressor::impl::AppendInput(const uint8_t* in, size_t size) {
  // Drop whole windows of already coded bytes that no match can reach.
  // The helper reads the buffer and the finder: let it finish first.
  if (num_jobs != 0) helper.WaitAll();
  const uint32_t window = match_finder::kWindowSize;
  if (coded >= 2 * window) {
    const uint32_t drop = coded - window - (coded % window);
    std::memmove(buf.data(), buf.data() + drop, valid - drop);
    valid -= drop;
    coded -= drop;
    origin += drop;
    finder.Slide(drop);
    for (uint32_t j = 0; j < num_jobs; ++j) jobs[j].matches->Slide(drop);
  }
  adler = Adler32(in, size, adler);
  buf.resize(valid + size + 16);
  std::memcpy(buf.data() + valid, in, size);
  valid += static_cast<uint32_t>(size);
  std::memset(buf.data() + valid, 0, 16);
}

compress_status compressor::impl::Compress(const uint8_t* in, size_t& in_size, uint8_t* out, size_t& out_size,
                                           flush_type flush) {
  const size_t in_avail = in_size;
  const size_t out_avail = out_size;
  in_size = 0;
  out_size = 0;
  if (!initialized || failed) return compress_status::failed;
  if (flush != flush_type::no_flush && flush != flush_type::finish) return compress_status::invalid_parameter;

  // With the helper a block is coded only once the next one is buffered too
  // (or the input has ended), so that the next one can be searched meanwhile.
  const uint32_t lookahead = use_helper ? 2 * block_size : block_size;
  for (;;) {
    if (pending_pos < pending.size()) {
      size_t n = std::min(pending.size() - pending_pos, out_avail - out_size);
      if (n != 0) std::memcpy(out + out_size, pending.data() + pending_pos, n);
      out_size += n;
      pending_pos += n;
      if (pending_pos < pending.size()) return compress_status::has_more_output;
    }
    pending.clear();
    pending_pos = 0;
    if (finished) return compress_status::success;

    const uint32_t ahead = valid - coded;
    if (ahead >= block_size && (ahead >= lookahead || input_ended)) {
      CodeBlock(coded, coded + block_size, false);
      if (failed) return compress_status::failed;
      continue;
    }
    // Once the caller has finished, no input is taken: the blocks already
    // handed to the helper were cut on that understanding.
    if (!input_ended && in_size < in_avail) {
      size_t n = std::min<size_t>(in_avail - in_size, lookahead - ahead);
      AppendInput(in + in_size, n);
      in_size += n;
      continue;
    }
    if (flush != flush_type::finish) return compress_status::needs_more_input;
    if (!input_ended) {
      input_ended = true;
      continue;
    }
    if (valid > coded) CodeBlock(coded, valid, true);
    if (failed) return compress_status::failed;
    WriteEnd();
    finished = true;
  }
}

void compressor::impl::WriteEnd() {
  // Type 3 and 6 alignment bits, then the Adler-32 big-endian.
  pending.push_back(0xC0);
  for (int shift = 24; shift >= 0; shift -= 8) pending.push_back(static_cast<uint8_t>(adler >> shift));
}

// End of the block after the one ending at `end`, when its bytes are all
// buffered; 0 otherwise.
uint32_t compressor::impl::NextBlockEnd(uint32_t end) const {
  if (valid - end >= block_size) return end + block_size;
  if (input_ended && valid > end) return valid;
  return 0;
}

bool compressor::impl::PostSearch(uint32_t start, uint32_t end) {
  found_matches& out = found[next_found];
  const uint64_t ticket = helper.Post(finder, buf.data(), start, end, kMaxMatchLen, out);
  if (ticket == match_helper::kNoThread) return false;
  next_found ^= 1;
  jobs[num_jobs++] = {&out, ticket};
  return true;
}

void compressor::impl::CodeBlock(uint32_t start, uint32_t end, bool last) {
  if (!finder_ready) {
    if (!finder.Init(max_dist, kNiceLen, last ? end : match_finder::kWindowSize)) {
      failed = true;
      return;
    }
    finder_ready = true;
  }
  // Hand this block (when nobody searched it yet) and the next one to the
  // helper; a block without a successor is searched as it is parsed.
  const found_matches* pre = nullptr;
  if (use_helper) {
    const uint32_t next_end = helper_pays ? NextBlockEnd(end) : 0;
    if (num_jobs == 0 && next_end != 0 && !PostSearch(start, end)) use_helper = false;
    if (num_jobs == 1 && next_end != 0) PostSearch(end, next_end);
    if (num_jobs != 0) {
      const search_job job = jobs[0];
      jobs[0] = jobs[1];
      --num_jobs;
      helper.Wait(job.ticket);
      if (job.matches->start != start || job.matches->end != end) {
        failed = true;  // cannot happen: blocks are cut the same way they were posted
        return;
      }
      pre = job.matches;
    }
  }
  snapshot = live;
  const bool reset = adaptive_resets && ShouldResetUpdateRate();
  if (reset) live.ResetUpdateRate();
  writer.Begin(reset ? kFlushUpdateRateReset : kFlushNone);
  uint32_t state = 0;
  uint32_t reps[4] = {1, 1, 1, 1};
  uint32_t pos = start;
  jumped = 0;
  while (pos < end) ParseChunk(pos, end, state, reps, pre);
  helper_pays = jumped < (end - start) / 2;

  // End of block: a full-match header with main symbol 0.
  writer.Bit(1, live.bits.is_match[state]);
  writer.Bit(0, live.bits.is_rep[state]);
  writer.Symbol(kMainSymEndOfBlock, live.main);
  const std::vector<uint8_t>& block = writer.End();

  const uint32_t len = end - start;
  const bool raw = block.size() >= len;
  const uint32_t size = raw ? len + 5 : static_cast<uint32_t>(block.size());
  if (history.size() == kHistory) history.erase(history.begin());
  history.push_back({static_cast<uint32_t>(uint64_t{size} * 1000 / len), raw, reset && !raw});
  if (!raw) {
    pending.insert(pending.end(), block.begin(), block.end());
  } else {
    live = snapshot;
    const uint32_t field = len - 1;
    const uint32_t check = (field ^ (field >> 8) ^ (field >> 16)) & 0xFF;
    // Bits 10, 24-bit length - 1, 8-bit check, 6 alignment bits.
    const uint64_t header = (uint64_t{kBlockRaw} << 38) | (uint64_t{field} << 14) | (uint64_t{check} << 6);
    for (int shift = 32; shift >= 0; shift -= 8) pending.push_back(static_cast<uint8_t>(header >> shift));
    pending.insert(pending.end(), buf.begin() + start, buf.begin() + end);
  }
  coded = end;
}

// When the data changes character the Huffman tables should forget the old
// statistics faster: halve the counts and shorten the update interval (the
// block header tells the decoder to do the same). Judged from the last blocks'
// compression ratios, as the public library does.
bool compressor::impl::ShouldResetUpdateRate() const {
  if (history.empty()) return false;
  const block_record& prev = history.back();
  if (prev.raw) return true;
  uint32_t sum = 0;
  uint32_t lowest = UINT32_MAX;
  for (const block_record& h : history) {
    if (h.reset) return false;
    sum += h.ratio;
    lowest = std::min(lowest, h.ratio);
  }
  return sum / history.size() > 950 || prev.ratio > lowest * 3 / 2;
}

void compressor::impl::ParseChunk(uint32_t& pos, uint32_t end, uint32_t& state, uint32_t* reps,
                                   const found_matches* pre) {
  price.Update(live);
  const uint8_t* data = buf.data();
  const uint64_t stream_pos = origin + pos;  // bytes before the chunk in the whole stream
  const uint32_t limit = std::min<uint32_t>(end - pos, kChunk);

  parse_node& first = nodes[0];
  first.cost = 0;
  first.state = static_cast<uint8_t>(state);
  std::memcpy(first.reps, reps, sizeof(first.reps));
  uint32_t len_end = 1;  // nodes [0, len_end) are initialised
  auto reach = [&](uint32_t i) {
    while (len_end <= i) nodes[len_end++].cost = kInfinitePrice;
  };

  uint32_t stop = 0;         // node the chunk's path ends at
  lz_item tail{0, 0, 0, 0};  // long item taken at once after it, if tail.len != 0
  uint32_t i = 0;
  for (;; ++i) {
    if (i >= limit || i >= len_end) {
      stop = i;
      break;
    }
    const parse_node& node = nodes[i];
    const uint32_t p = pos + i;
    const uint32_t max_len = std::min<uint32_t>(end - p, kMaxMatchLen);
    const uint32_t s = node.state;
    const uint32_t ctx = s >= kNumLitStates ? 1 : 0;
    const uint64_t before = stream_pos + i;
    uint32_t num;
    const lz_match* found_here;
    if (pre != nullptr) {
      found_here = pre->At(p, num);
    } else {
      num = finder.Find(data, p, end, max_len, matches);
      found_here = matches;
    }

    uint32_t rep_lens[4] = {0, 0, 0, 0};
    uint32_t best_rep = 0;
    bool any_rep = false;
    if (max_len >= 2) {
      const uint16_t head = Load16(data + p);
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t d = node.reps[k];
        if (d > before || Load16(data + p - d) != head) continue;
        rep_lens[k] = MatchLength(data + p - d, data + p, max_len);
        if (rep_lens[k] > rep_lens[best_rep]) best_rep = k;
        any_rep = true;
      }
    }
    const uint32_t longest = num ? found_here[num - 1].len : 0;

    if (rep_lens[best_rep] >= kNiceLen || longest >= kNiceLen) {
      stop = i;
      if (rep_lens[best_rep] + 1 >= longest) {
        tail = {rep_lens[best_rep], 0, kItemRep, static_cast<uint8_t>(best_rep)};
      } else {
        tail = {longest, found_here[num - 1].dist, kItemMatch, 0};
      }
      break;
    }

    const uint32_t base = node.cost;
    const uint32_t r0 = node.reps[0];
    // Literal.
    {
      const uint8_t byte = data[p];
      const uint32_t c =
          base + price.is_match[s][0] + (ctx ? price.delta_lit[byte ^ data[p - r0]] : price.lit[byte]);
      reach(i + 1);
      Relax(nodes[i + 1], c, i, 1, 0, kItemLiteral, 0, kNextStateAfterLiteral[s], node.reps);
    }
    const uint32_t match_base = base + price.is_match[s][1];
    // Short rep.
    if (r0 <= before && data[p] == data[p - r0]) {
      const uint32_t c = match_base + price.is_rep[s][1] + price.short_rep[s];
      Relax(nodes[i + 1], c, i, 1, 0, kItemRep, 0, NextStateAfterShortRep(s), node.reps);
    }
    // Rep matches.
    const uint32_t rep_base = match_base + price.is_rep[s][1];
    for (uint32_t k = 0; any_rep && k < 4; ++k) {
      const uint32_t rl = rep_lens[k];
      if (rl < 2) continue;
      const uint32_t c0 = rep_base + price.rep_select[s][k];
      reach(i + rl);
      // Rep k moves to the front of the history; the entries before it shift back.
      uint32_t reps_after[4];
      std::memcpy(reps_after, node.reps, sizeof(reps_after));
      for (uint32_t j = k; j > 0; --j) reps_after[j] = node.reps[j - 1];
      reps_after[0] = node.reps[k];
      for (uint32_t l = 2; l <= rl; ++l) {
        Relax(nodes[i + l], c0 + price.rep_len[ctx][l - 2], i, l, 0, kItemRep, static_cast<uint8_t>(k),
              NextStateAfterRep(s), reps_after);
      }
    }
    // Full matches: every length up to each found match, at that match's distance.
    if (num != 0) {
      const uint32_t full_base = match_base + price.is_rep[s][0];
      reach(i + longest);
      uint32_t l = 2;
      for (uint32_t m = 0; m < num; ++m) {
        const uint32_t dist = found_here[m].dist;
        if (dist > max_dist) continue;
        const uint32_t slot = DistanceToSlot(dist);
        const uint32_t c_dist = full_base + price.DistExtra(slot, dist);
        const uint32_t sym_base = kMainSymFirstMatch + ((slot - 1) << 3);
        const uint32_t reps_after[4] = {dist, node.reps[0], node.reps[1], node.reps[2]};
        for (; l <= found_here[m].len; ++l) {
          uint32_t c = c_dist;
          if (l < 9) {
            c += price.main[sym_base + l - 2];
          } else {
            c += price.main[sym_base + 7] + price.large_len[ctx][l - 9];
          }
          Relax(nodes[i + l], c, i, l, dist, kItemMatch, 0, NextStateAfterMatch(s), reps_after);
        }
      }
    }
  }

  // Walk back from the end node and code the path forwards.
  path.clear();
  for (uint32_t n = stop; n != 0; n = nodes[n].from) {
    const parse_node& nd = nodes[n];
    path.push_back({nd.len, nd.dist, nd.kind, nd.rep_index});
  }
  uint32_t p = pos;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    CodeItem(*it, p, state, reps);
    p += it->len;
  }
  if (tail.len != 0) {
    CodeItem(tail, p, state, reps);
    jumped += tail.len - 1;
    if (pre == nullptr) {
      for (uint32_t k = 1; k < tail.len; ++k) finder.Insert(data, p + k, end);
    }
    p += tail.len;
  }
  pos = p;
}

void compressor::impl::CodeItem(const lz_item& item, uint32_t pos, uint32_t& state, uint32_t* reps) {
  bit_models& b = live.bits;
  const uint32_t s = state;
  const uint32_t ctx = s >= kNumLitStates ? 1 : 0;
  if (item.kind == kItemLiteral) {
    writer.Bit(0, b.is_match[s]);
    const uint8_t byte = buf[pos];
    if (ctx) {
      writer.Symbol(byte ^ buf[pos - reps[0]], live.delta_lit);
    } else {
      writer.Symbol(byte, live.lit);
    }
    state = kNextStateAfterLiteral[s];
    return;
  }
  writer.Bit(1, b.is_match[s]);
  if (item.kind == kItemRep) {
    writer.Bit(1, b.is_rep[s]);
    const uint32_t k = item.rep_index;
    if (k == 0) {
      writer.Bit(1, b.is_rep0[s]);
      if (item.len == 1) {
        writer.Bit(1, b.is_rep0_single[s]);
        state = NextStateAfterShortRep(s);
        return;
      }
      writer.Bit(0, b.is_rep0_single[s]);
      writer.Symbol(item.len - 2, live.rep_len[ctx]);
    } else {
      writer.Bit(0, b.is_rep0[s]);
      writer.Symbol(item.len - 2, live.rep_len[ctx]);
      const uint32_t d = reps[k];
      if (k == 1) {
        writer.Bit(1, b.is_rep1[s]);
        reps[1] = reps[0];
      } else {
        writer.Bit(0, b.is_rep1[s]);
        if (k == 2) {
          writer.Bit(1, b.is_rep2[s]);
          reps[2] = reps[1];
          reps[1] = reps[0];
        } else {
          writer.Bit(0, b.is_rep2[s]);
          reps[3] = reps[2];
          reps[2] = reps[1];
          reps[1] = reps[0];
        }
      }
      reps[0] = d;
    }
    state = NextStateAfterRep(s);
    return;
  }
  writer.Bit(0, b.is_rep[s]);
  const uint32_t len = item.len;
  const uint32_t dist = item.dist;
  const uint32_t slot = DistanceToSlot(dist);
  const uint32_t lc = std::min<uint32_t>(len, 9) - 2;
  writer.Symbol(kMainSymFirstMatch + (lc | ((slot - 1) << 3)), live.main);
  if (lc == 7) writer.Symbol(len - 9, live.large_len[ctx]);
  const uint32_t nb = kDistanceSlots.extra_bits[slot];
  const uint32_t extra = dist - kDistanceSlots.base[slot];
  if (nb < 3) {
    writer.Plain(extra, nb);
  } else if (nb <= 4) {
    writer.Symbol(extra, live.dist_low);
  } else {
    writer.Plain(extra >> 4, nb - 4);
    writer.Symbol(extra & 15, live.dist_low);
  }
  reps[3] = reps[2];
  reps[2] = reps[1];
  reps[1] = reps[0];
  reps[0] = dist;
  state = NextStateAfterMatch(s);
}

compressor::compressor() : impl_(std::make_unique<impl>()) {}
compressor::~compressor() = default;

compress_status compressor::Init(const compress_params& params) { return impl_->Init(params); }

compress_status compressor::Compress(const uint8_t* in, size_t& in_size, uint8_t* out, size_t& out_size,
                                     flush_type flush) {
  return impl_->Compress(in, in_size, out, out_size, flush);
}

}  // namespace lzham
