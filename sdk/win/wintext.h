#pragma once
// Text conversions of the platform layer: paths are UTF-8 in the file system,
// 16-bit texts at the interface; 8-bit texts are ISO 8859-1.

#include <string>

#include "sdk/win/wintypes.h"

namespace winstandin {

// Unpaired surrogates become U+FFFD.
WIN_STANDIN_API std::string Utf16ToUtf8(const std::u16string& text);
// Invalid sequences become U+FFFD.
WIN_STANDIN_API std::u16string Utf8ToUtf16(const std::string& text);
WIN_STANDIN_API std::u16string Latin1ToUtf16(const char* text);
// Units above 255 become "?".
WIN_STANDIN_API std::string Utf16ToLatin1(const std::u16string& text);
// Null gives the empty text.
WIN_STANDIN_API std::u16string TextOf(const char16_t* text);

}  // namespace winstandin
