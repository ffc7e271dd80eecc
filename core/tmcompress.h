#pragma once
// Compression stream: byte lists are compressed with our LZHAM-compatible codec behind a
// 64-byte header; decompression takes that form, or a plain zlib stream without header.
// All messages go to the log as errors under the tag "tmcompress".

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/lzham/lzham.h"
#include "core/tmliteral.h"
#include "core/tmlog.h"
#include "core/tmslist.h"

// The first 64 bytes of compressed data, all fields little-endian.
//
//   0 u32 header size (64)     4 u32 magic 0xa810bef4
//   8 u64 uncompressed size   16 u64 total size (header + stream)
//  24 u64 0                   32 u64 0
//  40 u64 stream id           48 u32 dictionary size log2
//  52 u32 table update rate   56 u32 0     60 u32 0
struct tmcompress_header {
  static constexpr uint32_t size_bytes = 64;
  static constexpr uint32_t magic_value = 0xa810bef4u;
  static constexpr uint64_t stream_id_lzham = 0x17f34df32797945cull;

  uint32_t header_size = 0;
  uint32_t magic = 0;
  uint64_t size_uncompressed = 0;
  uint64_t size_total = 0;
  uint64_t reserved0 = 0;
  uint64_t reserved1 = 0;
  uint64_t stream_id = 0;
  uint32_t dict_size_log2 = 0;
  uint32_t table_update_rate = 0;
  uint32_t reserved2 = 0;
  uint32_t reserved3 = 0;

  // Reads / writes the 64 bytes at p.
  static tmcompress_header Read(const uint8_t* p);
  void Write(uint8_t* p) const;

  // Header size, magic, both sizes above 0 and the LZHAM stream id.
  bool IsValid() const;
};

// Eight decompressor states made once at library load and lent out one per
// decompression; a claim spins (yielding) while all eight are busy.
class tmcompress_decoder_pool {
 public:
  static constexpr int slot_count = 8;

  static tmcompress_decoder_pool& Instance();

  // Index of the claimed slot; the first free slot in order wins.
  int Claim();
  void Release(int slot);
  lzham::decompressor& State(int slot) { return slots_[slot].state; }

 private:
  struct pool_slot {
    lzham::decompressor state;
    std::atomic<uint8_t> busy{0};
  };
  pool_slot slots_[slot_count];
};

namespace tmcompress {

// The compressor's fixed parameters.
constexpr uint32_t dict_size_log2 = 21;
constexpr uint32_t table_update_rate = 20;
constexpr uint32_t compress_flags = 0x34;  // deterministic | ratio over speed | zlib framing
constexpr uint32_t decompress_flags = 5;   // unbuffered output | zlib framing
constexpr size_t output_window = 65536;
constexpr size_t inflate_window = 32768;

// Outside input declares how large its output is; declarations above this many bytes
// are refused before anything is allocated.
constexpr uint64_t default_size_limit = uint64_t(1) << 30;
uint64_t GetSizeLimit();
void SetSizeLimit(uint64_t bytes);

// Whether compressions use the compressor's helper thread (the default). The output
// is the same either way; benchmarks compare the two.
bool GetHelperThread();
void SetHelperThread(bool use);

// out receives the header and the LZHAM stream.
bool Compress(const tmslist<uint8_t>& in, tmslist<uint8_t>& out);

// The same compression for data that arrive in pieces, so that they need never be
// whole in memory: the header and the stream are appended to out after what it
// already holds (the header is filled by Finish). The compressor's helper thread is
// joined by Finish, and by the destructor when Finish was not reached.
class stream_compressor {
 public:
  // helper: whether the compressor may use its helper thread.
  explicit stream_compressor(tmslist<uint8_t>& out, bool helper = GetHelperThread());
  ~stream_compressor();
  stream_compressor(const stream_compressor&) = delete;
  stream_compressor& operator=(const stream_compressor&) = delete;

  // Compresses the next piece. After a failure further pieces are ignored; Finish
  // reports it.
  void Write(const uint8_t* data, uint64_t size);
  // Ends the stream and fills the header; logs and returns false on failure (the
  // messages of Compress).
  bool Finish();
  // Bytes given to Write so far.
  uint64_t InputBytes() const { return fed_; }

 private:
  bool Run(const uint8_t* data, uint64_t size, lzham::flush_type flush);

  tmslist<uint8_t>& out_;
  uint64_t header_at_;
  uint64_t fed_ = 0;
  uint64_t consumed_ = 0;
  lzham::compress_status status_ = lzham::compress_status::not_finished;
  std::unique_ptr<lzham::compressor> compressor_;
  std::unique_ptr<uint8_t[]> window_;
};

// Judges the output while it arrives: the first `available` bytes of data are the
// stream's first bytes, and the whole output will be final_size bytes long. Called each
// time the output has grown to about twice what was last judged, before more memory is
// given to the stream. False stops the decompression as failed; the check logs why.
using output_check = std::function<bool(const tmslist<uint8_t>& data, uint64_t available, uint64_t final_size)>;

// out receives the uncompressed bytes. Data with a valid header are LZHAM-decoded (the
// expected size is not used there); anything else is inflated as a zlib stream.
bool Decompress(const tmslist<uint8_t>& in, tmslist<uint8_t>& out, uint64_t expected_size,
                const output_check& check = {});

// The output starts near what the stream can plausibly yield and grows while the
// decoder reports it full, up to the declared size, so that a small container that
// declares a huge size costs no more than its stream really produces.
bool DecompressLzham(const tmcompress_header& header, const tmslist<uint8_t>& in, tmslist<uint8_t>& out,
                     const output_check& check = {});

// Only the low 32 bits of expected_size count. Not 0: out holds exactly that many bytes
// (a shorter stream leaves zero bytes at the end; a longer one is an error). 0: out
// holds what the stream yields, up to the size limit.
bool Inflate(const tmslist<uint8_t>& in, tmslist<uint8_t>& out, uint64_t expected_size,
             const output_check& check = {});

// Error under "tmcompress".
void LogError(const tmliteral& format, const tmlog_argument_list& arguments = tmlog_argument_list());

}  // namespace tmcompress
