#pragma once
// Terrain shaders for runway objects, and for runways placed in Swiss
// coordinates the cutting of the polygons where a decal lies on the ground into
// selections of their own with a combined ground, dirt and decal material.

#include <cstdint>

#include "core/tmslist.h"
#include "project_plugin_cinema4d/source/c4d_orvex_selection.h"

class c4d_orvex_export_context;
class tmxglmaterial_impexp;

namespace c4d_orvex_export {

// Selection names are tested on their last units, exactly.
bool IsGroundSelection(const tmstring& name);  // ends with "__ground"
bool IsDecalSelection(const tmstring& name);   // ends with "__decal"

// Cuts the polygons shared by a decal and a ground selection into combined
// selections (appended after the existing ones), then SetTerrainMaterials.
void CombineGroundDecals(c4d_orvex_export_context& context, tmslist<c4d_orvex_selection>& selections,
                         tmslist<tmxglmaterial_impexp*>& material_list);

// Sets the terrain shader of every selection's material (making one where a
// selection has none) and drops the selections left without polygons.
void SetTerrainMaterials(c4d_orvex_export_context& context, tmslist<c4d_orvex_selection>& selections,
                         tmslist<tmxglmaterial_impexp*>& material_list);

// Removes from the selection every polygon that the list holds (all
// occurrences; the rest keep their order).
void RemovePolygons(c4d_orvex_selection& selection, const tmslist<uint64_t>& polygons);

}  // namespace c4d_orvex_export
