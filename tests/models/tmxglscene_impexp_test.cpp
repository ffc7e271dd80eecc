// The exchange scene records: registered layout, defaults of records made by a
// file read, ownership (moves, shared texture counts, the material pointer
// list), the material helpers and the check of patches read from files.

#include "models/tmxglscene_impexp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "core/tm2typeinfo.h"
#include "core/tmlog.h"
#include "tests/support/host_profile_env.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Narrow;

// Shallow copies of the buffer-owning records must not compile.
static_assert(!std::is_copy_constructible_v<tmxglpatch_impexp>);
static_assert(!std::is_copy_assignable_v<tmxglpatch_impexp>);
static_assert(!std::is_copy_constructible_v<tmxglgeometry_impexp>);
static_assert(!std::is_copy_assignable_v<tmxglgeometry_impexp>);
static_assert(!std::is_copy_constructible_v<tmxglscene_impexp>);
// Geometries and patches must move without throwing; the tests below move patches into geometries
// and geometries into the scene.
static_assert(std::is_nothrow_move_constructible_v<tmxglgeometry_impexp>);
static_assert(std::is_nothrow_move_constructible_v<tmxglpatch_impexp>);

// One expected registered property: its name and the name of its registered type.
struct member_row {
  const char* name;
  const char* type;
};

template <class T>
void ExpectMembers(uint64_t expected_id, std::initializer_list<member_row> rows) {
  tm2typeinfobase& type = tm2typeinfo<T>::Instance();
  SCOPED_TRACE(type.GetName().text);
  if (expected_id != 0) {
    EXPECT_EQ(type.GetTypeId(), expected_id);
  }
  EXPECT_EQ(type.GetTypeId(), tmliteral::FromCString(type.GetName().text).hash);
  EXPECT_EQ(type.GetBases().Count(), 0u);
  const auto& properties = type.GetProperties();
  ASSERT_EQ(properties.Count(), rows.size());
  uint64_t i = 0;
  for (const member_row& row : rows) {
    EXPECT_STREQ(properties[i]->GetName().text, row.name);
    EXPECT_EQ(Narrow(properties[i]->GetTypeName()), row.type) << row.name;
    EXPECT_EQ(properties[i]->GetFlags(), 0u);
    ++i;
  }
}

TEST(ExchangeModel, RegisteredLayout) {
  // Registration runs before any type info is read. Only the material's id is pinned to a fixed
  // value; the other types are checked through the name hash alone. Members used elsewhere in
  // these tests, such as the patch's material pointer, the geometry's skinned flag and an entry's
  // texture reference, are not in these lists.
  tmxglscene_impexp_register_types();
  ExpectMembers<tmxglscene_impexp>(0, {{"material_list", "pointer_list_tmxglmaterial_impexp"},
                                       {"geometry_list", "list_tmxglgeometry_impexp"},
                                       {"reference_geometry_list", "list_tmxglgeometry_reference_impexp"},
                                       {"virtual_geometry_list", "list_tmxglgeometry_virtual_impexp"}});
  ExpectMembers<tmxglmaterial_impexp>(0xb11046c4e9efe71cull,
                                      {{"name", "string8"},
                                       {"shader_hint", "string8"},
                                       {"texture_list", "list_tm_tmtexture_index_pair_impexp"},
                                       {"uniform_list", "list_tm_shader_fixed_uniform_impexp"}});
  ExpectMembers<tm_tmtexture_index_pair_impexp>(0, {{"channel", "string8"},
                                                    {"name", "string8"},
                                                    {"repeat_s", "bool"},
                                                    {"repeat_t", "bool"},
                                                    {"uvscaling", "float32"}});
  ExpectMembers<tm_shader_fixed_uniform_impexp>(
      0, {{"uniform_name", "string8"}, {"value_list", "list_float32"}});
  ExpectMembers<tmxglpatch_impexp>(0, {{"num_vertices", "uint32"},
                                       {"num_faces", "uint32"},
                                       {"material_id", "int32"},
                                       {"vertex_format_size", "int32"},
                                       {"vertex_attrib_size", "array_int32"},
                                       {"vertex_attrib_offset", "array_int32"},
                                       {"vertex_list", "list_float64"},
                                       {"index_list", "list_uint32"},
                                       {"face_attrib_list", "list_uint32"}});
  ExpectMembers<tmxglgeometry_impexp>(0, {{"id", "int32"},
                                          {"name", "string8"},
                                          {"matrix", "matrix4_float64"},
                                          {"matrix_local", "matrix4_float64"},
                                          {"patch_list", "list_tmxglpatch_impexp"}});
  ExpectMembers<tmxglgeometry_reference_impexp>(
      0, {{"name", "string8"}, {"matrix", "matrix4_float64"}, {"ref_id", "int32"}, {"ref_name", "string8"}});
  ExpectMembers<tmxglgeometry_virtual_impexp>(0, {{"name", "string8"}, {"matrix", "matrix4_float64"}});
}

TEST(ExchangeModel, RecordsMadeByAFileReadAreZero) {
  const tmmatrix4t<double> identity;
  // CreateDefault makes the object the way a file read does, and it is released through the same
  // type info with DestroyObject.
  auto* patch = static_cast<tmxglpatch_impexp*>(tm2typeinfo<tmxglpatch_impexp>::Instance().CreateDefault());
  EXPECT_EQ(patch->material_id, 0);
  EXPECT_EQ(patch->vertex_format_size, 0);
  EXPECT_EQ(patch->material, nullptr);
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(patch->vertex_attrib_size[s], 0);
    // Offsets start at 0 here, not at the -1 a built patch uses for absent slots, so such a patch
    // fails IsConsistent until read values fill it (see the all-zero row of PatchCheck).
    EXPECT_EQ(patch->vertex_attrib_offset[s], 0);
  }
  tm2typeinfo<tmxglpatch_impexp>::Instance().DestroyObject(patch);

  tmxglgeometry_impexp geometry;
  EXPECT_EQ(geometry.id, 0);
  EXPECT_FALSE(geometry.skinned);
  for (int i = 0; i < 16; ++i) {
    // A default-constructed matrix is the reference, so both geometry matrices must start equal to
    // it.
    EXPECT_EQ(geometry.matrix.m[i], identity.m[i]);
    EXPECT_EQ(geometry.matrix_local.m[i], identity.m[i]);
  }
  tmxglgeometry_reference_impexp reference;
  EXPECT_EQ(reference.ref_id, 0);
  tm_tmtexture_index_pair_impexp entry;
  // A texture entry starts with a uv scaling of 1, not 0.
  EXPECT_EQ(entry.uvscaling, 1.0f);
  EXPECT_FALSE(entry.repeat_s);
  EXPECT_TRUE(entry.texture.IsEmpty());
  // The pointer list makes materials with an empty name.
  tmxglscene_impexp scene;
  // Property 0 is material_list, as the registered layout above shows.
  tm2propertyinfo* list = tm2typeinfo<tmxglscene_impexp>::Instance().GetProperties()[0];
  auto* material = static_cast<tmxglmaterial_impexp*>(list->AppendElement(&scene));
  ASSERT_EQ(scene.material_list.Count(), 1u);
  EXPECT_TRUE(material->name.IsEmpty());
  // Clear only empties the pointer list, so the material made by AppendElement has to be deleted
  // here by hand.
  list->Clear(&scene);  // drops the pointer, not the material
  EXPECT_EQ(scene.material_list.Count(), 0u);
  delete material;
}

// Builds a shared texture whose two names are both the given name. The entries' repeat flags come
// out as the clamp flags inverted: with the defaults, clamp_s 0 gives repeat_s true and clamp_t 1
// gives repeat_t false, as the SetTexture test checks.
tmtexture_ref MakeTexture(const char* name, int32_t clamp_s = 0, int32_t clamp_t = 1,
                          float uvscaling = 1.0f) {
  tmtexturevalue value(1, clamp_s, clamp_t, uvscaling, 0, 1.0f, tmstring(name), tmstring(name));
  return tmtexturevalue::CreateShared(value);
}

TEST(ExchangeModel, TextureEntriesShareTheirTexture) {
  tmtexture_ref texture = MakeTexture("wood.png");
  {
    tm_tmtexture_index_pair_impexp entry;
    entry.channel = tmstring("diffuse");
    entry.texture = texture;
    // The local reference and the entry each hold one use.
    EXPECT_EQ(texture.UseCount(), 2);
    {
      tm_tmtexture_index_pair_impexp copy(entry);
      EXPECT_EQ(texture.UseCount(), 3);
      EXPECT_EQ(Narrow(copy.channel), "diffuse");
    }
    EXPECT_EQ(texture.UseCount(), 2);
    // Growing a list of entries keeps the counts.
    tmslist<tm_tmtexture_index_pair_impexp> list;
    for (int i = 0; i < 30; ++i) list.PushBack(entry);
    // One use for texture, one for entry and one for each of the 30 list entries: 32. Copies made
    // while the list grows leave no extra uses behind.
    EXPECT_EQ(texture.UseCount(), 32);
  }
  EXPECT_EQ(texture.UseCount(), 1);

  tm_tmtexture_index_pair_impexp empty;
  empty.name = tmstring("lost.png");
  tm_tmtexture_index_pair_impexp empty_copy(empty);
  // An entry without a texture copies its own name and stays without a texture.
  EXPECT_TRUE(empty_copy.texture.IsEmpty());
  EXPECT_EQ(Narrow(empty_copy.name), "lost.png");

  // The last entry that holds a texture takes it out of the registry.
  const uint64_t before = tmtexture_registry::GetCount();
  {
    tm_tmtexture_index_pair_impexp last;
    last.texture = std::move(texture);
  }
  EXPECT_EQ(tmtexture_registry::GetCount(), before - 1);
}

TEST(ExchangeModel, GeometriesAndPatchesMoveIntoTheScene) {
  tmxglscene_impexp scene;
  for (int g = 0; g < 12; ++g) {
    tmxglgeometry_impexp geometry;
    geometry.id = g;
    geometry.skinned = (g % 2) == 1;
    geometry.name = tmstring("geometry");
    tmxglpatch_impexp patch;
    patch.num_vertices = 3;
    for (int i = 0; i < 9; ++i) patch.vertex_list.PushBack(i);
    const double* buffer = patch.vertex_list.Data();
    // AppendPatch moves: the added patch keeps the very buffer the local one had, and the local
    // list is left empty.
    tmxglpatch_impexp* added = geometry.AppendPatch(std::move(patch));
    EXPECT_EQ(added->vertex_list.Data(), buffer) << "moved, not copied";
    EXPECT_TRUE(patch.vertex_list.IsEmpty());
    // AppendGeometry moves the whole geometry, its patch list and name included.
    scene.AppendGeometry(std::move(geometry));
    EXPECT_TRUE(geometry.patch_list.IsEmpty());
    EXPECT_TRUE(geometry.name.IsEmpty());
  }
  ASSERT_EQ(scene.geometry_list.Count(), 12u);
  // Odd ids are skinned, so the last geometry, id 11, is; its patch's ninth double is the 8 pushed
  // in the loop.
  EXPECT_TRUE(scene.geometry_list[11].skinned);
  EXPECT_EQ(scene.geometry_list[11].id, 11);
  EXPECT_EQ(scene.geometry_list[11].patch_list[0].vertex_list[8], 8.0);

  tmxglgeometry_reference_impexp reference;
  reference.name = tmstring("copy");
  reference.ref_id = 4;
  reference.ref_name = tmstring("geometry");
  scene.AppendReference(std::move(reference));
  tmxglgeometry_virtual_impexp record;
  record.name = tmstring("door_virtual");
  scene.AppendVirtual(std::move(record));
  EXPECT_EQ(scene.reference_geometry_list[0].ref_id, 4);
  EXPECT_EQ(Narrow(scene.virtual_geometry_list[0].name), "door_virtual");
}

TEST(ExchangeModel, ClearKeepsMaterialsAndAllowsRefill) {
  tmtexture_ref texture = MakeTexture("a.png");
  // The scene's material list holds plain pointers and the scene does not delete the material, so
  // the test owns it and deletes it at the end.
  auto* material = new tmxglmaterial_impexp(tmstring("m"));
  material->SetTexture(tmstring("diffuse"), texture);
  tmxglscene_impexp scene;
  for (int round = 0; round < 2; ++round) {
    scene.material_list.PushBack(material);
    tmxglgeometry_impexp geometry;
    geometry.AppendPatch(tmxglpatch_impexp());
    scene.AppendGeometry(std::move(geometry));
    scene.AppendReference(tmxglgeometry_reference_impexp());
    scene.AppendVirtual(tmxglgeometry_virtual_impexp());
    // Clear frees the storage of all four lists, so each capacity goes back to 0, yet the material
    // keeps its name and its texture entry and is pushed again in the next round.
    scene.Clear();
    EXPECT_EQ(scene.material_list.Count(), 0u);
    EXPECT_EQ(scene.material_list.Capacity(), 0u);
    EXPECT_EQ(scene.geometry_list.Capacity(), 0u);
    EXPECT_EQ(scene.reference_geometry_list.Capacity(), 0u);
    EXPECT_EQ(scene.virtual_geometry_list.Capacity(), 0u);
    ASSERT_EQ(material->texture_list.Count(), 1u);
    EXPECT_EQ(Narrow(material->name), "m");
  }
  delete material;
  // SetTexture took the local reference over, so deleting the material drops the texture's last
  // use; a count of 0 also needs every earlier test to have released its textures.
  EXPECT_EQ(tmtexture_registry::GetCount(), 0u);
}

// --- material helpers -------------------------------------------------------

TEST(MaterialHelpers, SetTextureInsertsOrReplacesByChannel) {
  tmxglmaterial_impexp material(tmstring("m"));
  tmtexture_ref diffuse = MakeTexture("wood.png", 0, 1, 2.0f);
  tmtexture_ref bump = MakeTexture("bump.png", 1, 0);
  // SetTexture on a new channel appends an entry that takes the caller's reference over.
  material.SetTexture(tmstring("diffuse"), diffuse);
  material.SetTexture(tmstring("bump"), bump);
  // The entries hold the only use of their textures; the callers' references
  // are left empty after an append.
  EXPECT_TRUE(diffuse.IsEmpty());
  ASSERT_EQ(material.texture_list.Count(), 2u);
  const tm_tmtexture_index_pair_impexp& first = material.texture_list[0];
  EXPECT_EQ(Narrow(first.channel), "diffuse");
  EXPECT_EQ(Narrow(first.name), "wood.png");
  // Clamp 0 on s and clamp 1 on t give repeat_s true and repeat_t false; the uv scaling 2 is
  // copied.
  EXPECT_TRUE(first.repeat_s);
  EXPECT_FALSE(first.repeat_t);
  EXPECT_EQ(first.uvscaling, 2.0f);
  EXPECT_EQ(first.texture.UseCount(), 1);

  // Setting a channel again replaces in place and hands the old texture back.
  tmtexture_ref stone = MakeTexture("stone.png", 1, 1, 0.5f);
  const tmtexturevalue* stone_value = stone.Get();
  const tmtexturevalue* wood_value = material.texture_list[0].texture.Get();
  // Replacing swaps: the entry in the same list position now holds stone, and the caller's stone
  // reference now holds the old wood texture.
  material.SetTexture(tmstring("diffuse"), stone);
  ASSERT_EQ(material.texture_list.Count(), 2u);
  EXPECT_EQ(material.texture_list[0].texture.Get(), stone_value);
  EXPECT_EQ(Narrow(material.texture_list[0].name), "stone.png");
  EXPECT_FALSE(material.texture_list[0].repeat_s);
  EXPECT_EQ(material.texture_list[0].uvscaling, 0.5f);
  EXPECT_EQ(stone.Get(), wood_value);
  EXPECT_EQ(Narrow(material.texture_list[1].channel), "bump");
  const uint64_t registered = tmtexture_registry::GetCount();
  // Releasing that handed-back reference is the wood texture's last use, so the registry loses one
  // entry.
  tmtexturevalue::ReleaseShared(stone);  // the wood texture's last use
  EXPECT_EQ(tmtexture_registry::GetCount(), registered - 1);

  // The very texture the entry holds: nothing changes, the caller keeps its use.
  tmtexture_ref same = material.texture_list[0].texture;
  material.SetTexture(tmstring("diffuse"), same);
  EXPECT_EQ(same.Get(), stone_value);
  // Two uses, the entry and same: nothing was swapped or taken over.
  EXPECT_EQ(same.UseCount(), 2);

  // An empty reference is refused.
  tmlog::SetFileName(tmstring());
  tmtexture_ref none;
  // specular is a new channel, yet nothing is appended for an empty reference.
  material.SetTexture(tmstring("specular"), none);
  EXPECT_EQ(material.texture_list.Count(), 2u);
  // AppendTexture refuses it as well and returns nullptr instead of an entry.
  EXPECT_EQ(tmxglmaterial_impexp::AppendTexture(material.texture_list, tmstring("x"), none), nullptr);
}

TEST(MaterialHelpers, AppendTextureTakesTheReferenceOver) {
  tmslist<tm_tmtexture_index_pair_impexp> list;
  tmtexture_ref texture = MakeTexture("a.png");
  tmtexture_ref keep = texture;
  // The channel may be the text of an entry of the list itself.
  tm_tmtexture_index_pair_impexp* entry =
      tmxglmaterial_impexp::AppendTexture(list, tmstring("diffuse"), texture);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(texture.IsEmpty());
  for (int i = 0; i < 10; ++i) {
    tmtexture_ref more = keep;
    // list[0].channel lies inside the list being grown, yet every appended entry still gets the
    // channel diffuse, as the check of the eleventh entry shows.
    tmxglmaterial_impexp::AppendTexture(list, list[0].channel, more);
  }
  EXPECT_EQ(list.Count(), 11u);
  EXPECT_EQ(Narrow(list[10].channel), "diffuse");
  // keep plus eleven entries make 12; each more was emptied by its append, so its end of scope
  // gives no use back.
  EXPECT_EQ(keep.UseCount(), 12);
}

// One material of the equality table: shader hint, second gloss value, optional texture with its
// clamp_s, uv scaling and channel, and the material name.
struct material_spec {
  const char* hint;
  float uniform_value;
  const char* texture;  // null: no texture entry
  int32_t clamp_s;
  float uvscaling;
  const char* channel;
  const char* name;
};

// Every material gets one uniform, gloss, with the values 0.25 and the spec's value; the texture,
// if any, has clamp_t 1 and is set on the spec's channel. The caller deletes the result.
tmxglmaterial_impexp* Make(const material_spec& spec) {
  auto* m = new tmxglmaterial_impexp(tmstring(spec.name));
  m->shader_hint = tmstring(spec.hint);
  tm_shader_fixed_uniform_impexp* uniform = m->uniform_list.PushBackDefault();
  uniform->uniform_name = tmstring("gloss");
  uniform->value_list.PushBack(0.25f);
  uniform->value_list.PushBack(spec.uniform_value);
  if (spec.texture != nullptr) {
    tmtexture_ref texture = MakeTexture(spec.texture, spec.clamp_s, 1, spec.uvscaling);
    m->SetTexture(tmstring(spec.channel), texture);
  }
  return m;
}

TEST(MaterialHelpers, EqualityTable) {
  const material_spec base{"standard", 1.0f, "wood.png", 0, 1.0f, "diffuse", "a"};
  const struct {
    const char* what;
    material_spec other;
    bool equal;
  } cases[] = {
      {"identical", base, true},
      {"only the name differs", {"standard", 1.0f, "wood.png", 0, 1.0f, "diffuse", "b"}, true},
      {"shader hint", {"glass", 1.0f, "wood.png", 0, 1.0f, "diffuse", "a"}, false},
      {"shader hint case", {"Standard", 1.0f, "wood.png", 0, 1.0f, "diffuse", "a"}, false},
      {"uniform value", {"standard", 1.5f, "wood.png", 0, 1.0f, "diffuse", "a"}, false},
      {"minus zero equals zero", {"standard", 1.0f, "wood.png", 0, 1.0f, "diffuse", "a"}, true},
      {"texture file name", {"standard", 1.0f, "wood2.png", 0, 1.0f, "diffuse", "a"}, false},
      {"clamping", {"standard", 1.0f, "wood.png", 1, 1.0f, "diffuse", "a"}, false},
      {"uv scaling", {"standard", 1.0f, "wood.png", 0, 2.0f, "diffuse", "a"}, false},
      {"channel", {"standard", 1.0f, "wood.png", 0, 1.0f, "bump", "a"}, false},
      {"texture count", {"standard", 1.0f, nullptr, 0, 1.0f, "diffuse", "a"}, false},
  };
  tmxglmaterial_impexp* a = Make(base);
  // Each pair is compared both ways, so IsEqual must give the same answer in either order. The
  // name alone never makes two materials unequal, while the shader hint is compared with its case.
  for (const auto& c : cases) {
    tmxglmaterial_impexp* b = Make(c.other);
    EXPECT_EQ(a->IsEqual(*b), c.equal) << c.what;
    EXPECT_EQ(b->IsEqual(*a), c.equal) << c.what;
    delete b;
  }

  // 0 against -0 in a uniform.
  tmxglmaterial_impexp* z = Make(base);
  tmxglmaterial_impexp* nz = Make(base);
  // The first gloss value, 0.25 from Make, is set to 0 in one material and to -0 in the other;
  // these compare equal.
  z->uniform_list[0].value_list[0] = 0.0f;
  nz->uniform_list[0].value_list[0] = -0.0f;
  EXPECT_TRUE(z->IsEqual(*nz));
  // NaN makes a material unequal even to itself.
  z->uniform_list[0].value_list[0] = std::nanf("");
  // With a NaN value the comparison fails, so a material is not even equal to itself.
  EXPECT_FALSE(z->IsEqual(*z));

  // Entries in another order are different.
  tmxglmaterial_impexp two_a(tmstring("x"));
  tmxglmaterial_impexp two_b(tmstring("x"));
  tmtexture_ref t1 = MakeTexture("1.png");
  tmtexture_ref t2 = MakeTexture("2.png");
  tmtexture_ref t1b = t1;
  tmtexture_ref t2b = t2;
  two_a.SetTexture(tmstring("diffuse"), t1);
  two_a.SetTexture(tmstring("bump"), t2);
  two_b.SetTexture(tmstring("bump"), t2b);
  two_b.SetTexture(tmstring("diffuse"), t1b);
  // Same channels and textures set in the opposite order: entries are compared by position, not
  // matched by channel.
  EXPECT_FALSE(two_a.IsEqual(two_b));

  // Entries without a texture compare their own values.
  tmxglmaterial_impexp loaded_a(tmstring("l"));
  tmxglmaterial_impexp loaded_b(tmstring("l"));
  // Entries pushed straight into the list without a texture, as a file read leaves them; here
  // their names decide.
  loaded_a.texture_list.PushBackDefault()->name = tmstring("lost.png");
  loaded_b.texture_list.PushBackDefault()->name = tmstring("lost.png");
  EXPECT_TRUE(loaded_a.IsEqual(loaded_b));
  loaded_b.texture_list[0].name = tmstring("other.png");
  EXPECT_FALSE(loaded_a.IsEqual(loaded_b));
  EXPECT_FALSE(loaded_a.IsEqual(two_a));

  delete a;
  delete z;
  delete nz;
}

// --- patches read from files ------------------------------------------------

tmxglpatch_impexp GoodPatch() {
  tmxglpatch_impexp patch;
  patch.num_vertices = 3;
  patch.num_faces = 1;
  patch.vertex_format_size = 8;
  for (int s = 0; s < 8; ++s) {
    patch.vertex_attrib_size[s] = 0;
    patch.vertex_attrib_offset[s] = -1;
  }
  patch.vertex_attrib_size[0] = 3;
  patch.vertex_attrib_offset[0] = 0;
  patch.vertex_attrib_size[1] = 3;
  patch.vertex_attrib_offset[1] = 3;
  patch.vertex_attrib_size[4] = 2;
  patch.vertex_attrib_offset[4] = 6;
  for (int i = 0; i < 24; ++i) patch.vertex_list.PushBack(i);
  for (uint32_t i = 0; i < 3; ++i) patch.index_list.PushBack(i);
  return patch;
}

TEST(PatchCheck, Table) {
  const struct {
    const char* what;
    // Each row damages a fresh good patch in one way; a failing check must also give a reason.
    void (*damage)(tmxglpatch_impexp&);
    bool consistent;
  } cases[] = {
      {"good, without face attributes", [](tmxglpatch_impexp&) {}, true},
      {"face attributes for every face", [](tmxglpatch_impexp& p) { p.face_attrib_list.PushBack(1); }, true},
      {"as a file read leaves it (all zero)", [](tmxglpatch_impexp& p) { p = tmxglpatch_impexp(); }, false},
      {"format below 3", [](tmxglpatch_impexp& p) { p.vertex_format_size = 2; }, false},
      {"negative format", [](tmxglpatch_impexp& p) { p.vertex_format_size = -8; }, false},
      {"no position", [](tmxglpatch_impexp& p) { p.vertex_attrib_size[0] = 0; }, false},
      {"slot past the vertex", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[4] = 7; }, false},
      {"present slot without offset", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[1] = -1; }, false},
      {"huge slot size", [](tmxglpatch_impexp& p) { p.vertex_attrib_size[4] = 0x7fffffff; }, false},
      {"negative slot size", [](tmxglpatch_impexp& p) { p.vertex_attrib_size[5] = -1; }, false},
      {"more vertices than the list", [](tmxglpatch_impexp& p) { p.num_vertices = 4; }, false},
      {"huge vertex count", [](tmxglpatch_impexp& p) { p.num_vertices = 0xffffffffu; }, false},
      {"more faces than indices", [](tmxglpatch_impexp& p) { p.num_faces = 2; }, false},
      {"huge face count", [](tmxglpatch_impexp& p) { p.num_faces = 0xffffffffu; }, false},
      {"index out of range", [](tmxglpatch_impexp& p) { p.index_list[2] = 3; }, false},
      {"short face attributes",
       [](tmxglpatch_impexp& p) {
         // Three more indices make two faces with only one attribute: an attribute list that is
         // neither empty nor one per face is refused.
         p.num_faces = 0;
         p.index_list.PushBack(0);
         p.index_list.PushBack(1);
         p.index_list.PushBack(2);
         p.num_faces = 2;
         p.face_attrib_list.PushBack(1);
       },
       false},
  };
  for (const auto& c : cases) {
    tmxglpatch_impexp patch = GoodPatch();
    c.damage(patch);
    const char* reason = nullptr;
    EXPECT_EQ(patch.IsConsistent(&reason), c.consistent) << c.what;
    if (!c.consistent) {
      EXPECT_NE(reason, nullptr) << c.what;
    }
  }
}

// A patch of four vertices and three faces (8 doubles a vertex), the second
// face pointing past the vertices once the count is cut to the list.
tmxglpatch_impexp ThreeFacePatch() {
  tmxglpatch_impexp patch = GoodPatch();
  patch.num_vertices = 4;
  patch.num_faces = 3;
  for (int i = 24; i < 32; ++i) patch.vertex_list.PushBack(i);
  for (uint32_t i : {0u, 3u, 1u, 1u, 2u, 3u}) patch.index_list.PushBack(i);
  for (uint32_t a : {10u, 11u, 12u}) patch.face_attrib_list.PushBack(a);
  return patch;
}

TEST(PatchSalvage, Table) {
  const struct {
    const char* what;
    void (*damage)(tmxglpatch_impexp&);
    bool usable;
    // The extent MeasureForUse should report, then the indices and attributes Salvage should
    // leave.
    uint64_t vertex_count, face_count, bad_faces;
    bool has_uv0;
    std::vector<uint32_t> indices_after;
    std::vector<uint32_t> attributes_after;
  } cases[] = {
      {"intact", [](tmxglpatch_impexp&) {}, true, 4, 3, 0, true, {0, 1, 2, 0, 3, 1, 1, 2, 3}, {10, 11, 12}},
      {"as a file read leaves it (all zero)", [](tmxglpatch_impexp& p) { p = tmxglpatch_impexp(); }, false, 0, 0, 0,
       false, {}, {}},
      {"format below 3", [](tmxglpatch_impexp& p) { p.vertex_format_size = 2; }, false, 0, 0, 0, false, {}, {}},
      {"negative format", [](tmxglpatch_impexp& p) { p.vertex_format_size = -8; }, false, 0, 0, 0, false, {}, {}},
      {"position past the vertex", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[0] = 6; }, false, 0, 0, 0,
       false, {}, {}},
      {"position before the vertex", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[0] = -1; }, false, 0, 0, 0,
       false, {}, {}},
      {"position of size 0 still read as three doubles", [](tmxglpatch_impexp& p) { p.vertex_attrib_size[0] = 0; },
       true, 4, 3, 0, true, {0, 1, 2, 0, 3, 1, 1, 2, 3}, {10, 11, 12}},
      {"vertex count past the list: faces using the missing vertex go",
       [](tmxglpatch_impexp& p) { p.vertex_list.PopBack(); }, true, 3, 3, 2, true, {0, 1, 2}, {10}},
      {"huge counts are cut to the lists",
       [](tmxglpatch_impexp& p) {
         p.num_vertices = 0xffffffffu;
         p.num_faces = 0xffffffffu;
       },
       true, 4, 3, 0, true, {0, 1, 2, 0, 3, 1, 1, 2, 3}, {10, 11, 12}},
      {"fewer faces named than listed", [](tmxglpatch_impexp& p) { p.num_faces = 2; }, true, 4, 2, 0, true,
       {0, 1, 2, 0, 3, 1}, {10, 11, 12}},
      {"an index past the vertices drops its face", [](tmxglpatch_impexp& p) { p.index_list[4] = 99; }, true, 4, 3, 1,
       true, {0, 1, 2, 1, 2, 3}, {10, 12}},
      {"short face attributes are completed with 0", [](tmxglpatch_impexp& p) { p.face_attrib_list.PopBack(); }, true,
       4, 3, 0, true, {0, 1, 2, 0, 3, 1, 1, 2, 3}, {10, 11, 0}},
      {"no texture coordinates", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[4] = -1; }, true, 4, 3, 0, false,
       {0, 1, 2, 0, 3, 1, 1, 2, 3}, {10, 11, 12}},
      {"texture coordinates past the vertex", [](tmxglpatch_impexp& p) { p.vertex_attrib_offset[4] = 7; }, true, 4, 3,
       0, false, {0, 1, 2, 0, 3, 1, 1, 2, 3}, {10, 11, 12}},
      {"one texture coordinate only", [](tmxglpatch_impexp& p) { p.vertex_attrib_size[4] = 1; }, true, 4, 3, 0, false,
       {0, 1, 2, 0, 3, 1, 1, 2, 3}, {10, 11, 12}},
  };
  // Worked rows: a popped double leaves 31 doubles, so 31 / 8 = 3 whole vertices, and faces 1 and
  // 2 use vertex 3 and go, leaving face 0 and attribute 10. Huge counts are cut to the lists: 32 /
  // 8 = 4 vertices and 9 / 3 = 3 faces. With fewer faces named than listed, the attributes are
  // kept as they were.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tmxglpatch_impexp patch = ThreeFacePatch();
    c.damage(patch);
    // Salvage's result is checked against this measure: the vertex count becomes vertex_count and
    // the face count face_count minus bad_faces.
    const tmxglpatch_impexp::extent e = patch.MeasureForUse();
    EXPECT_EQ(e.usable, c.usable);
    EXPECT_EQ(e.reason != nullptr, !c.usable);
    // An unusable patch is refused whole: Salvage returns false and leaves the patch as it was,
    // checked here by its format size.
    if (!c.usable) {
      const int32_t format = patch.vertex_format_size;
      EXPECT_FALSE(patch.Salvage());
      EXPECT_EQ(patch.vertex_format_size, format);  // left as it was
      continue;
    }
    EXPECT_EQ(e.vertex_count, c.vertex_count);
    EXPECT_EQ(e.face_count, c.face_count);
    EXPECT_EQ(e.bad_faces, c.bad_faces);
    EXPECT_EQ(e.has_uv0, c.has_uv0);

    ASSERT_TRUE(patch.Salvage());
    EXPECT_TRUE(patch.IsConsistent());
    EXPECT_EQ(patch.num_vertices, c.vertex_count);
    EXPECT_EQ(patch.num_faces, c.face_count - c.bad_faces);
    // Only the indices of the kept faces are compared, the first six when two faces are named.
    EXPECT_EQ(std::vector<uint32_t>(patch.index_list.begin(), patch.index_list.begin() + 3 * patch.num_faces),
              c.indices_after);
    EXPECT_EQ(std::vector<uint32_t>(patch.face_attrib_list.begin(), patch.face_attrib_list.end()),
              c.attributes_after);
    // Salvaging again changes nothing.
    const tmxglpatch_impexp::extent again = patch.MeasureForUse();
    EXPECT_EQ(again.bad_faces, 0u);
    EXPECT_EQ(again.face_count, patch.num_faces);
  }
}

TEST(PatchCheck, DamagedPatchesAreSalvagedOrDroppedWithTheirGeometryNamed) {
  tmlog::SetFileName(tmstring());
  tmxglscene_impexp scene;
  tmxglgeometry_impexp geometry;
  geometry.name = tmstring("wing_left");
  geometry.AppendPatch(GoodPatch());
  tmxglpatch_impexp bad_index = GoodPatch();
  bad_index.index_list[0] = 99;
  geometry.AppendPatch(std::move(bad_index));
  tmxglpatch_impexp no_format = GoodPatch();
  no_format.vertex_format_size = 0;
  geometry.AppendPatch(std::move(no_format));
  tmxglpatch_impexp good = GoodPatch();
  good.vertex_list[0] = -1.0;
  geometry.AppendPatch(std::move(good));
  scene.AppendGeometry(std::move(geometry));

  // The count is of dropped patches only: the format-0 patch goes, while the bad-index patch is
  // repaired in place.
  EXPECT_EQ(scene.DropInconsistentPatches(), 1u);
  ASSERT_EQ(scene.geometry_list[0].patch_list.Count(), 3u);
  // The patch with the bad index keeps its vertices and loses its only face.
  EXPECT_EQ(scene.geometry_list[0].patch_list[1].num_faces, 0u);
  EXPECT_EQ(scene.geometry_list[0].patch_list[1].num_vertices, 3u);
  // After the drop the patch at position 2 is the fourth one added, known by its first double -1.
  EXPECT_EQ(scene.geometry_list[0].patch_list[2].vertex_list[0], -1.0);
  const std::string log = Narrow(tmlog::GetHistory());
  // Messages name the patch by its position before any drop and the geometry by its name, and each
  // ends a line.
  EXPECT_NE(log.find("ERROR:  patch 1 of geometry 'wing_left' repaired: 1 of 1 faces dropped\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR:  patch 2 of geometry 'wing_left' dropped: vertex format size below 3\n"),
            std::string::npos)
      << log;
  // A second pass finds nothing, returns 0 and adds nothing to the log.
  EXPECT_EQ(scene.DropInconsistentPatches(), 0u);
  EXPECT_EQ(Narrow(tmlog::GetHistory()), log);  // nothing left to repair
}

}  // namespace
