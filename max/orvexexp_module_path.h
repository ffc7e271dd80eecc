#pragma once
// The full path of a loaded module, read the one way the exporter library and
// the export stub both read their own at process attach: into a fixed buffer,
// with a path that did not fit reported as cut. A cut path may name another
// folder or file, so neither of them ever uses one as a path. This unit uses
// nothing but the platform layer, so that the stub can compile it too.

#include <cstddef>

#include "sdk/win/wintypes.h"

struct orvexexp_module_path {
  // Reads the full path of `module` into `out` (`capacity` units including the
  // terminator). True when the whole path fit (an unknown module gives the
  // empty text); false when it was cut: `out` then holds the cut text,
  // terminated.
  static bool Read(HMODULE module, char16_t* out, DWORD capacity);

  // Length of the folder part of `path` (its first `length` units): up to and
  // including the last "\" or "/" at a position from length - 1 down to 1; 0
  // when there is none (a bare file name, or a separator only at position 0).
  static size_t FolderLength(const char16_t* path, size_t length);
};
