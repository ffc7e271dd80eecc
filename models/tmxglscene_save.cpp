// The scene writer shared by the exporters: material indices, the geometry
// file, then the optional text twin.

#include "core/tm2file.h"
#include "core/tmlog.h"
#include "models/tmxglscene_impexp.h"

namespace {

void LogWriteFailure(const tmliteral& format, const tmstring& path) {
  tmlog_argument_list arguments;
  arguments.AddString(&path);
  tmlog::Write(true, "tmxgl", format, arguments);
}

}  // namespace

bool tmxglscene_impexp::Save(tmstring path, tmstring text_path, bool* text_written) {
  if (text_written != nullptr) *text_written = true;
  // Patches point at their materials in memory and name them by index in the
  // file; pointers are compared, not contents.
  for (tmxglgeometry_impexp& geometry : geometry_list) {
    for (tmxglpatch_impexp& patch : geometry.patch_list) {
      patch.material_id = -1;
      if (patch.material == nullptr) continue;
      for (uint64_t i = 0; i < material_list.Count(); ++i) {
        if (material_list[i] == patch.material) {
          patch.material_id = static_cast<int32_t>(i);
          break;
        }
      }
    }
  }

  tm2typeinfobase& type = tm2typeinfo<tmxglscene_impexp>::Instance();
  tm2file file;
  const bool written = file.SaveBinary(path, type, this, true, tmstring());
  if (!written) {
    LogWriteFailure("cannot write the geometry file '%s'\n", path);
    // A twin of this scene beside an earlier geometry file would describe the
    // wrong file: the earlier twin stays as it is.
    if (text_written != nullptr && !text_path.IsEmpty()) *text_written = false;
    return false;
  }
  // The text twin is a convenience: its failure is reported but does not undo
  // the geometry file.
  if (!text_path.IsEmpty() && !tm2file::SaveText(text_path, type, this)) {
    LogWriteFailure("cannot write the text form of the scene to '%s'\n", text_path);
    if (text_written != nullptr) *text_written = false;
  }
  return true;
}
