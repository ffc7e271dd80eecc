/*
 * Converts texts between UTF-16, UTF-8 and ISO 8859-1 without ever failing: malformed UTF-16 or
 * UTF-8 turns into U+FFFD, and units that ISO 8859-1 cannot hold become "?". The two Append
 * helpers each encode one code point and serve both UTF directions.
 */
#include "sdk/win/wintext.h"

namespace winstandin {

namespace {

// Example: U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29,
// giving 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits, 0x3D, give 0xD83D, and its low ten
// bits, 0x200, give 0xDE00.
void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate is joined only with a directly following low one; any other surrogate unit,
    // paired wrongly or alone, becomes U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence cut off by the end of the text, or a bad lead byte, yields one U+FFFD and moves
    // on by a single byte.
    if (extra < 0 || i + static_cast<size_t>(extra) >= n) {
      AppendUtf16(out, 0xFFFD);
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes need, so it
    // becomes U+FFFD. Surrogates and values past 0x10FFFF are rejected too. On any rejection only
    // the lead byte is consumed, and each following byte is examined again.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      AppendUtf16(out, 0xFFFD);
      ++i;
      continue;
    }
    AppendUtf16(out, c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::u16string Latin1ToUtf16(const char* text) {
  std::u16string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != 0; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

std::string Utf16ToLatin1(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) out += u > 255 ? '?' : static_cast<char>(u);
  return out;
}

std::u16string TextOf(const char16_t* text) { return text == nullptr ? std::u16string() : std::u16string(text); }

}  // namespace winstandin
