#pragma once
// The write rule of a simulator file that has a text twin beside it (the
// geometry file, the animation file). The file itself comes first: compressed,
// or in the plain binary form when compression gains too little. Its twin
// follows only after a good file, so that a failed export leaves both earlier
// files as they were; a twin that cannot be written is removed, so that no
// twin on disk describes another file than the one beside it.

#include "core/tm2typeinfo.h"
#include "core/tmstring.h"

struct tmxgl_twin_save {
  enum class outcome {
    written,      // the file and, when asked for, its twin
    file_failed,  // nothing written; the earlier file and twin are kept
    text_failed,  // the file written; its twin is not there
  };

  // The error line of each failed write, under the tag "tmxgl", with one "%s"
  // for the path.
  struct failure_lines {
    tmliteral file;
    tmliteral text;
  };

  // Writes object (of type `type`) to path, then its text form to text_path
  // unless that is empty.
  static outcome Save(const tm2typeinfobase& type, void* object, const tmstring& path, const tmstring& text_path,
                      const failure_lines& lines);
};
