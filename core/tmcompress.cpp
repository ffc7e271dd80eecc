#include "core/tmcompress.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <thread>

#include "core/tmendian.h"

namespace {

using tmendian::ReadLe32;
using tmendian::ReadLe64;

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void PutLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

std::atomic<uint64_t> size_limit{tmcompress::default_size_limit};
std::atomic<bool> helper_thread{true};

// The states must exist before the first load: build the pool while the library loads.
[[maybe_unused]] const bool pool_built = (tmcompress_decoder_pool::Instance(), true);

bool WithinLimit(uint64_t size) {
  const uint64_t limit = size_limit.load(std::memory_order_relaxed);
  if (size <= limit) return true;
  tmlog_argument_list args;
  args.AddUInt64(size);
  args.AddUInt64(limit);
  tmcompress::LogError("(uncompressed size %u is over the limit of %u bytes)\n", args);
  return false;
}

// Room for needed bytes, doubling, never past ceiling (so a block is not taken
// half as large again as the most the output may hold).
void GrowWithin(tmslist<uint8_t>& out, uint64_t needed, uint64_t ceiling) {
  if (needed <= out.Capacity()) return;
  uint64_t grown = out.Capacity() * 2 > needed ? out.Capacity() * 2 : needed;
  if (grown < tmcompress::inflate_window) grown = tmcompress::inflate_window;
  out.Reserve(grown < ceiling ? grown : ceiling);
}

// First output size of an LZHAM decode: this many bytes per input byte and this
// many more. Most files of the writers compress far less than this and decode in
// one try; the rest grow by what the first try showed.
constexpr uint64_t first_output_ratio = 16;
constexpr uint64_t first_output_bytes = uint64_t(1) << 20;

// The next output size after a try of `capacity` bytes filled up: what the whole
// stream yields at the rate seen so far, an eighth more for a rate that rises
// towards the end, and at least twice the last try; never above the declared size.
uint64_t NextOutputSize(uint64_t capacity, uint64_t produced, uint64_t consumed, uint64_t stream_size,
                        uint64_t declared) {
  double estimate = double(capacity) * 2.0;
  if (consumed != 0) {
    const double whole = double(produced) / double(consumed) * double(stream_size) * 1.125;
    if (whole > estimate) estimate = whole;
  }
  return estimate >= double(declared) ? declared : uint64_t(estimate);
}

// The output of a zlib stream is judged from this size on, then at every doubling.
constexpr uint64_t first_inflate_check = uint64_t(1) << 20;

// Status numbers of the inflate failure line (those of miniz's tinfl).
constexpr int inflate_done = 0;
constexpr int inflate_failed = -1;
constexpr int inflate_adler32_mismatch = -2;

}  // namespace

tmcompress_header tmcompress_header::Read(const uint8_t* p) {
  tmcompress_header h;
  h.header_size = ReadLe32(p);
  h.magic = ReadLe32(p + 4);
  h.size_uncompressed = ReadLe64(p + 8);
  h.size_total = ReadLe64(p + 16);
  h.reserved0 = ReadLe64(p + 24);
  h.reserved1 = ReadLe64(p + 32);
  h.stream_id = ReadLe64(p + 40);
  h.dict_size_log2 = ReadLe32(p + 48);
  h.table_update_rate = ReadLe32(p + 52);
  h.reserved2 = ReadLe32(p + 56);
  h.reserved3 = ReadLe32(p + 60);
  return h;
}

void tmcompress_header::Write(uint8_t* p) const {
  PutLe32(p, header_size);
  PutLe32(p + 4, magic);
  PutLe64(p + 8, size_uncompressed);
  PutLe64(p + 16, size_total);
  PutLe64(p + 24, reserved0);
  PutLe64(p + 32, reserved1);
  PutLe64(p + 40, stream_id);
  PutLe32(p + 48, dict_size_log2);
  PutLe32(p + 52, table_update_rate);
  PutLe32(p + 56, reserved2);
  PutLe32(p + 60, reserved3);
}

bool tmcompress_header::IsValid() const {
  return header_size == size_bytes && magic == magic_value && size_uncompressed > 0 && size_total > 0 &&
         stream_id == stream_id_lzham;
}

tmcompress_decoder_pool& tmcompress_decoder_pool::Instance() {
  static tmcompress_decoder_pool pool;
  return pool;
}

int tmcompress_decoder_pool::Claim() {
  for (;;) {
    for (int i = 0; i < slot_count; ++i) {
      uint8_t expected = 0;
      if (slots_[i].busy.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return i;
    }
    std::this_thread::yield();
  }
}

void tmcompress_decoder_pool::Release(int slot) { slots_[slot].busy.exchange(0, std::memory_order_release); }

namespace tmcompress {

uint64_t GetSizeLimit() { return size_limit.load(std::memory_order_relaxed); }

void SetSizeLimit(uint64_t bytes) { size_limit.store(bytes, std::memory_order_relaxed); }

bool GetHelperThread() { return helper_thread.load(std::memory_order_relaxed); }

void SetHelperThread(bool use) { helper_thread.store(use, std::memory_order_relaxed); }

void LogError(const tmliteral& format, const tmlog_argument_list& arguments) {
  tmlog::Write(true, "tmcompress", format, arguments);
}

bool Compress(const tmslist<uint8_t>& in, tmslist<uint8_t>& out) {
  out.Clear();
  stream_compressor compressor(out);
  compressor.Write(in.Data(), in.Count());
  return compressor.Finish();
}

stream_compressor::stream_compressor(tmslist<uint8_t>& out, bool helper)
    : out_(out), header_at_(out.Count()), compressor_(std::make_unique<lzham::compressor>()) {
  static const uint8_t zeros[tmcompress_header::size_bytes] = {};
  out_.AppendBytes(zeros, sizeof(zeros));

  lzham::compress_params params;
  params.dict_size_log2 = dict_size_log2;
  params.level = lzham::compress_level::uber;
  params.table_update_rate = table_update_rate;
  params.max_helper_threads = helper ? 1 : 0;
  params.compress_flags = compress_flags;
  status_ = compressor_->Init(params);
  if (!lzham::IsFailure(status_)) {
    status_ = lzham::compress_status::not_finished;
    window_ = std::make_unique<uint8_t[]>(output_window);
  }
}

stream_compressor::~stream_compressor() = default;

// Gives the compressor all of data (nothing, with finish, once the input has ended)
// and a 64 KiB output window, appending what it produces, until it wants more input
// or has finished. False once it failed.
bool stream_compressor::Run(const uint8_t* data, uint64_t size, lzham::flush_type flush) {
  if (!compressor_ || lzham::IsFailure(status_)) return false;
  uint64_t used = 0;
  do {
    size_t in_size = size_t(size - used);
    size_t out_size = output_window;
    status_ = compressor_->Compress(data + used, in_size, window_.get(), out_size, flush);
    used += in_size;
    consumed_ += in_size;
    out_.AppendBytes(window_.get(), out_size);
  } while (status_ < lzham::compress_status::success &&
           (flush == lzham::flush_type::finish || status_ != lzham::compress_status::needs_more_input));
  return !lzham::IsFailure(status_);
}

void stream_compressor::Write(const uint8_t* data, uint64_t size) {
  fed_ += size;
  if (size != 0) Run(data, size, lzham::flush_type::no_flush);
}

bool stream_compressor::Finish() {
  Run(nullptr, 0, lzham::flush_type::finish);
  compressor_.reset();  // joins its helper thread

  if (status_ != lzham::compress_status::success) {
    tmlog_argument_list args;
    args.AddInt64(int(status_));
    LogError("compression failed with status %d\n", args);
    return false;
  }
  if (consumed_ < fed_) {
    LogError("compressor failed to consume entire input file!\n");
    return false;
  }

  tmcompress_header h;
  h.header_size = tmcompress_header::size_bytes;
  h.magic = tmcompress_header::magic_value;
  h.size_uncompressed = fed_;
  h.size_total = out_.Count() - header_at_;
  h.stream_id = tmcompress_header::stream_id_lzham;
  h.dict_size_log2 = dict_size_log2;
  h.table_update_rate = table_update_rate;
  h.Write(out_.Data() + header_at_);
  return true;
}

bool Decompress(const tmslist<uint8_t>& in, tmslist<uint8_t>& out, uint64_t expected_size,
                const output_check& check) {
  if (in.Count() > tmcompress_header::size_bytes) {
    const tmcompress_header h = tmcompress_header::Read(in.Data());
    if (h.IsValid()) return DecompressLzham(h, in, out, check);
  }
  return Inflate(in, out, expected_size, check);
}

bool DecompressLzham(const tmcompress_header& header, const tmslist<uint8_t>& in, tmslist<uint8_t>& out,
                     const output_check& check) {
  if (!header.IsValid() || header.dict_size_log2 > lzham::kMaxDictSizeLog2 ||
      in.Count() < tmcompress_header::size_bytes)
    return false;
  if (!WithinLimit(header.size_uncompressed)) return false;

  lzham::decompress_params params;
  params.dict_size_log2 = header.dict_size_log2;
  params.table_update_rate = header.table_update_rate;
  params.decompress_flags = decompress_flags;

  tmcompress_decoder_pool& pool = tmcompress_decoder_pool::Instance();
  const int slot = pool.Claim();
  lzham::decompressor& state = pool.State(slot);
  if (state.Init(params) != lzham::decompress_status::success) {
    LogError("(lzham_lib_decompress_init failed)\n");
    pool.Release(slot);
    return false;
  }

  // The declared size is outside input: it stays the ceiling, but the output starts
  // near what the stream can plausibly yield, so a short damaged stream fails fast and
  // small. The decoder reports a full output for any item that would pass its end;
  // then the output grows by the rate seen and the stream is decoded again from the
  // start. The decoder writes every byte it reports, so the output is not cleared.
  const uint64_t declared = header.size_uncompressed;
  const uint8_t* stream = in.Data() + tmcompress_header::size_bytes;
  const size_t stream_size = size_t(in.Count() - tmcompress_header::size_bytes);
  const uint64_t first_try = uint64_t(stream_size) * first_output_ratio + first_output_bytes;
  uint64_t capacity = declared < first_try ? declared : first_try;
  size_t consumed = 0, produced = 0;
  lzham::decompress_status status;
  bool refused = false;
  for (;;) {
    out.Clear();
    out.AppendForOverwrite(capacity);
    status = state.Decompress(stream, stream_size, consumed, out.Data(), size_t(capacity), produced);
    if (status != lzham::decompress_status::failed_dest_buf_too_small || capacity == declared) break;
    if (check && !check(out, produced, declared)) {
      refused = true;
      break;
    }
    capacity = NextOutputSize(capacity, produced, consumed, stream_size, declared);
    if (state.Init(params) != lzham::decompress_status::success) break;
  }
  pool.Release(slot);
  // A stream that ends cleanly inside a smaller try is shorter than declared.
  if (status == lzham::decompress_status::success && capacity != declared)
    status = lzham::decompress_status::failed_short_output;
  if (status == lzham::decompress_status::success) return true;
  out.Clear();
  if (refused) return false;

  tmlog_argument_list args;
  args.AddInt64(int(status));
  args.AddInt64(int64_t(consumed));
  args.AddInt64(int64_t(produced));
  args.AddInt64(int64_t(in.Count()));
  args.AddInt64(int64_t(declared));
  LogError("(lzham_lib_decompress failed with status %d (%d %d    %d %d))\n", args);
  return false;
}

bool Inflate(const tmslist<uint8_t>& in, tmslist<uint8_t>& out, uint64_t expected_size,
             const output_check& check) {
  const uint32_t expected = uint32_t(expected_size);
  if (!WithinLimit(expected)) return false;
  // The output grows as the stream yields it, up to the expected size (or the
  // limit): a declared size is only a ceiling until the stream has ended.
  const uint64_t ceiling = expected != 0 ? expected : size_limit.load(std::memory_order_relaxed);
  out.Clear();

  auto window = std::make_unique<uint8_t[]>(inflate_window);
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) {
    tmlog_argument_list args;
    args.AddInt64(inflate_failed);
    LogError("tinfl_decompress() failed with status %d!\n", args);
    return false;
  }

  // zlib reads at most 4 GiB per call; the whole input is present, so a stream that
  // stops without its end has failed rather than waiting for more.
  const uint8_t* next_in = in.Data();
  uint64_t left_in = in.Count();
  uint64_t position = 0;
  uint64_t next_check = first_inflate_check;
  int result = inflate_failed;
  bool overflow = false;
  bool refused = false;
  for (;;) {
    const uInt chunk = left_in > 0x40000000u ? 0x40000000u : uInt(left_in);
    zs.next_in = const_cast<Bytef*>(next_in);
    zs.avail_in = chunk;
    zs.next_out = window.get();
    zs.avail_out = uInt(inflate_window);
    const int ret = inflate(&zs, Z_NO_FLUSH);
    const uInt used = chunk - zs.avail_in;
    next_in += used;
    left_in -= used;
    const size_t produced = inflate_window - zs.avail_out;

    if (produced != 0) {
      if (position + produced > ceiling) {
        overflow = true;
        break;
      }
      GrowWithin(out, position + produced, ceiling);
      out.AppendBytes(window.get(), produced);
      position += produced;
      if (check && position >= next_check) {
        if (!check(out, position, ceiling)) {
          refused = true;
          break;
        }
        next_check = position * 2;
      }
    }

    if (ret == Z_STREAM_END) {
      result = inflate_done;
      break;
    }
    if (ret == Z_DATA_ERROR) {
      result = (zs.msg != nullptr && std::strcmp(zs.msg, "incorrect data check") == 0)
                   ? inflate_adler32_mismatch
                   : inflate_failed;
      break;
    }
    if (ret != Z_OK || (produced == 0 && used == 0)) {
      // Truncated stream, a preset dictionary or no progress: nothing more can come.
      result = inflate_failed;
      break;
    }
  }
  inflateEnd(&zs);

  if (refused) {
    out.Clear();
    return false;
  }
  if (overflow) {
    out.Clear();
    tmlog_argument_list args;
    args.AddUInt64(ceiling);
    LogError("inflate output is larger than the expected %u bytes\n", args);
    return false;
  }
  if (result != inflate_done) {
    out.Clear();
    tmlog_argument_list args;
    args.AddInt64(result);
    LogError("tinfl_decompress() failed with status %d!\n", args);
    return false;
  }
  // A complete stream shorter than expected leaves zero bytes at the end.
  if (expected != 0 && position < expected) {
    out.Reserve(expected);
    std::memset(window.get(), 0, inflate_window);
    while (position < expected) {
      const uint64_t n = expected - position < inflate_window ? expected - position : inflate_window;
      out.AppendBytes(window.get(), n);
      position += n;
    }
  }
  return true;
}

}  // namespace tmcompress
