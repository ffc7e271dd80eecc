// The import callback: a geometry file becomes host materials and one host
// object per patch under a new group.
#include "ac3d/orvex_ac3d_import.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "ac3d/orvex_ac3d_mesh_cleanup.h"
#include "ac3d/orvex_ac3d_to_qgd.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"
#include "models/tmxglscene_impexp.h"

namespace {

// Companion channels that may get a "map" tag, in tag order.
constexpr tmliteral kCompanions[] = {"normal", "reflection", "specular", "illumination", "light", "ambient"};

// Host buffer sizes: names, material data texts, texture paths.
constexpr size_t kNameBuffer = 256;
// Text longer than a buffer less one byte is cut when it is handed to the host, and a warning is
// logged.
constexpr size_t kDataBuffer = 512;
constexpr size_t kPathBuffer = 1024;

// Links a scene material to its host palette index; -1 means no palette entry was ever kept.
struct material_pair {
  const tmxglmaterial_impexp* material = nullptr;
  int32_t palette_index = -1;
};

// The loaded scene and its materials, which belong to the import.
struct owned_scene {
  tmxglscene_impexp scene;
  // The materials are deleted first, because Clear only drops the scene's pointers to them.
  ~owned_scene() {
    for (tmxglmaterial_impexp* material : scene.material_list) delete material;
    scene.Clear();
  }
};

// The host list of created objects; released also when the import is cut short.
struct object_list_guard {
  ac_list* list = nullptr;
  ~object_list_guard() {
    if (list != nullptr) list_free(&list);
  }
};

// Writes one tag as ParseMaterialTag reads it, and puts a newline before every tag except the
// first so that SplitLines yields one tag per line: ("shader", "hint", "x") on empty data gives
// "<[shader][hint][x]>".
void AppendTag(tmstring& data, const tmliteral& key, const tmstring& subkey, const tmstring& value) {
  if (!data.IsEmpty()) data.AppendWideChar(u'\n');
  data.AppendLiteral("<[");
  data.AppendLiteral(key);
  data.AppendLiteral("][");
  data.Append(subkey);
  data.AppendLiteral("][");
  data.Append(value);
  data.AppendLiteral("]>");
}

// Writes a log line that is not marked as an error.
void LogNotice(const tmliteral& tag, const tmliteral& format, const tmlog_argument_list& arguments) {
  tmlog::Write(false, tag, format, arguments);
}

}  // namespace

// Returns the first entry for the channel, or null if there is none.
const tm_tmtexture_index_pair_impexp* tmxglmaterial_impexp::FindTexture(const tmstring& channel) const {
  for (const tm_tmtexture_index_pair_impexp& entry : texture_list) {
    if (entry.channel == channel) return &entry;
  }
  return nullptr;
}

// Builds the data text that the exporter parses back: the shader hint, "map" tags for companions
// the exporter could not find by file name, and "uvscaling" tags.
tmstring orvex_ac3d_to_qgd::MaterialDataText(const tmxglmaterial_impexp& material) {
  tmstring data;
  if (!material.shader_hint.IsEmpty()) AppendTag(data, "shader", tmstring("hint"), material.shader_hint);

  if (const tm_tmtexture_index_pair_impexp* diffuse = material.FindTexture(tmstring("diffuse"))) {
    const uint64_t diffuse_length = diffuse->name.Length();
    // The stem is the diffuse name without its last six characters, the length of "_color":
    // "wall_color" gives "wall". Names shorter than six characters are kept whole.
    const tmstring stem = diffuse_length < 6 ? diffuse->name : diffuse->name.Left(diffuse_length - 6);
    for (const tmliteral& companion : kCompanions) {
      const tmstring channel(companion);
      const tm_tmtexture_index_pair_impexp* entry = material.FindTexture(channel);
      if (entry == nullptr) continue;
      // The exporter finds <stem>_<channel> by its file name; only other names need a tag.
      const uint64_t length = entry->name.Length();
      // The name without "_<channel>": "wall_normal" (11 characters, channel 6) gives "wall",
      // which equals the stem, so no tag is written; "rock_specular" gives "rock" and gets a tag.
      const tmstring candidate =
          length <= channel.Length() ? entry->name : entry->name.Left(length - channel.Length() - 1);
      if (candidate != stem) AppendTag(data, "map", channel, entry->name);
    }
  }

  for (const tm_tmtexture_index_pair_impexp& entry : material.texture_list) {
    // Only scales more than 0.00001 away from 1 are written; a NaN scale also fails the test and
    // is left out.
    if (!(std::fabs(entry.uvscaling - 1.0f) > 0.00001f)) continue;
    tmstring value;
    value.AppendFloat32(entry.uvscaling);
    AppendTag(data, "uvscaling", entry.channel, value);
  }
  return data;
}

// Turns one patch into host vertices and surfaces: it reads positions and uvs, drops out-of-range
// triangles, cleans the mesh and adds what is left to object.
void orvex_ac3d_to_qgd::BuildObjectMesh(const tmxglpatch_impexp& patch, int palette_index, ac_object* object) {
  const tmxglpatch_impexp::extent e = patch.MeasureForUse();
  // An unusable patch leaves the object without vertices or surfaces.
  if (!e.usable) return;
  const uint64_t format = static_cast<uint64_t>(patch.vertex_format_size);
  const uint64_t position = static_cast<uint64_t>(patch.vertex_attrib_offset[0]);
  // Untextured patches (as the exporter writes them) have no set 0: u = v = 0.
  const int64_t uv = e.has_uv0 ? patch.vertex_attrib_offset[4] : -1;

  tmslist<vertex_record> records;
  records.Reserve(e.vertex_count);
  const double* list = patch.vertex_list.Data();
  for (uint64_t i = 0; i < e.vertex_count; ++i) {
    const double* vertex = list + i * format;
    vertex_record r;
    r.x = vertex[position];
    r.y = vertex[position + 1];
    r.z = vertex[position + 2];
    if (uv >= 0) {
      r.u = vertex[uv];
      r.v = vertex[uv + 1];
    }
    records.PushBack(r);
  }
  tmslist<triangle> triangles;
  // Matches the count left after the FaceInRange filter below.
  triangles.Reserve(e.face_count - e.bad_faces);
  for (uint64_t t = 0; t < e.face_count; ++t) {
    if (!patch.FaceInRange(t, e.vertex_count)) continue;
    const uint32_t* corners = patch.index_list.Data() + 3 * t;
    triangles.PushBack(triangle{{corners[0], corners[1], corners[2]}});
  }

  tmslist<vertex_record> merged;
  tmslist<triangle> kept;
  // The kept triangles index into merged, not into records.
  CleanTriangleMesh(records, triangles, merged, kept);
  // The input lists are freed at once, since only merged and kept are used from here on.
  records = tmslist<vertex_record>();
  triangles = tmslist<triangle>();

  // Host (x, y, z) is exchange (y, z, x), the inverse of the export's order.
  for (const vertex_record& r : merged) {
    // Vertices are added in merged order, so a kept triangle's index is also the index looked up
    // on the host object below.
    object_add_vertex(object,
                      new_vertex_set(static_cast<float>(r.y), static_cast<float>(r.z), static_cast<float>(r.x)));
  }
  for (const triangle& t : kept) {
    ac_surface* surface = new_surface();
    bool complete = true;
    for (uint32_t index : t.index) {
      ac_vertex* vertex = ac_object_get_vertex_at_index(object, static_cast<int>(index));
      // A triangle with a vertex the host cannot return is left out.
      if (vertex == nullptr) {
        tmlog_argument_list arguments;
        arguments.AddInt64(index);
        tmlog::Write(true, "tmedc", "(vertex NULL for index=%d)\n", arguments);
        complete = false;
        break;
      }
      const vertex_record& r = merged[index];
      // v is flipped back, undoing the export's 1 - v.
      surface_add_vertex(surface, vertex, static_cast<float>(r.u), static_cast<float>(1.0 - r.v));
    }
    if (!complete) continue;
    surface_set_col(surface, palette_index);
    surface_set_twosided(surface, 0);
    object_add_surface(object, surface);
  }
}

// Loads the file, maps its materials to host palette entries, then makes one host object per
// usable patch and puts all of them under a new group, which is returned.
ac_object* orvex_ac3d_to_qgd::ImportFile(char* file_name) {
  const tmstring path = FromHostPath(file_name);
  LogString("importing qgd file = %s\n", path);
  display_message("loading file...");

  bool file_loaded = false;
  // owned_scene frees the loaded materials on every return path.
  owned_scene loaded{LoadGeometryFile(path, file_loaded)};
  // The load has logged why; the host shows its own failure for a null
  // answer and adds nothing to the user's scene.
  if (!file_loaded) return nullptr;
  const tmxglscene_impexp& scene = loaded.scene;

  {
    tmlog_argument_list arguments;
    arguments.AddUInt64(scene.material_list.Count());
    LogNotice("tmmodule", "  %u materials:\n", arguments);
  }
  tmslist<material_pair> material_map;
  material_map.Reserve(scene.material_list.Count());
  // A surface holds its palette index in 16 bits: once the palette is full,
  // the surfaces of the remaining materials take the last material kept
  // rather than an index the host cannot hold.
  int32_t last_kept = -1;
  bool palette_full = false;
  uint64_t past_the_palette = 0;
  for (const tmxglmaterial_impexp* material : scene.material_list) {
    // A null material gets no pair, so patches pointing at it later report their material as not
    // found.
    if (material == nullptr) continue;
    const tmstring data = MaterialDataText(*material);
    {
      tmlog_argument_list arguments;
      arguments.AddString(&material->name).AddString(&data);
      LogNotice(kTag, "  material_name='%s' -> data='%s'\n", arguments);
    }
    // Once the palette is full, no host material is made and the pair takes last_kept, which is -1
    // if no material was ever kept.
    if (palette_full) {
      ++past_the_palette;
      material_map.PushBack({material, last_kept});
      continue;
    }
    ac_material* host_material = ac_new_material();
    char name[kNameBuffer];
    ac_material_set_name(host_material, ToHostText(material->name, name, sizeof name));
    if (material->name.Length() > kNameBuffer - 1) {
      tmlog_argument_list arguments;
      arguments.AddString(&material->name).AddUInt64(kNameBuffer - 1);
      LogNotice(kTag, "(warning: the name of material '%s' is cut to %u characters)\n", arguments);
    }
    if (!data.IsEmpty()) {
      char text[kDataBuffer];
      ac_material_set_data(host_material, ToHostText(data, text, sizeof text));
      if (data.Length() > kDataBuffer - 1) {
        tmlog_argument_list arguments;
        arguments.AddString(&material->name).AddUInt64(kDataBuffer - 1);
        LogNotice(kTag, "(warning: the data text of material '%s' is cut to %u characters)\n", arguments);
      }
    }
    // An index outside the palette marks it full without keeping this material; an index equal to
    // the last slot keeps it and then marks the palette full.
    const int index = ac_palette_append_material(host_material);
    if (index >= 0 && index < AC3D_PALETTE_SIZE) {
      last_kept = index;
      palette_full = index == AC3D_PALETTE_SIZE - 1;
    } else {
      palette_full = true;
      ++past_the_palette;
    }
    material_map.PushBack({material, last_kept});
  }
  // The first pair of each material, found without a walk of the whole map
  // for every patch.
  std::unordered_map<const tmxglmaterial_impexp*, uint64_t> map_position;
  // emplace keeps the first position when the same pointer appears twice.
  for (uint64_t i = 0; i < material_map.Count(); ++i) map_position.emplace(material_map[i].material, i);
  if (past_the_palette != 0) {
    tmlog_argument_list arguments;
    arguments.AddUInt64(past_the_palette).AddInt64(last_kept);
    LogNotice(kTag,
              "(warning: the palette is full: the surfaces of the last %u materials take palette material %d)\n",
              arguments);
  }

  const tmstring folder = tmsysfile::GetDirectory(path);
  const uint64_t geometry_count = scene.geometry_list.Count();
  // 64-bit totals: a damaged file cannot make them overflow.
  int64_t objects_total = 0;
  int64_t vertices_total = 0;
  int64_t faces_total = 0;
  uint64_t progress = 0;
  object_list_guard objects;

  for (const tmxglgeometry_impexp& geometry : scene.geometry_list) {
    const uint64_t patch_count = geometry.patch_list.Count();
    // k counts from 1, as used in object names and logs.
    for (uint64_t k = 1; k <= patch_count; ++k) {
      const tmxglpatch_impexp& patch = geometry.patch_list[k - 1];
      const auto found = patch.material != nullptr ? map_position.find(patch.material) : map_position.end();
      const material_pair* pair = found != map_position.end() ? &material_map[found->second] : nullptr;
      // A patch whose material is null, has no pair, or never got a palette entry is skipped with
      // an error.
      if (pair == nullptr || pair->palette_index == -1) {
        tmfile_properties::LogErrorString("(material for '%s' not found)\n", geometry.name);
        continue;
      }
      const tmxglpatch_impexp::extent e = patch.MeasureForUse();
      if (!e.usable) {
        tmlog_argument_list arguments;
        arguments.AddUInt64(k).AddString(&geometry.name);
        tmlog::Write(true, kTag, "(damaged patch %d of geometry '%s')\n", arguments);
        continue;
      }
      if (e.bad_faces != 0) {
        tmlog_argument_list arguments;
        arguments.AddUInt64(e.bad_faces).AddUInt64(e.vertex_count).AddUInt64(k).AddString(&geometry.name);
        tmlog::Write(true, kTag, "(%u triangles with an index past the %u vertices dropped from patch %d of geometry '%s')\n",
                     arguments);
      }
      {
        tmlog_argument_list arguments;
        arguments.AddString(&geometry.name)
            .AddUInt64(k)
            .AddUInt64(patch_count)
            .AddUInt64(patch.vertex_list.Count() / static_cast<uint64_t>(patch.vertex_format_size))
            .AddUInt64(patch.num_faces)
            .AddUInt64(patch.index_list.Count())
            .AddInt64(patch.vertex_format_size)
            .AddInt64(patch.material_id);
        LogNotice(kTag, "%s: (patch=%d of %d) (nv=%d) (nf=%d) (ni=%d) (vfs=%d) (matindex=%d)\n", arguments);
      }

      tmstring object_name = geometry.name;
      // Only geometries with several patches get a suffix: "house" with 12 patches gives
      // "house_01" to "house_12".
      if (patch_count > 1) {
        object_name.AppendWideChar(u'_');
        if (k < 10) object_name.AppendWideChar(u'0');
        object_name.Append(tmstring::FromUInt64(k));
      }
      ac_object* object = ac_new_object();
      char name[kNameBuffer];
      object_set_name(object, ToHostText(object_name, name, sizeof name));

      // Only "<folder><diffuse name>.bmp" is tried, and it is bound only if the file is not empty
      // and the path fits the buffer.
      if (const tm_tmtexture_index_pair_impexp* diffuse = patch.material->FindTexture(tmstring("diffuse"))) {
        tmstring texture = folder;
        texture.Append(diffuse->name);
        texture.AppendLiteral(".bmp");
        // The path goes back to the host in the bytes the file system knows
        // it by; one that does not fit the host's buffer is not cut into
        // another file's name.
        char texture_path[kPathBuffer];
        if (tmsysfile::GetSize(texture) > 0 && ToHostPath(texture, texture_path, sizeof texture_path)) {
          search_and_set_texture(object, "", texture_path);
        }
      }

      BuildObjectMesh(patch, pair->palette_index, object);
      // Normals are recomputed by the host from the mesh, with an 85-degree crease angle.
      ac_object_set_crease_angle(object, 85.0f);
      object_set_surface_shading(object, 1);
      object_calc_normals_force(object);

      // Totals use the measured counts, taken before CleanTriangleMesh merges vertices and drops
      // triangles.
      vertices_total += static_cast<int64_t>(e.vertex_count);
      faces_total += static_cast<int64_t>(e.face_count - e.bad_faces);
      list_add_item(&objects.list, object);
    }
    // Counts geometries, not host objects, and also counts geometries whose patches were all
    // skipped.
    objects_total += 1;
    progress += 100;
    // The loop runs only when geometry_count is above zero, so there is no division by zero: 4
    // geometries give 25, 50, 75 and 100.
    set_progress_bar(static_cast<int>(progress / geometry_count));
  }

  ac_object* group = ac_new_world();
  // Every object made goes under the new group, and the same objects become the host's selection
  // before the list is freed.
  object_add_children(group, objects.list);
  ac_selection_select_objectlist(objects.list);
  list_free(&objects.list);
  fit_selected_all();
  redraw_all();
  set_progress_bar(0);

  {
    tmlog_argument_list arguments;
    arguments.AddInt64(objects_total).AddInt64(vertices_total).AddInt64(faces_total).AddInt64(ac_get_num_textures());
    LogNotice(kTag, "import finished:  objects=%d  vertices=%d  faces=%d  textures=%d\n", arguments);
  }
  // A null file name is shown as an empty string.
  display_message("filename=%s  objects=%lld  vertices=%lld  faces=%lld  textures=%d",
                  file_name != nullptr ? file_name : "", static_cast<long long>(objects_total),
                  static_cast<long long>(vertices_total), static_cast<long long>(faces_total),
                  ac_get_num_textures());
  return group;
}
