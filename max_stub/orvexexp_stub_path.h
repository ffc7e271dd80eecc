#pragma once
// How the export stub finds the exporter library: the folder of the stub's own
// file, and the library's name in it for the build's host year. Fixed-size
// 16-bit buffers throughout; a result that does not fit is reported, never used.

#include <cstddef>

struct orvexexp_stub_path {
  static constexpr size_t kFolderUnits = 2047;   // the stub's own path and folder
  static constexpr size_t kLibraryUnits = 259;   // the library path
  static constexpr size_t kMessageUnits = 513;   // the load-failure message

  // "<folder>orvex-3dsmax-<year>-to-qgd-x64.dll" (x32 in a 32-bit build) into
  // `out`, which holds `capacity` units including the terminator. False when
  // the text had to be cut (`out` then holds the cut text, terminated).
  static bool FormatLibraryPath(const char16_t* folder, unsigned year, char16_t* out, size_t capacity);

  // "Unable to load ORVEX Exporter DLL '<path>'" into `out` on the same terms.
  static bool FormatLoadFailure(const char16_t* path, char16_t* out, size_t capacity);
};
