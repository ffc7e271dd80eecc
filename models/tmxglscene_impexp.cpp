/*
 * Registers the exchange scene's types with the property system, implements the moves of patches
 * and geometries, and repairs and links a scene read from a geometry file. The registration calls
 * fix each type's file layout: only the members named there are read or written, so the patch's
 * material pointer and the geometry's skinned flag never reach a file. After a read,
 * DropInconsistentPatches repairs or removes patches through Salvage, which measures with
 * MeasureForUse and tests each face with FaceInRange. BindPatchMaterials then turns each stored
 * material_id back into a pointer into material_list. Clear empties the lists without deleting any
 * material.
 */
#include "models/tmxglscene_impexp.h"

#include <utility>

#include "core/tmlog.h"

// ---------------------------------------------------------------------------
// Registration: member order is file order.

void tm_tmtexture_index_pair_impexp::RegisterMembers(tm2typeinfo<tm_tmtexture_index_pair_impexp>& type) {
  // The texture reference is not registered, so an entry read from a file carries no texture until
  // one is bound to it.
  type.AddMember("channel", &tm_tmtexture_index_pair_impexp::channel);
  type.AddMember("name", &tm_tmtexture_index_pair_impexp::name);
  type.AddMember("repeat_s", &tm_tmtexture_index_pair_impexp::repeat_s);
  type.AddMember("repeat_t", &tm_tmtexture_index_pair_impexp::repeat_t);
  type.AddMember("uvscaling", &tm_tmtexture_index_pair_impexp::uvscaling);
}

void tm_shader_fixed_uniform_impexp::RegisterMembers(tm2typeinfo<tm_shader_fixed_uniform_impexp>& type) {
  type.AddMember("uniform_name", &tm_shader_fixed_uniform_impexp::uniform_name);
  type.AddListMember("value_list", &tm_shader_fixed_uniform_impexp::value_list);
}

void tmxglmaterial_impexp::RegisterMembers(tm2typeinfo<tmxglmaterial_impexp>& type) {
  type.AddMember("name", &tmxglmaterial_impexp::name);
  type.AddMember("shader_hint", &tmxglmaterial_impexp::shader_hint);
  type.AddListMember("texture_list", &tmxglmaterial_impexp::texture_list);
  type.AddListMember("uniform_list", &tmxglmaterial_impexp::uniform_list);
}

void tmxglpatch_impexp::RegisterMembers(tm2typeinfo<tmxglpatch_impexp>& type) {
  type.AddMember("num_vertices", &tmxglpatch_impexp::num_vertices);
  type.AddMember("num_faces", &tmxglpatch_impexp::num_faces);
  // Only the material index is stored; the material pointer is rebuilt by BindPatchMaterials after
  // a read.
  type.AddMember("material_id", &tmxglpatch_impexp::material_id);
  type.AddMember("vertex_format_size", &tmxglpatch_impexp::vertex_format_size);
  type.AddArrayMember("vertex_attrib_size", &tmxglpatch_impexp::vertex_attrib_size);
  type.AddArrayMember("vertex_attrib_offset", &tmxglpatch_impexp::vertex_attrib_offset);
  type.AddListMember("vertex_list", &tmxglpatch_impexp::vertex_list);
  type.AddListMember("index_list", &tmxglpatch_impexp::index_list);
  type.AddListMember("face_attrib_list", &tmxglpatch_impexp::face_attrib_list);
}

void tmxglgeometry_impexp::RegisterMembers(tm2typeinfo<tmxglgeometry_impexp>& type) {
  type.AddMember("id", &tmxglgeometry_impexp::id);
  type.AddMember("name", &tmxglgeometry_impexp::name);
  type.AddMember("matrix", &tmxglgeometry_impexp::matrix);
  // skinned is not registered and keeps its default false in a scene read from a file.
  type.AddMember("matrix_local", &tmxglgeometry_impexp::matrix_local);
  type.AddListMember("patch_list", &tmxglgeometry_impexp::patch_list);
}

void tmxglgeometry_reference_impexp::RegisterMembers(tm2typeinfo<tmxglgeometry_reference_impexp>& type) {
  type.AddMember("name", &tmxglgeometry_reference_impexp::name);
  type.AddMember("matrix", &tmxglgeometry_reference_impexp::matrix);
  type.AddMember("ref_id", &tmxglgeometry_reference_impexp::ref_id);
  type.AddMember("ref_name", &tmxglgeometry_reference_impexp::ref_name);
}

void tmxglgeometry_virtual_impexp::RegisterMembers(tm2typeinfo<tmxglgeometry_virtual_impexp>& type) {
  type.AddMember("name", &tmxglgeometry_virtual_impexp::name);
  type.AddMember("matrix", &tmxglgeometry_virtual_impexp::matrix);
}

void tmxglscene_impexp::RegisterMembers(tm2typeinfo<tmxglscene_impexp>& type) {
  // Materials are held as pointers, hence the pointer-list member; they are the first member in
  // the file although material_list is the last field of the class.
  type.AddPointerListMember("material_list", &tmxglscene_impexp::material_list);
  type.AddListMember("geometry_list", &tmxglscene_impexp::geometry_list);
  type.AddListMember("reference_geometry_list", &tmxglscene_impexp::reference_geometry_list);
  type.AddListMember("virtual_geometry_list", &tmxglscene_impexp::virtual_geometry_list);
}

void tmxglscene_impexp_register_types() {
  // The calls follow the start-up order named at the header's declaration of this function.
  tm2typeinfo<tmxglscene_impexp>::Instance();
  tm2typeinfo<tmxglmaterial_impexp>::Instance();
  tm2typeinfo<tm_tmtexture_index_pair_impexp>::Instance();
  tm2typeinfo<tm_shader_fixed_uniform_impexp>::Instance();
  tm2typeinfo<tmxglpatch_impexp>::Instance();
  tm2typeinfo<tmxglgeometry_impexp>::Instance();
  tm2typeinfo<tmxglgeometry_reference_impexp>::Instance();
  tm2typeinfo<tmxglgeometry_virtual_impexp>::Instance();
}

// ---------------------------------------------------------------------------
// Moves

tmxglpatch_impexp::tmxglpatch_impexp(tmxglpatch_impexp&& other) noexcept
    : num_vertices(other.num_vertices),
      num_faces(other.num_faces),
      vertex_list(std::move(other.vertex_list)),
      index_list(std::move(other.index_list)),
      face_attrib_list(std::move(other.face_attrib_list)),
      material_id(other.material_id),
      material(other.material),
      vertex_format_size(other.vertex_format_size),
      vertex_attrib_size(other.vertex_attrib_size),
      vertex_attrib_offset(other.vertex_attrib_offset) {}

tmxglpatch_impexp& tmxglpatch_impexp::operator=(tmxglpatch_impexp&& other) noexcept {
  // The three lists are moved and other keeps them empty; counts, format arrays and the non-owned
  // material pointer are copied, so both patches then point at the same material. The self test
  // keeps a list from being moved into itself.
  if (this != &other) {
    num_vertices = other.num_vertices;
    num_faces = other.num_faces;
    vertex_list = std::move(other.vertex_list);
    index_list = std::move(other.index_list);
    face_attrib_list = std::move(other.face_attrib_list);
    material_id = other.material_id;
    material = other.material;
    vertex_format_size = other.vertex_format_size;
    vertex_attrib_size = other.vertex_attrib_size;
    vertex_attrib_offset = other.vertex_attrib_offset;
  }
  return *this;
}

// other loses its name and patches but keeps its id, matrices and skinned flag.
tmxglgeometry_impexp::tmxglgeometry_impexp(tmxglgeometry_impexp&& other) noexcept
    : id(other.id),
      name(static_cast<tmstring&&>(other.name)),
      matrix(other.matrix),
      matrix_local(other.matrix_local),
      patch_list(std::move(other.patch_list)),
      skinned(other.skinned) {}

tmxglgeometry_impexp& tmxglgeometry_impexp::operator=(tmxglgeometry_impexp&& other) noexcept {
  if (this != &other) {
    id = other.id;
    name = tmstring(static_cast<tmstring&&>(other.name));
    matrix = other.matrix;
    matrix_local = other.matrix_local;
    patch_list = std::move(other.patch_list);
    skinned = other.skinned;
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Checks of patches read from files

bool tmxglpatch_impexp::IsConsistent(const char** reason) const {
  // Stores the first problem in *reason when a pointer is given and gives false, so each check
  // returns at its first failure.
  auto fail = [reason](const char* text) {
    if (reason != nullptr) *reason = text;
    return false;
  };
  // Values are widened to 64 bits so that offset plus size cannot overflow int32.
  const int64_t format = vertex_format_size;
  if (format < 3) return fail("vertex format size below 3");
  if (vertex_attrib_size[0] < 3 || vertex_attrib_offset[0] < 0)
    return fail("no position in the vertex format");
  // Example: format 8 with position size 3 at 0, normal size 3 at 3 and uv set 0 size 2 at 6
  // passes, as 6 + 2 does not exceed 8. An absent slot (size 0) may have any offset.
  for (int s = 0; s < kSlotCount; ++s) {
    const int64_t size = vertex_attrib_size[s];
    const int64_t offset = vertex_attrib_offset[s];
    if (size < 0) return fail("negative attribute size");
    if (size > 0 && (offset < 0 || offset + size > format))
      return fail("attribute outside the vertex format");
  }
  // The division ignores a trailing partial vertex: 83 values with format 8 hold 10 whole
  // vertices, enough for a num_vertices of up to 10.
  if (vertex_list.Count() / static_cast<uint64_t>(format) < num_vertices) {
    return fail("vertex list shorter than the vertex count");
  }
  // Computed in 64 bits so that three times a large num_faces does not wrap. Only the first 3 *
  // num_faces indices are checked; any beyond them are ignored.
  const uint64_t used_indices = 3ull * num_faces;
  if (index_list.Count() < used_indices) return fail("index list shorter than three per face");
  for (uint64_t i = 0; i < used_indices; ++i) {
    if (index_list[i] >= num_vertices) return fail("index beyond the vertex count");
  }
  // An empty face attribute list is legal: the AC3D exporter writes none.
  if (!face_attrib_list.IsEmpty() && face_attrib_list.Count() < num_faces) {
    return fail("face attribute list shorter than the face count");
  }
  return true;
}

// Unlike IsConsistent, this rejects only a format without a position. It cuts the counts to what
// the lists hold and counts the faces that still reach past the vertex count.
tmxglpatch_impexp::extent tmxglpatch_impexp::MeasureForUse() const {
  extent e;
  const int64_t format = vertex_format_size;
  const int64_t position = vertex_attrib_offset[0];
  if (format < 3) {
    e.reason = "vertex format size below 3";
    return e;
  }
  // The position needs three values at its offset: with format 8 the offset may be 0 to 5.
  if (position < 0 || position > format - 3) {
    e.reason = "no position inside the vertex format";
    return e;
  }
  e.usable = true;
  const uint64_t listed_vertices = vertex_list.Count() / static_cast<uint64_t>(format);
  // Example: num_vertices 12 with 80 values of format 8 gives 10 vertices. num_faces 12 with 31
  // indices gives 10 faces, and a face that uses vertex 11 is counted bad.
  e.vertex_count = num_vertices < listed_vertices ? num_vertices : listed_vertices;
  const uint64_t listed_faces = index_list.Count() / 3;
  e.face_count = num_faces < listed_faces ? num_faces : listed_faces;
  for (uint64_t f = 0; f < e.face_count; ++f) {
    if (!FaceInRange(f, e.vertex_count)) ++e.bad_faces;
  }
  const int64_t uv_size = vertex_attrib_size[4];
  const int64_t uv_offset = vertex_attrib_offset[4];
  e.has_uv0 = uv_size >= 2 && uv_offset >= 0 && uv_offset + 2 <= format;
  return e;
}

bool tmxglpatch_impexp::Salvage(extent* measured) {
  const extent e = MeasureForUse();
  if (measured != nullptr) *measured = e;
  if (!e.usable) return false;

  // Slot 0 is only ever reset to size 3, which fits because MeasureForUse checked offset[0] + 3 <=
  // format.
  const int64_t format = vertex_format_size;
  // A position is three doubles wherever the size says otherwise.
  if (vertex_attrib_size[0] < 3 || int64_t(vertex_attrib_offset[0]) + vertex_attrib_size[0] > format)
    vertex_attrib_size[0] = 3;
  for (int s = 1; s < kSlotCount; ++s) {
    const int64_t size = vertex_attrib_size[s];
    const int64_t offset = vertex_attrib_offset[s];
    // A slot that does not fit is marked absent, size 0 and offset -1.
    if (size < 0 || (size > 0 && (offset < 0 || offset + size > format))) {
      vertex_attrib_size[s] = 0;
      vertex_attrib_offset[s] = -1;
    }
  }

  // vertex_list is not shortened; only the count is cut, and values past it stay unused.
  num_vertices = static_cast<uint32_t>(e.vertex_count);
  // Fast path: no bad face, the index list covered num_faces, and the attributes are absent or
  // long enough. The lists stay as they are, including any indices past 3 * num_faces.
  if (e.bad_faces == 0 && e.face_count == num_faces &&
      (face_attrib_list.IsEmpty() || face_attrib_list.Count() >= e.face_count)) {
    num_faces = static_cast<uint32_t>(e.face_count);
    return true;
  }
  // Keep the good faces in order; their attributes go with them (a missing
  // attribute becomes 0).
  tmslist<uint32_t> indices;
  tmslist<uint32_t> attributes;
  // Example: 10 measured faces with 2 bad keep 8 faces and 24 indices. With 5 attributes listed,
  // every kept face from index 5 on gets attribute 0.
  indices.Reserve(3 * (e.face_count - e.bad_faces));
  const bool keep_attributes = !face_attrib_list.IsEmpty();
  for (uint64_t f = 0; f < e.face_count; ++f) {
    if (!FaceInRange(f, e.vertex_count)) continue;
    for (int c = 0; c < 3; ++c) indices.PushBack(index_list[3 * f + c]);
    if (keep_attributes) attributes.PushBack(f < face_attrib_list.Count() ? face_attrib_list[f] : 0u);
  }
  num_faces = static_cast<uint32_t>(e.face_count - e.bad_faces);
  // Replacing the list also drops any indices past the measured face count.
  index_list = std::move(indices);
  face_attrib_list = std::move(attributes);
  return true;
}

// Works per geometry in two passes. The first salvages every patch in place and logs. The second
// runs only when some patch was unusable and moves the survivors, in order, into a new list.
uint64_t tmxglscene_impexp::DropInconsistentPatches() {
  uint64_t dropped = 0;
  for (tmxglgeometry_impexp& geometry : geometry_list) {
    tmslist<tmxglpatch_impexp> kept;
    bool any_dropped = false;
    for (uint64_t i = 0; i < geometry.patch_list.Count(); ++i) {
      tmxglpatch_impexp& patch = geometry.patch_list[i];
      const uint64_t listed_faces = patch.num_faces;
      const uint64_t listed_vertices = patch.num_vertices;
      tmxglpatch_impexp::extent e;
      if (patch.Salvage(&e)) {
        // kept_faces never exceeds listed_faces, since face_count is at most num_faces, so the
        // logged difference does not wrap. It is 0 when only vertices were cut.
        const uint64_t kept_faces = e.face_count - e.bad_faces;
        if (kept_faces < listed_faces || e.vertex_count < listed_vertices) {
          tmlog_argument_list arguments;
          // i is the patch's position before any patch of this geometry is removed.
          arguments.AddUInt64(i).AddString(&geometry.name).AddUInt64(listed_faces - kept_faces).AddUInt64(listed_faces);
          tmlog::Write(true, "tmxgl", "patch %u of geometry '%s' repaired: %u of %u faces dropped\n", arguments);
        }
        continue;
      }
      any_dropped = true;
      ++dropped;
      tmlog_argument_list arguments;
      arguments.AddUInt64(i).AddString(&geometry.name).AddText(e.reason);
      tmlog::Write(true, "tmxgl", "patch %u of geometry '%s' dropped: %s\n", arguments);
    }
    if (!any_dropped) continue;
    for (uint64_t i = 0; i < geometry.patch_list.Count(); ++i) {
      // IsConsistent picks the survivors: a salvaged patch passes, while an unusable one, left
      // unchanged by Salvage, fails the format or position check.
      if (geometry.patch_list[i].IsConsistent()) kept.PushBackMove(std::move(geometry.patch_list[i]));
    }
    geometry.patch_list = std::move(kept);
  }
  return dropped;
}

void tmxglscene_impexp::BindPatchMaterials() {
  for (tmxglgeometry_impexp& geometry : geometry_list) {
    for (tmxglpatch_impexp& patch : geometry.patch_list) {
      // The signed index is tested for a negative value before the cast, so -1 and any index
      // outside the list give null rather than a wrapped position.
      const bool listed =
          patch.material_id >= 0 && static_cast<uint64_t>(patch.material_id) < material_list.Count();
      patch.material = listed ? material_list[static_cast<uint64_t>(patch.material_id)] : nullptr;
    }
  }
}

// ---------------------------------------------------------------------------
// Clear

void tmxglscene_impexp::Clear() {
  // The pointer array only: the materials belong to whoever made them.
  material_list = tmslist<tmxglmaterial_impexp*>();
  // Each list is replaced by a new empty one, so the records the scene owned go with the old
  // lists.
  virtual_geometry_list = tmslist<tmxglgeometry_virtual_impexp>();
  reference_geometry_list = tmslist<tmxglgeometry_reference_impexp>();
  geometry_list = tmslist<tmxglgeometry_impexp>();
}
