/*
 * Converts between tmstring and the host's text width, which ORVEX_MAX_TEXT8 chooses at compile
 * time: 8-bit builds narrow each unit, and 16-bit builds copy units unchanged. Every dialog,
 * caption, list, message-box and host-string helper goes through Narrow or Wide, so the handling
 * of units above 255 is decided in one place.
 */
#include "max/orvexexp_host_text.h"

#include <vector>

#include "sdk/win/windialog.h"

// The text is cut before units are replaced, so max_units counts source units: a 5-unit text with
// max_units 3 keeps units 0 to 2. This replacement happens in both build widths.
tmstring orvexexp_host_text::Limited(const tmstring& text, uint64_t max_units) {
  const uint64_t n = text.Length() < max_units ? text.Length() : max_units;
  tmstring out = text.Left(n);
  char16_t* d = out.Data();
  for (uint64_t i = 0; i < out.Length(); ++i) {
    if (d[i] > 255) d[i] = u'?';
  }
  return out;
}

std::u16string orvexexp_host_text::Wide(const tmstring& text) {
  std::u16string out(text.Data(), text.Length());
  // An inner 0 unit would end the text early on the host side anyway.
  return out;
}

std::string orvexexp_host_text::Narrow(const tmstring& text) {
  std::string out;
  out.reserve(text.Length());
  for (uint64_t i = 0; i < text.Length(); ++i) {
    // Units 0 to 255 become the byte of the same value; any other unit becomes "?".
    const char16_t unit = text[i];
    out.push_back(unit > 255 ? '?' : static_cast<char>(static_cast<unsigned char>(unit)));
  }
  return out;
}

MSTR* orvexexp_host_text::NewHostString(const tmstring& text, uint64_t max_units) {
  const tmstring limited = Limited(text, max_units);
#if ORVEX_MAX_TEXT8
  const std::string units = Narrow(limited);
#else
  const std::u16string units = Wide(limited);
#endif
  // The string is new and the caller takes ownership, as AddSummaryLine's list does.
  return new MSTR(units.data(), units.size());
}

void orvexexp_host_text::SetItemText(HWND dialog, int id, const tmstring& text) {
#if ORVEX_MAX_TEXT8
  SetDlgItemTextA(dialog, id, Narrow(text).c_str());
#else
  SetDlgItemTextW(dialog, id, Wide(text).c_str());
#endif
}

void orvexexp_host_text::SetCaption(HWND window, const tmstring& text) {
#if ORVEX_MAX_TEXT8
  SetWindowTextA(window, Narrow(text).c_str());
#else
  SetWindowTextW(window, Wide(text).c_str());
#endif
}

tmstring orvexexp_host_text::GetItemText(HWND dialog, int id, int capacity) {
  if (capacity <= 0) return tmstring();
#if ORVEX_MAX_TEXT8
  std::vector<char> buffer(static_cast<size_t>(capacity), '\0');
  const UINT n = GetDlgItemTextA(dialog, id, buffer.data(), capacity);
#else
  std::vector<char16_t> buffer(static_cast<size_t>(capacity), u'\0');
  const UINT n = GetDlgItemTextW(dialog, id, buffer.data(), capacity);
#endif
  // The platform call reports the units copied without the terminator. The clamp keeps the count
  // below capacity, so capacity 32 gives at most 31 units.
  const uint64_t units = n < static_cast<UINT>(capacity) ? n : static_cast<uint64_t>(capacity) - 1;
  return tmstring(buffer.data(), units);
}

LRESULT orvexexp_host_text::AddListString(HWND dialog, int id, const MSTR& text) {
#if ORVEX_MAX_TEXT8
  return SendDlgItemMessageA(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.data()));
#else
  return SendDlgItemMessageW(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.data()));
#endif
}

int orvexexp_host_text::MessageBox(HWND owner, const tmstring& text, const tmstring& caption, UINT type) {
#if ORVEX_MAX_TEXT8
  return MessageBoxA(owner, Narrow(text).c_str(), Narrow(caption).c_str(), type);
#else
  return MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type);
#endif
}
