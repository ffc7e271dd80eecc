// Public interface of our LZHAM-stream-compatible codec.
//
// The streams are LZHAM 1.0 streams (zlib framing, method 14) and the status
// values, flag bits and parameter meanings are those of the public LZHAM 1.0
// library, so that callers log the same numbers. Self-contained: depends on the
// C++ library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lzham {

inline constexpr uint32_t kMinDictSizeLog2 = 15;
inline constexpr uint32_t kMaxDictSizeLog2 = 29;
inline constexpr uint32_t kMaxTableUpdateRate = 20;
inline constexpr uint32_t kDefaultTableUpdateRate = 8;  // what a rate of 0 means

// Status of a compression call. Values 0..2 mean "call again".
enum class compress_status : int {
  not_finished = 0,
  needs_more_input = 1,
  has_more_output = 2,
  success = 3,  // first status that ends the stream
  failed = 4,
  failed_initializing = 5,
  invalid_parameter = 6,
  output_buf_too_small = 7,
};

// Status of a decompression call. Our one-call decompressor returns success or
// a failure; needs_more_input means the input ended before the end block.
enum class decompress_status : int {
  not_finished = 0,
  has_more_output = 1,
  needs_more_input = 2,
  success = 3,
  failed_initializing = 4,
  failed_dest_buf_too_small = 5,
  failed_expected_more_raw_bytes = 6,
  failed_bad_code = 7,
  failed_adler32 = 8,
  failed_bad_raw_block = 9,
  failed_bad_comp_block_sync_check = 10,
  failed_bad_zlib_header = 11,
  failed_need_seed_bytes = 12,
  failed_bad_seed_bytes = 13,
  failed_bad_sync_block = 14,
  invalid_parameter = 15,
  // Our own addition: the stream ended cleanly (and its checksum matched) but
  // produced fewer bytes than the caller's pre-sized output holds. The public
  // library reports success here and leaves a zero-filled tail.
  failed_short_output = 16,
};

inline constexpr bool IsFailure(compress_status s) { return static_cast<int>(s) > 3; }

enum class compress_level : uint32_t {
  fastest = 0,
  faster = 1,
  default_level = 2,
  better = 3,
  uber = 4,
};

// Compression flag bits.
inline constexpr uint32_t kCompFlagExtremeParsing = 2;
inline constexpr uint32_t kCompFlagDeterministicParsing = 4;
inline constexpr uint32_t kCompFlagTradeoffDecompressionRateForCompRatio = 16;
inline constexpr uint32_t kCompFlagWriteZlibStream = 32;

// Decompression flag bits. Our decoder always writes straight into the caller's
// buffer and always checks the Adler-32 of the end block, whatever these say;
// it reads zlib-framed streams only.
inline constexpr uint32_t kDecompFlagOutputUnbuffered = 1;
inline constexpr uint32_t kDecompFlagComputeAdler32 = 2;
inline constexpr uint32_t kDecompFlagReadZlibStream = 4;

// Flush requests of the streaming compressor (the public library's values).
enum class flush_type : int {
  no_flush = 0,
  sync_flush = 2,
  full_flush = 3,
  finish = 4,
  table_flush = 10,
};

struct compress_params {
  uint32_t dict_size_log2 = 21;
  compress_level level = compress_level::uber;
  uint32_t table_update_rate = 20;  // 1..20, 0 = default (8)
  // 0: everything on the caller's thread. 1 or more: one helper thread searches
  // the next block while the caller's thread parses the current one. The
  // output is the same either way.
  int32_t max_helper_threads = 1;
  uint32_t compress_flags = kCompFlagDeterministicParsing | kCompFlagTradeoffDecompressionRateForCompRatio |
                            kCompFlagWriteZlibStream;
  uint32_t num_seed_bytes = 0;
  const void* seed_bytes = nullptr;
  // Nonzero values replace what table_update_rate selects.
  uint32_t table_max_update_interval = 0;
  uint32_t table_update_interval_slow_rate = 0;
};

struct decompress_params {
  uint32_t dict_size_log2 = 21;
  uint32_t table_update_rate = 20;
  uint32_t decompress_flags = kDecompFlagOutputUnbuffered | kDecompFlagReadZlibStream;
  uint32_t num_seed_bytes = 0;
  const void* seed_bytes = nullptr;
  uint32_t table_max_update_interval = 0;
  uint32_t table_update_interval_slow_rate = 0;
};

// Streaming compressor: created with a parameter record, fed input in pieces,
// and drained through an output window the caller supplies on every call.
//
//   in_size:  in = bytes available at `in`, out = bytes consumed.
//   out_size: in = room at `out`, out = bytes written there.
//   flush:    no_flush while more input may follow; finish once the caller has
//             no more input (the stream is then completed, over as many calls
//             as the output window needs). Other flush types may be refused
//             with invalid_parameter.
// The caller repeats while the status is below success. Once the caller has
// passed finish with all of its input consumed, no further input is taken.
// A helper thread, when the parameters ask for one, is started at the first
// block that can use it and joined when the compressor is destroyed or
// initialised again.
// Init returns success, or invalid_parameter for what the compressor does not
// support (dictionary log2 outside 15..29, update rate above 20, no zlib
// framing, seed bytes); Compress without a successful Init returns failed.
class compressor {
 public:
  compressor();
  ~compressor();
  compressor(const compressor&) = delete;
  compressor& operator=(const compressor&) = delete;

  compress_status Init(const compress_params& params);
  compress_status Compress(const uint8_t* in, size_t& in_size, uint8_t* out, size_t& out_size,
                           flush_type flush);

  struct impl;

 private:
  std::unique_ptr<impl> impl_;
};

// One-call decompressor. A state is made once (its only allocation) and
// reinitialised for every stream: Init may be called any number of times, and
// a state that was set up decodes one stream after another.
//
// Decompress decodes one complete stream into a pre-sized output and returns
// success only when the stream is well formed, its Adler-32 matches, and it
// produced exactly out_size bytes. Whatever the bytes, it reads only
// in[0..in_size) and writes only out[0..out_size). in_consumed and out_produced
// report how far it got (for log lines); on failure out holds undefined bytes.
// Bytes after the end block are not read. Sync blocks of every flush type are
// decoded through.
class decompressor {
 public:
  decompressor();
  ~decompressor();
  decompressor(const decompressor&) = delete;
  decompressor& operator=(const decompressor&) = delete;

  decompress_status Init(const decompress_params& params);
  decompress_status Decompress(const uint8_t* in, size_t in_size, size_t& in_consumed, uint8_t* out,
                               size_t out_size, size_t& out_produced);

  struct impl;

 private:
  std::unique_ptr<impl> impl_;
};

}  // namespace lzham
