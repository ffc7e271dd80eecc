// Our LZHAM-compatible codec against zlib level 9 on the same inputs, both
// directions. Counters: stream size in bytes ("stream"), and for our streams
// also their size against the reference codec's stream of the same input
// ("vs_reference", from the .lzham vector).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "core/lzham/lzham.h"
#include "tests/support/orvex_test_support.h"

namespace {

// Each file is read once per process and kept in the static map for later calls. The returned
// reference stays valid after later insertions, because std::map nodes do not move.
const std::vector<uint8_t>& Data(const std::string& file) {
  static std::map<std::string, std::vector<uint8_t>> cache;
  auto it = cache.find(file);
  if (it == cache.end()) {
    it = cache.emplace(file, orvex_test::ReadLzhamBytes(file)).first;
  }
  return it->second;
}

// The compressed container's loop: all remaining input, a 64 KiB output window.
bool LzhamCompress(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  // The loop below only appends, so whatever an earlier call left in out must be dropped first.
  out.clear();
  lzham::compressor c;
  if (c.Init({}) != lzham::compress_status::success) return false;
  // Each call's output is copied from the window into out before the next Compress call reuses the
  // window.
  static uint8_t window[65536];
  size_t pos = 0;
  lzham::compress_status s;
  do {
    // The loop treats in_size and out_size as what the call consumed and produced. So pos advances
    // by the consumed count and only out_size bytes of the window are appended.
    size_t in_size = in.size() - pos;
    size_t out_size = sizeof(window);
    s = c.Compress(in.data() + pos, in_size, window, out_size, lzham::flush_type::finish);
    pos += in_size;
    out.insert(out.end(), window, window + out_size);
  } while (static_cast<int>(s) < static_cast<int>(lzham::compress_status::success));
  return s == lzham::compress_status::success;
}

bool ZlibCompress(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  // compressBound is zlib's worst-case size, so a single compress2 call always has room. compress2
  // then overwrites size with the real stream length, and the second resize trims out to that
  // length.
  uLongf size = compressBound(in.size());
  out.resize(size);
  if (compress2(out.data(), &size, in.data(), in.size(), 9) != Z_OK) return false;
  out.resize(size);
  return true;
}

void BM_LzhamCompress(benchmark::State& state, const char* name) {
  const auto& in = Data(std::string(name) + ".bin");
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!LzhamCompress(in, out)) state.SkipWithError("compression failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput is counted in uncompressed input bytes, so the codecs compare on the same scale.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  // The counters use the stream of the last iteration, which is the same length every time for the
  // same input.
  state.counters["stream"] = static_cast<double>(out.size());
  // This is our stream's length over the reference stream's length. For example, 110,000 bytes
  // against 100,000 gives 1.1, where above 1 means our stream is larger.
  state.counters["vs_reference"] =
      static_cast<double>(out.size()) / static_cast<double>(Data(std::string(name) + ".lzham").size());
}

void BM_ZlibCompress9(benchmark::State& state, const char* name) {
  const auto& in = Data(std::string(name) + ".bin");
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!ZlibCompress(in, out)) state.SkipWithError("compression failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["stream"] = static_cast<double>(out.size());
}

// The container's way: one reinitialised state, one call into a pre-sized output.
void BM_LzhamDecompress(benchmark::State& state, const char* name) {
  const auto& in = Data(std::string(name) + ".bin");
  std::vector<uint8_t> stream;
  // The stream is made once, before timing, so only decompression is measured.
  if (!LzhamCompress(in, stream)) {
    state.SkipWithError("compression failed");
    return;
  }
  // The output is sized to exactly the original length, which the single Decompress call must
  // fill.
  std::vector<uint8_t> out(in.size());
  // The decompressor is built once but re-initialised inside the loop, so Init's cost is timed
  // with each decode.
  lzham::decompressor d;
  for (auto _ : state) {
    size_t consumed = 0, produced = 0;
    // The whole stream goes in one call. Any status other than success, from Init or Decompress,
    // marks the run as failed.
    if (d.Init({}) != lzham::decompress_status::success ||
        d.Decompress(stream.data(), stream.size(), consumed, out.data(), out.size(), produced) !=
            lzham::decompress_status::success) {
      state.SkipWithError("decompression failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["stream"] = static_cast<double>(stream.size());
}

void BM_ZlibInflate(benchmark::State& state, const char* name) {
  const auto& in = Data(std::string(name) + ".bin");
  std::vector<uint8_t> stream;
  if (!ZlibCompress(in, stream)) {
    state.SkipWithError("compression failed");
    return;
  }
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    // uncompress overwrites size with the length it produced, so it is reset to the buffer's
    // capacity each iteration.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, stream.data(), stream.size()) != Z_OK)
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["stream"] = static_cast<double>(stream.size());
}

}  // namespace

BENCHMARK_CAPTURE(BM_LzhamCompress, props_300k, "props_300k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibCompress9, props_300k, "props_300k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzhamCompress, big_3m, "big_3m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibCompress9, big_3m, "big_3m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzhamDecompress, props_300k, "props_300k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, props_300k, "props_300k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzhamDecompress, big_3m, "big_3m")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, big_3m, "big_3m")->Unit(benchmark::kMillisecond);
