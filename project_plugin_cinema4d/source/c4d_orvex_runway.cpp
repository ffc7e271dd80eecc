/*
 * Splits runway terrain into shader groups: for each selection whose name ends in "__decal", the
 * polygons it shares with each "__ground" selection are taken out of both and moved into a new
 * combined selection. Each combined selection gets its own material binding the ground, dirt and
 * decal textures. CombineGroundDecals drives this, appends the new selections only after both
 * loops, and then calls SetTerrainMaterials. That pass picks each remaining material's shader
 * hint, logs the polygon counts, and drops every selection left with no polygons.
 */
#include "project_plugin_cinema4d/source/c4d_orvex_runway.h"

#include <algorithm>
#include <vector>

#include "core/tmmodule.h"
#include "models/tmsimulator_place.h"
#include "models/tmxglscene_impexp.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_material.h"
#include "project_plugin_cinema4d/source/c4d_orvex_text.h"

namespace {

using c4d_orvex_text::Join;

// Used by combined selections and by ground materials that do not hold exactly three textures.
constexpr const char* kShaderCombined = "terrain_rwy_t1g1r0d0d1";
// Used only by ground materials with exactly three texture entries.
constexpr const char* kShaderGroundThree = "terrain_rwy_t1g1r1d0d1";
// Used by selections that had no material and by selections that are neither ground nor decal.
constexpr const char* kShaderPlain = "terrain_rwy_t1g0r0d0d0";

// Sorted copy of a polygon list, for lookups in O(log n): a runway mesh can
// have a great many polygons in both the decal and the ground.
std::vector<uint64_t> Sorted(const tmslist<uint64_t>& polygons) {
  std::vector<uint64_t> sorted(polygons.begin(), polygons.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// Each polygon of the decal, in the decal's order, once for every time the
// ground lists it.
tmslist<uint64_t> CommonPolygons(const c4d_orvex_selection& decal, const c4d_orvex_selection& ground) {
  const std::vector<uint64_t> sorted = Sorted(ground.polygons);
  tmslist<uint64_t> common;
  for (uint64_t polygon : decal.polygons) {
    // Duplicates are kept: decal [5,2] against ground [2,2,7] yields [2,2], because equal_range
    // spans both 2s.
    const auto range = std::equal_range(sorted.begin(), sorted.end(), polygon);
    for (auto it = range.first; it != range.second; ++it) common.PushBack(polygon);
  }
  return common;
}

// The texture of entry `index` of a material, shared (one more use), or none.
tmtexture_ref EntryTexture(const tmxglmaterial_impexp* material, uint64_t index) {
  // A null material or an index past the last entry gives an empty reference, which BindTexture
  // then skips.
  if (material == nullptr || index >= material->texture_list.Count()) return tmtexture_ref();
  return material->texture_list[index].texture;
}

void BindTexture(tmxglmaterial_impexp& material, const char* channel, const tmliteral& format,
                 tmtexture_ref texture) {
  // An empty reference leaves the channel unset, so a ground without a dirt entry gets no
  // "diffuse1".
  if (texture.IsEmpty()) return;
  tmsimulator_place::LogString(format, texture->texture_name);
  material.SetTexture(tmstring(channel), texture);
  // `texture` now holds what the entry held before (nothing) and releases it.
}

c4d_orvex_selection Combine(c4d_orvex_export_context& context, const c4d_orvex_selection& decal,
                            const c4d_orvex_selection& ground, tmslist<uint64_t> common, uint32_t k,
                            tmslist<tmxglmaterial_impexp*>& material_list) {
  c4d_orvex_selection combined;
  // Drops the 7 characters of "__decal" and appends a two-digit match counter: "road__decal" with
  // k=3 becomes "road__03__decal", with k=12 "road__12__decal". The result still ends in
  // "__decal", so SetTerrainMaterials later leaves its material as set here.
  combined.name = decal.name.Left(decal.name.Length() - 7);
  combined.name.Append(Join("__", k < 10 ? "0" : "", k, "__decal"));
  combined.polygons = static_cast<tmslist<uint64_t>&&>(common);

  // Only the layers that exist are taken.
  const uint64_t ground_layers = ground.layers.Count();
  // Ground layer 1 is taken only when the ground has exactly two layers; with three, just layer 0
  // and the decal's layer 0 are used.
  if (ground_layers >= 1) combined.layers.PushBack(ground.layers[0]);
  if (ground_layers == 2) combined.layers.PushBack(ground.layers[1]);
  if (!decal.layers.IsEmpty()) combined.layers.PushBack(decal.layers[0]);
  if (ground_layers != 2 && ground_layers != 3) {
    c4d_orvex_export::AddError(context, tmstring("ERROR:  ground material must have 2 or 3 textures only!\n"),
                               true);
  }

  tmxglmaterial_impexp* material = c4d_orvex_export::NewMaterial(context, tmstring(kShaderCombined));
  material->shader_hint = tmstring(kShaderCombined);
  // A decal without material counts as one without uniforms.
  if (decal.material != nullptr) material->uniform_list = decal.material->uniform_list;
  material_list.PushBack(material);
  combined.material = material;

  tmtexture_ref ground_texture = EntryTexture(ground.material, 0);
  tmtexture_ref dirt_texture;
  // A dirt texture comes only from a ground material with exactly two texture entries.
  if (ground.material != nullptr && ground.material->texture_list.Count() == 2) {
    dirt_texture = EntryTexture(ground.material, 1);
  }
  tmtexture_ref decal_texture = EntryTexture(decal.material, 0);
  tmsimulator_place::LogString("selection = %s\n", combined.name);
  tmsimulator_place::LogString("  shader = %s\n", material->shader_hint);
  BindTexture(*material, "diffuse", "  tex ground -> %s\n", static_cast<tmtexture_ref&&>(ground_texture));
  BindTexture(*material, "diffuse1", "  tex dirt   -> %s\n", static_cast<tmtexture_ref&&>(dirt_texture));
  BindTexture(*material, "decal_diffuse", "  tex decal  -> %s\n", static_cast<tmtexture_ref&&>(decal_texture));
  tmmodule::Log("\n");
  return combined;
}

}  // namespace

namespace c4d_orvex_export {

bool IsGroundSelection(const tmstring& name) { return c4d_orvex_text::EndsWith(name, "__ground"); }
bool IsDecalSelection(const tmstring& name) { return c4d_orvex_text::EndsWith(name, "__decal"); }

void RemovePolygons(c4d_orvex_selection& selection, const tmslist<uint64_t>& polygons) {
  tmlog_argument_list before;
  before.AddUInt64(selection.polygons.Count()).AddUInt64(polygons.Count());
  c4d_orvex_text::Log("list in %u %u -> ", before);

  const std::vector<uint64_t> sorted = Sorted(polygons);
  uint64_t kept = 0;
  // Compacts in place while keeping order, and removes every occurrence of a listed polygon:
  // [4,9,4,1] minus [4] becomes [9,1]. Duplicates in `polygons` make no difference.
  for (uint64_t i = 0; i < selection.polygons.Count(); ++i) {
    const uint64_t polygon = selection.polygons[i];
    if (std::binary_search(sorted.begin(), sorted.end(), polygon)) continue;
    selection.polygons[kept++] = polygon;
  }
  while (selection.polygons.Count() > kept) selection.polygons.PopBack();

  tmlog_argument_list after;
  after.AddUInt64(selection.polygons.Count()).AddUInt64(polygons.Count());
  c4d_orvex_text::Log(" %u %u\n", after);
}

void CombineGroundDecals(c4d_orvex_export_context& context, tmslist<c4d_orvex_selection>& selections,
                         tmslist<tmxglmaterial_impexp*>& material_list) {
  // The combined selections join the list only at the end, so neither loop
  // visits them.
  tmslist<c4d_orvex_selection> made;
  const uint64_t count = selections.Count();
  for (uint64_t d = 0; d < count; ++d) {
    if (!IsDecalSelection(selections[d].name)) continue;
    // Counts matched grounds per decal, restarting at 0 for each decal, so counters are unique
    // only within one decal's name.
    uint32_t k = 0;
    for (uint64_t g = 0; g < count; ++g) {
      if (!IsGroundSelection(selections[g].name)) continue;
      tmslist<uint64_t> common = CommonPolygons(selections[d], selections[g]);
      if (common.IsEmpty()) continue;
      // Both removals must read `common` before it is moved into Combine, which leaves it empty.
      // Combine reads only names, layers and materials, so removing the polygons first does not
      // change its result.
      RemovePolygons(selections[g], common);
      RemovePolygons(selections[d], common);
      made.PushBackMove(Combine(context, selections[d], selections[g], static_cast<tmslist<uint64_t>&&>(common), k,
                                material_list));
      ++k;
    }
    // Any decal polygon not shared with some ground is still here and is reported.
    if (!selections[d].polygons.IsEmpty()) {
      AddError(context,
               Join("ERROR:  decal object='", selections[d].name,
                    "' has polygons with no grob material assignment!  polys left=", selections[d].polygons.Count(),
                    "\n"),
               true);
    }
  }
  // Appending only now keeps `count` and the indices d and g valid, since PushBackMove could
  // otherwise move the elements they refer to.
  for (c4d_orvex_selection& selection : made) selections.PushBackMove(static_cast<c4d_orvex_selection&&>(selection));
  SetTerrainMaterials(context, selections, material_list);
}

void SetTerrainMaterials(c4d_orvex_export_context& context, tmslist<c4d_orvex_selection>& selections,
                         tmslist<tmxglmaterial_impexp*>& material_list) {
  for (c4d_orvex_selection& selection : selections) {
    tmxglmaterial_impexp* material = selection.material;
    // A selection without a material gets a fresh plain one, added to material_list like any
    // other.
    if (material == nullptr) {
      material = NewMaterial(context, tmstring(kShaderPlain));
      material->shader_hint = tmstring(kShaderPlain);
      material_list.PushBack(material);
      selection.material = material;
    } else if (IsDecalSelection(selection.name)) {
      // A decal keeps what its texture tags gave it.
    } else if (IsGroundSelection(selection.name)) {
      // The ground keeps its texture entries, and its uniforms are dropped.
      material->shader_hint =
          tmstring(material->texture_list.Count() == 3 ? kShaderGroundThree : kShaderCombined);
      material->uniform_list.Clear();
    } else {
      material->shader_hint = tmstring(kShaderPlain);
      material->uniform_list.Clear();
      material->texture_list.Clear();  // every entry releases its texture
    }
  }

  if (!selections.IsEmpty()) {
    tmmodule::LogUInt("    --> selections %u:\n", selections.Count());
    for (uint64_t i = 0; i < selections.Count(); ++i) {
      tmlog_argument_list arguments;
      arguments.AddInt64(static_cast<int64_t>(i))
          .AddString(&selections[i].name)
          .AddUInt64(selections[i].polygons.Count());
      c4d_orvex_text::Log("      selection %d (%s) has %u polys\n", arguments);
    }
  }

  // Runs after materials are assigned, so a selection emptied by CombineGroundDecals still got its
  // shader hint, and any new material, before it is removed here.
  tmslist<c4d_orvex_selection> kept;
  for (c4d_orvex_selection& selection : selections) {
    if (selection.polygons.IsEmpty()) {
      tmsimulator_place::LogString("    REMOVING selection '%s'\n", selection.name);
      continue;
    }
    kept.PushBackMove(static_cast<c4d_orvex_selection&&>(selection));
  }
  selections = static_cast<tmslist<c4d_orvex_selection>&&>(kept);
}

}  // namespace c4d_orvex_export
