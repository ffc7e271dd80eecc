/*
 * Turns the document walk's polygon objects into the exchange scene's geometries, references and
 * virtual geometries. A fresh object_converter handles each node that has an object: it reads the
 * points and polygons and checks indices and tag lengths. It then groups the polygons into
 * selections (one per polygon selection tag, plus "global_left_over"), binds texture tags with
 * their uvw tags to those selections, and gives each selection either a copy of its converted
 * material or an automatic one. It finally emits one triangle patch per selection. Afterwards,
 * instance copies become references to the first original node of their host object, and virtual
 * records become virtual geometries. All positions and placements are multiplied by the export
 * scale.
 */
#include "project_plugin_cinema4d/source/c4d_orvex_polygon.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/tmface_split.h"
#include "core/tmmodule.h"
#include "models/tmsimulator_place.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_material.h"
#include "project_plugin_cinema4d/source/c4d_orvex_release.h"
#include "project_plugin_cinema4d/source/c4d_orvex_runway.h"
#include "project_plugin_cinema4d/source/c4d_orvex_text.h"
#include "project_plugin_cinema4d/source/c4d_orvex_walk.h"

namespace {

using c4d_orvex_text::Join;

// Tag types and texture tag parameter ids as the host numbers them; they are compared with GetType
// or read from a tag's data.
constexpr int32_t kTagPhong = 5612;
constexpr int32_t kTagTexture = 5616;
constexpr int32_t kTagUvw = 5671;
constexpr int32_t kTagPolygonSelection = 5673;
constexpr int32_t kTagVertexMap = 5682;
constexpr int32_t kTagVertexColor = 431000045;
constexpr int32_t kTextureRestriction = 1006;
constexpr int32_t kTextureTile = 1007;
// At most four uv layers per selection become corner slots 4 to 7; a selection with more texture
// layers uses only its first four.
constexpr int kMaxUvLayers = 4;

// The six corners of a quad's two triangles (c, b, a) and (d, c, a), as
// indices of the polygon's corners a = 0, b = 1, c = 2, d = 3.
constexpr int kCornerOrder[6] = {2, 1, 0, 3, 2, 0};
// The same quad split along b-d, facing the same way: (d, b, a) and (d, c, b).
constexpr int kCornerOrderAcross[6] = {3, 1, 0, 3, 2, 1};

void LogIntString(const tmliteral& format, int64_t number, const tmstring& text) {
  tmlog_argument_list arguments;
  arguments.AddInt64(number).AddString(&text);
  c4d_orvex_text::Log(format, arguments);
}

// What the conversion reads of one polygon object, checked once.
struct object_data {
  tmstring name;
  // Indexed as 3 × point index; AppendPolygon reads them with the second and third values
  // exchanged.
  const double* points = nullptr;  // 3 per point
  uint64_t point_count = 0;
  // A triangle is a polygon whose d index equals its c index; AppendPolygon decides between three
  // and six corners by exactly that test.
  const int32_t* polygons = nullptr;  // a, b, c, d per polygon
  uint64_t polygon_count = 0;
  // Zero for a polygon with any index outside 0 to point_count - 1; such a polygon is left out of
  // every selection and patch.
  std::vector<uint8_t> valid;  // per polygon: every point index inside the points
  // Twelve floats per polygon, three per corner a to d, from CreatePhongNormals; null when the
  // object has no phong tag or the host returned none.
  c4d_host_block<float> normals;  // 4 x 3 per polygon, or none
  // Up to two vertex maps, one value per point, each with its length; a point past a map's length
  // reads 0.
  const float* vmap[2] = {nullptr, nullptr};
  uint64_t vmap_count[2] = {0, 0};
  // Counts every vertex map tag found, even one with null values, and becomes the patches' slot 3
  // width.
  int vmap_tags = 0;
  c4d_tag vertex_colors;  // null without
  uint64_t vertex_color_count = 0;  // polygons the tag covers
};

// One kept warning for a tag that holds fewer entries than the object needs;
// what is missing reads as zeros.
void CheckTagLength(c4d_orvex_export_context& context, const object_data& data, const c4d_tag& tag,
                    uint64_t have, uint64_t need) {
  // For example, a uvw tag covering 90 polygons on a 100-polygon object gives one warning, and
  // polygons 90 to 99 get zero uvs in AppendPolygon.
  if (have >= need) return;
  c4d_orvex_export::AddError(context,
                             Join("WARNING:  object='", data.name, "' tag '", c4d_orvex_host::Name(tag), "' holds ",
                                  have, " entries for ", need, ", the rest reads as 0\n"),
                             true);
}

// One uv layer of a selection; polygons at or past its count keep zero uvs.
struct uv_layer {
  c4d_tag tag;
  uint64_t count = 0;  // polygons the tag covers
};

// One selection's triangle corners with one attribute per triangle, plus the slot layout
// BuildFromCorners lays the patch out by: normals present, uv set bits (bit k for layer k), colour
// width and vertex map width.
struct patch_request {
  tmslist<tmxglpatch_corner> corners;
  tmslist<uint32_t> face_attributes;
  bool has_normals = false;
  int32_t uv_set_bits = 0;
  int32_t slot2_width = 0;
  int32_t slot3_width = 0;
  tmxglmaterial_impexp* material = nullptr;
};

// True when every value the corners carry is a finite number.
bool CornersFinite(const tmxglpatch_corner* corners, int count) {
  for (int i = 0; i < count; ++i) {
    for (const auto& slot : corners[i].slot) {
      for (double value : slot) {
        if (!std::isfinite(value)) return false;
      }
    }
  }
  return true;
}

// Appends the corners of polygon p: (c, b, a) and, when d differs from c, (d, c, a);
// a quad is split along b-d instead where tmface_split::SplitAcross says so
// (the rule the stand-in hosts' polygon cover splits quads by): where the a-c
// diagonal lies outside a quad in its plane, its notch b or d, or a quad folded
// out of its plane would leave a triangle facing against it along a-c only.
// A polygon with a position, normal, colour, map value or uv that is not a
// finite number is left out: false.
bool AppendPolygon(const object_data& data, uint64_t p, const uv_layer* layers, int layer_count, double scale,
                   bool smooth, patch_request& request) {
  // ReadGeometry has checked every index of a polygon that reaches here (through data.valid), so
  // the point reads below stay inside the points array.
  const int32_t* corner_points = data.polygons + 4 * p;
  // For example, corners {5, 6, 7, 7} give 3 corners, (c, b, a) = points 7, 6, 5; corners {5, 6,
  // 7, 8} give 6 corners, two triangles.
  const int corner_count = corner_points[3] != corner_points[2] ? 6 : 3;
  const int* order = kCornerOrder;
  if (corner_count == 6) {
    const double* const at[4] = {data.points + 3 * static_cast<uint64_t>(corner_points[0]),
                                 data.points + 3 * static_cast<uint64_t>(corner_points[1]),
                                 data.points + 3 * static_cast<uint64_t>(corner_points[2]),
                                 data.points + 3 * static_cast<uint64_t>(corner_points[3])};
    if (tmface_split::SplitAcross(at)) order = kCornerOrderAcross;
  }

  // Zeroed so that a layer whose tag does not cover p leaves zero uvs; the host fills 3 values per
  // corner, and only the first two are used.
  double uv[kMaxUvLayers][12] = {};
  for (int k = 0; k < layer_count; ++k) {
    if (p < layers[k].count) layers[k].tag.GetUvwPolygon(static_cast<int32_t>(p), uv[k]);
  }
  // Four floats per corner a to d, left zero for a polygon past the tag's coverage.
  float colors[16] = {};
  if (p < data.vertex_color_count) data.vertex_colors.GetVertexColorPolygon(static_cast<int32_t>(p), colors);
  const float* normals = data.normals.Get() != nullptr ? data.normals.Get() + 12 * p : nullptr;

  for (int i = 0; i < corner_count; ++i) {
    const int corner = order[i];
    const uint64_t point = static_cast<uint64_t>(corner_points[corner]);
    tmxglpatch_corner* record = request.corners.PushBackDefault();
    const double* position = data.points + 3 * point;
    // Positions are scaled and have their second and third components exchanged; normals take the
    // same exchange below, without the scale.
    record->slot[0][0] = position[0] * scale;
    record->slot[0][1] = position[2] * scale;
    record->slot[0][2] = position[1] * scale;
    if (normals != nullptr) {
      record->slot[1][0] = normals[3 * corner + 0];
      record->slot[1][1] = normals[3 * corner + 2];
      record->slot[1][2] = normals[3 * corner + 1];
    }
    if (!data.vertex_colors.IsNull()) {
      for (int c = 0; c < 4; ++c) record->slot[2][c] = colors[4 * corner + c];
    }
    // With only the first vertex map, the second value of slot 3 is 1.0; with both maps, each
    // value comes from its own map.
    if (data.vmap[0] != nullptr) {
      record->slot[3][0] = point < data.vmap_count[0] ? data.vmap[0][point] : 0.0;
      if (data.vmap[1] != nullptr) {
        record->slot[3][1] = point < data.vmap_count[1] ? data.vmap[1][point] : 0.0;
      } else {
        record->slot[3][1] = 1.0;
      }
    }
    for (int k = 0; k < layer_count; ++k) {
      record->slot[4 + k][0] = uv[k][3 * corner + 0];
      record->slot[4 + k][1] = uv[k][3 * corner + 1];
    }
  }
  // Only this polygon's records, the last corner_count pushed, are checked; on failure they are
  // popped, so the request is left as it was before the call.
  if (!CornersFinite(request.corners.Data() + (request.corners.Count() - corner_count), corner_count)) {
    for (int i = 0; i < corner_count; ++i) request.corners.PopBack();
    return false;
  }
  // One attribute per triangle, so a quad pushes two to match its six corners.
  const uint32_t attribute = smooth ? 1u : 0u;
  request.face_attributes.PushBack(attribute);
  if (corner_count == 6) request.face_attributes.PushBack(attribute);
  return true;
}

// The entry whose texture has this name, or null.
tm_tmtexture_index_pair_impexp* EntryNamed(tmxglmaterial_impexp& material, const tmstring& texture_name) {
  for (tm_tmtexture_index_pair_impexp& entry : material.texture_list) {
    if (!entry.texture.IsEmpty() && entry.texture->texture_name == texture_name) return &entry;
  }
  return nullptr;
}

bool HasChannel(const tmxglmaterial_impexp& material, const tmstring& channel) {
  for (const tm_tmtexture_index_pair_impexp& entry : material.texture_list) {
    if (entry.channel == channel) return true;
  }
  return false;
}

// Adds the textures of a layer's converted material to the selection's own
// material: a texture already there takes the new channel name; a new one gets
// a free channel ("diffuse", "diffuse1", ...) and the tag's tiling.
void MergeLayerTextures(const tmxglmaterial_impexp& converted, int32_t clamp, tmxglmaterial_impexp& target) {
  for (const tm_tmtexture_index_pair_impexp& source : converted.texture_list) {
    if (source.texture.IsEmpty()) continue;
    const tmstring& source_name = source.texture->texture_name;
    tm_tmtexture_index_pair_impexp* existing = EntryNamed(target, source_name);
    if (existing != nullptr) {
      existing->channel = source.channel;
      continue;
    }
    tmstring channel = source.channel;
    // For example, with "diffuse" and "diffuse1" taken, k = 1 gives "diffuse1" (taken) and k = 2
    // gives "diffuse2"; each try joins k to the source channel, not to the previous try.
    for (uint64_t k = 1; HasChannel(target, channel); ++k) channel = Join(source.channel, k);
    // The tag's clamp is passed for both directions; the texture's short name is the lowered base
    // name of its path.
    tmtexturevalue value(1, clamp, clamp, 1.0f, 0, 1.0f, source_name,
                         c4d_orvex_text::LowerLetters(c4d_orvex_export::TextureBaseName(source_name)));
    tmtexture_ref texture = tmtexturevalue::CreateShared(value);
    tmlog_argument_list arguments;
    arguments.AddString(&texture->texture_name).AddString(&channel);
    c4d_orvex_text::Log("          texture '%s'  channel='%s'\n", arguments);
    target.SetTexture(channel, texture);
  }
}

// The exchange material converted from each host material: the first pair
// that names it, found without a scan of every pair for each texture tag.
using converted_materials = std::unordered_map<c4dhost_material, const tmxglmaterial_impexp*>;

// Converts one node's polygon object. ConvertPolygonObject builds a new one for every node, so the
// per-polygon vectors, selections and checked uvw tags always start empty; Convert runs the steps
// in the order they depend on.
class object_converter {
 public:
  object_converter(c4d_orvex_export_context& context, tmxglscene_impexp& scene, double scale,
                   const converted_materials& converted)
      : context_(context), scene_(scene), scale_(scale), converted_(converted) {}

  void Convert(c4d_orvex_node& node);

 private:
  bool ReadGeometry(const c4d_object& object);
  void CheckUvwTag(const c4d_tag& uvw);
  void ReadTags(const c4d_object& object);
  void MakeSelections(const c4d_object& object);
  void AssignTextureTags();
  void AssignMaterials();
  void SpecialNames();
  void AutomaticMaterials();
  void BuildGeometry(c4d_orvex_node& node);

  c4d_orvex_export_context& context_;
  tmxglscene_impexp& scene_;
  double scale_;
  const converted_materials& converted_;

  object_data data_;
  std::vector<c4d_tag> tags_;
  std::vector<uint8_t> smooth_;
  std::vector<uint32_t> used_;  // per polygon: the last selection (1-based) that used it
  std::vector<uint8_t> non_finite_;  // per polygon: left out for a value that is not finite
  uint64_t non_finite_count_ = 0;
  tmslist<c4d_orvex_selection> selections_;
  bool has_left_over_ = false;
  // Uvw tags already checked for length, so a uvw tag shared by several texture tags warns only
  // once.
  std::vector<c4dhost_tag> checked_uvw_tags_;
};

void object_converter::CheckUvwTag(const c4d_tag& uvw) {
  for (c4dhost_tag checked : checked_uvw_tags_) {
    if (checked == uvw.Get()) return;
  }
  checked_uvw_tags_.push_back(uvw.Get());
  const int32_t count = uvw.GetUvwCount();
  // A negative count is taken as zero entries.
  CheckTagLength(context_, data_, uvw, count > 0 ? static_cast<uint64_t>(count) : 0, data_.polygon_count);
}

bool object_converter::ReadGeometry(const c4d_object& object) {
  int32_t point_count = 0;
  int32_t polygon_count = 0;
  data_.points = object.GetPoints(point_count);
  data_.polygons = object.GetPolygons(polygon_count);
  // A null array or a count of zero or less logs an error and stops this object, so it gets no
  // selections and no geometry.
  if (data_.points == nullptr || data_.polygons == nullptr || point_count <= 0 || polygon_count <= 0) {
    c4d_orvex_export::AddError(context_,
                               Join("ERROR:  '", data_.name, "' has no points (", point_count, ") or polygons (",
                                    polygon_count, ")\n"),
                               true);
    return false;
  }
  data_.point_count = static_cast<uint64_t>(point_count);
  data_.polygon_count = static_cast<uint64_t>(polygon_count);
  tmlog_argument_list arguments;
  arguments.AddInt64(point_count).AddInt64(polygon_count);
  c4d_orvex_text::Log("    points = %d  polygons = %d\n", arguments);

  // Only a polygon's first bad index is reported: the polygon is marked invalid with one error and
  // its remaining corners are not looked at.
  data_.valid.assign(data_.polygon_count, 1);
  for (uint64_t p = 0; p < data_.polygon_count; ++p) {
    for (int c = 0; c < 4; ++c) {
      const int32_t index = data_.polygons[4 * p + c];
      if (index >= 0 && static_cast<uint64_t>(index) < data_.point_count) continue;
      data_.valid[p] = 0;
      c4d_orvex_export::AddError(context_, Join("ERROR:  object='", data_.name, "' has erroneous polygon ", p, "\n"),
                                 true);
      break;
    }
  }
  // All three per-polygon arrays are sized here, before MakeSelections and BuildGeometry index
  // them by polygon.
  smooth_.assign(data_.polygon_count, 0);
  used_.assign(data_.polygon_count, 0);
  non_finite_.assign(data_.polygon_count, 0);
  return true;
}

void object_converter::ReadTags(const c4d_object& object) {
  if (!object.GetTag(kTagPhong).IsNull()) {
    // The host block stays in data_ until Convert resets it after BuildGeometry.
    data_.normals = object.CreatePhongNormals();
    if (data_.normals.Get() == nullptr) {
      c4d_orvex_export::AddError(
          context_, Join("WARNING:  object='", data_.name, "' returned 0 for CreatePhongNormals!\n"), true);
    }
  }
  // Vertex map tags 0 and 1 are looked up by their index among the object's tags of that type; a
  // tag with null values counts in vmap_tags but leaves its map null.
  for (int k = 0; k < 2; ++k) {
    const c4d_tag tag = object.GetTag(kTagVertexMap, k);
    if (tag.IsNull()) continue;
    int32_t count = 0;
    const float* values = tag.GetVertexMapValues(count);
    c4d_orvex_export::PrintLine(Join(k == 0 ? "    has vertex map tag 0 = " : "    has vertex map tag 1 = ", count, "\n"));
    ++data_.vmap_tags;
    if (values == nullptr) continue;
    data_.vmap[k] = values;
    data_.vmap_count[k] = count > 0 ? static_cast<uint64_t>(count) : 0;
    CheckTagLength(context_, data_, tag, data_.vmap_count[k], data_.point_count);
  }
  // Vertex colour tags are read only when the release reports that it has them.
  if (c4d_orvex_release::HasVertexColors()) {
    const c4d_tag tag = object.GetTag(kTagVertexColor);
    if (!tag.IsNull()) {
      const int32_t count = tag.GetVertexColorCount();
      c4d_orvex_export::PrintLine(Join("    has vertex color tag = ", count, "\n"));
      data_.vertex_colors = tag;
      data_.vertex_color_count = count > 0 ? static_cast<uint64_t>(count) : 0;
      CheckTagLength(context_, data_, tag, data_.vertex_color_count, data_.polygon_count);
    }
  }
}

void object_converter::MakeSelections(const c4d_object& object) {
  for (const c4d_tag& tag : tags_) {
    if (tag.GetType() != kTagPolygonSelection) continue;
    const tmstring tag_name = c4d_orvex_host::Name(tag);
    // A tag named exactly "NORMAL_SMOOTH" marks its polygons smooth and makes no selection of its
    // own.
    const bool smooth = tag_name.EqualsLiteral("NORMAL_SMOOTH");
    c4d_orvex_selection* selection = nullptr;
    int32_t first = 0;
    int32_t last = 0;
    for (int32_t i = 0; tag.GetSegment(i, first, last); ++i) {
      // A segment with a negative start, reversed ends, or an end at or past the polygon count is
      // logged and skipped; the tag's other segments still count.
      if (first < 0 || last < first || static_cast<uint64_t>(last) >= data_.polygon_count) {
        c4d_orvex_export::AddError(context_, Join("ERROR:  object='", data_.name, "' has errorneous selection\n"),
                                   true);
        continue;
      }
      if (smooth) {
        for (int32_t p = first; p <= last; ++p) smooth_[static_cast<uint64_t>(p)] = 1;
        continue;
      }
      // A tag's selection is created at its first good segment, so a tag whose segments are all
      // bad makes no selection, and two tags with the same name make two separate selections.
      if (selection == nullptr) {
        c4d_orvex_selection made;
        made.name = c4d_orvex_text::LowerLetters(tag_name);
        selection = selections_.PushBackMove(static_cast<c4d_orvex_selection&&>(made));
      }
      for (int32_t p = first; p <= last; ++p) {
        selection->polygons.PushBack(static_cast<uint64_t>(p));
        // Setting used_ to 1 only keeps the polygon out of the left-over selection;
        // BuildGeometry's stamps start at 2, so they never equal this mark.
        used_[static_cast<uint64_t>(p)] = 1;
      }
    }
  }

  // Each valid polygon that no named selection covers goes into a single "global_left_over"
  // selection; it is made after the named ones, so it always comes last.
  c4d_orvex_selection* left_over = nullptr;
  for (uint64_t p = 0; p < data_.polygon_count; ++p) {
    if (used_[p] != 0 || data_.valid[p] == 0) continue;
    if (left_over == nullptr) {
      c4d_orvex_selection made;
      made.name = tmstring("global_left_over");
      left_over = selections_.PushBackMove(static_cast<c4d_orvex_selection&&>(made));
    }
    left_over->polygons.PushBack(p);
  }
  has_left_over_ = left_over != nullptr;

  if (selections_.IsEmpty()) return;
  tmmodule::LogUInt("    --> selections %u:\n", selections_.Count());
  for (uint64_t i = 0; i < selections_.Count(); ++i) {
    tmlog_argument_list arguments;
    arguments.AddInt64(static_cast<int64_t>(i)).AddString(&selections_[i].name).AddUInt64(selections_[i].polygons.Count());
    c4d_orvex_text::Log("      selection %d (%ls) has %u polys\n", arguments);
  }
}

void object_converter::AssignTextureTags() {
  tmmodule::Log("    --> texture tags:\n");
  for (uint64_t t = 0; t < tags_.size(); ++t) {
    const c4d_tag& tag = tags_[t];
    if (tag.GetType() != kTagTexture) continue;
    c4d_tag uvw;
    // The uvw tag paired with a texture tag is the first uvw tag at or after it in tag order, or
    // failing that the object's first uvw tag; a texture tag with no uvw tag at all is logged and
    // skipped.
    for (uint64_t u = t; u < tags_.size() && uvw.IsNull(); ++u) {
      if (tags_[u].GetType() == kTagUvw) uvw = tags_[u];
    }
    for (uint64_t u = 0; u < tags_.size() && uvw.IsNull(); ++u) {
      if (tags_[u].GetType() == kTagUvw) uvw = tags_[u];
    }
    if (uvw.IsNull()) {
      c4d_orvex_export::AddError(context_, tmstring("ERROR: texture tag has no uvw tag\n"), true);
      continue;
    }
    CheckUvwTag(uvw);
    const tmstring restriction = c4d_orvex_host::Text(tag.GetData().GetText(kTextureRestriction));
    const c4d_material material = tag.GetTextureMaterial();
    const tmstring material_name = material.IsNull() ? tmstring() : c4d_orvex_host::Name(material);
    // These three branches only log; the assignment itself is made by the loop below, whichever
    // branch ran.
    if (!restriction.IsEmpty()) {
      tmlog_argument_list arguments;
      arguments.AddString(&material_name).AddString(&restriction);
      c4d_orvex_text::Log("      texture tag '%s' is assigned to selection %s\n", arguments);
    } else if (has_left_over_) {
      tmsimulator_place::LogString("      texture tag '%s' is assigned to default selection.\n", material_name);
    } else {
      c4d_orvex_export::AddError(context_,
                                 Join("WARNING:  we have a ttag and uvwtag with no assignment ('", material_name,
                                      "' '", c4d_orvex_host::Name(uvw), "')\n"),
                                 false);
    }
    const tmstring shown = material.IsNull() ? tmstring("none") : material_name;
    bool matched = false;
    for (c4d_orvex_selection& selection : selections_) {
      // An empty restriction gives the tag to every selection, the left-over one included; a
      // non-empty one only to selections whose name equals it exactly.
      if (!restriction.IsEmpty() && selection.name != restriction) continue;
      matched = true;
      tmlog_argument_list arguments;
      arguments.AddUInt64(selection.layers.Count()).AddString(&shown);
      c4d_orvex_text::Log("        %u -> '%s'\n", arguments);
      selection.layers.PushBack(c4d_orvex_layer{tag, uvw, true});
    }
    if (!matched && !restriction.IsEmpty()) {
      // Selection names are lowered when they are made, a restriction is not.
      c4d_orvex_export::AddError(context_,
                                 Join("WARNING:  texture tag '", material_name, "' restriction '", restriction,
                                      "' matches no selection\n"),
                                 false);
    }
  }
}

void object_converter::AssignMaterials() {
  tmmodule::Log("    --> assigning materials to selections\n");
  for (uint64_t n = 0; n < selections_.Count(); ++n) {
    c4d_orvex_selection& selection = selections_[n];
    LogIntString("      assigning materials to selection %d '%ls'\n", static_cast<int64_t>(n + 1), selection.name);
    for (uint64_t l = 0; l < selection.layers.Count(); ++l) {
      const c4d_tag& tag = selection.layers[l].texture_tag;
      const c4d_material material = tag.GetTextureMaterial();
      if (material.IsNull()) continue;
      const tmstring material_name = c4d_orvex_host::Name(material);
      {
        tmlog_argument_list arguments;
        arguments.AddString(&selection.name).AddInt64(static_cast<int64_t>(l)).AddString(&material_name);
        c4d_orvex_text::Log("        selection '%s' layer %d = %s\n", arguments);
      }
      // A host material that has no converted exchange material contributes nothing for this
      // layer.
      const auto found = converted_.find(material.Get());
      if (found == converted_.end()) continue;
      const tmxglmaterial_impexp* converted = found->second;
      // The first converted layer is copied into the selection's own material, which is added to
      // the scene; later layers only merge in their textures, so the shader hint and uniforms come
      // from the first layer.
      if (selection.material == nullptr) {
        selection.material = c4d_orvex_export::CopyMaterial(context_, *converted);
        scene_.material_list.PushBack(selection.material);
      }
      // A texture tag whose tile value is 0 gives clamp 1; any other value gives 0.
      const int32_t clamp = tag.GetData().GetInt(kTextureTile) == 0 ? 1 : 0;
      {
        tmlog_argument_list arguments;
        arguments.AddString(&material_name).AddUInt64(static_cast<uint64_t>(clamp));
        c4d_orvex_text::Log("        texture tile tag '%s' -> %u\n", arguments);
      }
      MergeLayerTextures(*converted, clamp, *selection.material);
    }
  }
}

// The name is lowered first, so "Apron__Swiss__Runway" passes the first test; it also ends with
// "__runway", so testing the longer ending first keeps such objects out of SetTerrainMaterials.
// Objects matching neither ending and not containing "__swiss__decal" have their selections'
// material uniforms cleared. Automatic materials are made after this step and are not touched.
void object_converter::SpecialNames() {
  const tmstring lowered = c4d_orvex_text::LowerLetters(data_.name);
  if (c4d_orvex_text::EndsWith(lowered, "__swiss__runway")) {
    c4d_orvex_export::CombineGroundDecals(context_, selections_, scene_.material_list);
  } else if (c4d_orvex_text::EndsWith(lowered, "__runway")) {
    c4d_orvex_export::SetTerrainMaterials(context_, selections_, scene_.material_list);
  } else if (lowered.Find(tmstring("__swiss__decal")) < 0) {
    for (c4d_orvex_selection& selection : selections_) {
      if (selection.material != nullptr) selection.material->uniform_list.Clear();
    }
  }
}

void object_converter::AutomaticMaterials() {
  tmmodule::Log("    assigning AUTOMATIC materials to selections with NO material\n");
  for (uint64_t n = 0; n < selections_.Count(); ++n) {
    c4d_orvex_selection& selection = selections_[n];
    if (selection.material != nullptr) continue;
    LogIntString("      assigning AUTOMATIC materials to selection %d '%ls'\n", static_cast<int64_t>(n + 1),
                 selection.name);
    // Each selection still without a material gets its own new material named "material", which is
    // added to the scene's list.
    selection.material = c4d_orvex_export::NewMaterial(context_, tmstring("material"));
    scene_.material_list.PushBack(selection.material);
  }
}

void object_converter::BuildGeometry(c4d_orvex_node& node) {
  tmslist<patch_request> requests;
  for (uint64_t n = 0; n < selections_.Count(); ++n) {
    const c4d_orvex_selection& selection = selections_[n];
    LogIntString("    exporting selection %d '%s'\n", static_cast<int64_t>(n), selection.name);

    uv_layer layers[kMaxUvLayers];
    // For example, a selection with 6 texture layers uses layers 0 to 3.
    const int layer_count =
        selection.layers.Count() < kMaxUvLayers ? static_cast<int>(selection.layers.Count()) : kMaxUvLayers;
    for (int k = 0; k < layer_count; ++k) {
      layers[k].tag = selection.layers[static_cast<uint64_t>(k)].uvw_tag;
      const int32_t count = layers[k].tag.GetUvwCount();
      layers[k].count = count > 0 ? static_cast<uint64_t>(count) : 0;
    }

    patch_request request;
    // A polygon listed twice in one selection is exported once; "used" is
    // stamped with the selection's number instead of cleared for each one.
    const uint32_t stamp = static_cast<uint32_t>(n + 2);
    // MakeSelections leaves used_ at 0 or 1, and the stamp is n + 2 (2 for selection 0, 3 for
    // selection 1). A repeat within one selection is therefore caught, while a polygon in two
    // selections is exported by each of them.
    for (uint64_t p : selection.polygons) {
      if (p >= data_.polygon_count || data_.valid[p] == 0 || used_[p] == stamp) continue;
      used_[p] = stamp;
      // A polygon left out in several selections is counted only once in non_finite_count_.
      if (!AppendPolygon(data_, p, layers, layer_count, scale_, smooth_[p] != 0, request) && non_finite_[p] == 0) {
        non_finite_[p] = 1;
        ++non_finite_count_;
      }
    }
    // A selection that produced no corners makes no patch and no request.
    if (request.corners.IsEmpty()) continue;
    request.has_normals = data_.normals.Get() != nullptr;
    for (int k = 0; k < layer_count; ++k) request.uv_set_bits |= 1 << k;
    request.slot2_width = data_.vertex_colors.IsNull() ? 0 : 4;
    request.slot3_width = data_.vmap_tags;
    request.material = selection.material;
    requests.PushBackMove(static_cast<patch_request&&>(request));
  }
  // The count covers the whole object and is reported in a single error.
  if (non_finite_count_ > 0) {
    c4d_orvex_export::AddError(context_,
                               Join("ERROR:  object='", data_.name, "' has ", non_finite_count_,
                                    " polygons with values that are not finite numbers, not exported\n"),
                               true);
  }
  if (requests.IsEmpty()) return;

  tmxglgeometry_impexp geometry;
  // For example, with two geometries already in the scene the new one gets id 1002; the id is
  // stored on the node so that references to its object can name it.
  geometry.id = static_cast<int32_t>(1000 + scene_.geometry_list.Count());
  geometry.name = node.name;
  geometry.matrix = node.matrix;
  // Only elements 12 to 14 take the scale, so the placement follows the scaled points while the
  // rest of the matrix is unchanged.
  for (int i = 12; i < 15; ++i) geometry.matrix.m[i] *= scale_;
  geometry.matrix_local = geometry.matrix;
  node.geometry_id = geometry.id;
  for (uint64_t n = 0; n < requests.Count(); ++n) {
    patch_request& request = requests[n];
    tmmodule::LogUInt("    creating patch %d:  ", n);
    tmxglpatch_impexp patch;
    // The running face and vertex totals pass through BuildFromCorners by reference and are
    // written back to the context after each patch.
    size_t faces = context_.face_total;
    size_t vertices = context_.vertex_total;
    tmxglpatch_impexp::BuildFromCorners(patch, request.corners, request.face_attributes, request.material,
                                        request.has_normals, request.uv_set_bits, request.slot2_width,
                                        request.slot3_width, faces, vertices);
    context_.face_total = faces;
    context_.vertex_total = vertices;
    // The corners are not needed any more: give their memory back early.
    request.corners = tmslist<tmxglpatch_corner>();
    geometry.AppendPatch(static_cast<tmxglpatch_impexp&&>(patch));
  }
  scene_.AppendGeometry(static_cast<tmxglgeometry_impexp&&>(geometry));
}

void object_converter::Convert(c4d_orvex_node& node) {
  const c4d_object object(node.object);
  data_.name = node.name;
  c4d_orvex_export::PrintLine(Join("\n  object ", scene_.geometry_list.Count(), ":  name='", node.name, "'  type='",
                                   c4d_orvex_host::TypeName(object), "'\n"));
  const int32_t type = object.GetType();
  // A null object makes no geometry; only its line is printed.
  if (type == c4d_orvex_export::kTypeNull) return;
  if (type != c4d_orvex_export::kTypePolygon) {
    c4d_orvex_export::AddError(context_, Join("ERROR:  object '", node.name, "' is no polygon\n"), true);
    return;
  }

  tmstring line("    tags: ");
  // Tags are kept in host order, which AssignTextureTags relies on to pair each texture tag with
  // the uvw tag that follows it.
  for (c4d_tag tag = object.GetFirstTag(); !tag.IsNull(); tag = tag.GetNext()) {
    tags_.push_back(tag);
    line.Append(Join(" (", tag.GetType(), ",", c4d_orvex_host::TypeName(tag), ",", c4d_orvex_host::Name(tag), ")"));
  }
  line.AppendLiteral("\n");
  c4d_orvex_export::PrintLine(line);

  // Each step needs the one before it: sizes and validity come first, selections need them,
  // texture layers need the selections and has_left_over_, materials need the layers, and the
  // special names run before automatic materials are added.
  if (!ReadGeometry(object)) return;
  ReadTags(object);
  MakeSelections(object);
  AssignTextureTags();
  AssignMaterials();
  SpecialNames();
  AutomaticMaterials();
  BuildGeometry(node);
  // Releases the phong normals block before the converter goes out of scope.
  data_.normals.Reset();
  c4d_orvex_export::PrintLine(tmstring("\n"));
}

// Copies the matrix with elements 12 to 14 multiplied by the scale, the same rule BuildGeometry
// applies to geometries.
tmmatrix4d Scaled(const tmmatrix4d& matrix, double scale) {
  tmmatrix4d out = matrix;
  for (int i = 12; i < 15; ++i) out.m[i] *= scale;
  return out;
}

}  // namespace

namespace c4d_orvex_export {

// The copy is a new context-owned material with the same name, shader hint, texture entries and
// uniforms; adding it to the scene's list is left to the caller.
tmxglmaterial_impexp* CopyMaterial(c4d_orvex_export_context& context, const tmxglmaterial_impexp& material) {
  tmxglmaterial_impexp* copy = NewMaterial(context, material.name);
  copy->shader_hint = material.shader_hint;
  copy->texture_list = material.texture_list;  // each entry shares its texture once more
  copy->uniform_list = material.uniform_list;
  return copy;
}

void ConvertPolygonObject(c4d_orvex_export_context& context, tmxglscene_impexp& scene, double scale) {
  converted_materials converted;
  converted.reserve(context.materials.Count());
  // emplace keeps the first pair for each host material, so a later pair naming the same host
  // material is never used.
  for (const c4d_orvex_material_pair& pair : context.materials) converted.emplace(pair.host_material, pair.material);
  for (uint64_t i = 0; i < context.nodes.Count(); ++i) {
    c4d_orvex_node& node = *context.nodes[i];
    if (node.object == nullptr) continue;  // an instance copy: a reference below
    // A new converter for each node, so no per-object state carries over.
    object_converter converter(context, scene, scale, converted);
    converter.Convert(node);
  }

  // The first node without reference for each host object (a copy names it
  // through the end of its reference chain).
  std::unordered_map<c4dhost_object, const c4d_orvex_node*> originals;
  uint64_t copies = 0;
  for (const c4d_orvex_node* node : context.nodes) {
    // Only nodes that have an object and no reference are originals, and emplace keeps the first
    // one per host object.
    if (node->reference == nullptr && node->object != nullptr) originals.emplace(node->object, node);
    if (node->reference != nullptr) ++copies;
  }
  // One allocation for every reference, not a move of all of them at each growth.
  scene.reference_geometry_list.Reserve(scene.reference_geometry_list.Count() + copies);
  for (const c4d_orvex_node* node : context.nodes) {
    if (node->reference == nullptr) continue;
    const auto found = originals.find(node->reference->object);
    // A copy whose object has no original node makes no reference.
    if (found == originals.end()) continue;
    const c4d_orvex_node& original = *found->second;
    PrintLine(Join("  instance ", scene.reference_geometry_list.Count(), ":  name='", node->name, "'  refname='",
                   original.name, "'\n"));
    tmxglgeometry_reference_impexp reference;
    reference.name = node->name;
    // Placed in metres like the geometries they stand for.
    reference.matrix = Scaled(node->matrix, scale);
    // The id Convert stored on the original node when it built that node's geometry.
    reference.ref_id = original.geometry_id;
    reference.ref_name = original.name;
    scene.AppendReference(static_cast<tmxglgeometry_reference_impexp&&>(reference));
  }

  for (const c4d_orvex_virtual_record& record : context.virtual_records) {
    PrintLine(Join("  virtual ", scene.virtual_geometry_list.Count(), ":  name='", record.name, "'\n"));
    tmxglgeometry_virtual_impexp geometry;
    geometry.name = record.name;
    // Virtual geometries are placed with the same scaled translation as references.
    geometry.matrix = Scaled(record.matrix, scale);
    scene.AppendVirtual(static_cast<tmxglgeometry_virtual_impexp&&>(geometry));
  }
}

}  // namespace c4d_orvex_export
