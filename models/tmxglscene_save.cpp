// The scene writer shared by the exporters: material indices, the geometry
// file, then the optional text twin.

#include <unordered_map>

#include "models/tmxgl_twin_save.h"
#include "models/tmxglscene_impexp.h"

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
  ResolveMaterialIds();
  const tmxgl_twin_save::failure_lines lines{"cannot write the geometry file '%s'\n",
                                             "cannot write the text form of the scene to '%s'\n"};
  // Without a twin asked for, the one an earlier export left goes by the name
  // the adapters give a twin: the geometry file's name followed by ".txt".
  tmxgl_twin_save::twin text{text_path, !text_path.IsEmpty()};
  if (!text.write) {
    text.path = path;
    text.path.AppendLiteral(".txt");
  }
  const tmxgl_twin_save::outcome outcome =
      tmxgl_twin_save::Save(tm2typeinfo<tmxglscene_impexp>::Instance(), this, path, text, lines);
  if (text_written != nullptr) *text_written = !text.write || outcome == tmxgl_twin_save::outcome::written;
  return outcome != tmxgl_twin_save::outcome::file_failed;
}
