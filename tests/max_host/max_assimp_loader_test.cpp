// The Assimp scene loader on small glTF models of our own (make_models.py):
// the in-memory scene holds what the file holds, read back through IGame. The
// scene's unit is the centimetre: a metre of the model is 100 host units.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/common/assimp_import.h"
#include "hosts/max/max_assimp_loader.h"
#include "tests/support/assimp_test_models.h"
#include "tests/support/orvex_gtest_support.h"

namespace {

std::string Model(const char* name) { return std::string(ORVEX_TESTDATA_DIR) + "/max_host/" + name; }

std::string Utf8(const char16_t* text) { return max_text::ToUtf8(text); }

void ExpectNear(const Point3& a, const Point3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Loads a model and builds the full view, as an export does.
struct loaded {
  explicit loaded(const char* name) {
    std::string error;
    ok = max_assimp_loader::Load(Model(name), scene, &error);
    EXPECT_TRUE(ok) << error;
    scene.Initialise(false);
    scene.SetStaticFrame(0);
  }
  ~loaded() { EXPECT_TRUE(scene.Violations().empty()) << scene.Violations().front(); }

  igame_node* Node(const char16_t* name) { return scene.FindNode(name); }
  igame_mesh* Mesh(const char16_t* name) {
    igame_node* node = Node(name);
    EXPECT_NE(node, nullptr);
    if (node == nullptr) return nullptr;
    IGameObject* object = node->GetIGameObject();
    EXPECT_EQ(object->GetKind(), igame_kind_mesh);
    auto* mesh = static_cast<igame_mesh*>(object);
    mesh->Prepare();
    EXPECT_TRUE(mesh->InitializeData());
    return mesh;
  }

  max_scene scene;
  bool ok = false;
};

std::vector<std::string> TopLevelNames(IGameScene& scene) {
  std::vector<std::string> names;
  for (int i = 0; i < scene.GetTopLevelNodeCount(); ++i) names.push_back(Utf8(scene.GetTopLevelNode(i)->GetName16()));
  return names;
}

TEST(max_assimp_loader, a_two_node_hierarchy_keeps_names_kinds_and_transforms) {
  loaded m("hierarchy.gltf");
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(TopLevelNames(m.scene), (std::vector<std::string>{"Fuselage"}));
  igame_node* fuselage = m.scene.GetTopLevelNode(0);
  ASSERT_EQ(fuselage->GetChildCount(), 2);
  igame_node* wing = fuselage->GetChild(0);
  igame_node* marker = fuselage->GetChild(1);
  EXPECT_EQ(Utf8(wing->GetName16()), "Wing Left");
  EXPECT_EQ(Utf8(marker->GetName16()), "Pilot_virtual");
  EXPECT_EQ(wing->GetParent(), fuselage);
  EXPECT_EQ(fuselage->GetIGameObject()->GetKind(), igame_kind_mesh);
  EXPECT_EQ(wing->GetIGameObject()->GetKind(), igame_kind_mesh);
  EXPECT_EQ(marker->GetIGameObject()->GetKind(), igame_kind_helper);

  // In the file (+Y up, metres): the fuselage at (1, 2, 3), scaled 2; the wing
  // 5 up its y and turned 90 degrees about z; the marker at (0.5, 0, 1) in the
  // fuselage's frame. The host's world has +Z up: (x, y, z) is (x, -z, y), and
  // lengths are in centimetres; rotations and scales stay.
  const GMatrix f = fuselage->GetWorldTM(0);
  ExpectNear(f.Translation(), Point3{100, -300, 200});
  ExpectNear(f.Scaling(), Point3{2, 2, 2});
  const GMatrix w = wing->GetWorldTM(0);
  ExpectNear(w.Translation(), Point3{100, -300, 1200}, 1e-3f);
  ExpectNear(w.VectorTransform(Point3{1, 0, 0}), Point3{0, 0, 2});
  ExpectNear(marker->GetIGameObject()->GetIGameObjectTM().Translation(), Point3{200, -500, 200}, 1e-3f);
  EXPECT_FALSE(wing->IsAnimated());
  EXPECT_EQ(m.scene.GetStartTick(), 0);
  EXPECT_EQ(m.scene.GetEndTick(), 0);

  igame_mesh* mesh = m.Mesh(u"Wing Left");
  ASSERT_EQ(mesh->GetVertexCount(), 3);
  ASSERT_EQ(mesh->GetFaceCount(), 1);
  ExpectNear(mesh->GetVertex(1, true), Point3{100, 0, 0});
  ExpectNear(mesh->GetVertex(1, false), Point3{100, -300, 1400}, 1e-3f);
  ExpectNear(mesh->GetNormal(0, true), Point3{0, 0, 1});
}

TEST(max_assimp_loader, a_multi_material_mesh_joins_its_parts_under_one_multi_material) {
  loaded m("multi_material.gltf");
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(TopLevelNames(m.scene), (std::vector<std::string>{"Body", "Body Copy"}));
  ExpectNear(m.Node(u"Body Copy")->GetWorldTM(0).Translation(), Point3{0, -500, 0});  // (0, 0, 5) m in the file

  igame_mesh* mesh = m.Mesh(u"Body");
  EXPECT_EQ(mesh->GetVertexCount(), 7);
  ASSERT_EQ(mesh->GetFaceCount(), 3);
  const igame_int_list ids = mesh->GetActiveMaterialIds();
  ASSERT_EQ(ids.count, 2);
  EXPECT_EQ(mesh->GetFacesOfId(0).count, 2);
  ASSERT_EQ(mesh->GetFacesOfId(1).count, 1);
  const igame_face* blue_face = mesh->GetFacesOfId(1).faces[0];
  EXPECT_EQ(blue_face->mesh_face_index, 2);
  EXPECT_EQ(std::vector<uint32_t>(blue_face->vert, blue_face->vert + 3), (std::vector<uint32_t>{4, 5, 6}));
  EXPECT_EQ(Utf8(mesh->GetFaceMaterial(blue_face)->GetName16()), "Blue");
  EXPECT_EQ(Utf8(mesh->GetFaceMaterial(mesh->GetFacesOfId(0).faces[1])->GetName16()), "Red");

  // One root material: the multi material both nodes share.
  ASSERT_EQ(m.scene.GetRootMaterialCount(), 1);
  igame_material* multi = m.scene.GetRootMaterial(0);
  EXPECT_EQ(Utf8(multi->GetMaterialClass16()), "Multi/Sub-Object");
  EXPECT_TRUE(multi->IsMulti());
  ASSERT_EQ(multi->GetSubMaterialCount(), 2);
  igame_material* red = multi->GetSubMaterial(0);
  igame_material* blue = multi->GetSubMaterial(1);
  EXPECT_EQ(Utf8(red->GetMaterialClass16()), "Standard");
  EXPECT_EQ(Utf8(red->GetEntityClassName16()), "Standard");
  EXPECT_TRUE(red->IsSubObject());
  EXPECT_EQ(static_cast<igame_mesh*>(m.Node(u"Body Copy")->GetIGameObject())->GetFaceMaterial(blue_face), blue);

  struct map_case {
    igame_material* material;
    int index;
    int slot;
    const char* file;
    uint32_t tiling_bit0;
    float uv_scale;  // 0: none given
  };
  const map_case maps[] = {
      {red, 0, igame_slot_diffuse, "textures/red.png", 1, 4.0f},
      {blue, 0, igame_slot_diffuse, "blue.png", 0, 0},
      {blue, 1, igame_slot_bump, "hull_bump.png", 1, 0},
  };
  EXPECT_EQ(red->GetTextureMapCount(), 1);
  EXPECT_EQ(blue->GetTextureMapCount(), 2);
  for (const map_case& c : maps) {
    SCOPED_TRACE(c.file);
    igame_texture_map* map = c.material->GetTextureMap(c.index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetSlot(), c.slot);
    EXPECT_TRUE(map->IsBitmap());
    EXPECT_EQ(Utf8(map->GetBitmapFileName16()), c.file);
    EXPECT_EQ(map->GetHostMap()->GetTiling() & 1, c.tiling_bit0);
    uint32_t first = 0, second = 0;
    map->GetHostMap()->GetClassId(first, second);
    EXPECT_EQ(first, host_bitmap_class_first);
    float scale = -1;
    EXPECT_EQ(map->GetCoordinateObject()->GetFloat(-2147483647 - 1, scale), c.uv_scale != 0);
    if (c.uv_scale != 0) {
      EXPECT_FLOAT_EQ(scale, c.uv_scale);
    }
  }
}

TEST(max_assimp_loader, two_uv_sets_become_texture_vertices_and_map_channels_with_colour_and_alpha) {
  loaded m("two_uv_sets.gltf");
  ASSERT_TRUE(m.ok);
  igame_mesh* mesh = m.Mesh(u"Panel");
  ASSERT_EQ(mesh->GetVertexCount(), 4);
  const igame_int_list channels = mesh->GetActiveMapChannels();
  EXPECT_EQ(std::vector<int>(channels.values, channels.values + channels.count), (std::vector<int>{1, 2}));

  // The file's v runs down the image; the host's runs up.
  ASSERT_EQ(mesh->GetTexVertexCount(), 4);
  EXPECT_FLOAT_EQ(mesh->GetTexVertex(1).x, 1);
  EXPECT_FLOAT_EQ(mesh->GetTexVertex(1).y, 1);
  EXPECT_FLOAT_EQ(mesh->GetTexVertex(2).y, 0);
  ExpectNear(mesh->GetMapVertex(1, 1), Point3{1, 1, 0});
  ExpectNear(mesh->GetMapVertex(2, 0), Point3{0.5f, 0.75f, 0});
  ExpectNear(mesh->GetMapVertex(2, 2), Point3{0.75f, 0.5f, 0});

  const igame_face* second = mesh->GetFacesOfId(0).faces[1];
  uint32_t indices[3] = {};
  ASSERT_TRUE(mesh->GetMapFaceIndices(2, second->mesh_face_index, indices));
  EXPECT_EQ(std::vector<uint32_t>(indices, indices + 3), (std::vector<uint32_t>{0, 2, 3}));
  EXPECT_EQ(second->tex_coord[1], 2u);

  struct colour_case {
    int vertex;
    Point3 colour;
    float alpha;
  };
  const colour_case colours[] = {{0, {1, 0, 0}, 1}, {1, {0, 1, 0}, 0.5f}, {2, {0, 0, 1}, 0.25f}, {3, {1, 1, 1}, 0}};
  EXPECT_EQ(mesh->GetColourVertexCount(), 4);
  EXPECT_EQ(mesh->GetAlphaVertexCount(), 4);
  for (const colour_case& c : colours) {
    Point3 colour;
    float alpha = -1;
    EXPECT_TRUE(mesh->GetColourVertex(c.vertex, colour));
    EXPECT_TRUE(mesh->GetAlphaVertex(c.vertex, alpha));
    ExpectNear(colour, c.colour);
    EXPECT_FLOAT_EQ(alpha, c.alpha);
  }
}

TEST(max_assimp_loader, a_skinned_mesh_names_its_bones_and_weights_per_vertex) {
  loaded m("skinned.gltf");
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(TopLevelNames(m.scene), (std::vector<std::string>{"Armature", "Column"}));
  igame_node* bone_a = m.Node(u"Bone A");
  igame_node* bone_b = m.Node(u"Bone B");
  EXPECT_EQ(m.Node(u"Armature")->GetIGameObject()->GetKind(), igame_kind_helper);
  EXPECT_EQ(bone_a->GetIGameObject()->GetKind(), igame_kind_bone);
  EXPECT_EQ(bone_b->GetIGameObject()->GetKind(), igame_kind_bone);
  EXPECT_EQ(bone_b->GetParent(), bone_a);
  ExpectNear(bone_b->GetWorldTM(0).Translation(), Point3{0, -100, 0});  // (0, 0, 1) m in the file

  igame_mesh* mesh = m.Mesh(u"Column");
  IGameSkin* skin = mesh->GetIGameSkin();
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(skin->GetBoneCount(), 2);
  EXPECT_EQ(skin->GetBoneNode(0), bone_a);
  EXPECT_EQ(skin->GetBoneNode(1), bone_b);
  // The file has no normals: each corner of its four triangles is a vertex of
  // its own, and every one is skinned as the file's vertex it copies.
  EXPECT_EQ(mesh->GetVertexCount(), 12);
  EXPECT_EQ(skin->GetSkinnedVertexCount(), 12);

  struct weight_case {
    Point3 place;  // the file's vertex, in centimetres
    std::vector<std::pair<igame_node*, float>> weights;
  };
  const weight_case cases[] = {
      {{0, 0, 0}, {{bone_a, 1}}},
      {{100, 0, 100}, {{bone_a, 0.5f}, {bone_b, 0.5f}}},
      {{100, 0, 200}, {{bone_b, 1}}},
  };
  for (const weight_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.place.x) + " " + std::to_string(c.place.z));
    int copies = 0;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
      const Point3 at = mesh->GetVertex(v, true);
      if (std::fabs(at.x - c.place.x) + std::fabs(at.y - c.place.y) + std::fabs(at.z - c.place.z) > 1e-3f) continue;
      ++copies;
      ASSERT_EQ(skin->GetVertexBoneCount(v), static_cast<int>(c.weights.size()));
      for (size_t b = 0; b < c.weights.size(); ++b) {
        EXPECT_EQ(skin->GetVertexBoneNodeId(v, static_cast<int>(b)), c.weights[b].first->GetNodeId());
        EXPECT_FLOAT_EQ(skin->GetVertexWeight(v, static_cast<int>(b)), c.weights[b].second);
      }
    }
    EXPECT_GT(copies, 0);
  }
  EXPECT_EQ(m.Mesh(u"Column")->GetIGameSkin(), skin);
}

TEST(max_assimp_loader, an_animated_node_is_keyed_over_the_scene_ticks) {
  loaded m("animated.gltf");
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.scene.GetStartTick(), 0);
  EXPECT_EQ(m.scene.GetEndTick(), 4800);  // one second
  igame_node* prop = m.Node(u"Propeller");
  igame_node* still = m.Node(u"Still");
  EXPECT_TRUE(prop->IsAnimated());
  EXPECT_FALSE(still->IsAnimated());

  struct sample_case {
    int tick;
    Point3 position;
    Point3 x_axis;
  };
  // The keys' translations take the unit (0 to 10 m along x), their rotations not.
  const sample_case samples[] = {
      {0, {0, 0, 0}, {1, 0, 0}},
      {1200, {250, 0, 0}, {std::sqrt(0.5f), 0, std::sqrt(0.5f)}},  // about the file's z, the host's -y
      {2400, {500, 0, 0}, {0, 0, 1}},
      {4800, {1000, 0, 0}, {-1, 0, 0}},
  };
  for (const sample_case& s : samples) {
    SCOPED_TRACE(s.tick);
    const GMatrix tm = prop->GetWorldTM(s.tick);
    ExpectNear(tm.Translation(), s.position, 1e-2f);
    ExpectNear(tm.VectorTransform(Point3{1, 0, 0}), s.x_axis, 1e-4f);
  }
  ExpectNear(still->GetWorldTM(2400).Translation(), Point3{300, 0, 0});
}

TEST(max_assimp_loader, a_wavefront_file_loses_only_the_root_the_reader_adds) {
  // Written by hand: objects "Hull" (two materials) and "Tail"; the reader
  // wraps them in a root named after the file.
  loaded m("two_parts.obj");
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(TopLevelNames(m.scene), (std::vector<std::string>{"Hull", "Tail"}));
  igame_mesh* hull = m.Mesh(u"Hull");
  EXPECT_EQ(hull->GetFaceCount(), 2);
  igame_material* paint = hull->GetFaceMaterial(hull->GetFacesOfId(0).faces[0]);
  igame_material* metal = hull->GetFaceMaterial(hull->GetFacesOfId(1).faces[0]);
  ASSERT_NE(paint, nullptr);
  ASSERT_NE(metal, nullptr);
  EXPECT_EQ(Utf8(paint->GetName16()), "Paint");
  EXPECT_EQ(Utf8(metal->GetName16()), "Metal");
  ASSERT_EQ(paint->GetTextureMapCount(), 2);
  EXPECT_EQ(paint->GetTextureMap(0)->GetSlot(), igame_slot_diffuse);
  EXPECT_EQ(Utf8(paint->GetTextureMap(0)->GetBitmapFileName16()), "paint.png");
  EXPECT_EQ(paint->GetTextureMap(1)->GetSlot(), igame_slot_bump);
  EXPECT_EQ(Utf8(paint->GetTextureMap(1)->GetBitmapFileName16()), "paint_bump.png");
  // A node with one material shows it without a multi material.
  igame_mesh* tail = m.Mesh(u"Tail");
  EXPECT_EQ(tail->GetFaceMaterial(tail->GetFacesOfId(0).faces[0]), metal);
  EXPECT_EQ(m.scene.GetRootMaterialCount(), 2);
}

// A box of 1 m is 100 host units whatever unit its file counts in: metres
// (OBJ has none; glTF's is the metre), centimetres of a Collada <unit>, or the
// file unit of an FBX file in centimetres ("UnitScaleFactor" 1 and 10). Each
// box has its corner at the origin; in the FBX and Collada files its corners
// are at -h and h and its node moves it by h, so translations take the unit
// as points do.
TEST(max_assimp_loader, a_metre_of_any_file_is_a_hundred_host_units) {
  for (const char* name : {"box_1m.obj", "box_100cm.dae", "box_100cm.fbx", "box_10dm.fbx"}) {
    SCOPED_TRACE(name);
    loaded m(name);
    ASSERT_TRUE(m.ok);
    Point3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    int meshes = 0;
    for (const auto& node : m.scene.Nodes()) {
      if (node->GetIGameObject()->GetKind() != igame_kind_mesh) continue;
      ++meshes;
      igame_mesh* mesh = m.Mesh(node->GetName16());
      for (int i = 0; i < mesh->GetVertexCount(); ++i) {
        const Point3 p = mesh->GetVertex(i, false);
        low = Point3{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = Point3{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      }
    }
    EXPECT_EQ(meshes, 1);
    // +Y up in the file, +Z up in the host: (x, y, z) is (x, -z, y).
    ExpectNear(low, Point3{0, -100, 0}, 1e-3f);
    ExpectNear(high, Point3{100, 0, 100}, 1e-3f);
  }
}

class max_assimp_loader_files : public orvex_test::temp_folder_test {
 protected:
  max_assimp_loader_files() : temp_folder_test("max_assimp_loader_") {}
};

TEST_F(max_assimp_loader_files, a_file_assimp_cannot_read_gives_a_reason_naming_the_file) {
  const std::string damaged = In("damaged.gltf");
  std::ofstream(damaged) << "{ \"asset\": { \"version\": \"2.0\" }, \"meshes\": [ {";
  const std::string missing = In("missing.obj");
  for (const std::string& path : {damaged, missing}) {
    SCOPED_TRACE(path);
    max_scene scene;
    std::string error;
    EXPECT_FALSE(max_assimp_loader::Load(path, scene, &error));
    EXPECT_EQ(error.rfind("cannot read model file '" + path + "': ", 0), 0u) << error;
    EXPECT_GT(error.size(), ("cannot read model file '" + path + "': ").size());
    EXPECT_TRUE(scene.Nodes().empty());
  }
}

// --- generated models: deep chains, points and lines ---------------------------------------

TEST_F(max_assimp_loader_files, a_chain_of_ten_thousand_nested_nodes_loads_whole) {
  max_scene scene;
  std::string error;
  ASSERT_TRUE(max_assimp_loader::Load(orvex_test::ChainModel(In(""), 10000), scene, &error)) << error;
  ASSERT_EQ(scene.Nodes().size(), 10000u);
  scene.Initialise(false);
  scene.SetStaticFrame(0);
  ASSERT_EQ(scene.GetTopLevelNodeCount(), 1);
  max_scene_node* deepest = scene.Nodes().back().get();
  EXPECT_EQ(Utf8(deepest->GetName16()), "n9999");
  EXPECT_EQ(deepest->GetIGameObject()->GetKind(), igame_kind_mesh);
  // 10,000 steps of 0.001 m up; +Y up becomes +Z up, metres centimetres.
  const Point3 t = deepest->GetWorldTM(0).Translation();
  EXPECT_NEAR(t.z, 1000.0f, 1.0f);
  EXPECT_NEAR(t.y, 0.0f, 1e-4f);
  EXPECT_TRUE(scene.Violations().empty());
}

TEST_F(max_assimp_loader_files, a_tree_deeper_than_the_limit_is_refused_with_its_depth) {
  const std::string path = orvex_test::ChainModel(In(""), 6);
  struct depth_case {
    size_t limit;
    bool read;
  };
  for (const depth_case& c : {depth_case{5, false}, depth_case{6, true}}) {
    std::string error;
    bool used = false;
    EXPECT_EQ(assimp_import::Read(path, 0, nullptr, [&](const aiScene&) { used = true; }, &error, c.limit), c.read)
        << c.limit;
    EXPECT_EQ(used, c.read) << c.limit;
    EXPECT_EQ(error, c.read ? "" : "cannot read model file '" + path + "': its node tree is more than 5 levels deep");
  }
}

// The reader's stack is sized for the deepest tree the host takes in this
// process's width: that tree reads whole, one level more is refused by name.
// Reading 10^5 levels twice takes tens of seconds.
TEST_F(max_assimp_loader_files, the_deepest_tree_the_host_takes_reads_and_one_level_more_is_refused) {
  if (std::getenv("ORVEX_HEAVY_TESTS") == nullptr)
    GTEST_SKIP() << "reading the deepest tree takes tens of seconds; set ORVEX_HEAVY_TESTS=1 to run it";
  const size_t limit = assimp_import::kMaxDepth;
  for (const size_t levels : {limit, limit + 1}) {
    const std::string path = orvex_test::ChainModel(In(""), static_cast<int>(levels));
    std::string error;
    bool used = false;
    EXPECT_EQ(assimp_import::Read(path, 0, nullptr, [&](const aiScene&) { used = true; }, &error), levels == limit)
        << levels;
    EXPECT_EQ(used, levels == limit) << levels;
    EXPECT_EQ(error, levels == limit ? ""
                                     : "cannot read model file '" + path + "': its node tree is more than " +
                                           std::to_string(limit) + " levels deep");
  }
}

TEST_F(max_assimp_loader_files, points_and_lines_load_as_shapes_and_are_counted) {
  struct primitive_case {
    const char* name;
    const char* text;
    max_assimp_load_report expected;
    int meshes;  // nodes showing a mesh object
  };
  const primitive_case cases[] = {
      {"lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n", {0, 2, 0}, 0},
      {"points.obj", "v 0 0 0\nv 1 0 0\np 1 2\n", {0, 0, 2}, 0},
      {"mixed.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nl 1 3\n", {1, 1, 0}, 1},
  };
  for (const primitive_case& c : cases) {
    const std::string path = In(c.name);
    std::ofstream(path) << c.text;
    max_scene scene;
    std::string error;
    max_assimp_load_report report;
    ASSERT_TRUE(max_assimp_loader::Load(path, scene, &error, &report)) << c.name << ": " << error;
    EXPECT_EQ(report.triangles, c.expected.triangles) << c.name;
    EXPECT_EQ(report.lines, c.expected.lines) << c.name;
    EXPECT_EQ(report.points, c.expected.points) << c.name;
    int meshes = 0;
    for (const auto& node : scene.Nodes()) {
      IGameObject* object = node->GetIGameObject();
      if (object == nullptr || object->GetKind() != igame_kind_mesh) continue;
      ++meshes;
      // Only the triangles become faces.
      EXPECT_EQ(static_cast<igame_mesh*>(object)->GetFaceCount(), 1) << c.name;
    }
    EXPECT_EQ(meshes, c.meshes) << c.name;
  }
}


// --- polygons: the triangles that cover them ----------------------------------------------

using flat = std::array<double, 2>;

// A polygon in the file's floor plane z = 0 (metres), with the count and area
// of the triangles that cover it.
struct polygon_case {
  const char* name;
  std::vector<flat> corners;
  double area;
};

// An L (2 by 2, less 1 by 1: its corner at (1, 1) turns against the others),
// a U (3 by 1.875, less its notch of 1 by 0.625, whose corner (1, 1.25) lies
// on the line from (3, 0) to (0, 1.875)), a square with a spike of no width from
// its corner (2, 2) to (1, 3) and back, and two squares of 1 by 1 that touch at
// their corner (1, 1), the polygon passing it twice.
const polygon_case kConcave[] = {
    {"L", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3},
    {"U", {{0, 0}, {3, 0}, {3, 1.875}, {2, 1.875}, {2, 1.25}, {1, 1.25}, {1, 1.875}, {0, 1.875}}, 5},
    {"spike", {{0, 0}, {2, 0}, {2, 2}, {1, 3}, {2, 2}, {0, 2}}, 4},
    {"touching loops", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}, 2},
};

// An OBJ file of one polygon whose corners are numbered from `start`, each
// corner its own vertex with a colour and a uv that tell where it lies:
// colour (x / 4, y / 4, 1), uv (x / 4, y / 4).
std::string PolygonObj(const std::vector<flat>& corners, size_t start) {
  std::string text = "o Polygon\n";
  std::string face = "f";
  for (size_t k = 0; k < corners.size(); ++k) {
    const flat& c = corners[(start + k) % corners.size()];
    const std::string x = std::to_string(c[0]), y = std::to_string(c[1]);
    const std::string u = std::to_string(c[0] / 4), v = std::to_string(c[1] / 4);
    text += "v " + x + " " + y + " 0 " + u + " " + v + " 1\nvt " + u + " " + v + "\n";
    face += " " + std::to_string(k + 1) + "/" + std::to_string(k + 1);
  }
  return text + face + "\n";
}

double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// What the faces of a mesh cover, in its object space (the file's axes) and
// the host's unit (1 m^2 is 10^4): the triangles, their total area and each
// one's vector area (normal times area).
struct cover {
  int triangles = 0;
  double area = 0;
  std::vector<std::array<double, 3>> vector_areas;
};

cover CoverOf(igame_mesh& mesh) {
  cover c;
  const igame_face_list faces = mesh.GetFacesOfId(0);
  for (int f = 0; f < faces.count; ++f) {
    Point3 p[3];
    for (int k = 0; k < 3; ++k) p[k] = mesh.GetVertex(static_cast<int>(faces.faces[f]->vert[k]), true);
    const std::array<double, 3> u = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
    const std::array<double, 3> v = {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    const std::array<double, 3> n = {(u[1] * v[2] - u[2] * v[1]) / 2, (u[2] * v[0] - u[0] * v[2]) / 2,
                                     (u[0] * v[1] - u[1] * v[0]) / 2};
    ++c.triangles;
    c.area += std::sqrt(Dot(n, n));
    c.vector_areas.push_back(n);
  }
  return c;
}

// Every polygon comes as n - 2 triangles that cover it: their areas add up
// to the polygon's and none faces against it (the file's +z), from every
// corner the file may start it at (the L's and the U's notch first included).
// The normals made for a file without any are the polygon's at every corner
// of a triangle with area (a corner that only triangles without area use, the
// tip of a spike, has none to take), and each
// corner keeps its own uv and colour.
// Assimp's own triangulation covered the L at area 4 with a triangle outside
// it and facing backwards.
TEST_F(max_assimp_loader_files, concave_polygons_come_as_the_triangles_that_cover_them) {
  const std::array<double, 3> facing = {0, 0, 1};
  for (const polygon_case& c : kConcave) {
    for (size_t start = 0; start < c.corners.size(); ++start) {
      SCOPED_TRACE(std::string(c.name) + " from corner " + std::to_string(start));
      const std::string path = In("polygon.obj");
      std::ofstream(path) << PolygonObj(c.corners, start);
      max_scene scene;
      std::string error;
      max_assimp_load_report report;
      ASSERT_TRUE(max_assimp_loader::Load(path, scene, &error, &report)) << error;
      scene.Initialise(false);
      scene.SetStaticFrame(0);
      igame_node* node = scene.FindNode(u"Polygon");
      ASSERT_NE(node, nullptr);
      ASSERT_EQ(node->GetIGameObject()->GetKind(), igame_kind_mesh);
      auto* mesh = static_cast<igame_mesh*>(node->GetIGameObject());
      mesh->Prepare();
      ASSERT_TRUE(mesh->InitializeData());

      const cover covered = CoverOf(*mesh);
      EXPECT_EQ(covered.triangles, static_cast<int>(c.corners.size() - 2));
      EXPECT_EQ(report.triangles, c.corners.size() - 2);
      EXPECT_NEAR(covered.area, c.area * 1e4, 1e-6 * c.area * 1e4);
      for (size_t t = 0; t < covered.vector_areas.size(); ++t) {
        EXPECT_GE(Dot(covered.vector_areas[t], facing), -1e-6) << "triangle " << t << " faces backwards";
      }
      const igame_face_list faces = mesh->GetFacesOfId(0);
      for (int f = 0; f < faces.count; ++f) {
        const bool has_area = Dot(covered.vector_areas[static_cast<size_t>(f)], facing) > 1e-6;
        for (int k = 0; k < 3; ++k) {
          SCOPED_TRACE("triangle " + std::to_string(f) + " corner " + std::to_string(k));
          const igame_face& face = *faces.faces[f];
          if (has_area) ExpectNear(mesh->GetNormal(static_cast<int>(face.norm[k]), true), Point3{0, 0, 1});
          // The file's point in centimetres.
          const Point3 at = mesh->GetVertex(static_cast<int>(face.vert[k]), true);
          const Point2 uv = mesh->GetTexVertex(static_cast<int>(face.tex_coord[k]));
          EXPECT_NEAR(uv.x, at.x / 400, 1e-5);
          EXPECT_NEAR(uv.y, at.y / 400, 1e-5);
          Point3 colour;
          EXPECT_TRUE(mesh->GetColourVertex(static_cast<int>(face.colour[k]), colour));
          ExpectNear(colour, Point3{at.x / 400, at.y / 400, 1});
        }
      }
      EXPECT_TRUE(scene.Violations().empty());
    }
  }
}

// The L in an FBX file: its triangles cover it, and both uv sets (map
// channels 1 and 2) follow the corners.
TEST(max_assimp_loader, an_fbx_polygon_comes_covered_with_every_uv_set_following_its_corners) {
  loaded m("l_shape.fbx");
  ASSERT_TRUE(m.ok);
  igame_mesh* mesh = m.Mesh(u"L");
  ASSERT_NE(mesh, nullptr);
  const cover covered = CoverOf(*mesh);
  EXPECT_EQ(covered.triangles, 4);
  EXPECT_NEAR(covered.area, 3e4, 1e-2);
  for (size_t t = 0; t < covered.vector_areas.size(); ++t) {
    EXPECT_GE(Dot(covered.vector_areas[t], {0, 0, 1}), -1e-6) << "triangle " << t << " faces backwards";
  }
  const igame_face_list faces = mesh->GetFacesOfId(0);
  for (int f = 0; f < faces.count; ++f) {
    const igame_face& face = *faces.faces[f];
    uint32_t first[3] = {}, second[3] = {};
    ASSERT_TRUE(mesh->GetMapFaceIndices(1, face.mesh_face_index, first));
    ASSERT_TRUE(mesh->GetMapFaceIndices(2, face.mesh_face_index, second));
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("triangle " + std::to_string(f) + " corner " + std::to_string(k));
      const Point3 at = mesh->GetVertex(static_cast<int>(face.vert[k]), true);  // the file's point in centimetres
      ExpectNear(mesh->GetMapVertex(1, static_cast<int>(first[k])), Point3{at.x / 200, at.y / 200, 0});
      ExpectNear(mesh->GetMapVertex(2, static_cast<int>(second[k])), Point3{at.y / 200, at.x / 200, 0});
    }
  }
}

// Triangles keep their corners as the file gives them, and a convex polygon
// becomes the fan around its first corner, as the other hosts cut theirs: a
// quad as Assimp cut it, a polygon of more corners with the same triangles'
// area and count as Assimp's fan around its last corner.
TEST_F(max_assimp_loader_files, triangles_keep_their_corners_and_convex_polygons_their_first_corner_fan) {
  struct fan_case {
    const char* text;
    std::vector<std::array<int, 3>> triangles;  // the file's vertex numbers
  };
  const fan_case cases[] = {
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 2 3 1\n", {{2, 3, 1}}},
      {"v 0 0 0\nv 2 0 0\nv 3 1 0\nv 2 2 0\nv 0 2 0\nv -1 1 0\nf 1 2 3 4 5 6\n",
       {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}}},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf 3 4 1 2\nf 2 3 1\n",
       {{1, 2, 3}, {1, 3, 4}, {3, 4, 1}, {3, 1, 2}, {2, 3, 1}}},
  };
  for (const fan_case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = In("fan.obj");
    std::ofstream(path) << "o Polygon\n" << c.text;
    std::vector<Point3> file_points;  // in centimetres
    std::istringstream lines(c.text);
    for (std::string word; lines >> word;) {
      if (word != "v") continue;
      float x = 0, y = 0, z = 0;
      lines >> x >> y >> z;
      file_points.push_back(Point3{100 * x, 100 * y, 100 * z});
    }
    max_scene scene;
    std::string error;
    ASSERT_TRUE(max_assimp_loader::Load(path, scene, &error)) << error;
    scene.Initialise(false);
    scene.SetStaticFrame(0);
    auto* mesh = static_cast<igame_mesh*>(scene.FindNode(u"Polygon")->GetIGameObject());
    mesh->Prepare();
    ASSERT_TRUE(mesh->InitializeData());
    const igame_face_list faces = mesh->GetFacesOfId(0);
    ASSERT_EQ(faces.count, static_cast<int>(c.triangles.size()));
    for (int f = 0; f < faces.count; ++f) {
      for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("triangle " + std::to_string(f) + " corner " + std::to_string(k));
        ExpectNear(mesh->GetVertex(static_cast<int>(faces.faces[f]->vert[k]), true),
                   file_points[static_cast<size_t>(c.triangles[static_cast<size_t>(f)][static_cast<size_t>(k)] - 1)]);
      }
    }
    EXPECT_TRUE(scene.Violations().empty());
  }
}


// --- normals made for files without them ---------------------------------------------------

// A box 1 x 2 x 3 (metres), its corner at the origin: the eight corners (bit 0
// of an index for x, bit 1 for y, bit 2 for z) and twelve triangles facing
// out, two of them without area (a corner named twice, three corners on one
// edge), which give no normal of their own.
constexpr int kBoxFaces[14][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4}, {2, 6, 3},
                                  {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}, {0, 0, 1}, {0, 1, 1}};

std::array<float, 3> BoxCorner(int k) { return {k & 1 ? 1.0f : 0.0f, k & 2 ? 2.0f : 0.0f, k & 4 ? 3.0f : 0.0f}; }

std::string BoxObj() {
  std::string text = "o Box\n";
  for (int k = 0; k < 8; ++k) {
    const auto p = BoxCorner(k);
    text += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
  }
  for (const auto& f : kBoxFaces) {
    text += "f " + std::to_string(f[0] + 1) + " " + std::to_string(f[1] + 1) + " " + std::to_string(f[2] + 1) + "\n";
  }
  return text;
}

// The box in PLY, each corner with a colour and a uv that tell where it lies:
// colour (x, y / 2, z / 3) in bytes, uv (x / 4, y / 4).
std::string BoxPly() {
  std::string text =
      "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty float s\nproperty float t\n"
      "element face 14\nproperty list uchar int vertex_indices\nend_header\n";
  for (int k = 0; k < 8; ++k) {
    const auto p = BoxCorner(k);
    text += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " +
            std::to_string(k & 1 ? 255 : 0) + " " + std::to_string(k & 2 ? 255 : 0) + " " +
            std::to_string(k & 4 ? 255 : 0) + " " + std::to_string(p[0] / 4) + " " + std::to_string(p[1] / 4) + "\n";
  }
  for (const auto& f : kBoxFaces) {
    text += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
  }
  return text;
}

// The box as one glTF mesh of indexed triangles without normals, with a morph
// target that moves every corner 1 along x, its buffer `name`.bin beside it.
std::string BoxGltf(const std::string& folder, const std::string& name) {
  std::string buffer;
  for (int k = 0; k < 8; ++k) {
    const auto p = BoxCorner(k);
    buffer.append(reinterpret_cast<const char*>(p.data()), sizeof(float) * 3);  // little-endian, as glTF's
  }
  for (int k = 0; k < 8; ++k) {
    const float shift[3] = {1, 0, 0};
    buffer.append(reinterpret_cast<const char*>(shift), sizeof shift);
  }
  for (const auto& f : kBoxFaces) {
    for (int k : f) {
      const uint16_t index = static_cast<uint16_t>(k);
      buffer.append(reinterpret_cast<const char*>(&index), sizeof index);
    }
  }
  std::ofstream(folder + "/" + name + ".bin", std::ios::binary) << buffer;
  return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
         "\"nodes\":[{\"name\":\"Box\",\"mesh\":0}],"
         "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":2,"
         "\"targets\":[{\"POSITION\":1}]}],\"weights\":[0]}],"
         "\"buffers\":[{\"byteLength\":276,\"uri\":\"" +
         name +
         ".bin\"}],"
         "\"bufferViews\":[{\"buffer\":0,\"byteLength\":192},{\"buffer\":0,\"byteOffset\":192,\"byteLength\":84}],"
         "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":8,\"type\":\"VEC3\","
         "\"min\":[0,0,0],\"max\":[1,2,3]},"
         "{\"bufferView\":0,\"byteOffset\":96,\"componentType\":5126,\"count\":8,\"type\":\"VEC3\","
         "\"min\":[1,0,0],\"max\":[1,0,0]},"
         "{\"bufferView\":1,\"componentType\":5123,\"count\":42,\"type\":\"SCALAR\"}]}";
}

// The normal at each corner of each triangle of the file's one mesh, in the
// file's order, in object space; each corner's place checked against the box.
std::vector<std::array<Point3, 3>> BoxNormals(const std::string& path, max_scene& scene, igame_mesh*& mesh) {
  std::vector<std::array<Point3, 3>> normals;
  std::string error;
  EXPECT_TRUE(max_assimp_loader::Load(path, scene, &error)) << error;
  scene.Initialise(false);
  scene.SetStaticFrame(0);
  mesh = nullptr;
  for (const auto& node : scene.Nodes()) {
    IGameObject* object = node->GetIGameObject();
    if (object != nullptr && object->GetKind() == igame_kind_mesh) mesh = static_cast<igame_mesh*>(object);
  }
  EXPECT_NE(mesh, nullptr);
  if (mesh == nullptr) return normals;
  mesh->Prepare();
  EXPECT_TRUE(mesh->InitializeData());
  const igame_face_list faces = mesh->GetFacesOfId(0);
  EXPECT_EQ(faces.count, 14);
  for (int f = 0; f < faces.count && f < 14; ++f) {
    std::array<Point3, 3> corners;
    for (int k = 0; k < 3; ++k) {
      const auto p = BoxCorner(kBoxFaces[f][k]);
      ExpectNear(mesh->GetVertex(static_cast<int>(faces.faces[f]->vert[k]), true),
                 Point3{100 * p[0], 100 * p[1], 100 * p[2]}, 1e-3f);
      corners[static_cast<size_t>(k)] = mesh->GetNormal(static_cast<int>(faces.faces[f]->norm[k]), true);
    }
    normals.push_back(corners);
  }
  return normals;
}

// A file whose faces share their corners' vertices and that has no normals
// gets the normals the same box gets from an OBJ file, whose faces share
// none: no corner of a triangle with area has a normal at right angles to it
// or against it. The PLY box's corners keep their colours and uvs, and a
// glTF box with a morph target loads whole. Before, each shared corner kept
// the normal of the last triangle that used it.
TEST_F(max_assimp_loader_files, a_box_whose_faces_share_vertices_gets_the_normals_of_the_obj_box) {
  std::ofstream(In("box.obj")) << BoxObj();
  std::ofstream(In("box.ply")) << BoxPly();
  std::ofstream(In("box.gltf")) << BoxGltf(In(""), "box");
  max_scene obj_scene;
  igame_mesh* obj_mesh = nullptr;
  const std::vector<std::array<Point3, 3>> expected = BoxNormals(In("box.obj"), obj_scene, obj_mesh);
  ASSERT_EQ(expected.size(), 14u);
  for (size_t f = 0; f < 12; ++f) {
    const auto a = BoxCorner(kBoxFaces[f][0]), b = BoxCorner(kBoxFaces[f][1]), c = BoxCorner(kBoxFaces[f][2]);
    const std::array<double, 3> u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    std::array<double, 3> facing = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(Dot(facing, facing));
    for (double& x : facing) x /= length;
    for (const Point3& n : expected[f]) EXPECT_GT(Dot(facing, {n.x, n.y, n.z}), 0.3) << "triangle " << f;
  }

  for (const char* name : {"box.ply", "box.gltf"}) {
    SCOPED_TRACE(name);
    max_scene scene;
    igame_mesh* mesh = nullptr;
    const std::vector<std::array<Point3, 3>> normals = BoxNormals(In(name), scene, mesh);
    ASSERT_EQ(normals.size(), expected.size());
    for (size_t f = 0; f < normals.size(); ++f) {
      for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("triangle " + std::to_string(f) + " corner " + std::to_string(k));
        ExpectNear(normals[f][k], expected[f][k]);
      }
    }
    if (std::string(name) == "box.ply") {
      const igame_face_list faces = mesh->GetFacesOfId(0);
      for (int f = 0; f < faces.count; ++f) {
        for (int k = 0; k < 3; ++k) {
          SCOPED_TRACE("triangle " + std::to_string(f) + " corner " + std::to_string(k));
          const igame_face& face = *faces.faces[f];
          const auto p = BoxCorner(kBoxFaces[f][k]);
          const Point2 uv = mesh->GetTexVertex(static_cast<int>(face.tex_coord[k]));
          EXPECT_NEAR(uv.x, p[0] / 4, 1e-6);
          EXPECT_NEAR(uv.y, p[1] / 4, 1e-6);
          Point3 colour;
          EXPECT_TRUE(mesh->GetColourVertex(static_cast<int>(face.colour[k]), colour));
          ExpectNear(colour, Point3{p[0], p[1] / 2, p[2] / 3});
        }
      }
    }
    EXPECT_TRUE(scene.Violations().empty());
  }
  EXPECT_TRUE(obj_scene.Violations().empty());
}

}  // namespace
