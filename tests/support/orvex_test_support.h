// Helpers shared by tests, fuzz targets and benchmarks. Nothing here depends on
// GoogleTest: fuzz targets and benchmarks do not link it (see orvex_gtest_support.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/tmlog.h"
#include "core/tmslist.h"
#include "core/tmstring.h"

namespace orvex_test {

// Each 16-bit unit cut to its low byte: for texts known to be ASCII.
inline std::string Narrow(const tmstring& text) {
  std::string out;
  for (uint64_t i = 0; i < text.Length(); ++i) out += static_cast<char>(text.Data()[i]);
  return out;
}

inline std::string Utf8(const tmstring& text) {
  tmslist<uint8_t> bytes;
  text.ToUtf8(bytes);
  return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Count());
}

inline tmslist<uint8_t> ListOf(const std::vector<uint8_t>& bytes) {
  tmslist<uint8_t> list;
  list.AppendBytes(bytes.data(), bytes.size());
  return list;
}

inline std::vector<uint8_t> VectorOf(const tmslist<uint8_t>& list) {
  return std::vector<uint8_t>(list.begin(), list.end());
}

inline std::string HistoryNarrow() { return Narrow(tmlog::GetHistory()); }
inline std::string HistoryUtf8() { return Utf8(tmlog::GetHistory()); }

// Messages stay in the history, where tests read them; no log file is left in
// the folder a test, fuzz target or benchmark runs in.
inline void KeepLogInMemory() { tmlog::SetFileName(tmstring()); }

// A whole file; empty when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path, bool* opened = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (opened != nullptr) *opened = in.good();
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef ORVEX_TESTDATA_DIR
// The codec's test vectors: inputs and the reference streams made from them.
inline std::string LzhamVectorPath(const std::string& name) {
  return std::string(ORVEX_TESTDATA_DIR) + "/lzham/" + name;
}

inline std::vector<uint8_t> ReadLzhamBytes(const std::string& name) {
  return ReadBytes(LzhamVectorPath(name));
}
#endif

}  // namespace orvex_test
