// One exportable object becomes one material (from the host material of its
// first surface, its data text and its texture; merged with an equal material
// of the scene) and one geometry holding all its triangles in one patch.

#include <memory>

#include "ac3d/orvex_ac3d_to_qgd.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"

namespace {

using orvex_ac3d_to_qgd::FromHostText;
using orvex_ac3d_to_qgd::kTag;
using orvex_ac3d_to_qgd::ParseMaterialTag;

// Companion textures and map tags, in the order they are looked for.
const char* const kCompanionChannels[] = {"bump", "normal", "ambient", "specular", "reflection", "illumination",
                                          "light"};
// Tried in this order for each companion channel; the first one that names a non-empty file ends
// the search for that channel.
const char* const kCompanionExtensions[] = {".bmp", ".tif", ".png"};

// Chosen from the object's name suffix only; WalkObjects hands ConvertObject a name it has already
// lowercased, so the suffixes below match whatever case the host used.
enum class ground_kind { none, outside, runway };

bool EndsWith(const tmstring& text, const tmstring& ending) {
  return text.Length() >= ending.Length() && text.Tail(text.Length() - ending.Length()) == ending;
}

// Checks "outside" first, though no name can end with both suffixes.
ground_kind GroundKindOf(const tmstring& name) {
  if (EndsWith(name, tmstring("__airport__outside"))) return ground_kind::outside;
  if (EndsWith(name, tmstring("__airport__runway"))) return ground_kind::runway;
  return ground_kind::none;
}

// Binds a repeating texture of that name to channel.
void BindTexture(tmxglmaterial_impexp& material, const tmstring& channel, const tmstring& name, float uvscaling) {
  // Only the uv scaling and the name (given twice) vary from call to call.
  tmtexturevalue value(0, 0, 0, uvscaling, 0, 1.0f, name, name);
  // The shared reference made here is released right after SetTexture, so this function keeps no
  // reference of its own.
  tmtexture_ref texture = tmtexturevalue::CreateShared(value);
  material.SetTexture(channel, texture);
  tmtexturevalue::ReleaseShared(texture);
}

// Binds textures in three passes: the diffuse texture, then companion files found beside a
// "_color" texture, then "map" tags from the material's data text.
void AddTextures(ac_object* object, const tmslist<tmstring>& lines, tmxglmaterial_impexp& material) {
  const int id = ac_object_get_texture_index(object);
  const tmstring path = FromHostText(texture_id_to_name(id));
  const tmstring base = tmsysfile::GetBaseName(path);
  const tmstring folder = tmsysfile::GetDirectory(path);

  tmlog_argument_list arguments;
  arguments.AddString(&base).AddUInt64(static_cast<uint32_t>(id));
  tmlog::Write(false, kTag, "  tex='%s'  texindex=%u", arguments);

  // The diffuse channel is always bound, with the base name and a scale of 1.
  BindTexture(material, tmstring("diffuse"), base, 1.0f);

  const tmstring color_ending("_color");
  // Companion files are looked for only for a "_color" texture: with a base of "wall_color" the
  // stem is "wall", and "wall_bump" is tried with ".bmp", ".tif" and ".png" in the texture's
  // folder before "wall_normal".
  if (EndsWith(base, color_ending)) {
    const tmstring stem = base.Left(base.Length() - color_ending.Length());
    for (const char* channel_text : kCompanionChannels) {
      tmstring file_stem = stem;
      file_stem.AppendLiteral("_");
      file_stem.AppendLiteral(channel_text);
      bool found = false;
      for (const char* extension : kCompanionExtensions) {
        tmstring candidate = folder;
        candidate.Append(file_stem);
        candidate.AppendLiteral(extension);
        // A missing or empty file does not count as found.
        if (tmsysfile::GetSize(candidate) > 0) {
          found = true;
          break;
        }
      }
      if (!found) continue;
      tmstring channel(channel_text);
      tmstring texture_name = file_stem;
      // A bump file is bound to the normal channel under "<stem>_normal": a found "wall_bump"
      // binds "wall_normal" to "normal".
      if (channel.EqualsLiteral("bump")) {
        channel = tmstring("normal");
        texture_name = stem;
        texture_name.AppendLiteral("_normal");
      }
      BindTexture(material, channel, tmsysfile::GetBaseName(texture_name), 1.0f);
    }
  }

  // A "map" tag binds its channel even if a companion file already did; a "bump" tag stays on the
  // "bump" channel, since only the file pass renames it.
  for (const char* channel_text : kCompanionChannels) {
    const tmstring channel(channel_text);
    const tmstring map = ParseMaterialTag(lines, tmstring("map"), channel);
    if (map.IsEmpty()) continue;
    const tmstring scaling = ParseMaterialTag(lines, tmstring("uvscaling"), channel);
    float scale = 1.0f;
    // Without a "uvscaling" tag for the channel the scale stays 1.
    if (!scaling.IsEmpty()) {
      uint64_t position = 0;
      scale = scaling.ParseFloat32(position);
    }
    BindTexture(material, channel, map, scale);
  }
}

// Widens every vertex by one double for the ground value when the format has
// no slot 3 yet, then writes the value into slot 3.
void SetGroundValue(tmxglpatch_impexp& patch, double value) {
  // f is the number of doubles per vertex; a patch without a positive format has no vertices to
  // mark.
  const int32_t f = patch.vertex_format_size;
  if (f <= 0) return;
  const uint64_t vertices = patch.vertex_list.Count() / static_cast<uint64_t>(f);
  // Without slot 3, the list is rebuilt with one extra double after each vertex: with f = 8 and 10
  // vertices, 80 doubles become 90, slot 3 sits at offset 8 with size 1, and the format grows to
  // 9.
  if (patch.vertex_attrib_offset[3] < 0 || patch.vertex_attrib_size[3] <= 0) {
    tmslist<double> widened;
    widened.Reserve(vertices * static_cast<uint64_t>(f + 1));
    for (uint64_t k = 0; k < vertices; ++k) {
      for (int32_t i = 0; i < f; ++i) widened.PushBack(patch.vertex_list[k * f + i]);
      widened.PushBack(0.0);
    }
    patch.vertex_list = static_cast<tmslist<double>&&>(widened);
    patch.vertex_attrib_offset[3] = f;
    patch.vertex_attrib_size[3] = 1;
    patch.vertex_format_size = f + 1;
  }
  // Read again after any widening, so the loop below always uses the current layout.
  const uint64_t stride = static_cast<uint64_t>(patch.vertex_format_size);
  const uint64_t offset = static_cast<uint64_t>(patch.vertex_attrib_offset[3]);
  const uint64_t size = static_cast<uint64_t>(patch.vertex_attrib_size[3]);
  for (uint64_t k = 0; k < vertices; ++k) {
    double* slot = patch.vertex_list.Data() + k * stride + offset;
    slot[0] = value;
    // If slot 3 already held more than one double, only its first carries the value and the rest
    // are zeroed.
    for (uint64_t i = 1; i < size; ++i) slot[i] = 0.0;
  }
}

}  // namespace

// Splits at every '\r' and '\n'; empty pieces are dropped, so "\r\n" pairs and blank lines give no
// entries.
tmslist<tmstring> orvex_ac3d_to_qgd::SplitLines(const tmstring& text) {
  tmslist<tmstring> lines;
  uint64_t start = 0;
  // The loop runs to Length inclusive so that the last line, which has no line break after it, is
  // still flushed.
  for (uint64_t i = 0; i <= text.Length(); ++i) {
    const bool end = i == text.Length() || text[i] == u'\r' || text[i] == u'\n';
    if (!end) continue;
    if (i > start) lines.PushBackMove(text.Mid(start, i - 1));
    start = i + 1;
  }
  return lines;
}

// Reads tags of the form "<[key][subkey][value]>", as MaterialDataText writes them; the first line
// with a match and a non-empty value wins, and an empty string means no such tag.
tmstring orvex_ac3d_to_qgd::ParseMaterialTag(const tmslist<tmstring>& lines, const tmstring& key,
                                             const tmstring& subkey) {
  tmstring key_pattern("[");
  key_pattern.Append(key);
  key_pattern.AppendLiteral("][");
  tmstring subkey_pattern("[");
  subkey_pattern.Append(subkey);
  subkey_pattern.AppendLiteral("][");
  for (const tmstring& line : lines) {
    const int64_t p = line.Find(key_pattern);
    if (p < 0) continue;
    // Skips "[key]", so rest starts at the '[' before the subkey.
    const tmstring rest = line.Tail(static_cast<uint64_t>(p) + key.Length() + 2);
    if (rest.IsEmpty()) continue;
    const int64_t q = rest.Find(subkey_pattern);
    if (q < 0) continue;
    // Skips "[subkey][": for "<[map][normal][rock_n]>", value is "rock_n]>", the first ']' sits at
    // 6, and "rock_n" is returned.
    const tmstring value = rest.Tail(static_cast<uint64_t>(q) + subkey.Length() + 3);
    int64_t j = -1;
    for (uint64_t i = 0; i < value.Length(); ++i) {
      if (value[i] == u']') {
        j = static_cast<int64_t>(i);
        break;
      }
    }
    // An empty value ("[]") fails this test, so the search goes on with the later lines.
    if (j >= 1) return value.Left(static_cast<uint64_t>(j));
  }
  return tmstring();
}

void orvex_ac3d_to_qgd::ConvertObject(ac_object* object, const tmstring& name, ac_list* surfaces,
                                      tmxglscene_impexp& scene) {
  {
    tmlog_argument_list arguments;
    arguments.AddUInt64(scene.geometry_list.Count()).AddString(&name);
    tmlog::Write(false, kTag, " object %u:  name='%s'", arguments);
  }

  // Corners in the exchange axis order (z, x, y); v runs the other way.
  tmslist<tmxglpatch_corner> corners;
  // Surfaces left out of the patch; they are reported once, after the geometry is added.
  uint64_t skipped = 0;
  for (ac_list* node = surfaces; node != nullptr; node = node->next) {
    const ac_surface* surface = static_cast<const ac_surface*>(node->data);
    const ac_vertex_ref* refs[3] = {};
    int found = 0;
    // At most three references are read per surface; a surface with fewer, or with a null
    // reference or vertex, is counted as skipped.
    for (ac_list* r = surface != nullptr ? surface->vertex_refs : nullptr; r != nullptr && found < 3; r = r->next) {
      refs[found++] = static_cast<const ac_vertex_ref*>(r->data);
    }
    bool usable = found == 3;
    for (int i = 0; i < found && usable; ++i) usable = refs[i] != nullptr && refs[i]->vertex != nullptr;
    if (!usable) {
      ++skipped;
      continue;
    }
    // Three corners per triangle, pushed in surface order: a host vertex (1, 2, 3) becomes (3, 1,
    // 2), and v = 0.25 becomes u2 = 0.75.
    for (const ac_vertex_ref* ref : refs) {
      tmxglpatch_corner corner;
      const ac_vertex& v = *ref->vertex;
      corner.slot[0][0] = v.z;
      corner.slot[0][1] = v.x;
      corner.slot[0][2] = v.y;
      corner.slot[1][0] = ref->normal.z;
      corner.slot[1][1] = ref->normal.x;
      corner.slot[1][2] = ref->normal.y;
      corner.slot[4][0] = ref->u;
      corner.slot[4][1] = static_cast<double>(1.0f - ref->v);
      corners.PushBack(corner);
    }
  }

  // All triangles of the object use the material of its first surface.
  tmstring data;
  // With no surfaces, or no host material for the first surface's palette index, the data text
  // stays empty.
  if (const ac_surface* first = surfaces != nullptr ? static_cast<const ac_surface*>(surfaces->data) : nullptr) {
    if (ac_material* host_material = ac_palette_get_material(first->palette_index)) {
      data = FromHostText(ac_material_get_data(host_material));
    }
  }
  const tmslist<tmstring> lines = SplitLines(data);

  // The unique_ptr owns the new material until the scene takes it; when an equal material already
  // exists, the new one is destroyed when this function returns.
  auto material = std::make_unique<tmxglmaterial_impexp>(data);
  material->shader_hint = ParseMaterialTag(lines, tmstring("shader"), tmstring("hint"));
  if (!material->shader_hint.IsEmpty()) {
    tmlog_argument_list arguments;
    arguments.AddString(&material->shader_hint);
    tmlog::Write(false, kTag, "  snh='%s'", arguments);
  }

  // Also decides below whether the patch gets a uv set.
  const bool textured = ac_object_has_texture(object) != 0;
  if (textured) AddTextures(object, lines, *material);

  const ground_kind ground = GroundKindOf(name);
  // "Outside" ground drops every texture, the diffuse one included, and replaces the shader hint;
  // "runway" ground keeps its textures.
  if (ground == ground_kind::outside) {
    material->shader_hint = tmstring("terrain_rwy_t1g0r0d0d0");
    material->texture_list = tmslist<tm_tmtexture_index_pair_impexp>();
  } else if (ground == ground_kind::runway) {
    material->shader_hint = tmstring("terrain_rwy_t0g1r0d0d0");
  }

  tmxglmaterial_impexp* used = nullptr;
  // Compared after all hint and texture changes, so objects that end up with the same material
  // share one entry in the scene's list.
  for (tmxglmaterial_impexp* existing : scene.material_list) {
    if (existing->IsEqual(*material)) {
      used = existing;
      break;
    }
  }
  if (used == nullptr) {
    scene.material_list.PushBack(material.get());
    used = material.release();
  }

  tmxglpatch_impexp patch;
  size_t face_total = 0;
  size_t vertex_total = 0;
  // The uv count is 1 only for textured objects, so untextured patches carry no uv set;
  // BuildObjectMesh on import depends on that.
  tmxglpatch_impexp::BuildFromCorners(patch, corners, tmslist<uint32_t>(), used, true, textured ? 1 : 0, 0, 0,
                                      face_total, vertex_total);
  // Outside ground writes 1.0 into slot 3 and runway ground writes 0.0.
  if (ground != ground_kind::none) SetGroundValue(patch, ground == ground_kind::outside ? 1.0 : 0.0);

  // Counted before the patch is moved into the geometry, so the log still has its numbers.
  const uint64_t vertex_count =
      patch.vertex_format_size > 0 ? patch.vertex_list.Count() / static_cast<uint64_t>(patch.vertex_format_size) : 0;
  const uint32_t face_count = patch.num_faces;
  // An empty patch adds no geometry, though its material has already gone into the scene's list.
  if (!patch.index_list.IsEmpty() && !patch.vertex_list.IsEmpty()) {
    tmxglgeometry_impexp geometry;
    // The id is the geometry's position in the scene's list, taken before it is appended.
    geometry.id = static_cast<int32_t>(scene.geometry_list.Count());
    geometry.name = name;
    geometry.AppendPatch(static_cast<tmxglpatch_impexp&&>(patch));
    scene.AppendGeometry(static_cast<tmxglgeometry_impexp&&>(geometry));
  }

  tmlog_argument_list counts;
  counts.AddUInt64(vertex_count).AddUInt64(face_count);
  tmlog::Write(false, "tmxgl", "  verts=%u  faces=%u\n", counts);

  if (skipped > 0) {
    tmlog_argument_list arguments;
    arguments.AddUInt64(skipped).AddString(&name);
    tmlog::Write(false, kTag, "WARNING:  %u surfaces of '%s' are not triangles of three vertices and were skipped\n",
                 arguments);
  }
}
