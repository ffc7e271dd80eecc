#pragma once
// Helpers of the platform-layer, surface and stub tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <type_traits>

#include "sdk/max/maxstandin.h"
#include "sdk/win/winstandin.h"

namespace max_sdk_test {

// A text of either width as 16-bit text (8-bit text read as ISO 8859-1).
template <class C>
std::u16string Text(const C* text) {
  std::u16string out;
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char16_t>(static_cast<std::make_unsigned_t<C>>(*text));
  return out;
}

inline std::u16string U16(const std::string& utf8) { return winstandin::Utf8ToUtf16(utf8); }
inline std::string U8(const std::u16string& text) { return winstandin::Utf16ToUtf8(text); }

inline HMODULE Load(const std::filesystem::path& path) { return LoadLibraryW(U16(path.string()).c_str()); }

inline std::string TestExporter(const std::string& variant, int year) {
  return std::string(ORVEX_TEST_EXPORTER_DIR) + "/" + variant + "_" + std::to_string(year) + ".so";
}

// The host years this build makes deliverables for (the 32-bit build: the
// years that had 32-bit hosts), and the width in their file names.
inline constexpr int kBuiltYears[] = {ORVEX_MAX_YEAR_LIST};
inline constexpr int kLatestYear = ORVEX_MAX_LATEST_YEAR;
inline constexpr const char* kArch = ORVEX_MAX_ARCH;

inline std::string LibraryName(int year, const char* arch = kArch) {
  return "orvex-3dsmax-" + std::to_string(year) + "-to-qgd-" + arch + ".dll";
}

inline std::string Deliverable(int year, const char* extension) {
  return std::string(ORVEX_PLUGIN_DIR) + "/orvex-3dsmax-" + std::to_string(year) + "-to-qgd-" + kArch + "." +
         extension;
}

// The last unload event of a module path in the journal; null when there is none.
inline const winstandin::module_record* LastUnload(const std::string& path) {
  const winstandin::module_record* found = nullptr;
  for (const auto& m : winstandin::Journal().modules) {
    if (m.kind == winstandin::module_event_kind::unloaded && m.path == path) found = &m;
  }
  return found;
}

inline std::string Violations() {
  std::string out;
  for (const std::string& v : winstandin::Journal().violations) out += v + "\n";
  return out;
}

}  // namespace max_sdk_test
