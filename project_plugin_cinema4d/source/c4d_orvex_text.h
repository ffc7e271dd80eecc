#pragma once
// Message texts and log lines of the export units.

#include <concepts>
#include <cstdint>

#include "core/tmlog.h"
#include "core/tmstring.h"

namespace c4d_orvex_text {

// What both save drivers print around an export and show when it kept errors.
inline constexpr const char* kRule = "=====================================================";  // 53
inline constexpr const char* kErrorDialog =
    "Errors were found\nPLEASE FIX THEM\n\nFor a list of errors look at tm-c4d.log or the C4D console window.";
inline constexpr int32_t kWarningDialog = 48;
// A file name must keep something in front of the four units its extension takes.
inline constexpr uint64_t kMinimumNameLength = 5;

inline void AppendPart(tmstring& out, const char* text) { out.AppendLiteral(text); }
inline void AppendPart(tmstring& out, const tmstring& text) { out.Append(text); }
template <std::signed_integral T>
void AppendPart(tmstring& out, T value) {
  out.Append(tmstring::FromInt64(static_cast<int64_t>(value)));
}
template <std::unsigned_integral T>
void AppendPart(tmstring& out, T value) {
  out.Append(tmstring::FromUInt64(static_cast<uint64_t>(value)));
}

// The parts one after the other: texts as they are, integers in decimal.
template <class... Parts>
tmstring Join(const Parts&... parts) {
  tmstring out;
  (AppendPart(out, parts), ...);
  return out;
}

// A notice of the adapter (tag "c4d_orvex_export", not an error).
inline void Log(const tmliteral& format, const tmlog_argument_list& arguments) {
  tmlog::Write(false, "c4d_orvex_export", format, arguments);
}

// The letters A to Z lowered, nothing else changed.
inline tmstring LowerLetters(const tmstring& text) {
  tmstring out = text;
  out.ToLower();
  return out;
}

// Compares the last units exactly (an ASCII suffix).
inline bool EndsWith(const tmstring& text, const char* suffix) {
  uint64_t n = 0;
  while (suffix[n] != '\0') ++n;
  if (text.Length() < n) return false;
  const char16_t* tail = text.Data() + (text.Length() - n);
  for (uint64_t i = 0; i < n; ++i) {
    if (tail[i] != static_cast<char16_t>(static_cast<unsigned char>(suffix[i]))) return false;
  }
  return true;
}

}  // namespace c4d_orvex_text
