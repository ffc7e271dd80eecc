// The scene writer shared by the exporters: material indices, the geometry
// file, then the optional text twin.

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>

#include "core/tm2file.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"
#include "models/tmxglscene_impexp.h"

namespace {

void LogWriteFailure(const tmliteral& format, const tmstring& path) {
  tmlog_argument_list arguments;
  arguments.AddString(&path);
  tmlog::Write(true, "tmxgl", format, arguments);
}

// Removes a text twin left from an earlier save: it no longer describes the
// geometry file beside it.
void RemoveStaleTwin(const tmstring& text_path) {
  std::string native;
  if (!tmsysfile::ToNativePath(text_path, native)) return;
  std::error_code ignored;
  if (std::filesystem::is_regular_file(native, ignored)) std::filesystem::remove(native, ignored);
}

}  // namespace

void tmxglscene_impexp::ResolveMaterialIds() {
  // Patches point at their materials in memory and name them by index in the
  // file; a material listed twice is named by its first index.
  std::unordered_map<const tmxglmaterial_impexp*, int32_t> index;
  index.reserve(material_list.Count());
  for (uint64_t i = 0; i < material_list.Count(); ++i) {
    index.emplace(material_list[i], static_cast<int32_t>(i));
  }
  for (tmxglgeometry_impexp& geometry : geometry_list) {
    for (tmxglpatch_impexp& patch : geometry.patch_list) {
      const auto found = patch.material != nullptr ? index.find(patch.material) : index.end();
      patch.material_id = found != index.end() ? found->second : -1;
    }
  }
}

bool tmxglscene_impexp::Save(tmstring path, tmstring text_path, bool* text_written) {
  if (text_written != nullptr) *text_written = true;
  ResolveMaterialIds();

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
    RemoveStaleTwin(text_path);
    if (text_written != nullptr) *text_written = false;
  }
  return true;
}
