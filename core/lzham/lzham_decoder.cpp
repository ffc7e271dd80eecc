// One-call decoder of LZHAM streams in zlib framing.
//
// The whole input is present and the output is pre-sized, so the decoder
// writes straight into the caller's buffer: the dictionary is simply the
// output already produced. Every distance and length is checked against what
// has been produced and what room is left; the bit reader never reads outside
// the input (past its end it sees zero bits, and the block loop fails as soon
// as more bits have been consumed than the input holds).
#include <array>
#include <cstring>

#include "core/lzham/lzham.h"
#include "core/lzham/lzham_models.h"

namespace lzham {

namespace {

// Most significant bit first reader over a complete input. buf_ holds the
// next bits left-aligned; count_ of them are valid. pos_ may run past the end
// of the input by a few bytes of zeros.
class bit_reader {
 public:
  void Start(const uint8_t* data, size_t size, size_t pos) {
    data_ = data;
    size_ = size;
    pos_ = pos;
    buf_ = 0;
    count_ = 0;
  }

  // Afterwards at least 56 bits are valid.
  void Refill() {
    if (pos_ + 8 <= size_) {
      uint64_t v;
      std::memcpy(&v, data_ + pos_, 8);
      v = __builtin_bswap64(v);
      // Bits of the byte at the new pos_ that land below count_ are written
      // again, identically, by the next refill.
      buf_ |= v >> count_;
      const uint32_t bytes = (63 - count_) >> 3;
      pos_ += bytes;
      count_ += bytes * 8;
    } else {
      while (count_ <= 56) {
        const uint64_t b = pos_ < size_ ? data_[pos_] : 0;
        buf_ |= b << (56 - count_);
        ++pos_;
        count_ += 8;
      }
    }
  }

  // n in 1..32; the caller has made sure count_ >= n.
  uint32_t Take(uint32_t n) {
    const uint32_t v = static_cast<uint32_t>(buf_ >> (64 - n));
    buf_ <<= n;
    count_ -= n;
    return v;
  }
  // n in 0..32.
  uint32_t Get(uint32_t n) {
    if (n == 0) return 0;
    if (count_ < n) Refill();
    return Take(n);
  }
  void Skip(uint32_t n) {
    buf_ <<= n;
    count_ -= n;
  }
  void Align() { Skip(count_ & 7); }
  uint32_t Count() const { return count_; }

  // Bits consumed so far, from the start of the input.
  uint64_t ConsumedBits() const { return static_cast<uint64_t>(pos_) * 8 - count_; }
  bool Overrun() const { return ConsumedBits() > static_cast<uint64_t>(size_) * 8; }
  // Byte position after aligning.
  size_t BytePos() const { return pos_ - count_ / 8; }
  void Seek(size_t pos) {
    pos_ = pos;
    buf_ = 0;
    count_ = 0;
  }

  // Open to the block decoder, which holds them in locals while it runs.
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  uint64_t buf_ = 0;
  uint32_t count_ = 0;
};

// How the extra bits of a distance slot are coded: up to 2 extra bits are
// plain; from 3 on the low 3 or 4 bits are a distance-low symbol after the
// plain high bits (none for 3 and 4).
struct distance_code {
  uint32_t base;
  uint8_t plain_bits;
  uint8_t low_symbol;
};

constexpr std::array<distance_code, kMaxDistSlots> MakeDistanceCodes() {
  std::array<distance_code, kMaxDistSlots> t{};
  for (uint32_t s = 0; s < kMaxDistSlots; ++s) {
    const uint32_t nb = kDistanceSlots.extra_bits[s];
    t[s].base = kDistanceSlots.base[s];
    t[s].plain_bits = static_cast<uint8_t>(nb < 3 ? nb : (nb > 4 ? nb - 4 : 0));
    t[s].low_symbol = nb >= 3;
  }
  return t;
}
constexpr std::array<distance_code, kMaxDistSlots> kDistanceCodes = MakeDistanceCodes();

}  // namespace

struct decompressor::impl {
  bool initialized = false;
  decompress_params params;
  table_update_settings settings;

  bit_models bits;
  huffman_model literal;
  huffman_model delta_literal;
  huffman_model main;
  huffman_model rep_len[2];
  huffman_model large_len[2];
  huffman_model dist_low;

  void InitModels() {
    bits.Reset();
    literal.Init(kLitTableSize, settings, true);
    delta_literal.Init(kLitTableSize, settings, true);
    main.Init(MainTableSize(params.dict_size_log2), settings, true);
    for (int i = 0; i < 2; ++i) {
      rep_len[i].Init(kRepLenTableSize, settings, true);
      large_len[i].Init(kLargeLenTableSize, settings, true);
    }
    dist_low.Init(kDistLowTableSize, settings, true);
  }
  void FullReset() {
    bits.Reset();
    literal.Reset();
    delta_literal.Reset();
    main.Reset();
    for (int i = 0; i < 2; ++i) {
      rep_len[i].Reset();
      large_len[i].Reset();
    }
    dist_low.Reset();
  }
  void UpdateRateReset() {
    literal.ResetUpdateRate();
    delta_literal.ResetUpdateRate();
    main.ResetUpdateRate();
    for (int i = 0; i < 2; ++i) {
      rep_len[i].ResetUpdateRate();
      large_len[i].ResetUpdateRate();
    }
    dist_low.ResetUpdateRate();
  }
  void ApplyFlush(uint32_t flush) {
    if (flush == kFlushUpdateRateReset)
      UpdateRateReset();
    else if (flush == kFlushFullReset)
      FullReset();
  }

  decompress_status Run(const uint8_t* in, size_t in_size, size_t& in_consumed, uint8_t* out, size_t out_size,
                        size_t& out_produced);
  decompress_status DecodeBlock(bit_reader& br, uint8_t* out, size_t out_size, size_t& pos);
};

decompressor::decompressor() : impl_(std::make_unique<impl>()) {}
decompressor::~decompressor() = default;

decompress_status decompressor::Init(const decompress_params& params) {
  impl& s = *impl_;
  s.initialized = false;
  if (params.dict_size_log2 < kMinDictSizeLog2 || params.dict_size_log2 > kMaxDictSizeLog2)
    return decompress_status::invalid_parameter;
  if ((params.decompress_flags & kDecompFlagReadZlibStream) == 0) return decompress_status::invalid_parameter;
  // Seed bytes need a buffered dictionary, which a one-call decoder into the
  // caller's output does not have.
  if (params.num_seed_bytes != 0) return decompress_status::invalid_parameter;
  if (!s.settings.Set(params.table_update_rate, params.table_max_update_interval,
                      params.table_update_interval_slow_rate))
    return decompress_status::invalid_parameter;
  s.params = params;
  // The models are set up at the start of every stream, in Decompress.
  s.initialized = true;
  return decompress_status::success;
}

decompress_status decompressor::Decompress(const uint8_t* in, size_t in_size, size_t& in_consumed,
                                           uint8_t* out, size_t out_size, size_t& out_produced) {
  in_consumed = 0;
  out_produced = 0;
  if (!impl_->initialized) return decompress_status::failed_initializing;
  if ((in == nullptr && in_size != 0) || (out == nullptr && out_size != 0))
    return decompress_status::invalid_parameter;
  return impl_->Run(in, in_size, in_consumed, out, out_size, out_produced);
}

decompress_status decompressor::impl::Run(const uint8_t* in, size_t in_size, size_t& in_consumed,
                                          uint8_t* out, size_t out_size, size_t& out_produced) {
  // A state serves one stream after another: start every stream fresh.
  InitModels();

  bit_reader br;
  br.Start(in, in_size, 0);
  size_t pos = 0;
  decompress_status status = decompress_status::success;

  auto consumed = [&]() {
    const uint64_t bytes = (br.ConsumedBits() + 7) / 8;
    return static_cast<size_t>(bytes < in_size ? bytes : in_size);
  };

  if (in_size < 2) {
    in_consumed = in_size;
    return decompress_status::needs_more_input;
  }
  {
    const uint32_t cmf = in[0];
    const uint32_t flg = in[1];
    if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15) != kZlibMethodLzham) {
      in_consumed = 2;
      return decompress_status::failed_bad_zlib_header;
    }
    if (flg & 0x20) {
      in_consumed = 2;
      return decompress_status::failed_need_seed_bytes;
    }
  }
  br.Start(in, in_size, 2);

  for (;;) {
    br.Refill();
    const uint32_t type = br.Take(2);
    if (type == kBlockCompressed) {
      status = DecodeBlock(br, out, out_size, pos);
      if (status == decompress_status::success && br.Overrun()) status = decompress_status::needs_more_input;
      if (status != decompress_status::success) break;
    } else if (type == kBlockRaw) {
      const uint32_t field = br.Take(24);
      const uint32_t check = br.Take(8);
      br.Align();
      if (br.Overrun()) {
        status = decompress_status::needs_more_input;
        break;
      }
      if (check != ((field ^ (field >> 8) ^ (field >> 16)) & 0xFF)) {
        status = decompress_status::failed_bad_raw_block;
        break;
      }
      const size_t length = static_cast<size_t>(field) + 1;
      const size_t at = br.BytePos();
      if (length > in_size - at) {
        status = decompress_status::failed_expected_more_raw_bytes;
        br.Seek(in_size);
        break;
      }
      if (length > out_size - pos) {
        status = decompress_status::failed_dest_buf_too_small;
        break;
      }
      std::memcpy(out + pos, in + at, length);
      pos += length;
      br.Seek(at + length);
    } else if (type == kBlockSync) {
      const uint32_t flush = br.Take(2);
      br.Align();
      if (br.Count() < 32) br.Refill();
      const uint32_t zero = br.Take(16);
      const uint32_t ones = br.Take(16);
      if (br.Overrun()) {
        status = decompress_status::needs_more_input;
        break;
      }
      if (zero != 0 || ones != 0xFFFF) {
        status = decompress_status::failed_bad_sync_block;
        break;
      }
      ApplyFlush(flush);
    } else {  // end block
      br.Align();
      const uint32_t adler = br.Get(32);
      if (br.Overrun()) {
        status = decompress_status::needs_more_input;
        break;
      }
      if (adler != Adler32(out, pos))
        status = decompress_status::failed_adler32;
      else if (pos != out_size)
        status = decompress_status::failed_short_output;
      else
        status = decompress_status::success;
      break;
    }
  }

  in_consumed = consumed();
  out_produced = pos;
  return status;
}

// Decodes one compressed block after its 2-bit type, up to and including the
// end-of-block symbol and the alignment after it. The bit reader's state is
// held in locals here so that the hot loop keeps it in registers.
decompress_status decompressor::impl::DecodeBlock(bit_reader& br, uint8_t* out, size_t out_size,
                                                  size_t& out_pos) {
  br.Refill();
  uint32_t value = br.Take(32);
  uint32_t range = 0xFFFFFFFFu;
  ApplyFlush(br.Take(2));

  // The input as a pointer that never passes its end; the zero bytes loaded
  // past the end are counted in pad. Once more than 8 of them have been
  // loaded (at most 8 bytes sit in the buffer), more bits have been consumed
  // than the input holds. Checked when refilling near the end of the input.
  const uint8_t* const in = br.data_;
  const uint8_t* const in_end = in + br.size_;
  const uint8_t* ip = in + (br.pos_ < br.size_ ? br.pos_ : br.size_);
  size_t pad = br.pos_ - static_cast<size_t>(ip - in);
  uint64_t buf = br.buf_;
  uint32_t count = br.count_;

  // The output as a pointer too: dst - out bytes have been produced.
  uint8_t* dst = out + out_pos;
  uint8_t* const out_end = out + out_size;
  uint32_t state = 0;
  uint32_t h0 = 1, h1 = 1, h2 = 1, h3 = 1;

  // The primitives are macros over the locals above: as lambdas capturing
  // them by reference they would keep the locals in memory.
#define LZ_REFILL()                                 \
  do {                                              \
    if (__builtin_expect(in_end - ip >= 8, 1)) {    \
      uint64_t v_;                                  \
      std::memcpy(&v_, ip, 8);                      \
      buf |= __builtin_bswap64(v_) >> count;        \
      ip += (63 - count) >> 3;                      \
      count |= 56; /* count + whole bytes loaded */ \
    } else {                                        \
      if (pad > 8) goto overrun;                    \
      while (count <= 56) {                         \
        uint64_t b_ = 0;                            \
        if (ip < in_end)                            \
          b_ = *ip++;                               \
        else                                        \
          ++pad;                                    \
        buf |= b_ << (56 - count);                  \
        count += 8;                                 \
      }                                             \
    }                                               \
  } while (0)
  // n in 1..32, with count >= n.
#define LZ_TAKE(n, result)                            \
  do {                                                \
    const uint32_t n_ = (n);                          \
    result = static_cast<uint32_t>(buf >> (64 - n_)); \
    buf <<= n_;                                       \
    count -= n_;                                      \
  } while (0)
  // Renormalises (at most two bytes: a bit leaves the range at 2^18 or more),
  // then decodes one bit with the model and updates it.
#define LZ_BIT_CHECKED(model, result, refill_check)                                    \
  do {                                                                                 \
    bit_model& m_ = (model);                                                           \
    if (range < (1u << 24)) {                                                          \
      if ((refill_check) && count < 16) LZ_REFILL();                                   \
      value = (value << 8) | static_cast<uint32_t>(buf >> 56);                         \
      buf <<= 8;                                                                       \
      count -= 8;                                                                      \
      range <<= 8;                                                                     \
      if (range < (1u << 24)) {                                                        \
        value = (value << 8) | static_cast<uint32_t>(buf >> 56);                       \
        buf <<= 8;                                                                     \
        count -= 8;                                                                    \
        range <<= 8;                                                                   \
      }                                                                                \
    }                                                                                  \
    const uint32_t p_ = m_.p;                                                          \
    const uint32_t x_ = p_ * (range >> kBitModelTotalBits);                            \
    if (value >= x_) {                                                                 \
      value -= x_;                                                                     \
      range -= x_;                                                                     \
      m_.p = static_cast<uint16_t>(p_ - (p_ >> kBitModelMoveBits));                    \
      result = 1;                                                                      \
    } else {                                                                           \
      range = x_;                                                                      \
      m_.p = static_cast<uint16_t>(p_ + ((kBitModelTotal - p_) >> kBitModelMoveBits)); \
      result = 0;                                                                      \
    }                                                                                  \
  } while (0)
#define LZ_SYMBOL_CHECKED(model, result, refill_check) \
  do {                                                 \
    huffman_model& h_ = (model);                       \
    if ((refill_check) && count < 16) LZ_REFILL();     \
    uint32_t len_;                                     \
    result = h_.Decode(buf, len_);                     \
    buf <<= len_;                                      \
    count -= len_;                                     \
    h_.Update(result);                                 \
  } while (0)
#define LZ_BIT(model, result) LZ_BIT_CHECKED(model, result, true)
#define LZ_SYMBOL(model, result) LZ_SYMBOL_CHECKED(model, result, true)
  // n in 0..16, without a branch on n: shifting by 64 - n in two steps
  // keeps n = 0 defined (and 0).
#define LZ_PLAIN(n, result)                                   \
  do {                                                        \
    const uint32_t pn_ = (n);                                 \
    if (count < pn_) LZ_REFILL();                             \
    result = static_cast<uint32_t>((buf >> 1) >> (63 - pn_)); \
    buf <<= pn_;                                              \
    count -= pn_;                                             \
  } while (0)
  // Huge length after the escape symbol: up to three 1 bits pick the class.
#define LZ_HUGE_LENGTH(result)        \
  do {                                \
    if (count < 19) LZ_REFILL();      \
    uint32_t cls_ = 0, one_;          \
    for (;;) {                        \
      if (cls_ == 3) break;           \
      LZ_TAKE(1, one_);               \
      if (one_ == 0) break;           \
      ++cls_;                         \
    }                                 \
    uint32_t v_;                      \
    LZ_TAKE(kHugeLenBits[cls_], v_);  \
    result = kHugeLenBase[cls_] + v_; \
  } while (0)

  decompress_status status = decompress_status::success;
  uint32_t b;
  for (;;) {
    // Enough bits for the is-match bit (at most two renormalisation bytes)
    // and a literal code, so that the literal path needs no further checks.
    // Refilling every time is cheaper than a branch on the bit count, which
    // the data makes unpredictable.
    LZ_REFILL();
    LZ_BIT_CHECKED(bits.is_match[state], b, false);
    if (b == 0) {
      if (__builtin_expect(dst >= out_end, 0)) {
        status = decompress_status::failed_dest_buf_too_small;
        break;
      }
      uint32_t c;
      if (state < kNumLitStates) {
        LZ_SYMBOL_CHECKED(literal, c, false);
      } else {
        // States 7..11 follow a match of this block, which checked h0 <= dst - out.
        if (__builtin_expect(h0 > static_cast<size_t>(dst - out), 0)) {
          status = decompress_status::failed_bad_code;
          break;
        }
        LZ_SYMBOL_CHECKED(delta_literal, c, false);
        c ^= *(dst - h0);
      }
      *dst++ = static_cast<uint8_t>(c);
      state = kNextStateAfterLiteral[state];
      continue;
    }

    uint32_t len;
    LZ_BIT(bits.is_rep[state], b);
    if (b == 1) {
      const uint32_t ls = state >= kNumLitStates;
      LZ_BIT(bits.is_rep0[state], b);
      if (b == 1) {
        LZ_BIT(bits.is_rep0_single[state], b);
        if (b == 1) {
          len = 1;
          state = NextStateAfterShortRep(state);
        } else {
          uint32_t sym;
          LZ_SYMBOL(rep_len[ls], sym);
          if (sym < kRepLenTableSize - 1)
            len = sym + kMinMatchLen;
          else
            LZ_HUGE_LENGTH(len);
          state = NextStateAfterRep(state);
        }
      } else {
        uint32_t sym;
        LZ_SYMBOL(rep_len[ls], sym);
        if (sym < kRepLenTableSize - 1)
          len = sym + kMinMatchLen;
        else
          LZ_HUGE_LENGTH(len);
        LZ_BIT(bits.is_rep1[state], b);
        if (b == 1) {
          std::swap(h0, h1);
        } else {
          LZ_BIT(bits.is_rep2[state], b);
          if (b == 1) {
            const uint32_t t = h2;
            h2 = h1;
            h1 = h0;
            h0 = t;
          } else {
            const uint32_t t = h3;
            h3 = h2;
            h2 = h1;
            h1 = h0;
            h0 = t;
          }
        }
        state = NextStateAfterRep(state);
      }
    } else {
      uint32_t m;
      LZ_SYMBOL(main, m);
      if (m < kMainSymFirstMatch) {
        if (m == kMainSymEndOfBlock) break;
        state = 0;  // partial state reset
        h0 = h1 = h2 = h3 = 1;
        continue;
      }
      const uint32_t code = m - kMainSymFirstMatch;
      const uint32_t lc = code & 7;
      const uint32_t slot = (code >> 3) + 1;
      if (lc < 7) {
        len = lc + kMinMatchLen;
      } else {
        uint32_t sym;
        LZ_SYMBOL(large_len[state >= kNumLitStates], sym);
        if (sym < kLargeLenTableSize - 1)
          len = sym + 9;
        else
          LZ_HUGE_LENGTH(len);
      }
      const distance_code& dc = kDistanceCodes[slot];
      uint32_t extra;
      LZ_PLAIN(dc.plain_bits, extra);
      if (dc.low_symbol) {
        uint32_t low;
        LZ_SYMBOL(dist_low, low);
        extra = (extra << 4) + low;
      }
      h3 = h2;
      h2 = h1;
      h1 = h0;
      h0 = dc.base + extra;
      state = NextStateAfterMatch(state);
    }

    const uint32_t dist = h0;
    const size_t room = static_cast<size_t>(out_end - dst);
    if (__builtin_expect(dist > static_cast<size_t>(dst - out) || len > room, 0)) {
      // A distance before the start is damage whatever the output's size; a
      // length past the end only says the output is too small for the stream,
      // which a caller that sized it by a guess answers by growing it.
      status = dist > static_cast<size_t>(dst - out) ? decompress_status::failed_bad_code
                                                     : decompress_status::failed_dest_buf_too_small;
      break;
    }
    const uint8_t* src = dst - dist;
    // Whole steps of 16 or 8 bytes when they fit the output, each reading
    // only bytes written before it (the distance is at least the step).
    // Most matches are short: two steps cover them without a loop; the
    // steps end before len + 32.
    if (dist >= 16 && room - len >= 32) {
      std::memcpy(dst, src, 16);
      std::memcpy(dst + 16, src + 16, 16);
      for (uint32_t i = 32; i < len; i += 16) std::memcpy(dst + i, src + i, 16);
    } else if (dist >= 8 && room >= ((len + 7) & ~size_t{7})) {
      for (uint32_t i = 0; i < len; i += 8) std::memcpy(dst + i, src + i, 8);
    } else if (dist == 1) {
      std::memset(dst, *src, len);
    } else {
      for (uint32_t i = 0; i < len; ++i) dst[i] = src[i];
    }
    dst += len;
  }
  goto done;
overrun:
  // Refilling found more bits consumed than the input holds. Every item
  // consumes input bits or produces output, so a stream that runs past its
  // end always gets here (or fills the output and fails there).
  status = decompress_status::needs_more_input;
done:
#undef LZ_REFILL
#undef LZ_TAKE
#undef LZ_BIT
#undef LZ_BIT_CHECKED
#undef LZ_SYMBOL
#undef LZ_SYMBOL_CHECKED
#undef LZ_PLAIN
#undef LZ_HUGE_LENGTH

  br.pos_ = static_cast<size_t>(ip - in) + pad;
  br.buf_ = buf;
  br.count_ = count;
  br.Align();
  out_pos = static_cast<size_t>(dst - out);
  return status;
}

}  // namespace lzham
