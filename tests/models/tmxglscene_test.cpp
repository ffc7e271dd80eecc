// The runtime scene types: registered layout, the text of every default
// object, records made by a file read, pointer-list ownership, and a round trip
// of a small scene through the text, binary and compressed forms.

#include "models/tmxglscene.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>

#include "core/tm2file.h"
#include "core/tm2typeinfo.h"
#include "core/tmlog.h"
#include "models/tmmodels_startup.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/host_profile_env.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Narrow;

// Checked at compile time: if any of these three runtime types became copy-constructible, this
// test file would no longer build.
static_assert(!std::is_copy_constructible_v<tmxglscene>);
static_assert(!std::is_copy_constructible_v<tmxglgeometry>);
static_assert(!std::is_copy_constructible_v<tmxglmaterial>);

// Writes the object's text form into a byte list and returns it as a string; a failed write is
// reported, but whatever bytes were produced are still returned.
std::string TextOf(tm2typeinfobase& type, void* object) {
  tmslist<uint8_t> out;
  EXPECT_TRUE(tm2file::WriteText(out, type, object));
  return std::string(reinterpret_cast<const char*>(out.Data()), out.Count());
}

// Parses text into target through tm2file::LoadText with a fresh link context; an ASSERT failure
// here ends only this helper, and the calling test goes on.
template <class T>
void LoadText(const std::string& text, T& target) {
  tm2link_context links;
  ASSERT_TRUE(tm2file::LoadText(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                {&tm2typeinfo<T>::Instance(), &target}, links));
}

// Expected name and type name of one registered member.
struct member_row {
  const char* name;
  const char* type;
};

// Checks the registered name, that the type id is the hash of that name, that no base type is
// registered, and that the members come in exactly the given order with the given type names.
template <class T>
void ExpectMembers(const char* type_name, std::initializer_list<member_row> rows) {
  tm2typeinfobase& type = tm2typeinfo<T>::Instance();
  SCOPED_TRACE(type_name);
  EXPECT_STREQ(type.GetName().text, type_name);
  EXPECT_EQ(type.GetTypeId(), tmliteral::FromCString(type_name).hash);
  EXPECT_EQ(type.GetBases().Count(), 0u);
  const auto& properties = type.GetProperties();
  // The count is asserted first, so the loop below never indexes past the registered members.
  ASSERT_EQ(properties.Count(), rows.size());
  uint64_t i = 0;
  for (const member_row& row : rows) {
    EXPECT_STREQ(properties[i]->GetName().text, row.name);
    EXPECT_EQ(Narrow(properties[i]->GetTypeName()), row.type) << row.name;
    ++i;
  }
}

// Unlike the exchange patch, the runtime patch names its format size vf_size, keeps its vertices
// as 32-bit floats and adds strip_index_list; the runtime scene also holds its geometries through
// a pointer list.
TEST(RuntimeScene, RegisteredLayout) {
  ExpectMembers<tmxglscene>("tmxglscene", {{"material_list", "pointer_list_tmxglmaterial"},
                                           {"geometry_list", "pointer_list_tmxglgeometry"},
                                           {"reference_geometry_list", "list_tmxglgeometry_reference"},
                                           {"virtual_geometry_list", "list_tmxglgeometry_virtual"}});
  ExpectMembers<tmxglmaterial>("tmxglmaterial", {{"name", "string8"},
                                                 {"shader_hint", "string8"},
                                                 {"texture_list", "list_tm_tmtexture_index_pair"},
                                                 {"uniform_list", "list_tm_shader_fixed_uniform"}});
  ExpectMembers<tm_tmtexture_index_pair>("tm_tmtexture_index_pair", {{"channel", "string8"},
                                                                     {"name", "string8"},
                                                                     {"repeat_s", "bool"},
                                                                     {"repeat_t", "bool"},
                                                                     {"uvscaling", "float32"}});
  ExpectMembers<tm_shader_fixed_uniform>("tm_shader_fixed_uniform",
                                         {{"uniform_name", "string8"}, {"value_list", "list_float32"}});
  ExpectMembers<tmxglmesh>("tmxglmesh",
                           {{"point_list", "list_vector3_float32"}, {"face_index_list", "list_uint32"}});
  ExpectMembers<tmxglpatch>("tmxglpatch", {{"num_vertices", "uint32"},
                                           {"num_faces", "uint32"},
                                           {"material_id", "int32"},
                                           {"vf_size", "int32"},
                                           {"vertex_attrib_size", "array_int32"},
                                           {"vertex_attrib_offset", "array_int32"},
                                           {"vertices", "list_float32"},
                                           {"index_list", "list_uint32"},
                                           {"strip_index_list", "list_uint32"}});
  ExpectMembers<tmxglgeometry>("tmxglgeometry", {{"id", "int32"},
                                                 {"name", "string8"},
                                                 {"matrix", "matrix4_float64"},
                                                 {"mesh", "pointer_tmxglmesh"},
                                                 {"mesh_collision", "pointer_tmxglmesh"},
                                                 {"patch_list", "pointer_list_tmxglpatch"}});
  ExpectMembers<tmxglgeometry_reference>(
      "tmxglgeometry_reference",
      {{"name", "string8"}, {"matrix", "matrix4_float64"}, {"ref_id", "int32"}, {"ref_name", "string8"}});
  ExpectMembers<tmxglgeometry_virtual>("tmxglgeometry_virtual",
                                       {{"name", "string8"}, {"matrix", "matrix4_float64"}});
}

// Runs the registration entry points again once the types are in use and checks that no member is
// added twice.
TEST(RuntimeScene, RegisteringAgainAddsNoMember) {
  // Joins the member counts of four types into one string, so a single comparison covers all four.
  auto counts = [] {
    return std::to_string(tm2typeinfo<tmxglscene>::Instance().GetProperties().Count()) + " " +
           std::to_string(tm2typeinfo<tmxglpatch>::Instance().GetProperties().Count()) + " " +
           std::to_string(tm2typeinfo<tm_tmtexture_index_pair>::Instance().GetProperties().Count()) + " " +
           std::to_string(tm2typeinfo<tmxglgeometry_virtual>::Instance().GetProperties().Count());
  };
  const std::string before = counts();
  // 4, 9, 5 and 2 are the member counts RegisteredLayout lists for tmxglscene, tmxglpatch,
  // tm_tmtexture_index_pair and tmxglgeometry_virtual.
  EXPECT_EQ(before, "4 9 5 2");
  tmxglscene_register_types();
  tmmodels_startup::RegisterModelTypes(true);
  tmmodels_startup::ForAC3D();
  EXPECT_EQ(counts(), before);
}

// The file around the body of one root object of type `type`.
std::string File(const char* type, const std::string& body) {
  // The body brings its own eight-space indent. For File("tmxglmesh", b) the result is
  // "<[file][][]\n    <[tmxglmesh][][]\n", then b, then "    >\n>\n".
  return std::string("<[file][][]\n    <[") + type + "][][]\n" + body + "    >\n>\n";
}

// The identity matrix as the text form writes it: 16 values, no trailing space.
const char* const kIdentity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";

// A default object of each registered type, written and compared with its full text.
TEST(RuntimeScene, TextOfEveryDefaultObject) {
  const std::string identity = kIdentity;
  struct text_case {
    tm2typeinfobase* type;
    std::string text;
  };
  // Notable defaults: a texture entry's channel reads uninitialized and its uvscaling 1, a
  // geometry's id is -1, a patch's attribute offsets are -1 with sizes 0, and every matrix is the
  // identity.
  const text_case cases[] = {
      {&tm2typeinfo<tmxglscene>::Instance(),
       File("tmxglscene",
            "        <[pointer_list_tmxglmaterial][material_list][]\n"
            "        >\n"
            "        <[pointer_list_tmxglgeometry][geometry_list][]\n"
            "        >\n"
            "        <[list_tmxglgeometry_reference][reference_geometry_list][]\n"
            "        >\n"
            "        <[list_tmxglgeometry_virtual][virtual_geometry_list][]\n"
            "        >\n")},
      {&tm2typeinfo<tmxglmaterial>::Instance(),
       File("tmxglmaterial",
            "        <[string8][name][]>\n"
            "        <[string8][shader_hint][]>\n"
            "        <[list_tm_tmtexture_index_pair][texture_list][]\n"
            "        >\n"
            "        <[list_tm_shader_fixed_uniform][uniform_list][]\n"
            "        >\n")},
      {&tm2typeinfo<tm_tmtexture_index_pair>::Instance(), File("tm_tmtexture_index_pair",
                                                               "        <[string8][channel][uninitialized]>\n"
                                                               "        <[string8][name][]>\n"
                                                               "        <[bool][repeat_s][false]>\n"
                                                               "        <[bool][repeat_t][false]>\n"
                                                               "        <[float32][uvscaling][1]>\n")},
      {&tm2typeinfo<tm_shader_fixed_uniform>::Instance(), File("tm_shader_fixed_uniform",
                                                               "        <[string8][uniform_name][]>\n"
                                                               "        <[list_float32][value_list][]>\n")},
      {&tm2typeinfo<tmxglmesh>::Instance(), File("tmxglmesh",
                                                 "        <[list_vector3_float32][point_list][]>\n"
                                                 "        <[list_uint32][face_index_list][]>\n")},
      {&tm2typeinfo<tmxglpatch>::Instance(),
       File("tmxglpatch",
            "        <[uint32][num_vertices][0]>\n"
            "        <[uint32][num_faces][0]>\n"
            "        <[int32][material_id][0]>\n"
            "        <[int32][vf_size][0]>\n"
            "        <[array_int32][vertex_attrib_size][0 0 0 0 0 0 0 0 ]>\n"
            "        <[array_int32][vertex_attrib_offset][-1 -1 -1 -1 -1 -1 -1 -1 ]>\n"
            "        <[list_float32][vertices][]>\n"
            "        <[list_uint32][index_list][]>\n"
            "        <[list_uint32][strip_index_list][]>\n")},
      // No record at all for the two null mesh pointers.
      {&tm2typeinfo<tmxglgeometry>::Instance(), File("tmxglgeometry",
                                                     "        <[int32][id][-1]>\n"
                                                     "        <[string8][name][]>\n"
                                                     "        <[matrix4_float64][matrix][" +
                                                         identity +
                                                         "]>\n"
                                                         "        <[pointer_list_tmxglpatch][patch_list][]\n"
                                                         "        >\n")},
      {&tm2typeinfo<tmxglgeometry_reference>::Instance(), File("tmxglgeometry_reference",
                                                               "        <[string8][name][]>\n"
                                                               "        <[matrix4_float64][matrix][" +
                                                                   identity +
                                                                   "]>\n"
                                                                   "        <[int32][ref_id][0]>\n"
                                                                   "        <[string8][ref_name][]>\n")},
      {&tm2typeinfo<tmxglgeometry_virtual>::Instance(), File("tmxglgeometry_virtual",
                                                             "        <[string8][name][]>\n"
                                                             "        <[matrix4_float64][matrix][" +
                                                                 identity + "]>\n")},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.type->GetName().text);
    // Each object is made and destroyed through the type's own entry points, so the loop handles
    // every type the same way.
    void* object = c.type->CreateDefault();
    ASSERT_NE(object, nullptr);
    // EXPECT rather than ASSERT, so the object is still destroyed when its text differs.
    EXPECT_EQ(TextOf(*c.type, object), c.text);
    c.type->DestroyObject(object);
  }
}

// Fields outside the registered layout never reach a file, so only their constructor values are
// checked.
TEST(RuntimeScene, DefaultsOfUnwrittenFields) {
  tmxglmesh mesh;
  tmxglgeometry geometry;
  tmxglpatch patch;
  EXPECT_EQ(mesh.radius, -1.0);
  // bounds_min starts at the largest finite double and bounds_max at its negative; one coordinate
  // of each is checked per type.
  EXPECT_EQ(mesh.bounds_min.x, 1.7976931348623157e308);
  EXPECT_EQ(mesh.bounds_max.z, -1.7976931348623157e308);
  EXPECT_EQ(geometry.radius, -1.0);
  EXPECT_EQ(geometry.bounds_min.y, 1.7976931348623157e308);
  EXPECT_EQ(patch.radius, -1.0);
  EXPECT_EQ(patch.bounds_max.x, -1.7976931348623157e308);
  EXPECT_EQ(patch.spare_pointer, nullptr);
  EXPECT_TRUE(patch.spare_text.empty());

  tmslist<tmxglpatch*> patches;
  patches.PushBack(new tmxglpatch(tmstring("p0")));
  tmmatrix4t<double> matrix;
  matrix.m[12] = 4.0;
  // The constructor takes the patches out of the given list: afterwards that list is empty and
  // patch_list holds the same patch, still named p0 in spare_name.
  tmxglgeometry built(tmstring("wing"), matrix, patches);
  EXPECT_TRUE(patches.IsEmpty());
  ASSERT_EQ(built.patch_list.Count(), 1u);
  EXPECT_EQ(Narrow(built.patch_list[0]->spare_name), "p0");
  EXPECT_EQ(built.id, -1);
  EXPECT_EQ(built.matrix.m[12], 4.0);
  EXPECT_EQ(built.mesh.Get(), nullptr);
}

// Pointer lists grown through their member info: AppendElement makes a default element and appends
// it, and Clear through the same info only empties the list.
TEST(RuntimeScene, PointerListsMakeDefaultsAndClearingDeletesNothing) {
  tmxglscene scene;
  tmxglgeometry geometry;
  tm2propertyinfo* materials = tm2typeinfo<tmxglscene>::Instance().GetProperties()[0];
  // Indices 0 and 5 are the places of material_list and patch_list in the layouts checked by
  // RegisteredLayout.
  tm2propertyinfo* patches = tm2typeinfo<tmxglgeometry>::Instance().GetProperties()[5];

  auto* material = static_cast<tmxglmaterial*>(materials->AppendElement(&scene));
  ASSERT_EQ(scene.material_list.Count(), 1u);
  EXPECT_EQ(scene.material_list[0], material);
  EXPECT_TRUE(material->name.IsEmpty());
  EXPECT_TRUE(material->texture_list.IsEmpty());

  auto* patch = static_cast<tmxglpatch*>(patches->AppendElement(&geometry));
  ASSERT_EQ(geometry.patch_list.Count(), 1u);
  // A new element starts from the constructor: offset slots at -1 and size slots at 0, as in the
  // default patch text.
  EXPECT_EQ(patch->vertex_attrib_offset[7], -1);
  EXPECT_EQ(patch->vertex_attrib_size[0], 0);

  materials->Clear(&scene);
  patches->Clear(&geometry);
  EXPECT_TRUE(scene.material_list.IsEmpty());
  EXPECT_TRUE(geometry.patch_list.IsEmpty());
  // Still alive: the lists only let go of them.
  material->name = tmstring("kept");
  patch->num_faces = 1;
  delete material;
  delete patch;
}

TEST(RuntimeScene, RecordsMadeByAReadStartFromTheirDefaults) {
  // The patch record names only its vertex count and the geometry only its
  // patches: everything else keeps the constructors' values.
  const std::string text = File("tmxglgeometry",
                                "        <[pointer_list_tmxglpatch][patch_list][]\n"
                                "            <[tmxglpatch][element][0]\n"
                                "                <[uint32][num_vertices][4]>\n"
                                "            >\n"
                                "        >\n");
  tmxglgeometry geometry;
  // The record gives the geometry no id, so it keeps -1, and the patch made by the read keeps -1
  // offsets and 0 sizes in all eight slots.
  LoadText(text, geometry);
  EXPECT_EQ(geometry.id, -1);
  ASSERT_EQ(geometry.patch_list.Count(), 1u);
  const tmxglpatch& patch = *geometry.patch_list[0];
  EXPECT_EQ(patch.num_vertices, 4u);
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(patch.vertex_attrib_offset[s], -1) << s;
    EXPECT_EQ(patch.vertex_attrib_size[s], 0) << s;
  }
}

// --- round trip -------------------------------------------------------------

tmtexture_ref MakeTexture(const char* name, int32_t clamp_s, int32_t clamp_t, float uvscaling) {
  // Uses the same string as path and name; the read-back entry reports repeat flags opposite to
  // the clamp values, so (0, 1) comes back as repeat_s true and repeat_t false.
  tmtexturevalue value(1, clamp_s, clamp_t, uvscaling, 0, 1.0f, tmstring(name), tmstring(name));
  return tmtexturevalue::CreateShared(value);
}

// Sets only entries 12 to 14 of a default-constructed matrix, the places where the text form shows
// the translation.
tmmatrix4t<double> Translation(double x, double y, double z) {
  tmmatrix4t<double> m;
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// A scene that uses every member: two materials, one with a texture entry bound to a texture and
// one set by name, a display mesh on one geometry and only a collision mesh on the other, a
// reference naming body by id 3 and by name, and a virtual point.
void FillScene(tmxglscene& scene) {
  auto* hull = new tmxglmaterial();
  hull->name = tmstring("hull");
  hull->shader_hint = tmstring("lit_specular");
  tm_tmtexture_index_pair* diffuse = hull->texture_list.PushBackDefault();
  diffuse->SetChannel(tmstring("diffuse"));
  // This entry gets its name, repeat flags and scaling from the bound texture rather than from
  // setters.
  diffuse->texture = MakeTexture("hull.dds", 0, 1, 0.5f);
  tm_tmtexture_index_pair* normal = hull->texture_list.PushBackDefault();
  // The channel sets the slot index: ExpectRoundTripped expects 5 for diffuse and 15 for
  // detail_normal.
  normal->SetChannel(tmstring("detail_normal"));
  normal->SetName(tmstring("hull_n.dds"));
  normal->SetRepeatS(true);
  normal->SetRepeatT(true);
  normal->SetUvScaling(2.0f);
  tm_shader_fixed_uniform* color = hull->uniform_list.PushBackDefault();
  color->uniform_name = tmstring("color");
  for (float v : {1.0f, 0.5f, 0.25f}) color->value_list.PushBack(v);
  scene.material_list.PushBack(hull);
  auto* glass = new tmxglmaterial();
  glass->name = tmstring("glass");
  scene.material_list.PushBack(glass);

  auto* body = new tmxglgeometry();
  body->id = 3;
  body->name = tmstring("body");
  body->matrix = Translation(1.5, -2.0, 0.125);
  body->mesh.Reset(new tmxglmesh());
  body->mesh->point_list.PushBack(tmvector3t<float>{0.5f, -1.0f, 2.0f});
  body->mesh->point_list.PushBack(tmvector3t<float>{3.0f, 0.0f, -0.25f});
  // Three face indices over two points: 0, 1, 1.
  for (uint32_t i : {0u, 1u, 1u}) body->mesh->face_index_list.PushBack(i);
  auto* patch = new tmxglpatch();
  patch->num_vertices = 3;
  patch->num_faces = 1;
  patch->material_id = 1;
  // vf_size 5 is a three-value position at offset 0 plus a two-value texture coordinate at offset
  // 3.
  patch->vf_size = 5;
  patch->vertex_attrib_size[0] = 3;
  patch->vertex_attrib_offset[0] = 0;
  patch->vertex_attrib_size[4] = 2;
  patch->vertex_attrib_offset[4] = 3;
  // Three vertices of five floats each; the values run from -1 in steps of 0.25 up to 2.5, all
  // exact in float, so they compare equal after both forms.
  for (int i = 0; i < 15; ++i) patch->vertices.PushBack(0.25f * static_cast<float>(i) - 1.0f);
  for (uint32_t i : {0u, 1u, 2u}) patch->index_list.PushBack(i);
  // The strip list is the index list reversed, so a mix-up of the two lists would show.
  for (uint32_t i : {2u, 1u, 0u}) patch->strip_index_list.PushBack(i);
  body->patch_list.PushBack(patch);
  scene.geometry_list.PushBack(body);

  auto* hitbox = new tmxglgeometry();
  hitbox->id = 4;
  hitbox->name = tmstring("hitbox");
  hitbox->mesh_collision.Reset(new tmxglmesh());
  hitbox->mesh_collision->point_list.PushBack(tmvector3t<float>{1.0f, 1.0f, 1.0f});
  scene.geometry_list.PushBack(hitbox);

  tmxglgeometry_reference* reference = scene.reference_geometry_list.PushBackDefault();
  reference->name = tmstring("body_copy");
  reference->matrix = Translation(10.0, 0.0, 0.0);
  reference->ref_id = 3;
  reference->ref_name = tmstring("body");
  tmxglgeometry_virtual* eye = scene.virtual_geometry_list.PushBackDefault();
  eye->name = tmstring("eyepoint");
  eye->matrix = Translation(0.0, 0.75, 1.25);
}

// Exact comparison works because every translation used here is a short binary fraction such as
// 0.125 that the text form writes in full.
void ExpectMatrix(const tmmatrix4t<double>& a, const tmmatrix4t<double>& b) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a.m[i], b.m[i]) << i;
}

// Checks one texture entry after a read; slot is the index set from the channel name.
void ExpectEntry(const tm_tmtexture_index_pair& e, int32_t slot, const char* name, bool repeat_s,
                 bool repeat_t, float uvscaling) {
  EXPECT_EQ(e.slot.index, slot);
  EXPECT_EQ(Narrow(e.name), name);
  EXPECT_EQ(e.repeat_s, repeat_s) << name;
  EXPECT_EQ(e.repeat_t, repeat_t) << name;
  EXPECT_EQ(e.uvscaling, uvscaling) << name;
  EXPECT_TRUE(e.texture.IsEmpty());  // textures are not part of the file
}

void ExpectRoundTripped(const tmxglscene& s) {
  // Counts are asserted before the elements they guard are read.
  ASSERT_EQ(s.material_list.Count(), 2u);
  const tmxglmaterial& hull = *s.material_list[0];
  EXPECT_EQ(Narrow(hull.name), "hull");
  EXPECT_EQ(Narrow(hull.shader_hint), "lit_specular");
  ASSERT_EQ(hull.texture_list.Count(), 2u);
  // The first entry reports its bound texture: hull.dds, repeated along s only.
  ExpectEntry(hull.texture_list[0], 5, "hull.dds", true, false, 0.5f);
  ExpectEntry(hull.texture_list[1], 15, "hull_n.dds", true, true, 2.0f);
  ASSERT_EQ(hull.uniform_list.Count(), 1u);
  EXPECT_EQ(Narrow(hull.uniform_list[0].uniform_name), "color");
  ASSERT_EQ(hull.uniform_list[0].value_list.Count(), 3u);
  EXPECT_EQ(hull.uniform_list[0].value_list[2], 0.25f);
  EXPECT_EQ(Narrow(s.material_list[1]->name), "glass");
  EXPECT_TRUE(s.material_list[1]->texture_list.IsEmpty());

  ASSERT_EQ(s.geometry_list.Count(), 2u);
  const tmxglgeometry& body = *s.geometry_list[0];
  EXPECT_EQ(body.id, 3);
  EXPECT_EQ(Narrow(body.name), "body");
  ExpectMatrix(body.matrix, Translation(1.5, -2.0, 0.125));
  ASSERT_NE(body.mesh.Get(), nullptr);
  // body has no collision mesh, so its null pointer must survive the round trip as null.
  EXPECT_EQ(body.mesh_collision.Get(), nullptr);
  ASSERT_EQ(body.mesh->point_list.Count(), 2u);
  EXPECT_EQ(body.mesh->point_list[0].y, -1.0f);
  EXPECT_EQ(body.mesh->point_list[1].z, -0.25f);
  ASSERT_EQ(body.mesh->face_index_list.Count(), 3u);
  EXPECT_EQ(body.mesh->face_index_list[2], 1u);
  ASSERT_EQ(body.patch_list.Count(), 1u);
  const tmxglpatch& patch = *body.patch_list[0];
  EXPECT_EQ(patch.num_vertices, 3u);
  EXPECT_EQ(patch.num_faces, 1u);
  EXPECT_EQ(patch.material_id, 1);
  EXPECT_EQ(patch.vf_size, 5);
  // Only slots 0 and 4 are used; the rest keep size 0 and offset -1 from the constructor.
  const int32_t sizes[8] = {3, 0, 0, 0, 2, 0, 0, 0};
  const int32_t offsets[8] = {0, -1, -1, -1, 3, -1, -1, -1};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(patch.vertex_attrib_size[i], sizes[i]) << i;
    EXPECT_EQ(patch.vertex_attrib_offset[i], offsets[i]) << i;
  }
  ASSERT_EQ(patch.vertices.Count(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(patch.vertices[i], 0.25f * static_cast<float>(i) - 1.0f) << i;
  ASSERT_EQ(patch.index_list.Count(), 3u);
  EXPECT_EQ(patch.index_list[2], 2u);
  ASSERT_EQ(patch.strip_index_list.Count(), 3u);
  EXPECT_EQ(patch.strip_index_list[0], 2u);

  const tmxglgeometry& hitbox = *s.geometry_list[1];
  EXPECT_EQ(hitbox.id, 4);
  EXPECT_EQ(hitbox.mesh.Get(), nullptr);
  ASSERT_NE(hitbox.mesh_collision.Get(), nullptr);
  EXPECT_EQ(hitbox.mesh_collision->point_list.Count(), 1u);
  EXPECT_TRUE(hitbox.patch_list.IsEmpty());

  ASSERT_EQ(s.reference_geometry_list.Count(), 1u);
  EXPECT_EQ(Narrow(s.reference_geometry_list[0].name), "body_copy");
  ExpectMatrix(s.reference_geometry_list[0].matrix, Translation(10.0, 0.0, 0.0));
  EXPECT_EQ(s.reference_geometry_list[0].ref_id, 3);
  EXPECT_EQ(Narrow(s.reference_geometry_list[0].ref_name), "body");
  ASSERT_EQ(s.virtual_geometry_list.Count(), 1u);
  EXPECT_EQ(Narrow(s.virtual_geometry_list[0].name), "eyepoint");
  ExpectMatrix(s.virtual_geometry_list[0].matrix, Translation(0.0, 0.75, 1.25));
}

// The text follows the registered layout, so the material list comes first and the bound texture's
// name and flags appear in its first entry.
TEST(RuntimeScene, TextStartsWithTheMaterials) {
  tmxglscene scene;
  FillScene(scene);
  const std::string text = TextOf(tm2typeinfo<tmxglscene>::Instance(), &scene);
  const std::string head =
      "<[file][][]\n"
      "    <[tmxglscene][][]\n"
      "        <[pointer_list_tmxglmaterial][material_list][]\n"
      "            <[tmxglmaterial][element][0]\n"
      "                <[string8][name][hull]>\n"
      "                <[string8][shader_hint][lit_specular]>\n"
      "                <[list_tm_tmtexture_index_pair][texture_list][]\n"
      "                    <[tm_tmtexture_index_pair][element][0]\n"
      "                        <[string8][channel][diffuse]>\n"
      "                        <[string8][name][hull.dds]>\n"
      "                        <[bool][repeat_s][true]>\n"
      "                        <[bool][repeat_t][false]>\n"
      "                        <[float32][uvscaling][0.5]>\n"
      "                    >\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // The hitbox writes its collision mesh and no display mesh.
  EXPECT_NE(text.find("                <[string8][name][hitbox]>\n"
                      "                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]>\n"
                      "                <[pointer_tmxglmesh][mesh_collision][]\n"
                      "                    <[list_vector3_float32][point_list][(1 1 1) ]>\n"),
            std::string::npos)
      << text;
}

// Writes the scene into two in-memory images, text and binary, and reads each back through the
// same Load call.
TEST(RuntimeScene, RoundTripThroughTextAndBinary) {
  tmxglscene scene;
  FillScene(scene);
  tm2typeinfobase& type = tm2typeinfo<tmxglscene>::Instance();

  tm2file text_file;
  ASSERT_TRUE(tm2file::WriteText(text_file.image, type, &scene));
  tm2file binary_file;
  tm2file::WriteBinary(binary_file.image, type, &scene);

  for (tm2file* file : {&text_file, &binary_file}) {
    SCOPED_TRACE(file == &text_file ? "text" : "binary");
    tmxglscene read;
    tm2link_context links;
    ASSERT_TRUE(file->Load(tmstring("scene"), {&type, &read}, tmstring(), links));
    ExpectRoundTripped(read);
    // Writing what was read gives the same text again.
    EXPECT_EQ(TextOf(type, &read), TextOf(type, &scene));
  }
}

// The same round trip through files in gtest's temporary folder; one LoadFile call reads both, so
// the reader itself tells text from binary.
TEST(RuntimeScene, RoundTripThroughFiles) {
  tmxglscene scene;
  FillScene(scene);
  tm2typeinfobase& type = tm2typeinfo<tmxglscene>::Instance();
  const std::string folder = ::testing::TempDir();
  const tmstring text_path((folder + "runtime_scene.txt").c_str());
  const tmstring packed_path((folder + "runtime_scene.bin").c_str());
  ASSERT_TRUE(tm2file::SaveText(text_path, type, &scene));
  tm2file writer;
  ASSERT_TRUE(writer.SaveBinary(packed_path, type, &scene, true, tmstring()));

  for (const tmstring* path : {&text_path, &packed_path}) {
    SCOPED_TRACE(Narrow(*path));
    tmxglscene read;
    tm2file file;
    ASSERT_TRUE(file.LoadFile(*path, {&type, &read}, tmstring()));
    ExpectRoundTripped(read);
  }
}

}  // namespace

namespace {

// The readers refuse files whose objects would take far more memory than the
// file's size accounts for. Files the writers make never come near: a scene of
// many objects that are as small as the writer allows (every member at its
// default) loads back in text and binary form, runtime and exchange types alike.
template <class Scene>
void ExpectManyEmptyObjectsLoad(Scene& scene, uint64_t materials, uint64_t geometries) {
  // Writes the scene in binary and text, loads each form into a fresh scene and checks the
  // material and geometry counts.
  const tm2typeinfobase& type = tm2typeinfo<Scene>::Instance();
  tmslist<uint8_t> binary;
  tm2file::WriteBinary(binary, type, &scene);
  tmslist<uint8_t> text;
  ASSERT_TRUE(tm2file::WriteText(text, type, &scene));
  for (const tmslist<uint8_t>* image : {&binary, &text}) {
    SCOPED_TRACE(image == &binary ? "binary" : "text");
    Scene back;
    tm2file file;
    // Copies the written bytes into the file's image so Load reads from memory.
    file.image = *image;
    tm2link_context links;
    // On failure, prints the first 400 characters of the log history, where the reader's reason
    // is.
    ASSERT_TRUE(file.Load(tmstring("many.qgd"), {&tm2typeinfo<Scene>::Instance(), &back}, tmstring(), links))
        << Narrow(tmlog::GetHistory()).substr(0, 400);
    EXPECT_EQ(back.material_list.Count(), materials);
    EXPECT_EQ(back.geometry_list.Count(), geometries);
    // The exchange scene's loaded materials are allocated by the reader and deleted here by hand,
    // as DeleteMaterials does in the save test.
    if constexpr (std::is_same_v<Scene, tmxglscene_impexp>) {
      for (tmxglmaterial_impexp* material : back.material_list) delete material;
    }
  }
}

TEST(RuntimeScene, FilesOfManyDefaultObjectsPassTheReadersBound) {
  // 4000 of each kind: a material with one default texture entry and one default uniform, a
  // geometry with one default patch, a reference and a virtual geometry, all at their defaults.
  const uint64_t n = 4000;
  tmxglscene scene;
  for (uint64_t i = 0; i < n; ++i) {
    tmxglmaterial* material = new tmxglmaterial;
    material->texture_list.PushBackDefault();
    material->uniform_list.PushBackDefault();
    scene.material_list.PushBack(material);
    tmxglgeometry* geometry = new tmxglgeometry;
    geometry->patch_list.PushBack(new tmxglpatch);
    scene.geometry_list.PushBack(geometry);
    scene.reference_geometry_list.PushBackDefault();
    scene.virtual_geometry_list.PushBackDefault();
  }
  ExpectManyEmptyObjectsLoad(scene, n, n);

  tmxglscene_impexp exchange;
  for (uint64_t i = 0; i < n; ++i) {
    tmxglmaterial_impexp* material = new tmxglmaterial_impexp;
    material->texture_list.PushBackDefault();
    material->uniform_list.PushBackDefault();
    exchange.material_list.PushBack(material);
    // The exchange geometry and patch lists hold values, so PushBackDefault builds them in place;
    // only materials are held by pointer.
    exchange.geometry_list.PushBackDefault()->patch_list.PushBackDefault();
    exchange.reference_geometry_list.PushBackDefault();
    exchange.virtual_geometry_list.PushBackDefault();
  }
  ExpectManyEmptyObjectsLoad(exchange, n, n);
  // These materials were made with new above, so they are deleted by hand.
  for (tmxglmaterial_impexp* material : exchange.material_list) delete material;
}

}  // namespace
