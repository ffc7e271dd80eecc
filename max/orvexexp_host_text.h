#pragma once
// Texts across the host boundary. The adapter is compiled once per host text
// width (MCHAR: 16-bit units, or 8-bit ISO 8859-1 units in the oldest hosts);
// inside, every text is a tmstring. A unit above 255 cannot be shown by an 8-bit
// host and becomes "?".

#include <cstdint>
#include <string>

#include "core/tmstring.h"
#include "sdk/max/maxstr.h"
#include "sdk/max/maxtypes.h"
#include "sdk/win/wintypes.h"

struct orvexexp_host_text {
  // A host text as a tmstring; null gives the empty text.
  static tmstring From(const MCHAR* text) { return tmstring(text); }

  // At most max_units units, each unit above 255 as "?".
  static tmstring Limited(const tmstring& text, uint64_t max_units);

  // Terminated texts for the platform layer.
  static std::u16string Wide(const tmstring& text);
  static std::string Narrow(const tmstring& text);  // units above 255 as "?"

  // A new host string on the host heap holding text (units above 255 as "?",
  // at most max_units units).
  static MSTR* NewHostString(const tmstring& text, uint64_t max_units);

  // Dialog and message-box texts in the build's width.
  static void SetItemText(HWND dialog, int id, const tmstring& text);
  static void SetCaption(HWND window, const tmstring& text);
  // At most capacity - 1 units of the control's text.
  static tmstring GetItemText(HWND dialog, int id, int capacity);
  static LRESULT AddListString(HWND dialog, int id, const MSTR& text);
  static int MessageBox(HWND owner, const tmstring& text, const tmstring& caption, UINT type);
};
