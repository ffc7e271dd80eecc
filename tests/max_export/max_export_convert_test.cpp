// Conversion of in-memory host scenes: meshes and their corner layout per
// export type, skins, materials, animation sampling, the scene walk's names and
// ids, and the scenery place export. The exporter runs in this process against
// the stand-in scene; end-to-end exports through the host program are in
// max_export_host_test.cpp.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/tmsysfile.h"
#include "max/orvexexp.h"
#include "max/orvexexp_export.h"
#include "max/orvexexp_material.h"
#include "max/orvexexp_walk.h"
#include "models/tmsimulator_place.h"
#include "tests/max_export/max_export_test_support.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

using max_export_test::HistoryHas;
using max_export_test::Line;
using max_export_test::Transform;
using orvex_test::Narrow;

// Each test gets its own temporary folder, one scene, an installation bound to it and one
// exporter. The summary is reached through static calls, so it is cleared on both sides of every
// test and Line(0) is the first line that test produced.
class convert_test : public orvex_test::temp_folder_test {
 protected:
  convert_test() : temp_folder_test("max_export_convert") {}
  void SetUp() override {
    temp_folder_test::SetUp();
    // Cleared before the test body, since a leftover line from a previous test would shift every
    // Line(i) index the test checks.
    orvexexp_summary::Clear();
  }
  void TearDown() override {
    // Runs after every test: any violation the scene recorded fails the test here, even when all
    // of its own checks passed.
    EXPECT_EQ(scene_.Violations(), std::vector<std::string>());
    orvexexp_summary::Clear();
    temp_folder_test::TearDown();
  }

  // A triangle mesh with normals, one uv set in channel 1, a second one in
  // channel 2, vertex colour and alpha.
  max_scene_node* Triangle(const std::u16string& name, max_scene_material* material, const GMatrix& tm) {
    // The normals have length 3, so an expected (0, 0, 1) shows they are normalised. Channel 2's
    // first point (0.5, 0.125) is expected as (0.5, 0.875) because v is flipped. One colour and
    // one alpha serve the whole mesh. Every index points at entries 0 to 2, so tests spoil a face
    // by pointing one index past them.
    max_scene_object* object = scene_.AddObject(igame_kind_mesh);
    max_mesh_data& mesh = object->Mesh();
    mesh.vertices = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    mesh.normals = {{0, 0, 3}, {0, 3, 0}, {3, 0, 0}};
    mesh.tex_vertices = {{0.25f, 0.75f}, {0.5f, 0.5f}, {1, 0}};
    // Channel 1 repeats tex_vertices. Tests that add mesh faces also push one face into each
    // channel, keeping the channel face lists as long as the mesh face list.
    max_map_channel& one = mesh.AddChannel(1);
    one.vertices = {{0.25f, 0.75f, 0}, {0.5f, 0.5f, 0}, {1, 0, 0}};
    one.faces = {{0, 1, 2}};
    max_map_channel& two = mesh.AddChannel(2);
    two.vertices = {{0.5f, 0.125f, 0.875f}, {0, 0, 0}, {1, 1, 1}};
    two.faces = {{0, 1, 2}};
    mesh.colours = {{0.25f, 0.5f, 0.75f}};
    mesh.alphas = {0.5f};
    igame_face face;
    face.vert[0] = 0, face.vert[1] = 1, face.vert[2] = 2;
    face.norm[0] = 0, face.norm[1] = 1, face.norm[2] = 2;
    face.tex_coord[0] = 0, face.tex_coord[1] = 1, face.tex_coord[2] = 2;
    face.group_word = 0x40000000u;
    mesh.faces = {face};
    // A null parent makes this a top-level node. Returning the node lets tests clear its data,
    // swap its material or animate it afterwards.
    max_scene_node* node = scene_.AddNode(name, nullptr, object);
    node->SetMaterial(material).SetLocalTM(tm);
    return node;
  }

  // Registers the material as a scene root material. Tests that expect a patch also convert it
  // with ConvertMaterialByClass into the records they pass to Convert.
  max_scene_material* Paint() {
    max_scene_material* material = scene_.AddMaterial(u"paint");
    material->AddTextureMap(igame_slot_diffuse).SetBitmap(u"C:\\maps\\paint.png");
    scene_.AddRootMaterial(material);
    return material;
  }

  // Initialise(false) is called on every conversion, also when one test converts the same node
  // several times. The node's UTF-16 name becomes the geometry name, which tests expect back, as
  // in "box".
  tmxglgeometry_impexp Convert(max_scene_node* node, orvexexp_material_records& records) {
    scene_.Initialise(false);
    return exporter_.ConvertMesh(static_cast<igame_mesh*>(node->GetIGameObject()),
                                 tmstring(std::u16string(node->Name()).c_str()), records);
  }

  // Declared before installation_, which is handed its address. Members are constructed in
  // declaration order, so the scene exists first.
  max_scene scene_;
  max_scene_installation installation_{&scene_};
  // One exporter per test. Its objects, patches, polygons, vertices and warnings counters add up
  // over every call made in that test.
  orvexexp exporter_;
};

// --- meshes ------------------------------------------------------------------------------

TEST_F(convert_test, corner_layout_per_export_type) {
  // Node at (100, 200, 300) scaled by 2; unit factor 0.01.
  struct layout_case {
    // Value given to working_export_type for this case.
    int32_t type;
    // Doubles per corner; vertex_list holds the three corners of this width back to back.
    int32_t format_size;
    // Expected values of the first corner: position, normal, uv set 0, uv set 1, then either the
    // colour or the one extra value.
    std::vector<double> first_vertex;
    // True when geometry.matrix must equal matrix_local; false when it must stay identity, as for
    // type 0.
    bool matrix_is_m;
  };
  // Worked for type 0: x = 1 x scale 2 + 100 = 102, times 0.01 = 1.02. The normal (0, 0, 3) gives
  // (0, 0, 1). The uv (0.25, 0.75) gives (0.25, 0.25). Channel 2's (0.5, 0.125) gives (0.5,
  // 0.875).
  const layout_case cases[] = {
      // world space: (1 * 2 + 100, 200, 300) x 0.01; uv 0 = (u, 1 - v); uv 1 from
      // channel 2; colour with alpha
      {0, 14, {1.02, 2, 3, 0, 0, 1, 0.25, 0.25, 0.5, 0.875, 0.25, 0.5, 0.75, 0.5}, false},
      // object space x unit factor x node scale
      {1, 14, {0.02, 0, 0, 0, 0, 1, 0.25, 0.25, 0.5, 0.875, 0.25, 0.5, 0.75, 0.5}, true},
      // scenery place: 1 - red as the one extra value, no colour
      {2, 11, {0.02, 0, 0, 0, 0, 1, 0.25, 0.25, 0.5, 0.875, 0.75}, true},
  };
  max_scene_material* paint = Paint();
  max_scene_node* node = Triangle(u"box", paint, Transform({100, 200, 300}, {2, 2, 2}));
  // The same node and material are converted three times. Only the export type and a fresh records
  // list change between rounds.
  for (const layout_case& c : cases) {
    exporter_.working_export_type = c.type;
    orvexexp_material_records records;
    exporter_.ConvertMaterialByClass(paint, records);
    tmxglgeometry_impexp geometry = Convert(node, records);
    // One material on one face gives one patch. Three unshared corners give 3 x format_size
    // doubles.
    ASSERT_EQ(geometry.patch_list.Count(), 1u) << c.type;
    const tmxglpatch_impexp& patch = geometry.patch_list[0];
    ASSERT_EQ(patch.vertex_format_size, c.format_size) << c.type;
    ASSERT_EQ(patch.vertex_list.Count(), 3u * c.format_size) << c.type;
    for (int i = 0; i < c.format_size; ++i) {
      EXPECT_NEAR(patch.vertex_list[i], c.first_vertex[i], 1e-6) << "type " << c.type << " value " << i;
    }
    EXPECT_EQ(patch.face_attrib_list.Count(), 1u);
    EXPECT_EQ(patch.face_attrib_list[0], 1u);
    // The patch takes its material from the records, and conversion is expected to mark that
    // record as in use.
    EXPECT_EQ(patch.material, records.list[0].material);
    EXPECT_TRUE(records.list[0].in_use);
    // matrix_local is M: scale taken out, translation x unit factor
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    // A default-constructed matrix is the identity expected for type 0, whose positions are
    // already in world space.
    const tmmatrix4t<double> identity;
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(geometry.matrix_local.m[i], m[i], 1e-9) << i;
      EXPECT_NEAR(geometry.matrix.m[i], c.matrix_is_m ? m[i] : identity.m[i], 1e-9) << i;
    }
    EXPECT_EQ(Narrow(geometry.name), "box");
  }
  // The counters add up over the three rounds: three objects, each with one patch, one polygon and
  // three vertices.
  EXPECT_EQ(exporter_.objects, 3u);
  EXPECT_EQ(exporter_.patches, 3u);
  EXPECT_EQ(exporter_.polygons, 3u);
  EXPECT_EQ(exporter_.vertices, 9u);
  // Two summary lines per round, a header and a patch line. The header's leading number is 0 in
  // the first round and 2 in the third.
  ASSERT_EQ(orvexexp_summary::Count(), 6u);
  EXPECT_EQ(Narrow(orvexexp_summary::Line(0)), "0 'box'\n");
  EXPECT_EQ(Narrow(orvexexp_summary::Line(1)), "        patch 0:  faces=1\tverts=3");
  EXPECT_EQ(Narrow(orvexexp_summary::Line(4)), "2 'box'\n");
}

// A scale of -1 on x mirrors the node. Normals are expected turned round, while the mirror itself
// stays in geometry.matrix.
TEST_F(convert_test, mirrored_node_writes_inverted_normals) {
  max_scene_material* paint = Paint();
  max_scene_node* node = Triangle(u"mirror", paint, Transform({0, 0, 0}, {-1, 1, 1}));
  exporter_.working_export_type = orvexexp_type_object;
  orvexexp_material_records records;
  exporter_.ConvertMaterialByClass(paint, records);
  tmxglgeometry_impexp geometry = Convert(node, records);
  ASSERT_EQ(geometry.patch_list.Count(), 1u);
  const tmxglpatch_impexp& patch = geometry.patch_list[0];
  // Index 5 is the normal's z after three position values. With a corner width of 14, index 14 + 4
  // is the second corner's normal y.
  EXPECT_DOUBLE_EQ(patch.vertex_list[5], -1.0);   // first corner's normal (0, 0, 3) turned round
  EXPECT_DOUBLE_EQ(patch.vertex_list[14 + 4], -1.0);  // second corner's (0, 3, 0)
  EXPECT_DOUBLE_EQ(geometry.matrix.m[0], -1.0);   // the mirror stays in the axes
}

// Each round builds a new "tint" node, so earlier rounds' nodes stay in the scene under the same
// name. Only the width of the one converted patch is checked.
TEST_F(convert_test, colour_width_follows_colour_and_alpha) {
  struct width_case {
    bool colour;
    bool alpha;
    int32_t size;  // position, normal, two uv sets and the colour
  };
  // 14 = 3 + 3 + 2 + 2 + 4 with colour and alpha. Without alpha the colour keeps three values,
  // giving 13. With no colour the width is 10. Alpha alone still gives all four colour values.
  const width_case cases[] = {{true, true, 14}, {true, false, 13}, {false, false, 10}, {false, true, 14}};
  max_scene_material* paint = Paint();
  for (const width_case& c : cases) {
    max_scene_node* node = Triangle(u"tint", paint, Transform({0, 0, 0}));
    if (!c.colour) node->Object()->Mesh().colours.clear();
    if (!c.alpha) node->Object()->Mesh().alphas.clear();
    orvexexp_material_records records;
    exporter_.ConvertMaterialByClass(paint, records);
    tmxglgeometry_impexp geometry = Convert(node, records);
    ASSERT_EQ(geometry.patch_list.Count(), 1u);
    EXPECT_EQ(geometry.patch_list[0].vertex_format_size, c.size) << c.colour << c.alpha;
  }
}

// Each case spoils a freshly built "bad" node. No case may yield a patch or count an object. A
// missing material raises one warning and one summary line, while broken data logs only a history
// error.
TEST_F(convert_test, meshes_that_cannot_be_converted_are_dropped_alone) {
  struct drop_case {
    const char* what;
    // A lambda without captures converts to this plain function pointer, so the case table can
    // stay a const aggregate.
    void (*spoil)(max_scene& scene, max_scene_node* node);
    // Set when exporter_.warnings must rise by one with one summary line; otherwise `log` names
    // the history error expected.
    bool warning;
    const char* log;
  };
  const drop_case cases[] = {
      {"bad object", [](max_scene&, max_scene_node* n) { n->Object()->Mesh().initialize_result = false; }, false,
       "ERROR:  ('bad' is a bad object (InitializeData failed))\n"},
      {"no faces", [](max_scene&, max_scene_node* n) { n->Object()->Mesh().faces.clear(); }, false,
       "ERROR:  ('bad' has no verts(3) or faces(0))\n"},
      {"no material", [](max_scene&, max_scene_node* n) { n->SetMaterial(nullptr); }, true, nullptr},
      {"multi material without subs",
       [](max_scene& s, max_scene_node* n) {
         // A multi-material with no sub-materials leaves the faces nothing to use, and is expected
         // to be reported like a missing material.
         max_scene_material* multi = s.AddMaterial(u"multi", u"Multi/Sub-Object");
         multi->SetMulti(true);
         n->SetMaterial(multi);
       },
       true, nullptr},
  };
  for (const drop_case& c : cases) {
    // Cleared per case, because each case checks the summary Count() from zero.
    orvexexp_summary::Clear();
    max_scene_material* paint = Paint();
    max_scene_node* node = Triangle(u"bad", paint, Transform({0, 0, 0}));
    c.spoil(scene_, node);
    // Snapshot taken so the check below measures only this case's warnings.
    const uint64_t warnings = exporter_.warnings;
    // No material is converted into these records in any case.
    orvexexp_material_records records;
    tmxglgeometry_impexp geometry = Convert(node, records);
    EXPECT_TRUE(geometry.patch_list.IsEmpty()) << c.what;
    EXPECT_EQ(exporter_.warnings, warnings + (c.warning ? 1 : 0)) << c.what;
    if (c.warning) {
      ASSERT_EQ(orvexexp_summary::Count(), 1u) << c.what;
      EXPECT_EQ(Narrow(orvexexp_summary::Line(0)), "WARNING:  'bad has no material assigned. No export takes places!\n");
    } else {
      EXPECT_EQ(orvexexp_summary::Count(), 0u) << c.what;
      EXPECT_TRUE(HistoryHas(c.log)) << c.what;
    }
  }
  // Across all four cases no object was counted.
  EXPECT_EQ(exporter_.objects, 0u);
}

// Five faces with material ids 0, 1, 2, 3, 2 on a two-entry multi-material. Material a takes ids
// 0, 2 and 2 (three faces) and is met first. Material b takes ids 1 and 3 (two faces).
TEST_F(convert_test, faces_group_by_material_in_order_of_first_meeting) {
  max_scene_material* multi = scene_.AddMaterial(u"multi", u"Multi/Sub-Object");
  multi->SetMulti(true);
  max_scene_material* a = scene_.AddMaterial(u"a");
  max_scene_material* b = scene_.AddMaterial(u"b");
  multi->AddSubMaterial(a).AddSubMaterial(b);
  scene_.AddRootMaterial(multi);
  max_scene_node* node = Triangle(u"parts", multi, Transform({0, 0, 0}));
  std::vector<igame_face>& faces = node->Object()->Mesh().faces;
  // The first face is kept as a template and the list is rebuilt from copies of it.
  const igame_face face = faces[0];
  faces.clear();
  max_mesh_data& mesh = node->Object()->Mesh();
  for (int id : {0, 1, 2, 3, 2}) {
    igame_face f = face;
    f.material_id = id;  // ids 0 and 2 show a, 1 and 3 show b
    faces.push_back(f);
    // The first face's channel faces already exist from Triangle, so only later faces add one to
    // channels 1 and 2.
    if (faces.size() > 1) {
      mesh.Channel(1)->faces.push_back({0, 1, 2});
      mesh.Channel(2)->faces.push_back({0, 1, 2});
    }
  }
  orvexexp_material_records records;
  exporter_.ConvertMaterialByClass(multi, records);
  tmxglgeometry_impexp geometry = Convert(node, records);
  ASSERT_EQ(geometry.patch_list.Count(), 2u);
  EXPECT_EQ(geometry.patch_list[0].num_faces, 3u);
  EXPECT_EQ(geometry.patch_list[1].num_faces, 2u);
  EXPECT_EQ(Narrow(geometry.patch_list[0].material->name), "a");
  EXPECT_EQ(Narrow(orvexexp_summary::Line(2)), "        patch 1:  faces=2\tverts=6");
  // The material has no texture: no uv set; colour with alpha.
  EXPECT_EQ(geometry.patch_list[0].vertex_format_size, 3 + 3 + 2 + 4);
}

// vert[2] = 7 and norm[1] = 3 both point past the three entries at indices 0 to 2. Both bad faces
// are dropped and reported together in one summary error, and the original face stays.
TEST_F(convert_test, face_indices_out_of_range_skip_the_face_with_a_summary_error) {
  max_scene_material* paint = Paint();
  max_scene_node* node = Triangle(u"holes", paint, Transform({0, 0, 0}));
  std::vector<igame_face>& faces = node->Object()->Mesh().faces;
  igame_face bad = faces[0];
  bad.vert[2] = 7;
  faces.push_back(bad);
  bad = faces[0];
  bad.norm[1] = 3;
  faces.push_back(bad);
  orvexexp_material_records records;
  exporter_.ConvertMaterialByClass(paint, records);
  tmxglgeometry_impexp geometry = Convert(node, records);
  ASSERT_EQ(geometry.patch_list.Count(), 1u);
  EXPECT_EQ(geometry.patch_list[0].num_faces, 1u);
  // The error is expected as the first summary line, ahead of the object's own lines.
  EXPECT_EQ(Narrow(orvexexp_summary::Line(0)), "ERROR:  'holes' has faces with indices out of range: 2 skipped\n");
}

// With scale (0, 2, 1), each object-space position is multiplied by 0.01 and by its axis's scale,
// so the point (1, 0, 0) collapses to the origin.
TEST_F(convert_test, zero_scale_flattens_mesh_positions_on_that_axis) {
  max_scene_material* paint = Paint();
  max_scene_node* node = Triangle(u"flat", paint, Transform({0, 0, 0}, {0, 2, 1}));
  exporter_.working_export_type = orvexexp_type_object;
  orvexexp_material_records records;
  exporter_.ConvertMaterialByClass(paint, records);
  tmxglgeometry_impexp geometry = Convert(node, records);
  ASSERT_EQ(geometry.patch_list.Count(), 1u);
  const tmxglpatch_impexp& patch = geometry.patch_list[0];
  const uint64_t size = static_cast<uint64_t>(patch.vertex_format_size);
  // object-space (1, 0, 0), (0, 1, 0), (0, 0, 1) x 0.01 x node scale (0, 2, 1)
  const double expected[3][3] = {{0, 0, 0}, {0, 0.02, 0}, {0, 0, 0.01}};
  ASSERT_EQ(patch.vertex_list.Count(), 3 * size);
  for (uint64_t v = 0; v < 3; ++v) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(patch.vertex_list[v * size + c], expected[v][c], 1e-9) << v << " " << c;
  }
  // The flattened axis stays a zero row, not a division by zero.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(geometry.matrix.m[i])) << i;
  // m[0] to m[2] form the row that carried the zero scale, and each is expected to be exactly
  // zero.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(geometry.matrix.m[i], 0.0) << i;
}

// The second face alone uses point, normal and uv entry 3, so spoiling entry 3 drops only that
// face. The mesh has a single colour, so a non-finite colour drops both faces and the patch with
// them.
TEST_F(convert_test, faces_with_numbers_that_are_not_finite_are_skipped_with_one_summary_error) {
  // The values are handed to the spoil functions as arguments, because a lambda converted to a
  // function pointer captures nothing.
  const float quiet_nan = std::nanf("");
  const float infinity = std::numeric_limits<float>::infinity();
  struct bad_case {
    const char* what;
    void (*spoil)(max_mesh_data& mesh, float nan, float inf);
  };
  const bad_case cases[] = {
      {"position", [](max_mesh_data& m, float nan, float) { m.vertices[3].y = nan; }},
      {"infinite position", [](max_mesh_data& m, float, float inf) { m.vertices[3].x = -inf; }},
      {"normal", [](max_mesh_data& m, float, float inf) { m.normals[3].z = inf; }},
      {"uv", [](max_mesh_data& m, float nan, float) { m.tex_vertices[3].x = nan; }},
      {"second uv set", [](max_mesh_data& m, float nan, float) { m.Channel(2)->vertices[3].y = nan; }},
      {"colour", [](max_mesh_data& m, float nan, float) { m.colours[0].x = nan; }},
  };
  for (const bad_case& c : cases) {
    orvexexp_summary::Clear();
    max_scene_material* paint = Paint();
    max_scene_node* node = Triangle(u"spoilt", paint, Transform({0, 0, 0}));
    max_mesh_data& mesh = node->Object()->Mesh();
    // A second face on a fourth point, normal and uv of its own; the colour
    // (one for the whole mesh) spoils both faces.
    mesh.vertices.push_back({1, 1, 1});
    mesh.normals.push_back({0, 0, 1});
    mesh.tex_vertices.push_back({0.5f, 0.5f});
    mesh.Channel(1)->vertices.push_back({0.5f, 0.5f, 0});
    mesh.Channel(2)->vertices.push_back({0.5f, 0.5f, 0});
    mesh.Channel(1)->faces.push_back({0, 1, 3});
    mesh.Channel(2)->faces.push_back({0, 1, 3});
    igame_face second = mesh.faces[0];
    // The chained assignment points all three indices of the copy's third corner at the new entry
    // 3.
    second.vert[2] = second.norm[2] = second.tex_coord[2] = 3;
    mesh.faces.push_back(second);
    c.spoil(mesh, quiet_nan, infinity);
    // Only the colour case spoils both faces.
    const bool both = std::string(c.what) == "colour";
    orvexexp_material_records records;
    exporter_.ConvertMaterialByClass(paint, records);
    tmxglgeometry_impexp geometry = Convert(node, records);
    if (both) {
      EXPECT_TRUE(geometry.patch_list.IsEmpty()) << c.what;
    } else {
      ASSERT_EQ(geometry.patch_list.Count(), 1u) << c.what;
      EXPECT_EQ(geometry.patch_list[0].num_faces, 1u) << c.what;
      // Whatever survives must hold only finite doubles.
      for (double value : geometry.patch_list[0].vertex_list) EXPECT_TRUE(std::isfinite(value)) << c.what;
    }
    ASSERT_GE(orvexexp_summary::Count(), 1u) << c.what;
    // Each conversion gives one error line with the count of skipped faces: 2 for the colour case,
    // 1 for the others.
    EXPECT_EQ(Narrow(orvexexp_summary::Line(0)),
              std::string("ERROR:  'spoilt' has faces with positions, normals, uvs or colours that are not finite "
                          "numbers: ") +
                  (both ? "2" : "1") + " skipped\n")
        << c.what;
  }
}

// Row 3 carries the translation, so a NaN y there spoils the whole transform of both the mesh and
// the helper. The export is still expected to succeed and to write the untouched "kept" mesh.
TEST_F(convert_test, a_transform_that_is_not_finite_drops_the_object_with_one_error) {
  max_scene_material* paint = Paint();
  GMatrix tm = Transform({0, 0, 0});
  tm.SetRow(3, Point4{0, std::nanf(""), 0, 1});
  Triangle(u"lost mesh", paint, tm);
  Triangle(u"kept", paint, Transform({0, 0, 0}));
  max_scene_object* helper = scene_.AddObject(igame_kind_helper);
  scene_.AddNode(u"lost_virtual", nullptr, helper)->SetLocalTM(tm);
  // Aircraft and object exports each write their own text twin, named with the type number.
  for (int32_t type : {orvexexp_type_aircraft, orvexexp_type_object}) {
    orvexexp_summary::Clear();
    exporter_.working_export_type = type;
    uint64_t materials = 0;
    const std::string twin = In("nan" + std::to_string(type) + ".qgd.txt");
    const orvexexp_geometry_result result =
        exporter_.ExportGeometry(false, tmstring(In("nan.qgd").c_str()), tmstring(twin.c_str()), materials);
    EXPECT_TRUE(result.geometry_written);
    const std::string text = orvex_test::ReadText(twin);
    // Neither a "nan" nor the "lost" nodes may reach the twin. Spaces become underscores in
    // reports, so "lost mesh" appears as 'lost_mesh', exactly once per export type.
    EXPECT_EQ(text.find("nan"), std::string::npos) << type;
    EXPECT_NE(text.find("[kept]"), std::string::npos) << type;
    EXPECT_EQ(text.find("lost"), std::string::npos) << type;
    std::vector<std::string> lines;
    for (uint64_t i = 0; i < orvexexp_summary::Count(); ++i) lines.push_back(Narrow(orvexexp_summary::Line(i)));
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "ERROR:  'lost_mesh' has a transform that is not a finite number: left out\n"),
              1)
        << type;
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "ERROR:  'lost_virtual' has a transform that is not a finite number: left out\n"),
              1)
        << type;
  }
}

// --- skins -------------------------------------------------------------------------------

TEST_F(convert_test, skin_weights_and_bone_lines) {
  // With scale 10000 the expected bone positions equal host values: the arm's y of 2 stays 2.0.
  exporter_.options.scale = 10000;
  max_scene_object* bone_object = scene_.AddObject(igame_kind_bone);
  max_scene_node* root = scene_.AddNode(u"root bone", nullptr, bone_object);
  max_scene_node* arm = scene_.AddNode(u"arm", root, bone_object);
  arm->SetLocalTM(Transform({0, 2, 0}));
  max_scene_material* paint = Paint();
  max_scene_node* body = Triangle(u"body", paint, Transform({0, 0, 0}));
  max_scene_object* outsider = scene_.AddObject(igame_kind_helper);
  max_scene_node* helper = scene_.AddNode(u"not a bone", nullptr, outsider);
  max_scene_skin& skin = body->Object()->AddSkin();
  // Four bone slots: two real bones, a helper that the walk does not list as a bone, and a null
  // entry. Each of the last two produces its own log error below.
  skin.AddBone(root).AddBone(arm).AddBone(helper).AddBone(nullptr);
  // Vertex 0 follows root alone, vertex 1 is split evenly with the arm, and vertex 2 depends only
  // on the helper.
  skin.SetVertex(0, {{root->GetNodeId(), 1.0f}});
  skin.SetVertex(1, {{root->GetNodeId(), 0.5f}, {arm->GetNodeId(), 0.5f}});
  skin.SetVertex(2, {{helper->GetNodeId(), 1.0f}});

  scene_.Initialise(false);
  tmslist<orvexexp_node> nodes;
  // Walking from the root at depth 0 fills bone_list before the mesh is converted. Conversion
  // looks node ids up in that list, as the "not in bone id list" line shows.
  exporter_.WalkNode(&scene_, root, nodes, 0);
  ASSERT_EQ(exporter_.bone_list.Count(), 2u);
  EXPECT_EQ(exporter_.bone_list[1].host_node_id, arm->GetNodeId());
  EXPECT_DOUBLE_EQ(exporter_.bone_list[1].base_position.position.y, 2.0);

  orvexexp_material_records records;
  exporter_.ConvertMaterialByClass(paint, records);
  tmxglgeometry_impexp geometry = Convert(body, records);
  EXPECT_TRUE(geometry.skinned);
  ASSERT_EQ(geometry.patch_list.Count(), 1u);
  const tmxglpatch_impexp& patch = geometry.patch_list[0];
  // normal, uv 0 and uv 1, colour 4 and weights 4
  ASSERT_EQ(patch.vertex_format_size, 3 + 3 + 2 + 2 + 4 + 4);
  // Each expected value equals bone id + 0.99 x weight. Vertex 0 gives 0 + 0.99. Vertex 1 gives 1
  // + 0.495 and 0 + 0.495. Vertex 2's only bone is not in the list, so all four of its slots stay
  // 0.
  const double expected[3][4] = {{0.99, 0, 0, 0}, {1.495, 0.495, 0, 0}, {0, 0, 0, 0}};
  for (int corner = 0; corner < 3; ++corner) {
    for (int k = 0; k < 4; ++k) {
      // In each 18-wide corner the weights follow the 14 values for position, normal, uvs and
      // colour.
      EXPECT_NEAR(patch.vertex_list[corner * 18 + 14 + k], expected[corner][k], 1e-6) << corner << " " << k;
    }
  }
  const std::string log = max_export_test::MaskedHistory();
  EXPECT_NE(log.find(Line("tmmodule", "<[bone][element][0]\n")), std::string::npos);
  // The space in "root bone" becomes an underscore in the bone block's Name.
  EXPECT_NE(log.find(Line("tmsimulator_place", "    <[string8][Name][root_bone]>\n")), std::string::npos);
  EXPECT_NE(log.find(Line("tmsystimer", "    <[uint32][Parent][0]>\n")), std::string::npos);
  EXPECT_NE(log.find(Line("export", "    <[tmvector3d][R0][ 0.0000 2.0000 0.0000 ]>\n")), std::string::npos);
  EXPECT_NE(log.find(Line("export", "      patch is skinned: 4 bones, 3 skinned vertices\n")), std::string::npos);
  EXPECT_NE(log.find(Line("export", "      BONE 1 arm (node id 2)\n")), std::string::npos);
  EXPECT_NE(log.find(Line("export", "      BONE not_a_bone (node id " + std::to_string(helper->GetNodeId()) +
                                        ") is not in bone id list\n")),
            std::string::npos);
  // The null skin bone is reported by its slot 3, and vertex 2's helper weight is reported as not
  // found.
  EXPECT_NE(log.find(Line("tmcompress", "ERROR:  node for bone id 3 is zero\n")), std::string::npos);
  EXPECT_NE(log.find(Line("tmcompress", "ERROR:  (weight for bone not found)\n")), std::string::npos);
}

// --- materials ---------------------------------------------------------------------------

TEST_F(convert_test, equal_materials_merge_and_only_used_ones_are_listed) {
  // Two host materials that look the same, the first one twice, and a third.
  max_scene_material* multi = scene_.AddMaterial(u"multi", u"Multi/Sub-Object");
  multi->SetMulti(true);
  max_scene_material* paint = scene_.AddMaterial(u"paint");
  paint->AddTextureMap(igame_slot_diffuse).SetBitmap(u"paint.png");
  max_scene_material* copy = scene_.AddMaterial(u"paint copy");
  copy->AddTextureMap(igame_slot_diffuse).SetBitmap(u"maps\\paint.png");
  max_scene_material* other = scene_.AddMaterial(u"other");
  other->AddTextureMap(igame_slot_diffuse).SetBitmap(u"other.png");
  // paint fills slots 0 and 2. "paint copy" differs only in the folder of its bitmap path and is
  // merged with paint, so four records collapse into two unique ones.
  multi->AddSubMaterial(paint).AddSubMaterial(copy).AddSubMaterial(paint).AddSubMaterial(other);
  orvexexp_material_records records;
  exporter_.ConvertMaterialByClass(multi, records);
  ASSERT_EQ(records.list.Count(), 4u);
  EXPECT_EQ(records.Merge(), 2u);
  // replaced_by holds the index of the record a duplicate was merged into; -1 marks a record that
  // stands alone.
  EXPECT_EQ(records.list[1].replaced_by, 0);
  EXPECT_EQ(records.list[2].replaced_by, 0);
  EXPECT_EQ(records.list[3].replaced_by, -1);
  const std::string log = max_export_test::MaskedHistory();
  EXPECT_NE(log.find(Line("export", "replacing material paint copy by paint\n") +
                     Line("export", "replacing material paint by paint\n") +
                     Line("export", "  MATERIALS FOUND = 4 (2 unique)\n")),
            std::string::npos);
  // A patch of the copy uses the first record's material and marks that one.
  const orvexexp_material_record* used = records.Mark(copy);
  // Mark is expected to follow the merge to record 0 and mark that one, leaving the copy's own
  // record unmarked.
  ASSERT_NE(used, nullptr);
  EXPECT_EQ(used, &records.list[0]);
  EXPECT_FALSE(records.list[1].in_use);
  // A material that was never converted has no record, so Mark returns null.
  EXPECT_EQ(records.Mark(scene_.AddMaterial(u"stranger")), nullptr);
  tmslist<tmxglmaterial_impexp*> listed;
  // Only records in use are listed, here the single paint record, and the history names it with
  // its index.
  EXPECT_EQ(records.ListInUse(listed), 1u);
  ASSERT_EQ(listed.Count(), 1u);
  EXPECT_EQ(listed[0], records.list[0].material);
  EXPECT_TRUE(HistoryHas(Line("export", "material 0 with name 'paint' in use\n")));
}

TEST_F(convert_test, texture_maps_become_entries_by_slot) {
  // `tiling` is passed to SetTiling. `uvscaling` and `repeat` are the values expected in the
  // resulting entry.
  struct map_case {
    int32_t type;
    int slot;
    std::u16string file;
    uint32_t tiling;
    float coordinate;  // < 0: none
    const char* channel;  // null: no entry
    const char* name;
    bool repeat;
    float uvscaling;
  };
  // Names lose folder and extension and are lower-cased, so "Wing.PNG" gives "wing". Tiling 0
  // turns repeat off. A coordinate of 2.5 becomes uvscaling 2.5, while 0.0005 falls back to 1.0. A
  // bump name's "_bump" becomes "_normal" unless nothing precedes it. Ambient maps to "ambient"
  // for type 0 and "diffuse1" for type 2. Opacity and an empty file name give no entry.
  const map_case cases[] = {
      {0, igame_slot_diffuse, u"C:\\maps\\Wing.PNG", 1, 2.5f, "diffuse", "wing", true, 2.5f},
      {0, igame_slot_diffuse, u"maps/wing.png", 0, 0.0005f, "diffuse", "wing", false, 1.0f},
      {0, igame_slot_bump, u"maps/wing_bump.png", 1, -1, "normal", "wing_normal", true, 1.0f},
      {0, igame_slot_bump, u"maps/_bump.png", 1, -1, "normal", "_bump", true, 1.0f},
      {0, igame_slot_ambient, u"a.png", 1, -1, "ambient", "a", true, 1.0f},
      {2, igame_slot_ambient, u"a.png", 1, -1, "diffuse1", "a", true, 1.0f},
      {0, igame_slot_opacity, u"o.png", 1, -1, nullptr, nullptr, false, 0},
      {0, igame_slot_filter, u"f.png", 1, -1, "illumination", "f", true, 1.0f},
      {0, 3, u"u.png", 1, -1, "diffuse", "u", true, 1.0f},
      {0, igame_slot_diffuse, u"", 1, -1, nullptr, nullptr, false, 0},
  };
  for (const map_case& c : cases) {
    exporter_.working_export_type = c.type;
    // A new material named "m" is added each round; only this round's records are inspected.
    max_scene_material* material = scene_.AddMaterial(u"m");
    max_scene_texture_map& map = material->AddTextureMap(c.slot).SetBitmap(c.file).SetTiling(c.tiling);
    // A negative coordinate in the table means SetCoordinateFloat is never called.
    if (c.coordinate >= 0) map.SetCoordinateFloat(c.coordinate);
    orvexexp_material_records records;
    exporter_.ConvertMaterialByClass(material, records);
    ASSERT_EQ(records.list.Count(), 1u);
    const tmxglmaterial_impexp& exchange = *records.list[0].material;
    const std::string what = std::to_string(c.slot) + " " + max_text::ToUtf8(c.file);
    if (c.channel == nullptr) {
      EXPECT_EQ(exchange.texture_list.Count(), 0u) << what;
      continue;
    }
    ASSERT_EQ(exchange.texture_list.Count(), 1u) << what;
    const tm_tmtexture_index_pair_impexp& entry = exchange.texture_list[0];
    EXPECT_EQ(Narrow(entry.channel), c.channel) << what;
    EXPECT_EQ(Narrow(entry.name), c.name) << what;
    EXPECT_EQ(entry.repeat_s, c.repeat) << what;
    EXPECT_EQ(entry.repeat_t, c.repeat) << what;
    EXPECT_EQ(entry.uvscaling, c.uvscaling) << what;
  }
}

TEST_F(convert_test, class_dispatch_shader_hint_and_normal_bump_maps) {
  max_scene_material* composite = scene_.AddMaterial(u"comp", u"Composite");
  max_scene_material* base = scene_.AddMaterial(u"base");
  // Two string properties differ only in case, then one int property follows. The expected hint
  // "glass" is the later string one, and the int one is passed over.
  base->AddProperty(u"Shader", igame_property_string, u"first");
  base->AddProperty(u"SHADER", igame_property_string, u"glass");
  base->AddProperty(u"shader", igame_property_int, u"ignored");
  composite->AddSubMaterial(base);
  // A composite with no sub-materials logs "no base material". The Raytrace class is unsupported
  // and makes no record. The fsx material and its sub each get a record.
  max_scene_material* lonely = scene_.AddMaterial(u"lonely", u"Composite");
  max_scene_material* odd = scene_.AddMaterial(u"odd", u"Raytrace");
  max_scene_material* fsx = scene_.AddMaterial(u"fsx", u"FSXMaterial");
  fsx->AddSubMaterial(scene_.AddMaterial(u"fsx sub"));
  // A normal-bump map over a bitmap, one without a file, one over something else.
  max_scene_material* bumpy = scene_.AddMaterial(u"bumpy");
  // A bitmap with a file and one without, used below only as sub-maps.
  max_scene_texture_map* bitmap = scene_.AddTextureMapOnly();
  bitmap->SetBitmap(u"maps/hull_n.png").SetClassId(0x240, 0);
  max_scene_texture_map* empty = scene_.AddTextureMapOnly();
  empty->SetClassId(0x240, 0);
  // The same wrapper class id sits over three slots. The bump slot over the bitmap yields the one
  // normal entry. The opacity slot, and the specular slot over the file-less map, yield none.
  bumpy->AddTextureMap(igame_slot_bump).SetClassId(0x243E22C6, 0x63F6A014).AddSubMap(bitmap);
  bumpy->AddTextureMap(igame_slot_opacity).SetClassId(0x243E22C6, 0x63F6A014).AddSubMap(bitmap);
  bumpy->AddTextureMap(igame_slot_specular).SetClassId(0x243E22C6, 0x63F6A014).AddSubMap(empty);

  orvexexp_material_records records;
  for (max_scene_material* m : {composite, lonely, odd, fsx, bumpy}) exporter_.ConvertMaterialByClass(m, records);
  ASSERT_EQ(records.list.Count(), 6u);  // comp, base, lonely, fsx, fsx sub, bumpy
  EXPECT_EQ(Narrow(records.list[1].material->name), "base");
  // index is checked for base, fsx and fsx's sub; the sub is expected at 4, one past its parent.
  EXPECT_EQ(records.list[1].index, 0u);
  EXPECT_EQ(records.list[3].index, 3u);
  EXPECT_EQ(records.list[4].index, 4u);  // dispatched on its own
  EXPECT_EQ(Narrow(records.list[1].material->shader_hint), "glass");
  const tmxglmaterial_impexp& bump = *records.list[5].material;
  ASSERT_EQ(bump.texture_list.Count(), 1u);  // the opacity slot and the file-less map make none
  EXPECT_EQ(Narrow(bump.texture_list[0].channel), "normal");
  EXPECT_EQ(Narrow(bump.texture_list[0].name), "hull_n");
  EXPECT_TRUE(bump.texture_list[0].repeat_s);  // made unclamped
  EXPECT_EQ(bitmap->PrepareCalls(), 4);
  EXPECT_TRUE(HistoryHas(Line("tmfile_properties", "ERROR:  (unsupported material class Raytrace)\n")));
  EXPECT_TRUE(HistoryHas(Line("tmcompress", "ERROR:  (composite material has no base material)\n")));
  EXPECT_TRUE(HistoryHas("(is normal bump "));
  EXPECT_TRUE(HistoryHas(Line("tmsimulator_place", "    shader=glass\n")));
}

// --- animation ---------------------------------------------------------------------------

TEST_F(convert_test, sampled_keys_of_bones_and_nodes) {
  exporter_.options.scale = 10000;
  max_scene_object* object = scene_.AddObject(igame_kind_helper);
  max_scene_node* node = scene_.AddNode(u"mover", nullptr, object);
  // 48 units along x per 480 ticks.
  node->SetLocalFunction([](int tick) { return Transform({static_cast<float>(tick) / 10.0f + 5.0f, 0, 0}); });
  orvexexp_bone bone;
  // Keys fall at ticks 0, 480 and 960 plus one at the end, 1000. With x = tick / 10 + 5 this gives
  // 5, 53, 101 and 105, and times are tick / 4800 seconds.
  exporter_.SampleBoneAnimation(bone, 0, 1000, 1.0, node);
  ASSERT_EQ(bone.frame_data_list.Count(), 4u);
  // Expected times pass through float before the exact comparison, matching times computed at
  // float precision.
  const double times[4] = {0, static_cast<double>(0.1f), static_cast<double>(0.2f), static_cast<double>(1000.0f / 4800.0f)};
  const double xs[4] = {5, 53, 101, 105};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bone.frame_data_list[i].time, times[i]) << i;
    EXPECT_NEAR(bone.frame_data_list[i].position.x, xs[i], 1e-4) << i;
  }
  tmxgl_animation_sequence track;
  // Track keys are relative to the first key, which becomes position 0, and positions are
  // multiplied by the factor 0.5.
  exporter_.SampleNodeAnimation(track, 0, 1000, 0.5, node);
  ASSERT_EQ(track.frame_data_list.Count(), 4u);
  EXPECT_EQ(track.frame_data_list[0].time, 0.0);
  EXPECT_NEAR(track.frame_data_list[0].position.x, 0.0, 1e-9);
  EXPECT_NEAR(track.frame_data_list[3].position.x, 50.0, 1e-4);  // (105 - 5) x 0.5
  EXPECT_NEAR(track.frame_data_list[3].orientation.w, 1.0, 1e-9);

  // A mirrored node: the keys carry the rotation without the mirror.
  max_scene_node* mirrored = scene_.AddNode(u"mirrored", nullptr, object);
  mirrored->SetLocalTM(Transform({0, 0, 0}, {1, 1, -1}));
  orvexexp_bone mirror_bone;
  // A range from 0 to 0 yields exactly one key.
  exporter_.SampleBoneAnimation(mirror_bone, 0, 0, 1.0, mirrored);
  ASSERT_EQ(mirror_bone.frame_data_list.Count(), 1u);
  EXPECT_NEAR(mirror_bone.frame_data_list[0].orientation.w, 1.0, 1e-9);
}

TEST_F(convert_test, bones_and_tracks_with_numbers_that_are_not_finite_are_left_out_with_one_error_each) {
  exporter_.working_export_type = orvexexp_type_aircraft;
  // Over 0 to 960 the keys fall at 0, 480 and 960, so spoilt_after_start is finite at the first
  // key only.
  scene_.SetRange(0, 960);
  // Only ticks after 0 are NaN, so the rest pose is finite and the fault shows only while
  // sampling.
  const auto spoilt_after_start = [](int tick) {
    return Transform({tick > 0 ? std::nanf("") : 0.0f, 0, 0});
  };
  const auto moving = [](int tick) { return Transform({static_cast<float>(tick) / 10.0f, 0, 0}); };
  max_scene_object* bone = scene_.AddObject(igame_kind_bone);
  max_scene_node* kept_bone = scene_.AddNode(u"kept bone", nullptr, bone);
  kept_bone->SetLocalFunction(moving);
  scene_.AddNode(u"nan key", kept_bone, bone)->SetLocalFunction(spoilt_after_start);
  GMatrix spoilt = Transform({0, 0, 0});
  spoilt.SetRow(3, Point4{0, std::nanf(""), 0, 1});
  // A NaN in the translation row spoils this bone's fixed transform rather than its animation.
  scene_.AddNode(u"nan rest", kept_bone, bone)->SetLocalTM(spoilt);
  // 1e20 is a float, 1e40 is not: the child's transform overflows.
  max_scene_node* big = scene_.AddNode(u"big", nullptr, bone);
  big->SetLocalTM(Transform({0, 0, 0}, {1e20f, 1e20f, 1e20f}));
  scene_.AddNode(u"overflow", big, bone)->SetLocalTM(Transform({0, 0, 1}, {1e20f, 1e20f, 1e20f}));
  // Added after its spoilt siblings, so its id shows that the surviving ids close up instead of
  // keeping gaps.
  max_scene_node* last_bone = scene_.AddNode(u"last bone", kept_bone, bone);
  last_bone->SetLocalFunction(moving);
  max_scene_material* paint = Paint();
  // door and flap differ only in animation: door's keys turn NaN, while flap moves by tick / 10.
  Triangle(u"door", paint, Transform({0, 0, 0}))->SetLocalFunction(spoilt_after_start);
  Triangle(u"flap", paint, Transform({0, 0, 0}))->SetLocalFunction(moving);

  uint64_t materials = 0;
  const orvexexp_geometry_result result = exporter_.ExportGeometry(
      false, tmstring(In("plane.qgd").c_str()), tmstring(In("plane.qgd.txt").c_str()), materials);
  EXPECT_TRUE(result.geometry_written);
  EXPECT_EQ(result.animation, tmxgl_animation::kWritten);

  // The bones that are left keep consecutive ids; a child of a left-out bone
  // would find no parent.
  std::vector<uint32_t> bone_nodes;
  // Ids are expected to run 0, 1, 2 in bone_list order: kept bone, last bone, then the separate
  // root big. nan key, nan rest and overflow are gone.
  for (uint64_t i = 0; i < exporter_.bone_list.Count(); ++i) {
    EXPECT_EQ(exporter_.bone_list[i].id, i);
    bone_nodes.push_back(exporter_.bone_list[i].host_node_id);
  }
  EXPECT_EQ(bone_nodes, (std::vector<uint32_t>{kept_bone->GetNodeId(), last_bone->GetNodeId(), big->GetNodeId()}));
  // Only flap's track remains; door's animation is dropped entirely.
  ASSERT_EQ(exporter_.track_list.Count(), 1u);
  EXPECT_EQ(Narrow(exporter_.track_list[0].geometry_name), "flap");

  // The door's geometry stays: only its animation is left out.
  const std::string twin = orvex_test::ReadText(In("plane.qgd.txt"));
  EXPECT_NE(twin.find("[door]"), std::string::npos);
  // Both the geometry twin and the animation twin are checked for stray "nan" or "inf" text.
  for (const char* name : {"plane.qgd.txt", "plane.tma.txt"}) {
    const std::string text = orvex_test::ReadText(In(name));
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(text.find("nan"), std::string::npos) << name;
    EXPECT_EQ(text.find("inf"), std::string::npos) << name;
  }
  EXPECT_NE(orvex_test::ReadText(In("plane.tma.txt")).find("<[string8][geometry_name][flap]>"), std::string::npos);

  // Only the summary's ERROR lines are collected, and they are expected in this order: bones under
  // kept bone, then big's child, then the door mesh.
  std::vector<std::string> errors;
  for (uint64_t i = 0; i < orvexexp_summary::Count(); ++i) {
    const std::string line = Narrow(orvexexp_summary::Line(i));
    if (line.rfind("ERROR:", 0) == 0) errors.push_back(line);
  }
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "ERROR:  'nan_key' has animation that is not a finite number: left out\n",
                        "ERROR:  'nan_rest' has a transform that is not a finite number: left out\n",
                        "ERROR:  'overflow' has a transform that is not a finite number: left out\n",
                        "ERROR:  'door' has animation that is not a finite number: left out\n",
                    }));
  // The history holds a longer error for each dropped animation, separate from its summary line.
  const std::string log = max_export_test::MaskedHistory();
  EXPECT_NE(log.find(Line("export", "ERROR:  ('nan_key' has a bone position or animation key that is not a finite "
                                    "number: its animation is left out)\n")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(Line("export", "ERROR:  ('door' has a bone position or animation key that is not a finite "
                                    "number: its animation is left out)\n")),
            std::string::npos);
  // A bone that is left out has no bone block in the log.
  EXPECT_EQ(log.find("[Name][nan_rest]"), std::string::npos);
  EXPECT_NE(log.find("[Name][last_bone]"), std::string::npos);
}

// --- the scene walk ------------------------------------------------------------------------

TEST_F(convert_test, geometry_export_names_ids_helpers_and_tracks) {
  exporter_.working_export_type = orvexexp_type_object;
  scene_.SetRange(0, 960);
  max_scene_material* paint = Paint();
  // Of the five meshes, only first and second are expected in the file, with ids 1000 and 1001.
  // The DONTEXPORT name is skipped with an INFO line, "empty" has no faces, and _CAMERA gets no
  // id.
  Triangle(u"first", paint, Transform({0, 0, 0}));
  Triangle(u"Wing DONTEXPORT copy", paint, Transform({0, 0, 0}));
  max_scene_node* empty = Triangle(u"empty", paint, Transform({0, 0, 0}));
  empty->Object()->Mesh().faces.clear();
  Triangle(u"_CAMERA", paint, Transform({0, 0, 0}));
  Triangle(u"second", paint, Transform({100, 0, 0}));
  max_scene_object* helper = scene_.AddObject(igame_kind_helper);
  // Two helpers whose names differ only in the case of the suffix; only gear_virtual is expected
  // in the twin.
  scene_.AddNode(u"gear_virtual", nullptr, helper)->SetLocalTM(Transform({100, 200, 300}, {2, 2, 2}));
  scene_.AddNode(u"gear_VIRTUAL", nullptr, helper);
  const tmstring file(In("scene.qgd").c_str());
  const tmstring text(In("scene.qgd.txt").c_str());
  uint64_t materials = 0;
  const orvexexp_geometry_result result = exporter_.ExportGeometry(false, file, text, materials);
  EXPECT_TRUE(result.geometry_written);
  EXPECT_EQ(materials, 1u);
  // Track 1 belongs to second, with three keys over the range 0 to 960.
  EXPECT_EQ(exporter_.track_list.Count(), 2u);
  EXPECT_EQ(Narrow(exporter_.track_list[1].geometry_name), "second");
  EXPECT_EQ(exporter_.track_list[1].frame_data_list.Count(), 3u);
  const std::string twin = orvex_test::ReadText(In("scene.qgd.txt"));
  EXPECT_NE(twin.find("[id][1000]"), std::string::npos);
  EXPECT_NE(twin.find("[id][1001]"), std::string::npos);
  EXPECT_EQ(twin.find("[id][1002]"), std::string::npos);
  EXPECT_NE(twin.find("[gear_virtual]"), std::string::npos);
  EXPECT_EQ(twin.find("[gear_VIRTUAL]"), std::string::npos);
  // the virtual geometry keeps host units: 100 200 300, not x 0.01
  EXPECT_NE(twin.find("<[string8][name][gear_virtual]>\n"
                      "                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 100 200 300 1]>"),
            std::string::npos);
  // while a mesh's translation is multiplied by the unit factor
  EXPECT_NE(twin.find("<[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1]>"), std::string::npos);
  EXPECT_EQ(Narrow(orvexexp_summary::Line(2)), "INFO:  skipping object 'Wing_DONTEXPORT_copy'\n");
  const std::string log = max_export_test::MaskedHistory();
  // The range 0 to 960 is reported as 0.20 s, which is 960 / 4800.
  EXPECT_NE(log.find(Line("export", "scene: 0 960 -> ticks 160  duration=0.20s\n")), std::string::npos);
  // The helper is logged twice, first with three decimals and child count, then with two decimals.
  EXPECT_NE(log.find(Line("export", "helper object 'gear_virtual':  p=((100.000 200.000 300.000))  childs=0\n")),
            std::string::npos);
  EXPECT_NE(log.find(Line("export", "helper object 'gear_virtual':  p=((100.00 200.00 300.00))\n")),
            std::string::npos);
  EXPECT_NE(log.find(Line("export", "  MATERIALS FOUND = 1 (1 unique)\n")), std::string::npos);
}

TEST_F(convert_test, aircraft_walk_logs_helper_hinged_and_rigid_body_blocks) {
  // working_export_type is not set here, so the exporter runs with the type it starts with.
  max_scene_object* helper = scene_.AddObject(igame_kind_helper);
  scene_.AddNode(u"hook", nullptr, helper)->SetLocalTM(Transform({100, 200, 300}));
  Triangle(u"wing", Paint(), Transform({10, 0, 0}));
  uint64_t materials = 0;
  // An empty text name: only the history is checked and no twin file is read.
  exporter_.ExportGeometry(false, tmstring(In("a.qgd").c_str()), tmstring(), materials);
  // Block positions are host values x 0.01: the hook's (100, 200, 300) becomes (1, 2, 3), and the
  // wing's x of 10 becomes a pivot of 0.1. The rigid body's GeometryList names the helper along
  // with the mesh.
  const std::string expected =
      Line("export", "helper object 'hook':  p=((100.000 200.000 300.000))  childs=0\n") +
      Line("tmsimulator_place", "// HELPER hook\n") +
      Line("export", "<[tmvector3f][Position][ 1.0000 2.0000 3.0000 ]>\n") +
      Line("export", "<[tmvector3f][Axis][ 1.0000 0.0000 0.0000 ]>\n") +
      Line("export", "<[tmvector3f][Axis][ 0.0000 1.0000 0.0000 ]>\n") +
      Line("export", "<[tmvector3f][Axis][ 0.0000 0.0000 1.0000 ]>\n") +
      Line("tmmodule", "    <[string8][object][hingedbodygraphics]\n") +
      Line("tmsimulator_place", "        <[string8][Name][wing]>\n") +
      Line("tmmodule", "        <[string8][RigidBody][Fuselage]>\n") +
      Line("tmsimulator_place", "        <[string8][GeometryList][ wing ]>\n") +
      Line("tmmodule", "        <[uint32][PositionID][Fuselage.R]>\n") +
      Line("tmmodule", "        <[uint32][OrientationID][Fuselage.Q]>\n") +
      Line("export", "        <[tmvector3f][Axis][ 1.0000 0.0000 0.0000 ]>\n") +
      Line("export", "        <[tmvector3f][Axis][ 0.0000 1.0000 0.0000 ]>\n") +
      Line("export", "        <[tmvector3f][Axis][ 0.0000 0.0000 1.0000 ]>\n") +
      Line("export", "        <[tmvector3f][Pivot][ 0.1000 0.0000 0.0000 ]>\n") +
      Line("tmmodule", "        <[uint32][AngleID][ServoRightAileron.Position]>\n") +
      Line("tmmodule", "    >\n") + Line("tmmodule", "\n") + Line("tmmodule", "\n") + Line("tmmodule", "\n") +
      Line("tmmodule", "    <[string8][object][rigidbodygraphics]\n") +
      Line("tmmodule", "        <[string8][RigidBody][Fuselage]>\n") +
      Line("tmmodule", "        <[string8][GeometryList][ hook wing ]>\n") +
      Line("tmmodule", "        <[uint32][PositionID][Fuselage.R]>\n") +
      Line("tmmodule", "        <[uint32][OrientationID][Fuselage.Q]>\n") + Line("tmmodule", "    >\n") +
      Line("tmmodule", "\n") + Line("tmmodule", "\n") +
      Line("export", "helper object 'hook':  p=((100.00 200.00 300.00))\n") +
      Line("export", "  igamemesh 0=(name=wing) (nv=3) (nf=1) (ntv=3) (nn=3) (materials=1) "
                     "(faces=1) (id=0) (name=paint) (numtexmaps=1) (submaterials=0) (subobject=0) (mapchannels=2)\n") +
      Line("export", "mesh statistics:  v=3  f=1  n=3  nt=3  cv=1  av=1\n");
  const std::string log = max_export_test::MaskedHistory();
  EXPECT_NE(log.find(expected), std::string::npos) << log;
}

TEST_F(convert_test, zero_scale_leaves_rows_undivided_with_one_warning) {
  // A helper with zero scale on x: its axes are expected unscaled rather than divided by zero,
  // with a single warning.
  exporter_.working_export_type = orvexexp_type_object;
  max_scene_object* helper = scene_.AddObject(igame_kind_helper);
  max_scene_node* flat = scene_.AddNode(u"flat_virtual", nullptr, helper);
  flat->SetLocalTM(Transform({1, 2, 3}, {0, 1, 1}));
  uint64_t materials = 0;
  exporter_.ExportGeometry(false, tmstring(In("flat.qgd").c_str()), tmstring(In("flat.qgd.txt").c_str()),
                           materials);
  const std::string twin = orvex_test::ReadText(In("flat.qgd.txt"));
  EXPECT_EQ(twin.find("nan"), std::string::npos);
  EXPECT_EQ(twin.find("inf"), std::string::npos);
  const std::string log = max_export_test::MaskedHistory();
  const std::string warning =
      Line("export", "WARNING:  node 'flat_virtual' has a zero or invalid scale; its axes are written unscaled\n");
  const size_t first = log.find(warning);
  ASSERT_NE(first, std::string::npos);
  // The second search starts past the first hit, which shows the warning is not repeated.
  EXPECT_EQ(log.find(warning, first + 1), std::string::npos);
}

TEST_F(convert_test, a_chain_of_ten_thousand_nested_nodes_exports_its_deepest_mesh) {
  exporter_.working_export_type = orvexexp_type_object;
  max_scene_object* helper = scene_.AddObject(igame_kind_helper);
  max_scene_node* parent = nullptr;
  // 10,000 helper levels, each one unit up in z, each the child of the one before.
  for (int i = 0; i < 10000; ++i) {
    parent = scene_.AddNode(u"level", parent, helper);
    parent->SetLocalTM(Transform({0, 0, 1}));
  }
  // A top-level mesh and an instance of it at the bottom of the chain.
  max_scene_node* leaf = Triangle(u"leaf", Paint(), Transform({0, 0, 1}));
  // Shares leaf's object and material, so the same mesh is also reached at the bottom of the
  // chain.
  max_scene_node* deep = scene_.AddNode(u"deep leaf", parent, leaf->Object());
  deep->SetMaterial(leaf->Material()).SetLocalTM(Transform({0, 0, 1}));
  uint64_t materials = 0;
  const std::string twin = In("deep.qgd.txt");
  EXPECT_TRUE(exporter_.ExportGeometry(false, tmstring(In("deep.qgd").c_str()), tmstring(twin.c_str()), materials)
                  .geometry_written);
  const std::string text = orvex_test::ReadText(twin);
  EXPECT_NE(text.find("[deep_leaf]"), std::string::npos);
  // 10,001 steps of 1 host unit, times the unit factor.
  EXPECT_NE(text.find("[matrix][1 0 0 0 0 1 0 0 0 0 1 0 0 0 100.01 1]"), std::string::npos);
}

TEST_F(convert_test, nodes_sharing_one_object_walk_its_dependents_once) {
  max_scene_node* first = Triangle(u"first", Paint(), Transform({0, 0, 0}));
  for (const char16_t* name : {u"second", u"third"}) {
    // second and third reuse first's object and material, so three nodes show one object.
    scene_.AddNode(name, nullptr, first->Object())->SetMaterial(first->Material());
  }
  uint64_t materials = 0;
  exporter_.ExportGeometry(false, tmstring(In("shared.qgd").c_str()), tmstring(), materials);
  // The object's dependents are expected to be enumerated once, however many nodes show it.
  EXPECT_EQ(first->Object()->EnumCalls(), 1);
  // Each instance still logs what it is: the last node showing the object is the parent.
  EXPECT_TRUE(HistoryHas(Line("export", "REFERENCE detected:  name=first  orig_name=third\n")));
  EXPECT_TRUE(HistoryHas(Line("export", "REFERENCE detected:  name=second  orig_name=third\n")));
  EXPECT_TRUE(HistoryHas(Line("export", "REFERENCE PARENT detected:  name=third  orig_name=third\n")));
}

TEST_F(convert_test, failed_geometry_write_is_reported) {
  // The folder in this path does not exist, so the geometry file cannot be written and the result
  // reports it.
  const tmstring file(In("missing/folder/scene.qgd").c_str());
  uint64_t materials = 0;
  const orvexexp_geometry_result result = exporter_.ExportGeometry(false, file, tmstring(), materials);
  EXPECT_FALSE(result.geometry_written);
}

TEST_F(convert_test, failed_geometry_write_leaves_no_new_companions_beside_the_old_file) {
  // An aircraft model with a moving part: the animation files would follow.
  scene_.SetRange(0, 4800);
  // Two keys 50 units apart over 4800 ticks make the door move, so an aircraft export would also
  // write animation files.
  Triangle(u"door", Paint(), Transform({0, 0, 0}))
      ->SetLocalKeys({{0, {0, 0, 0}, Quat(), {1, 1, 1}}, {4800, {50, 0, 0}, Quat(), {1, 1, 1}}});
  exporter_.working_export_type = orvexexp_type_aircraft;
  // The geometry file cannot be replaced (a folder holds its name); the
  // user's earlier animation file is there.
  std::filesystem::create_directories(In("plane.qgd"));
  // Earlier files with known contents: the failed export must leave plane.tma and the twin as they
  // were and create no plane.tma.txt.
  std::ofstream(In("plane.tma"), std::ios::binary) << "old";
  std::ofstream(In("plane.qgd.txt"), std::ios::binary) << "old twin";
  uint64_t materials = 0;
  const orvexexp_geometry_result result = exporter_.ExportGeometry(
      false, tmstring(In("plane.qgd").c_str()), tmstring(In("plane.qgd.txt").c_str()), materials);
  EXPECT_FALSE(result.geometry_written);
  EXPECT_EQ(orvex_test::ReadText(In("plane.tma")), "old");
  EXPECT_FALSE(std::filesystem::exists(In("plane.tma.txt")));
  EXPECT_EQ(orvex_test::ReadText(In("plane.qgd.txt")), "old twin");
}

// --- scenery place -------------------------------------------------------------------------

TEST_F(convert_test, place_export_collects_helpers_in_host_units) {
  // The place file is expected in dir_, the folder the test moves into; its name comes from the
  // gname_ helper.
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  exporter_.working_export_type = orvexexp_type_scenery;
  // scale 100, and endpoint1 carries a node scale of 3. The expected helpers keep host
  // translations and no scale.
  exporter_.options.scale = 100;
  max_scene_object* helper = scene_.AddObject(igame_kind_helper);
  for (const char16_t* name : {u"gname_lszh", u"tilename_TILE_45788_x68648", u"sname_Zurich", u"runway"}) {
    scene_.AddNode(name, nullptr, helper);
  }
  scene_.AddNode(u"endpoint1_14", nullptr, helper)->SetLocalTM(Transform({-1000, 500, 0}, {3, 3, 3}));
  scene_.AddNode(u"endpoint2_32", nullptr, helper)->SetLocalTM(Transform({1000, -500, 0}));
  scene_.AddNode(u"parkpos a", nullptr, helper)->SetLocalTM(Transform({100, 200, 0}));
  ASSERT_TRUE(exporter_.ExportPlace(false));

  tmslist<tmsimulator_helper_object> expected;
  // Builds the expected place from the same helpers in host units, setting only m[12] and m[13].
  // The space in "parkpos a" is expected as an underscore.
  auto add = [&](const char* name, double x, double y) {
    tmsimulator_helper_object* o = expected.PushBackDefault();
    o->name = tmstring(name);
    o->world_transform.m[12] = x;
    o->world_transform.m[13] = y;
  };
  add("gname_lszh", 0, 0);
  add("tilename_TILE_45788_x68648", 0, 0);
  add("sname_Zurich", 0, 0);
  add("runway", 0, 0);
  add("endpoint1_14", -1000, 500);
  add("endpoint2_32", 1000, -500);
  add("parkpos_a", 100, 200);
  tmstring file_name, text, error;
  // The exported file must match, as UTF-8, the text the builder makes from these expected
  // helpers.
  ASSERT_TRUE(tmsimulator_place::BuildSceneryPlace(expected, file_name, text, error));
  EXPECT_EQ(Narrow(file_name), "lszh.qsd");
  EXPECT_EQ(orvex_test::ReadText(In("lszh.qsd")), orvex_test::Utf8(text));
}

TEST_F(convert_test, place_export_failure_writes_nothing) {
  // A group name that is not a plain file name is refused by the builder.
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  max_scene_object* helper = scene_.AddObject(igame_kind_helper);
  // The gname_ value holds a relative path. The builder refuses it, and nothing may be created in
  // the folder or beside it in the parent.
  for (const char16_t* name : {u"gname_../evil", u"tilename_TILE_45788_x68648", u"sname_Zurich"}) {
    scene_.AddNode(name, nullptr, helper);
  }
  EXPECT_FALSE(exporter_.ExportPlace(false));
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "evil.qsd"));
}

}  // namespace
