#pragma once
// Conversion of the walked polygon objects into exchange geometries: the
// polygons grouped by the object's selections, one material per selection from
// its texture tags, one patch per selection; then a reference geometry for every
// instance copy and a virtual geometry for every virtual record.

#include "project_plugin_cinema4d/source/c4d_orvex_selection.h"

class c4d_orvex_export_context;
class tmxglmaterial_impexp;
class tmxglscene_impexp;

namespace c4d_orvex_export {

// Fills the scene's geometry, reference and virtual lists and adds the
// selections' materials to its material list. Positions and the geometries'
// translations are multiplied by `scale`.
void ConvertPolygonObject(c4d_orvex_export_context& context, tmxglscene_impexp& scene, double scale);

// A copy of name, shader hint, texture entries (each texture shared once more)
// and uniforms, owned by the context.
tmxglmaterial_impexp* CopyMaterial(c4d_orvex_export_context& context, const tmxglmaterial_impexp& material);

}  // namespace c4d_orvex_export
