/*
 * Registers the members of the scene types with their descriptors, in the order the file holds
 * them, and reaches every scene descriptor in one call. It also defines the patch and geometry
 * constructors and the destructors through which a geometry owns its patches and a scene owns its
 * geometries and materials. Members added with AddPointerMember or AddPointerListMember are held
 * through pointers; list and array members are held by value.
 */
#include "models/tmxglscene.h"

#include <utility>

// ---------------------------------------------------------------------------
// Registration: member order is file order.

void tm_shader_fixed_uniform::RegisterMembers(tm2typeinfo<tm_shader_fixed_uniform>& type) {
  type.AddMember("uniform_name", &tm_shader_fixed_uniform::uniform_name);
  type.AddListMember("value_list", &tm_shader_fixed_uniform::value_list);
}

void tmxglmaterial::RegisterMembers(tm2typeinfo<tmxglmaterial>& type) {
  type.AddMember("name", &tmxglmaterial::name);
  type.AddMember("shader_hint", &tmxglmaterial::shader_hint);
  type.AddListMember("texture_list", &tmxglmaterial::texture_list);
  type.AddListMember("uniform_list", &tmxglmaterial::uniform_list);
}

void tmxglmesh::RegisterMembers(tm2typeinfo<tmxglmesh>& type) {
  type.AddListMember("point_list", &tmxglmesh::point_list);
  type.AddListMember("face_index_list", &tmxglmesh::face_index_list);
}

void tmxglpatch::RegisterMembers(tm2typeinfo<tmxglpatch>& type) {
  type.AddMember("num_vertices", &tmxglpatch::num_vertices);
  type.AddMember("num_faces", &tmxglpatch::num_faces);
  type.AddMember("material_id", &tmxglpatch::material_id);
  // The format size is stored under the shorter name "vf_size".
  type.AddMember("vf_size", &tmxglpatch::vf_size);
  // These fixed-size arrays hold one entry per vertex slot and go through AddArrayMember rather
  // than AddListMember.
  type.AddArrayMember("vertex_attrib_size", &tmxglpatch::vertex_attrib_size);
  type.AddArrayMember("vertex_attrib_offset", &tmxglpatch::vertex_attrib_offset);
  type.AddListMember("vertices", &tmxglpatch::vertices);
  type.AddListMember("index_list", &tmxglpatch::index_list);
  type.AddListMember("strip_index_list", &tmxglpatch::strip_index_list);
}

void tmxglgeometry::RegisterMembers(tm2typeinfo<tmxglgeometry>& type) {
  type.AddMember("id", &tmxglgeometry::id);
  type.AddMember("name", &tmxglgeometry::name);
  type.AddMember("matrix", &tmxglgeometry::matrix);
  // mesh and mesh_collision are pointer members and patch_list is a list of pointers, which
  // matches the geometry's ownership of its patches.
  type.AddPointerMember("mesh", &tmxglgeometry::mesh);
  type.AddPointerMember("mesh_collision", &tmxglgeometry::mesh_collision);
  type.AddPointerListMember("patch_list", &tmxglgeometry::patch_list);
}

void tmxglgeometry_reference::RegisterMembers(tm2typeinfo<tmxglgeometry_reference>& type) {
  type.AddMember("name", &tmxglgeometry_reference::name);
  type.AddMember("matrix", &tmxglgeometry_reference::matrix);
  type.AddMember("ref_id", &tmxglgeometry_reference::ref_id);
  type.AddMember("ref_name", &tmxglgeometry_reference::ref_name);
}

void tmxglgeometry_virtual::RegisterMembers(tm2typeinfo<tmxglgeometry_virtual>& type) {
  type.AddMember("name", &tmxglgeometry_virtual::name);
  type.AddMember("matrix", &tmxglgeometry_virtual::matrix);
}

void tmxglscene::RegisterMembers(tm2typeinfo<tmxglscene>& type) {
  // Materials and geometries are held through pointers and deleted by the scene's destructor;
  // reference and virtual geometries are plain value lists.
  type.AddPointerListMember("material_list", &tmxglscene::material_list);
  type.AddPointerListMember("geometry_list", &tmxglscene::geometry_list);
  type.AddListMember("reference_geometry_list", &tmxglscene::reference_geometry_list);
  type.AddListMember("virtual_geometry_list", &tmxglscene::virtual_geometry_list);
}

// Each call only reaches a descriptor; registering a type does not register
// the element types of its lists, which are reached when first needed.
void tmxglscene_register_types() {
  tm2typeinfo<tmxglscene>::Instance();
  tm2typeinfo<tmxglmaterial>::Instance();
  // The texture entry type has no RegisterMembers in this file, but its descriptor is reached
  // directly, beside the types registered above.
  tm2typeinfo<tm_tmtexture_index_pair>::Instance();
  tm2typeinfo<tm_shader_fixed_uniform>::Instance();
  tm2typeinfo<tmxglmesh>::Instance();
  tm2typeinfo<tmxglpatch>::Instance();
  tm2typeinfo<tmxglgeometry>::Instance();
  tm2typeinfo<tmxglgeometry_reference>::Instance();
  tm2typeinfo<tmxglgeometry_virtual>::Instance();
}

// ---------------------------------------------------------------------------
// Constructors and owners

tmxglpatch::tmxglpatch(tmstring patch_name) : spare_name(std::move(patch_name)) {
  // -1 marks every slot as absent from the vertex format until one is laid out; the patch's name
  // goes to spare_name.
  for (int s = 0; s < kSlotCount; ++s) vertex_attrib_offset[s] = -1;
}

tmxglgeometry::tmxglgeometry() = default;

// The caller's patch list is taken by non-const reference and moved from, so the pointers pass to
// this geometry, whose destructor deletes them.
tmxglgeometry::tmxglgeometry(tmstring geometry_name, const tmmatrix4t<double>& geometry_matrix,
                             tmslist<tmxglpatch*>& patches)
    : name(std::move(geometry_name)), matrix(geometry_matrix), patch_list(std::move(patches)) {}

tmxglgeometry::~tmxglgeometry() {
  // Each patch in the list is deleted; the list itself is freed by its own destructor.
  for (tmxglpatch* patch : patch_list) delete patch;
}

tmxglscene::~tmxglscene() {
  // Geometries, with their patches, are deleted before materials; a null entry does no harm, since
  // deleting null does nothing.
  for (tmxglgeometry* geometry : geometry_list) delete geometry;
  for (tmxglmaterial* material : material_list) delete material;
}
