#pragma once
// The write rule of a simulator file that has a text twin beside it (the
// geometry file, the animation file). The file itself comes first: compressed,
// or in the plain binary form when compression gains too little. Its twin
// follows only after a good file, so that a failed export leaves both earlier
// files as they were. Once the file is written, a twin that is not written
// beside it (not asked for, or failed) is removed, so that no twin on disk
// describes another file than the one beside it.

#include "core/tm2typeinfo.h"
#include "core/tmstring.h"

struct tmxgl_twin_save {
  enum class outcome {
    written,      // the file and, when asked for, its twin
    file_failed,  // nothing written or removed; the earlier file and twin are kept
    text_failed,  // the file written; its twin is not there
  };

  // The error line of each failed write, under the tag "tmxgl", with one "%s"
  // for the path.
  struct failure_lines {
    tmliteral file;
    tmliteral text;
  };

  // The twin's name and whether to write it. The name is given also when no
  // twin is asked for: an earlier one of that name goes once the file is
  // written. Only a regular file of exactly that name is removed; anything
  // else there stays.
  struct twin {
    tmstring path;
    bool write = true;
  };

  // Writes object (of type `type`) to path, then its text form to the twin's
  // path when asked for.
  static outcome Save(const tm2typeinfobase& type, void* object, const tmstring& path, const twin& text,
                      const failure_lines& lines);
};
