// The animation step of a geometry export: the compressed animation file and
// its text twin beside the geometry file.

#include "models/tmxgl_animation.h"
#include "models/tmxgl_twin_save.h"

int tmxgl_animation::SaveFiles(const tmstring& geometry_path) {
  // The writers report their own causes; these lines say which of the two
  // animation files is missing, so that a user can tell from the log alone.
  const tmxgl_twin_save::failure_lines lines{"cannot write animation file '%s'\n",
                                             "cannot write animation file '%s'\n"};
  switch (tmxgl_twin_save::Save(tm2typeinfo<tmxgl_animation>::Instance(), this, GetFileName(geometry_path),
                                {GetTextFileName(geometry_path), true}, lines)) {
    case tmxgl_twin_save::outcome::written:
      return kWritten;
    case tmxgl_twin_save::outcome::file_failed:
      return kWriteFailed;
    case tmxgl_twin_save::outcome::text_failed:
      return kTextWriteFailed;
  }
  return kWriteFailed;
}
