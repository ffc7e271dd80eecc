// The animation step of a geometry export: the compressed animation file and
// its text twin beside the geometry file.

#include "core/tm2file.h"
#include "core/tmlog.h"
#include "models/tmxgl_animation.h"

namespace {

// The writers below report their own causes; this line says which of the two
// animation files is missing, so that a user can tell from the log alone.
void LogNotWritten(const tmstring& path) {
  tmlog_argument_list arguments;
  arguments.AddString(&path);
  tmlog::Write(true, "tmxgl", "cannot write animation file '%s'\n", arguments);
}

}  // namespace

bool tmxgl_animation::SaveFiles(const tmstring& geometry_path) {
  tm2typeinfobase& type = tm2typeinfo<tmxgl_animation>::Instance();
  bool written = true;

  const tmstring file = GetFileName(geometry_path);
  {
    tm2file image;
    if (!image.SaveBinary(file, type, this, true, tmstring())) {
      LogNotWritten(file);
      written = false;
    }
  }

  // The text twin is written whatever became of the compressed file.
  const tmstring text = GetTextFileName(geometry_path);
  if (!tm2file::SaveText(text, type, this)) {
    LogNotWritten(text);
    written = false;
  }
  return written;
}
