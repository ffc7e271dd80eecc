// The geometry export driver: materials, object walk, polygon conversion,
// material clean-up, the geometry file and its optional text twin.
#include <string>
#include <unordered_set>

#include "core/tmmodule.h"
#include "models/tmsimulator_place.h"
#include "models/tmxglscene_impexp.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_material.h"
#include "project_plugin_cinema4d/source/c4d_orvex_merge.h"
#include "project_plugin_cinema4d/source/c4d_orvex_polygon.h"
#include "project_plugin_cinema4d/source/c4d_orvex_text.h"
#include "project_plugin_cinema4d/source/c4d_orvex_walk.h"

namespace {

using c4d_orvex_text::Join;

using c4d_orvex_text::kErrorDialog;
using c4d_orvex_text::kWarningDialog;

// Drops the materials that no patch uses; the others keep their order.
void RemoveUnusedMaterials(tmxglscene_impexp& scene) {
  std::unordered_set<const tmxglmaterial_impexp*> used;
  for (const tmxglgeometry_impexp& geometry : scene.geometry_list) {
    for (const tmxglpatch_impexp& patch : geometry.patch_list) used.insert(patch.material);
  }
  tmslist<tmxglmaterial_impexp*> kept;
  for (tmxglmaterial_impexp* material : scene.material_list) {
    if (used.count(material) != 0) kept.PushBack(material);
  }
  scene.material_list = static_cast<tmslist<tmxglmaterial_impexp*>&&>(kept);
}

void LogGeometryList(const tmxglscene_impexp& scene) {
  tmmodule::Log("///////////////////////////////////////////////////////\n");
  tmmodule::Log("//\n");
  tmmodule::Log("// complete geometry list\n");
  tmmodule::Log("//\n");
  tmmodule::Log("///////////////////////////////////////////////////////\n");
  tmmodule::Log("<[string8][GeometryList][ ");
  for (const tmxglgeometry_impexp& geometry : scene.geometry_list) {
    tmsimulator_place::LogString("%s ", geometry.name);
  }
  tmmodule::Log("]>\n\n\n");
}

// Writes the geometry file, then the text twin when asked for and only when
// the geometry file was written, so that a twin always describes the geometry
// file beside it. False (with a kept error naming the file) when a file that
// was asked for could not be written.
bool WriteScene(c4d_orvex_export_context& context, tmxglscene_impexp& scene, const tmstring& file) {
  c4d_orvex_export::PrintLine(Join("saving ", scene.geometry_list.Count(), " geometries and ",
                                   scene.material_list.Count(), " materials\n"));
  const tmstring base = file.Left(file.Length() - 4);
  const tmstring path = Join(base, ".qgd");
  const tmstring text_path = context.options.write_text_format_qgd ? Join(base, ".qgd.txt") : tmstring();
  bool text_written = true;
  if (!scene.Save(path, text_path, &text_written)) {
    c4d_orvex_export::AddError(context, Join("ERROR:  unable to write '", path, "'\n"), true);
    return false;
  }
  if (text_written) return true;
  c4d_orvex_export::AddError(context, Join("ERROR:  unable to write '", text_path, "'\n"), true);
  return false;
}

}  // namespace

namespace c4d_orvex_export {

int32_t ExportGeometry(c4d_orvex_export_context& context, c4dhost_filename name, c4dhost_document document,
                       int32_t flags, double scale) {
  tmstring file;
  int32_t result = 0;
  if (!StartSave(context, {name, document, flags, "STARTING EXPORT TO '"}, file, result)) return result;
  const c4d_document host_document(document);

  PrintLine(tmstring("materials:\n==========\n"));
  ConvertMaterial(context, host_document.GetFirstMaterial(), host_document);
  PrintLine(tmstring("\n\n"));

  PrintLine(tmstring("geometries:\n===========\n"));
  PrintLine(tmstring("OBJECTS\n"));
  WalkDocument(context);

  tmxglscene_impexp scene;
  ConvertPolygonObject(context, scene, scale);
  RemoveUnusedMaterials(scene);
  MergeEqualMaterials(scene);

  bool written = true;
  const uint64_t geometries = scene.geometry_list.Count();
  if ((geometries >= 1 && !scene.material_list.IsEmpty()) || !scene.virtual_geometry_list.IsEmpty()) {
    written = WriteScene(context, scene, file);
  } else {
    AddError(context, Join("WARNING:  nothing to export, '", file.Left(file.Length() - 4), ".qgd' not written\n"),
             true);
  }
  if (geometries >= 1) LogGeometryList(scene);

  scene.Clear();
  // Every exchange material of this save, also those merged away or removed
  // from the scene's list, goes once, now that the file is written.
  context.materials.Clear();
  context.material_owner.DestroyAll();

  EndSave(context, file);
  if (!context.errors.IsEmpty()) c4d_framework::MessageDialog(kErrorDialog, kWarningDialog);
  const int32_t closed = context.save_result.Close();
  return written ? closed : C4DHOST_FILEERROR_WRITE;
}

}  // namespace c4d_orvex_export
