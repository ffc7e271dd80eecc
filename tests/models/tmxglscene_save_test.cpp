// The scene writer: the text twin and the binary record of a small scene,
// worked out by hand from the file format; material index resolution; round
// trips through the loader; failed writes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "core/tmlog.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/host_profile_env.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/orvex_test_support.h"
#include "tests/support/record_builder.h"

namespace {

using orvex_test::Narrow;
using orvex_test::ReadText;

// True when stat succeeds on the path, so it answers for a file and for a folder alike; the tests
// use it to see that Save left a geometry file behind.
bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Test fixture whose files all go into the base fixture's temporary folder, named with the prefix
// orvex_scene_; In places a name inside that folder, and dir_ is the folder itself.
class SceneSave : public orvex_test::temp_folder_test {
 protected:
  SceneSave() : temp_folder_test("orvex_scene_") {}
  void SetUp() override {
    temp_folder_test::SetUp();
    tmlog::SetFileName(tmstring());
  }
  // Only a shorter name for In; both are used below for the same kind of path.
  std::string Path(const char* name) const { return In(name); }
};

// One material with one texture entry and one uniform; one geometry with one
// triangle built by the patch builder.
struct one_triangle {
  // The scene's material_list stores only the address of this material, so it is declared before
  // scene: members are destroyed in reverse order, so the scene goes first while the material is
  // still alive.
  tmxglmaterial_impexp material{tmstring("mat0")};
  tmxglscene_impexp scene;

  // Builds the scene by hand so that every expected byte and line below can be traced back to a
  // value set here.
  one_triangle() {
    material.shader_hint = tmstring("standard");
    // The second and third arguments come out in the text as opposite repeat flags: 0 gives
    // repeat_s true and 1 gives repeat_t false. 0.1f reaches the text as 0.100000001490116, the
    // float's exact value printed to fifteen digits, and only the last string, wood.png, is
    // written as the entry's name.
    tmtexturevalue value(1, 0, 1, 0.1f, 0, 1.0f, tmstring("c:/maps/wood.png"), tmstring("wood.png"));
    tmtexture_ref texture = tmtexturevalue::CreateShared(value);
    material.SetTexture(tmstring("diffuse"), texture);
    // Two values, so the text shows "0.5 2 ": each number of a list is followed by one space, the
    // last one too.
    tm_shader_fixed_uniform_impexp* uniform = material.uniform_list.PushBackDefault();
    uniform->uniform_name = tmstring("gloss");
    uniform->value_list.PushBack(0.5f);
    uniform->value_list.PushBack(2.0f);
    scene.material_list.PushBack(&material);

    // Each corner fills three slots: slot 0 with the position, slot 1 with (0, 0, 1) and slot 4
    // with the texture coordinate. The built patch stores them as attribute sizes 3, 3 and 2 at
    // offsets 0, 3 and 6, an eight-value vertex, with offset -1 for every unused slot.
    tmslist<tmxglpatch_corner> corners;
    const double positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const double uvs[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    // Corner 1, for example, becomes "1 0 0 0 0 1 1 0" in the vertex list: position (1, 0, 0),
    // then (0, 0, 1), then texture coordinate (1, 0).
    for (int k = 0; k < 3; ++k) {
      tmxglpatch_corner c;
      for (int i = 0; i < 3; ++i) c.slot[0][i] = positions[k][i];
      c.slot[1][2] = 1.0;
      c.slot[4][0] = uvs[k][0];
      c.slot[4][1] = uvs[k][1];
      corners.PushBack(c);
    }
    tmslist<uint32_t> attribs;
    // One attribute for the one face; it comes back as the face_attrib_list "5 ".
    attribs.PushBack(5);
    size_t faces = 0;
    size_t vertices = 0;
    tmxglgeometry_impexp geometry;
    geometry.id = 7;
    geometry.name = tmstring("box");
    // Entries 12 to 14 hold the translation, so the text writes this matrix as "1 0 0 0 0 1 0 0 0
    // 0 1 0 1 2 3 1" while matrix_local stays the identity.
    geometry.matrix.m[12] = 1;
    geometry.matrix.m[13] = 2;
    geometry.matrix.m[14] = 3;
    tmxglpatch_impexp patch;
    tmxglpatch_impexp::BuildFromCorners(patch, corners, attribs, &material, true, 1, 0, 0, faces, vertices);
    // Any stale value would do: Save overwrites it with the index of the patch's material in
    // material_list, here 0, and the first test reads the scene afterwards to see that the new
    // value stays in memory.
    patch.material_id = 42;  // the writer resolves it
    geometry.AppendPatch(std::move(patch));
    scene.AppendGeometry(std::move(geometry));
  }
};

// The exact text twin expected for one_triangle. Every level indents four more spaces; a record
// reads <[type][name][value]>, list elements are named element with their index as value, lists
// and arrays of numbers end each number with a space, and a matrix has no trailing space.
const char kOneTriangleText[] =
    "<[file][][]\n"
    "    <[tmxglscene_impexp][][]\n"
    "        <[pointer_list_tmxglmaterial_impexp][material_list][]\n"
    "            <[tmxglmaterial_impexp][element][0]\n"
    "                <[string8][name][mat0]>\n"
    "                <[string8][shader_hint][standard]>\n"
    "                <[list_tm_tmtexture_index_pair_impexp][texture_list][]\n"
    "                    <[tm_tmtexture_index_pair_impexp][element][0]\n"
    "                        <[string8][channel][diffuse]>\n"
    "                        <[string8][name][wood.png]>\n"
    "                        <[bool][repeat_s][true]>\n"
    "                        <[bool][repeat_t][false]>\n"
    "                        <[float32][uvscaling][0.100000001490116]>\n"
    "                    >\n"
    "                >\n"
    "                <[list_tm_shader_fixed_uniform_impexp][uniform_list][]\n"
    "                    <[tm_shader_fixed_uniform_impexp][element][0]\n"
    "                        <[string8][uniform_name][gloss]>\n"
    "                        <[list_float32][value_list][0.5 2 ]>\n"
    "                    >\n"
    "                >\n"
    "            >\n"
    "        >\n"
    "        <[list_tmxglgeometry_impexp][geometry_list][]\n"
    "            <[tmxglgeometry_impexp][element][0]\n"
    "                <[int32][id][7]>\n"
    "                <[string8][name][box]>\n"
    "                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1]>\n"
    "                <[matrix4_float64][matrix_local][1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]>\n"
    "                <[list_tmxglpatch_impexp][patch_list][]\n"
    "                    <[tmxglpatch_impexp][element][0]\n"
    "                        <[uint32][num_vertices][3]>\n"
    "                        <[uint32][num_faces][1]>\n"
    "                        <[int32][material_id][0]>\n"
    "                        <[int32][vertex_format_size][8]>\n"
    "                        <[array_int32][vertex_attrib_size][3 3 0 0 2 0 0 0 ]>\n"
    "                        <[array_int32][vertex_attrib_offset][0 3 -1 -1 6 -1 -1 -1 ]>\n"
    "                        <[list_float64][vertex_list][0 0 0 0 0 1 0 0 1 0 0 0 0 1 1 0 0 1 0 0 0 1 0 1 "
    "]>\n"
    "                        <[list_uint32][index_list][0 1 2 ]>\n"
    "                        <[list_uint32][face_attrib_list][5 ]>\n"
    "                    >\n"
    "                >\n"
    "            >\n"
    "        >\n"
    "        <[list_tmxglgeometry_reference_impexp][reference_geometry_list][]\n"
    "        >\n"
    "        <[list_tmxglgeometry_virtual_impexp][virtual_geometry_list][]\n"
    "        >\n"
    "    >\n"
    ">\n";

// Even an empty scene writes all four lists, each as an opening line and a closing line with
// nothing between them.
const char kEmptySceneText[] =
    "<[file][][]\n"
    "    <[tmxglscene_impexp][][]\n"
    "        <[pointer_list_tmxglmaterial_impexp][material_list][]\n"
    "        >\n"
    "        <[list_tmxglgeometry_impexp][geometry_list][]\n"
    "        >\n"
    "        <[list_tmxglgeometry_reference_impexp][reference_geometry_list][]\n"
    "        >\n"
    "        <[list_tmxglgeometry_virtual_impexp][virtual_geometry_list][]\n"
    "        >\n"
    "    >\n"
    ">\n";

// Saves with both paths and checks the twin byte for byte, that Save wrote the resolved index back
// into the patch, and that the geometry file exists.
TEST_F(SceneSave, TextTwinOfOneTriangleByteForByte) {
  one_triangle t;
  const std::string qgd = Path("model.qgd");
  const std::string txt = Path("model.qgd.txt");
  EXPECT_TRUE(t.scene.Save(tmstring(qgd.c_str()), tmstring(txt.c_str())));
  EXPECT_EQ(ReadText(txt), kOneTriangleText);
  // 0 is the material's place in material_list; the 42 set in one_triangle is gone once Save
  // returns.
  EXPECT_EQ(t.scene.geometry_list[0].patch_list[0].material_id, 0);
  EXPECT_TRUE(Exists(qgd));
}

// --- binary record, built from the record rules -------------------------------

using record_bytes = orvex_test::record_builder;

// Fixed ids passed to the record builder: the first seven as the type id of leaf records, the last
// two as the tags of the file record and of the root object record. Types and members not listed
// here get their ids from Id and Tag.
constexpr uint64_t kBool = 0xc101010101010101ull;
constexpr uint64_t kInt32 = 0xc34634723ed123a2ull;
constexpr uint64_t kUInt32 = 0xc23e709884af8c9eull;
constexpr uint64_t kFloat32 = 0xb8eaac75a0647f08ull;
constexpr uint64_t kFloat64 = 0xb82349a9e5cba34full;
constexpr uint64_t kMatrix = 0x39890127a0ef821aull;
constexpr uint64_t kString8 = 0xa428768cbd736e62ull;
constexpr uint64_t kObjectTag = 0x26d45b846b0825ceull;
constexpr uint64_t kFileTag = 0xec5f6d20cb86e3c3ull;

// Both hash a name the same way; the two names only show whether the result is used as a type id
// or as a member tag.
uint64_t Id(const char* type_name) { return tmliteral::FromCString(type_name).hash; }
uint64_t Tag(const char* name) { return tmliteral::FromCString(name).hash; }

// Str gives the builder's byte form of an 8-bit string and Raw the plain bytes of a list of
// numbers of type T.
std::vector<uint8_t> Str(const char* s) { return record_bytes::String8(s); }
template <class T>
std::vector<uint8_t> Raw(std::initializer_list<T> values) {
  return record_bytes::Raw<T>(values);
}

// The expected record is built by hand from the record rules, then compared with the writer's
// output in memory and with the saved file.
TEST_F(SceneSave, BinaryRecordOfOneTriangle) {
  one_triangle t;
  const std::string qgd = Path("model.qgd");
  // An empty text path, so only the geometry file is written.
  ASSERT_TRUE(t.scene.Save(tmstring(qgd.c_str()), tmstring()));

  // Open returns a handle that the matching Close takes, so the closes come in the reverse order
  // of the opens, mirroring the nesting of the text twin.
  record_bytes e;
  const uint64_t scene_id = Id("tmxglscene_impexp");
  // The file record and the root object record carry the same scene type id and differ only in
  // their tag.
  const size_t file = e.Open(scene_id, kFileTag);
  const size_t object = e.Open(scene_id, kObjectTag);
  {
    // A list record and each of its elements are opened with the element type and the member's
    // tag; unlike the text, the binary form has no separate list type such as
    // pointer_list_tmxglmaterial_impexp.
    const size_t list = e.Open(Id("tmxglmaterial_impexp"), Tag("material_list"));
    const size_t element = e.Open(Id("tmxglmaterial_impexp"), Tag("material_list"));
    e.Leaf(kString8, "name", Str("mat0"));
    e.Leaf(kString8, "shader_hint", Str("standard"));
    const size_t textures = e.Open(Id("tm_tmtexture_index_pair_impexp"), Tag("texture_list"));
    const size_t entry = e.Open(Id("tm_tmtexture_index_pair_impexp"), Tag("texture_list"));
    e.Leaf(kString8, "channel", Str("diffuse"));
    e.Leaf(kString8, "name", Str("wood.png"));
    // A bool leaf holds a single byte, 1 for true and 0 for false.
    e.Leaf(kBool, "repeat_s", {1});
    e.Leaf(kBool, "repeat_t", {0});
    e.Leaf(kFloat32, "uvscaling", Raw<float>({0.1f}));
    e.Close(entry);
    e.Close(textures);
    const size_t uniforms = e.Open(Id("tm_shader_fixed_uniform_impexp"), Tag("uniform_list"));
    const size_t uniform = e.Open(Id("tm_shader_fixed_uniform_impexp"), Tag("uniform_list"));
    e.Leaf(kString8, "uniform_name", Str("gloss"));
    // A whole list of numbers is one leaf of the element type: here both floats, 0.5 and 2, in one
    // float32 leaf.
    e.Leaf(kFloat32, "value_list", Raw<float>({0.5f, 2.0f}));
    e.Close(uniform);
    e.Close(uniforms);
    e.Close(element);
    e.Close(list);
  }
  {
    const size_t list = e.Open(Id("tmxglgeometry_impexp"), Tag("geometry_list"));
    const size_t element = e.Open(Id("tmxglgeometry_impexp"), Tag("geometry_list"));
    e.Leaf(kInt32, "id", Raw<int32_t>({7}));
    e.Leaf(kString8, "name", Str("box"));
    // A matrix leaf holds its 16 doubles in the same order as the text writes them.
    e.Leaf(kMatrix, "matrix", Raw<double>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    e.Leaf(kMatrix, "matrix_local", Raw<double>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    const size_t patches = e.Open(Id("tmxglpatch_impexp"), Tag("patch_list"));
    const size_t patch = e.Open(Id("tmxglpatch_impexp"), Tag("patch_list"));
    e.Leaf(kUInt32, "num_vertices", Raw<uint32_t>({3}));
    e.Leaf(kUInt32, "num_faces", Raw<uint32_t>({1}));
    // The resolved index, not the 42 set before Save.
    e.Leaf(kInt32, "material_id", Raw<int32_t>({0}));
    e.Leaf(kInt32, "vertex_format_size", Raw<int32_t>({8}));
    // Arrays are written in full, all eight slots, used or not.
    e.Leaf(kInt32, "vertex_attrib_size", Raw<int32_t>({3, 3, 0, 0, 2, 0, 0, 0}));
    e.Leaf(kInt32, "vertex_attrib_offset", Raw<int32_t>({0, 3, -1, -1, 6, -1, -1, -1}));
    e.Leaf(kFloat64, "vertex_list",
           Raw<double>({0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1}));
    e.Leaf(kUInt32, "index_list", Raw<uint32_t>({0, 1, 2}));
    e.Leaf(kUInt32, "face_attrib_list", Raw<uint32_t>({5}));
    e.Close(patch);
    e.Close(patches);
    e.Close(element);
    e.Close(list);
  }
  // An empty list is a record opened and closed at once, with nothing inside.
  e.Close(e.Open(Id("tmxglgeometry_reference_impexp"), Tag("reference_geometry_list")));
  e.Close(e.Open(Id("tmxglgeometry_virtual_impexp"), Tag("virtual_geometry_list")));
  e.Close(object);
  e.Close(file);

  tmslist<uint8_t> written;
  // WriteBinary gives the record in memory, before any file step; comparing the sizes first stops
  // the test before a long element-by-element mismatch report.
  tm2file::WriteBinary(written, tm2typeinfo<tmxglscene_impexp>::Instance(), &t.scene);
  ASSERT_EQ(written.Count(), e.bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), e.bytes);

  // The file holds that record, compressed or (when compression gains too
  // little) as it is.
  const std::string bytes = ReadText(qgd);
  // Equal size is taken as the stored-as-is case, where the file must match the record byte for
  // byte; otherwise the file must start with the fixed 64-bit value checked below.
  if (bytes.size() == e.bytes.size()) {
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), e.bytes);
  } else {
    ASSERT_GE(bytes.size(), 8u);
    uint64_t first = 0;
    // Reads the first eight bytes as a little-endian number: byte 7 is shifted in first and ends
    // up highest, byte 0 lowest, so bytes 01 00 00 00 00 00 00 00 give 1.
    for (int i = 7; i >= 0; --i) first = (first << 8) | static_cast<uint8_t>(bytes[i]);
    EXPECT_EQ(first, 0xb7eb3cb7c724feb5ull);
  }
}

// Compares two exchange scenes member by member; the ASSERT on each count returns from the helper
// before an index could run past the shorter list. Uniform values, indices and face attributes are
// compared by count only.
void ExpectSameScene(const tmxglscene_impexp& a, const tmxglscene_impexp& b) {
  ASSERT_EQ(a.material_list.Count(), b.material_list.Count());
  for (uint64_t i = 0; i < a.material_list.Count(); ++i) {
    const tmxglmaterial_impexp& ma = *a.material_list[i];
    const tmxglmaterial_impexp& mb = *b.material_list[i];
    EXPECT_EQ(ma.name, mb.name);
    EXPECT_EQ(ma.shader_hint, mb.shader_hint);
    ASSERT_EQ(ma.texture_list.Count(), mb.texture_list.Count());
    for (uint64_t j = 0; j < ma.texture_list.Count(); ++j) {
      EXPECT_EQ(ma.texture_list[j].channel, mb.texture_list[j].channel);
      EXPECT_EQ(ma.texture_list[j].name, mb.texture_list[j].name);
      EXPECT_EQ(ma.texture_list[j].repeat_s, mb.texture_list[j].repeat_s);
      EXPECT_EQ(ma.texture_list[j].repeat_t, mb.texture_list[j].repeat_t);
      EXPECT_EQ(ma.texture_list[j].uvscaling, mb.texture_list[j].uvscaling);
    }
    ASSERT_EQ(ma.uniform_list.Count(), mb.uniform_list.Count());
    for (uint64_t j = 0; j < ma.uniform_list.Count(); ++j) {
      EXPECT_EQ(ma.uniform_list[j].uniform_name, mb.uniform_list[j].uniform_name);
      ASSERT_EQ(ma.uniform_list[j].value_list.Count(), mb.uniform_list[j].value_list.Count());
    }
  }
  ASSERT_EQ(a.geometry_list.Count(), b.geometry_list.Count());
  for (uint64_t g = 0; g < a.geometry_list.Count(); ++g) {
    const tmxglgeometry_impexp& ga = a.geometry_list[g];
    const tmxglgeometry_impexp& gb = b.geometry_list[g];
    EXPECT_EQ(ga.id, gb.id);
    EXPECT_EQ(ga.name, gb.name);
    // All 16 entries of the world matrix, compared exactly.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ga.matrix.m[i], gb.matrix.m[i]);
    ASSERT_EQ(ga.patch_list.Count(), gb.patch_list.Count());
    for (uint64_t p = 0; p < ga.patch_list.Count(); ++p) {
      const tmxglpatch_impexp& pa = ga.patch_list[p];
      const tmxglpatch_impexp& pb = gb.patch_list[p];
      EXPECT_EQ(pa.num_vertices, pb.num_vertices);
      EXPECT_EQ(pa.num_faces, pb.num_faces);
      EXPECT_EQ(pa.material_id, pb.material_id);
      EXPECT_EQ(pa.vertex_format_size, pb.vertex_format_size);
      EXPECT_TRUE(pa.vertex_attrib_size == pb.vertex_attrib_size);
      EXPECT_TRUE(pa.vertex_attrib_offset == pb.vertex_attrib_offset);
      ASSERT_EQ(pa.vertex_list.Count(), pb.vertex_list.Count());
      for (uint64_t v = 0; v < pa.vertex_list.Count(); ++v) EXPECT_EQ(pa.vertex_list[v], pb.vertex_list[v]);
      ASSERT_EQ(pa.index_list.Count(), pb.index_list.Count());
      ASSERT_EQ(pa.face_attrib_list.Count(), pb.face_attrib_list.Count());
    }
  }
  ASSERT_EQ(a.reference_geometry_list.Count(), b.reference_geometry_list.Count());
  for (uint64_t r = 0; r < a.reference_geometry_list.Count(); ++r) {
    EXPECT_EQ(a.reference_geometry_list[r].name, b.reference_geometry_list[r].name);
    EXPECT_EQ(a.reference_geometry_list[r].ref_id, b.reference_geometry_list[r].ref_id);
    EXPECT_EQ(a.reference_geometry_list[r].ref_name, b.reference_geometry_list[r].ref_name);
  }
  ASSERT_EQ(a.virtual_geometry_list.Count(), b.virtual_geometry_list.Count());
}

// The reader's materials belong to the reader.
void DeleteMaterials(tmxglscene_impexp& scene) {
  // Each listed material was allocated by the reader, so it is deleted here; Clear then empties
  // the scene's lists, which would otherwise hold dangling pointers.
  for (tmxglmaterial_impexp* m : scene.material_list) delete m;
  scene.Clear();
}

TEST_F(SceneSave, LoadAndSaveRoundTrip) {
  one_triangle t;
  // A reference and a virtual geometry are added so that all four lists of the scene carry an
  // element through the round trip.
  tmxglgeometry_reference_impexp reference;
  reference.name = tmstring("box_copy");
  reference.ref_id = 7;
  reference.ref_name = tmstring("box");
  t.scene.AppendReference(std::move(reference));
  tmxglgeometry_virtual_impexp door;
  door.name = tmstring("door_virtual");
  t.scene.AppendVirtual(std::move(door));

  const std::string first = Path("first.qgd");
  const std::string first_txt = Path("first.qgd.txt");
  ASSERT_TRUE(t.scene.Save(tmstring(first.c_str()), tmstring(first_txt.c_str())));

  // Both forms read back into the same scene.
  for (const std::string& path : {first, first_txt}) {
    // The same LoadFile call reads the binary file and its text twin, so the form is recognised by
    // the reader and not chosen by the test.
    SCOPED_TRACE(path);
    tmxglscene_impexp loaded;
    tm2file file;
    ASSERT_TRUE(file.LoadFile(tmstring(path.c_str()), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &loaded},
                              tmstring()));
    // 0 means the reader dropped no patch of this scene as inconsistent.
    EXPECT_EQ(loaded.DropInconsistentPatches(), 0u);
    ExpectSameScene(t.scene, loaded);
    // The file names materials by index only; until the reader binds them a
    // patch has no material and would be written with -1.
    EXPECT_EQ(loaded.geometry_list[0].patch_list[0].material, nullptr);
    // Binds each patch's material from its material_id; index 0 picks material_list[0].
    loaded.BindPatchMaterials();
    EXPECT_EQ(loaded.geometry_list[0].patch_list[0].material, loaded.material_list[0]);

    // A loaded scene saves to the same text again.
    const std::string again_txt = Path("again.qgd.txt");
    const std::string again = Path("again.qgd");
    ASSERT_TRUE(loaded.Save(tmstring(again.c_str()), tmstring(again_txt.c_str())));
    EXPECT_EQ(ReadText(again_txt), ReadText(first_txt));
    DeleteMaterials(loaded);
  }
}

// An empty scene in both forms, then a load of its file into a scene that is not empty.
TEST_F(SceneSave, EmptyScene) {
  tmxglscene_impexp scene;
  const std::string qgd = Path("empty.qgd");
  const std::string txt = Path("empty.qgd.txt");
  ASSERT_TRUE(scene.Save(tmstring(qgd.c_str()), tmstring(txt.c_str())));
  EXPECT_EQ(ReadText(txt), kEmptySceneText);

  record_bytes e;
  const size_t file = e.Open(Id("tmxglscene_impexp"), kFileTag);
  const size_t object = e.Open(Id("tmxglscene_impexp"), kObjectTag);
  e.Close(e.Open(Id("tmxglmaterial_impexp"), Tag("material_list")));
  e.Close(e.Open(Id("tmxglgeometry_impexp"), Tag("geometry_list")));
  e.Close(e.Open(Id("tmxglgeometry_reference_impexp"), Tag("reference_geometry_list")));
  e.Close(e.Open(Id("tmxglgeometry_virtual_impexp"), Tag("virtual_geometry_list")));
  e.Close(object);
  e.Close(file);
  // Pins the builder's own output for six records with no leaves, so a change to the record rules
  // shows here before the comparison with the writer.
  ASSERT_EQ(e.bytes.size(), 192u);
  tmslist<uint8_t> written;
  tm2file::WriteBinary(written, tm2typeinfo<tmxglscene_impexp>::Instance(), &scene);
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), e.bytes);

  tmxglscene_impexp loaded;
  loaded.AppendVirtual(tmxglgeometry_virtual_impexp());  // replaced by the file's empty list
  tm2file image;
  ASSERT_TRUE(image.LoadFile(tmstring(qgd.c_str()), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &loaded},
                             tmstring()));
  EXPECT_EQ(loaded.material_list.Count(), 0u);
  EXPECT_EQ(loaded.geometry_list.Count(), 0u);
  EXPECT_EQ(loaded.virtual_geometry_list.Count(), 0u);
}

// Four patches per geometry cover a material listed twice, one listed after an unused entry, one
// not listed and no material at all.
TEST_F(SceneSave, MaterialIndexResolution) {
  tmxglmaterial_impexp a(tmstring("a"));
  tmxglmaterial_impexp b(tmstring("b"));
  tmxglmaterial_impexp unlisted(tmstring("c"));
  tmxglmaterial_impexp unused(tmstring("d"));
  tmxglscene_impexp scene;
  scene.material_list.PushBack(&a);
  scene.material_list.PushBack(&unused);
  scene.material_list.PushBack(&b);
  // a sits at indices 0 and 3, so its patch must get 0.
  scene.material_list.PushBack(&a);  // listed twice: the first index counts

  const struct {
    tmxglmaterial_impexp* material;
    int32_t id;
  } cases[] = {{&a, 0}, {&b, 2}, {&unlisted, -1}, {nullptr, -1}};
  // Two geometries, so the resolution must reach every geometry and not only the first.
  for (int g = 0; g < 2; ++g) {
    tmxglgeometry_impexp geometry;
    for (const auto& c : cases) {
      tmxglpatch_impexp patch;
      patch.material = c.material;
      // 99 is none of the expected ids, so each check proves that Save wrote a value.
      patch.material_id = 99;
      geometry.AppendPatch(std::move(patch));
    }
    scene.AppendGeometry(std::move(geometry));
  }
  const std::string qgd = Path("ids.qgd");
  const std::string txt = Path("ids.qgd.txt");
  ASSERT_TRUE(scene.Save(tmstring(qgd.c_str()), tmstring(txt.c_str())));
  for (const tmxglgeometry_impexp& geometry : scene.geometry_list) {
    // The patch index is streamed with a failure, so a report names the case that broke.
    for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(geometry.patch_list[i].material_id, cases[i].id) << i;
  }
  // A material that no patch uses is still written.
  EXPECT_NE(ReadText(txt).find("<[string8][name][d]>"), std::string::npos);
  // The materials are stack objects; reading a's name after Clear shows that Clear left the listed
  // material itself alone.
  scene.Clear();
  EXPECT_EQ(Narrow(a.name), "a");
}

// The other direction, from stored ids to pointers, including ids that fall outside the list.
TEST_F(SceneSave, BindPatchMaterialsFromIndices) {
  tmxglmaterial_impexp a(tmstring("a"));
  tmxglmaterial_impexp b(tmstring("b"));
  tmxglscene_impexp scene;
  scene.material_list.PushBack(&a);
  scene.material_list.PushBack(&b);
  tmxglgeometry_impexp geometry;
  // With two materials, 1 and 0 are valid; -1, 2 (one past the end) and the largest int32 are not,
  // and each gives null.
  const int32_t ids[] = {1, 0, -1, 2, 0x7fffffff};
  tmxglmaterial_impexp* const expected[] = {&b, &a, nullptr, nullptr, nullptr};
  for (int32_t id : ids) {
    tmxglpatch_impexp patch;
    patch.material_id = id;
    // Every patch starts bound to a, so the null results show that a bad id clears a stale pointer
    // rather than keeping it.
    patch.material = &a;
    geometry.AppendPatch(std::move(patch));
  }
  scene.AppendGeometry(std::move(geometry));
  scene.BindPatchMaterials();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(scene.geometry_list[0].patch_list[i].material, expected[i]) << ids[i];
}

// Three failures: a geometry file in a missing folder, a twin in a missing folder, and a folder
// that cannot be written.
TEST_F(SceneSave, FailedWritesAreLoggedWithTheirPath) {
  one_triangle t;
  const std::string missing = In("no_such_folder/model.qgd");
  const std::string missing_txt = In("no_such_folder/model.qgd.txt");
  EXPECT_FALSE(t.scene.Save(tmstring(missing.c_str()), tmstring(missing_txt.c_str())));
  std::string log = Narrow(tmlog::GetHistory());
  // The message names the exact path; the history keeps all earlier messages, so find is used
  // rather than a comparison of the whole log.
  EXPECT_NE(log.find("ERROR:  cannot write the geometry file '" + missing + "'\n"), std::string::npos) << log;
  // The twin follows the geometry file: it is not tried after a failure.
  EXPECT_EQ(log.find("text form"), std::string::npos) << log;

  // A failed text twin does not undo the geometry file, and the result is the
  // geometry file's.
  const std::string qgd = Path("model.qgd");
  // Set to true first, so false can only come from Save.
  bool text_written = true;
  // true despite the failed twin: the result follows the geometry file alone.
  EXPECT_TRUE(t.scene.Save(tmstring(qgd.c_str()), tmstring(missing_txt.c_str()), &text_written));
  EXPECT_TRUE(Exists(qgd));
  EXPECT_FALSE(text_written);
  // The history now holds both saves' messages; the twin's error must be among them.
  log = Narrow(tmlog::GetHistory());
  EXPECT_NE(log.find("ERROR:  cannot write the text form of the scene to '" + missing_txt + "'\n"),
            std::string::npos)
      << log;

  // A failed write keeps the user's previous file.
  const std::string keep = Path("keep.qgd");
  { std::ofstream(keep) << "previous"; }
  ::chmod(dir_.c_str(), 0500);
  // The folder is made read-only (0500: readable and searchable, not writable) just before this
  // Save and restored to 0700 straight after it, before any check.
  const bool written = t.scene.Save(tmstring(keep.c_str()), tmstring());
  ::chmod(dir_.c_str(), 0700);
  // A process with effective user id 0 ignores the folder's permissions, so the checks are made
  // only for other users.
  if (::geteuid() != 0) {
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadText(keep), "previous");
  }
}

TEST_F(SceneSave, FailedGeometryWriteLeavesTheEarlierTextTwin) {
  // An earlier export left its text twin; now the geometry file's name is
  // taken by a folder, which no write can replace (for root neither).
  one_triangle t;
  const std::string qgd = Path("model.qgd");
  const std::string txt = Path("model.qgd.txt");
  // The geometry goes to earlier.qgd while the twin is named model.qgd.txt, so the twin exists
  // while model.qgd does not.
  ASSERT_TRUE(t.scene.Save(tmstring(Path("earlier.qgd").c_str()), tmstring(txt.c_str())));
  const std::string earlier_twin = ReadText(txt);
  ASSERT_EQ(earlier_twin, kOneTriangleText);
  // A folder now stands where model.qgd would go.
  ASSERT_EQ(::mkdir(qgd.c_str(), 0700), 0);

  // An empty scene's twin would read kEmptySceneText, so finding the earlier twin unchanged shows
  // that no twin was written.
  tmxglscene_impexp empty;
  bool text_written = true;
  // Save fails on the folder and must report the twin as not written, since it was never tried.
  EXPECT_FALSE(empty.Save(tmstring(qgd.c_str()), tmstring(txt.c_str()), &text_written));
  EXPECT_FALSE(text_written);
  EXPECT_EQ(ReadText(txt), earlier_twin);

  // Without a text path the answer about the twin stays true.
  EXPECT_FALSE(empty.Save(tmstring(qgd.c_str()), tmstring(), &text_written));
  EXPECT_TRUE(text_written);
}

}  // namespace
