#pragma once

#include <cstdint>
#include <string>

#include "core/tmslist.h"
#include "core/tmstring.h"

// File operations on tmstring paths. Paths are 16-bit text everywhere else;
// here they become UTF-8 for the OS, with '\' taken as a folder separator as
// the hosts write them.
//
// Only regular files are opened: a folder, a device or a pipe counts as a file
// that cannot be opened. A path longer than kMaxPathUnits is refused rather
// than cut, so that a cut name can never be read or overwritten by mistake.
struct tmsysfile {
  static constexpr uint64_t kMaxPathUnits = 1023;

  // Return codes of ReadAll and GetSize.
  static constexpr int64_t kEmptyPath = -1;
  static constexpr int64_t kCannotOpen = -2;
  static constexpr int64_t kEmptyFile = -3;
  static constexpr int64_t kShortRead = -5;

  // Reads the whole file into out (out holds exactly the file's bytes).
  // Returns the size (> 0), or kEmptyPath, kCannotOpen, kEmptyFile (out not
  // touched), kShortRead (out emptied).
  static int64_t ReadAll(const tmstring& path, tmslist<uint8_t>& out);

  // Writes data as the whole file: into a temporary file in the target's
  // folder, renamed over the target only when every byte is on disk. A target
  // that may not be written (a read-only file) is refused as a direct write
  // would refuse it, and a replaced target keeps its permission bits. On
  // failure the previous file is kept, the path is logged and the result is
  // false. An empty list gives an empty file.
  static bool WriteAll(const tmstring& path, const tmslist<uint8_t>& data);

  // Size in bytes (0 for an empty file), or kEmptyPath, kCannotOpen.
  static int64_t GetSize(const tmstring& path);

  // Names of the regular files in folder that match pattern ('*' and '?',
  // letters in either case), without their extension, sorted by unit values.
  static tmslist<tmstring> ListFiles(const tmstring& folder, const tmstring& pattern);

  // The folder part of path with its trailing separator, or an empty text.
  static tmstring GetDirectory(const tmstring& path);

  // The file name without folder and extension.
  static tmstring GetBaseName(const tmstring& path);

  // A byte of an OS name that is not part of valid UTF-8 becomes the unit
  // kNativeByteUnit + byte (U+DC80..U+DCFF, lone low surrogates that valid
  // UTF-8 never gives), so that every OS name has a text of its own and that
  // text opens the same file again.
  static constexpr char16_t kNativeByteUnit = 0xDC00;

  // The OS form of path: UTF-8, '\' as '/', ending at a 0 unit; units from
  // kNativeByteUnit become their bytes again. False (like a missing file) for
  // an empty path, one over kMaxPathUnits units, and one with a lone
  // surrogate that stands for no byte or with kept bytes that spell UTF-8:
  // such a path would name the file of another text.
  static bool ToNativePath(const tmstring& path, std::string& out);

  // A tmstring from an OS name: UTF-8, with each byte outside a valid
  // sequence as kNativeByteUnit + byte.
  static tmstring FromNativeName(const char* name, uint64_t n);
};
