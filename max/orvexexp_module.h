#pragma once
// The state of the loaded library: its module handle and file path, kept at
// process attach, and the one text buffer that string-resource answers share.

#include "sdk/max/maxtypes.h"

struct orvexexp_module {
  static constexpr DWORD kPathUnits = 4096;
  static constexpr int kTextUnits = ORVEX_MAX_TEXT8 ? 256 : 512;

  // Keeps the handle, switches off thread notices and reads the module path.
  static void ProcessAttach(HINSTANCE module);
  // Null before process attach.
  static HINSTANCE Handle();
  // The library file's full path; empty before process attach, and when the
  // path did not fit its buffer.
  static const char16_t* Path();
  // String resource `id` in the shared text buffer (each call overwrites the
  // previous text); null before process attach or when the resource is missing.
  static const MCHAR* LoadText(UINT id);
};
