// Documents from model files: what the loader builds from small models of our
// own (make_models.py), and what the R19 plug-in writes from them through
// c4d-standin and every saver, read back member by member through qgd-dump.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/c4d/c4d_assimp_loader.h"
#include "sdk/c4d/c4d_host_api.h"
#include "tests/support/assimp_test_models.h"
#include "tests/support/geometry_bounds.h"
#include "tests/support/orvex_gtest_support.h"
#include "tools/qgd_dump.h"

namespace {

using c4dstandin::document;
using c4dstandin::object;
using c4dstandin::tag;
using V = std::vector<double>;


// The 3ds Max host's model of two uv sets serves here too.
std::string Model(const std::string& name) {
  return std::string(ORVEX_TESTDATA_DIR) + (name == "two_uv_sets.gltf" ? "/max_host/" : "/c4d_host/") + name;
}

std::vector<int32_t> TagTypes(const object& o) {
  std::vector<int32_t> types;
  for (const auto& t : o.tags) types.push_back(t->type);
  return types;
}

std::vector<double> Uvw(const tag& t, size_t polygon) {
  return std::vector<double>(t.uvw.at(polygon).begin(), t.uvw.at(polygon).end());
}

class c4d_assimp_loader_test : public orvex_test::temp_folder_test {
 protected:
  c4d_assimp_loader_test() : temp_folder_test("c4d_assimp_") {}
  void Write(const std::string& name, const std::string& text) { std::ofstream(In(name), std::ios::binary) << text; }
};

// The quad stays one polygon, its corners reversed (d, c, b, a) and z
// mirrored; v runs downwards; the material carries the texture and colour.
TEST_F(c4d_assimp_loader_test, textured_quad_becomes_one_mirrored_polygon_with_its_tags_and_material) {
  document doc;
  std::string error;
  ASSERT_TRUE(c4dstandin::LoadModelFile(Model("textured_quad.obj"), doc, error)) << error;
  // The reader's root (named after the file) is folded away.
  ASSERT_EQ(doc.roots.size(), 1u);
  const object& quad = *doc.roots[0];
  EXPECT_EQ(quad.name, u"Quad");
  EXPECT_EQ(quad.type, C4DHOST_OBJECT_POLYGON);
  EXPECT_EQ(quad.local, (std::array<double, 12>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(quad.points, (V{0, 0, 0, 2, 0, 0, 2, 0, 1, 0, 0, 1}));
  EXPECT_EQ(quad.polygons, (std::vector<int32_t>{3, 2, 1, 0}));
  EXPECT_EQ(TagTypes(quad), (std::vector<int32_t>{C4DHOST_TAG_PHONG, C4DHOST_TAG_TEXTURE, C4DHOST_TAG_UVW}));
  EXPECT_EQ(quad.phong_normals, (std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}));
  const tag& uvw = *quad.tags[2];
  ASSERT_EQ(uvw.uvw.size(), 1u);
  EXPECT_EQ(Uvw(uvw, 0), (V{0, 0.25, 0, 1, 0.25, 0, 1, 1, 0, 0, 1, 0}));

  ASSERT_EQ(doc.materials.size(), 1u);
  const c4dstandin::material& brick = *doc.materials[0];
  EXPECT_EQ(brick.name, u"Brick");
  ASSERT_EQ(brick.channels.count(0), 1u);
  EXPECT_TRUE(brick.channels.at(0)->enabled);
  EXPECT_EQ(brick.channels.at(0)->data.values.at(1002).text, u"textures/Brick.PNG");
  const c4dstandin::param& colour = brick.parameters.at(2100);
  EXPECT_EQ(colour.type, 23);
  EXPECT_EQ(V(colour.vector, colour.vector + 3), (V{0.5, 0.25, 1}));
  const tag& texture = *quad.tags[1];
  EXPECT_EQ(texture.texture_material, &brick);
  EXPECT_EQ(texture.data.values.at(1006).text, u"");
  EXPECT_EQ(texture.data.values.at(1007).integer, 1);
}

// Local matrices with z mirrored on both sides; a node without mesh is a null.
TEST_F(c4d_assimp_loader_test, hierarchy_keeps_local_matrices_and_makes_nulls) {
  document doc;
  std::string error;
  ASSERT_TRUE(c4dstandin::LoadModelFile(Model("hierarchy.gltf"), doc, error)) << error;
  ASSERT_EQ(doc.roots.size(), 1u);
  const object& fuselage = *doc.roots[0];
  EXPECT_EQ(fuselage.name, u"Fuselage");
  EXPECT_EQ(fuselage.local, (std::array<double, 12>{1, 2, -3, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  ASSERT_EQ(fuselage.children.size(), 2u);
  const object& wing = *fuselage.children[0];
  const object& marker = *fuselage.children[1];
  EXPECT_EQ(wing.name, u"Wing");
  EXPECT_EQ(wing.type, C4DHOST_OBJECT_POLYGON);
  // Turned about z: x becomes y; the axes of a turn about z keep their z.
  EXPECT_EQ(wing.local, (std::array<double, 12>{0, 5, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(marker.name, u"Marker");
  EXPECT_EQ(marker.type, C4DHOST_OBJECT_NULL);
  EXPECT_EQ(marker.local, (std::array<double, 12>{0.5, 0, -1, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(marker.Global(), (std::array<double, 12>{1.5, 2, -4, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // The file has no materials: no material and no texture tag.
  EXPECT_TRUE(doc.materials.empty());
  EXPECT_EQ(TagTypes(wing), (std::vector<int32_t>{C4DHOST_TAG_PHONG}));
  EXPECT_EQ(wing.polygons, (std::vector<int32_t>{2, 1, 0, 0}));
}

// The texture tag stands before the UVW tag of the set its texture uses.
TEST_F(c4d_assimp_loader_test, second_uv_set_and_vertex_colours_become_tags) {
  document doc;
  std::string error;
  ASSERT_TRUE(c4dstandin::LoadModelFile(Model("two_uv_sets.gltf"), doc, error)) << error;
  ASSERT_EQ(doc.roots.size(), 1u);
  const object& panel = *doc.roots[0];
  EXPECT_EQ(TagTypes(panel), (std::vector<int32_t>{C4DHOST_TAG_PHONG, C4DHOST_TAG_UVW, C4DHOST_TAG_TEXTURE, C4DHOST_TAG_UVW, C4DHOST_TAG_VERTEXCOLOR}));
  EXPECT_EQ(panel.tags[1]->name, u"UVW");
  EXPECT_EQ(panel.tags[3]->name, u"UVW.1");
  ASSERT_EQ(panel.PolygonCount(), 2);
  EXPECT_EQ(panel.PointCount(), 4);
  // Polygon 0 is the file's triangle (0, 1, 2) as (2, 1, 0, 0); glTF's v
  // comes back as the file holds it.
  EXPECT_EQ(Uvw(*panel.tags[3], 0), (V{0.75, 0.5, 0, 0.75, 0.25, 0, 0.5, 0.25, 0, 0.5, 0.25, 0}));
  const std::array<float, 16> colours = {0, 0, 1, 0.25, 0, 1, 0, 0.5, 1, 0, 0, 1, 1, 0, 0, 1};
  EXPECT_EQ(panel.tags[4]->vcol.at(0), colours);
}

// Faces of every size: points and lines make no polygon, a convex pentagon the
// fan of three triangles around its first corner; a node with two meshes is a null over two polygon objects,
// each with exactly its mesh's points.
TEST_F(c4d_assimp_loader_test, faces_of_every_size_and_a_node_of_two_meshes) {
  Write("shapes.obj",
        "mtllib shapes.mtl\n"
        "o Shapes\n"
        "v 0 0 0\nv 1 0 0\nv 2 1 0\nv 1 2 0\nv 0 1 0\n"
        "usemtl A\n"
        "f 1 2 3 4 5\n"
        "l 1 3\n"
        "p 4\n"
        "usemtl B\n"
        "f 1 2 3\n");
  Write("shapes.mtl", "newmtl A\nKd 1 0 0\nnewmtl B\nKd 0 1 0\n");
  document doc;
  std::string error;
  ASSERT_TRUE(c4dstandin::LoadModelFile(In("shapes.obj"), doc, error)) << error;
  ASSERT_EQ(doc.roots.size(), 1u);
  const object& shapes = *doc.roots[0];
  EXPECT_EQ(shapes.type, C4DHOST_OBJECT_NULL);
  ASSERT_EQ(shapes.children.size(), 2u);
  const object& a = *shapes.children[0];
  const object& b = *shapes.children[1];
  EXPECT_EQ(a.type, C4DHOST_OBJECT_POLYGON);
  // Assimp's OBJ reader gives every face corner a point of its own.
  EXPECT_EQ(a.PointCount(), 5 + 2 + 1);
  EXPECT_EQ(a.polygons, (std::vector<int32_t>{2, 1, 0, 0, 3, 2, 0, 0, 4, 3, 0, 0}));
  EXPECT_EQ(b.PointCount(), 3);
  EXPECT_EQ(b.PolygonCount(), 1);
  EXPECT_EQ(a.tags[1]->texture_material->name, u"A");
  EXPECT_EQ(b.tags[1]->texture_material->name, u"B");
}

// A quad of four equal corners would be one triangle in the host: it comes as
// the two (empty) triangles the file holds.
TEST_F(c4d_assimp_loader_test, a_quad_of_one_point_keeps_both_triangles) {
  Write("point.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4 0 0 0 0\n");
  document doc;
  std::string error;
  ASSERT_TRUE(c4dstandin::LoadModelFile(In("point.off"), doc, error)) << error;
  ASSERT_EQ(doc.roots.size(), 1u);
  EXPECT_EQ(doc.roots[0]->polygons, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

// What the triangles of a model cover: their total area in the meshes' own
// axes, and their count.
struct cover {
  double area = 0;
  uint64_t triangles = 0;
};

template <class P>
double TriangleArea(const P& a, const P& b, const P& c) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// The document's polygons cut as the plug-in cuts them: (c, b, a), and
// (d, c, a) when d differs from c.
void AddCover(const object& o, cover& c) {
  const auto point = [&](int32_t i) { return &o.points.at(static_cast<size_t>(3 * i)); };
  for (size_t p = 0; p + 3 < o.polygons.size(); p += 4) {
    const int32_t* q = &o.polygons[p];
    c.area += TriangleArea(point(q[2]), point(q[1]), point(q[0]));
    ++c.triangles;
    if (q[3] != q[2]) {
      c.area += TriangleArea(point(q[3]), point(q[2]), point(q[0]));
      ++c.triangles;
    }
  }
  for (const auto& child : o.children) AddCover(*child, c);
}

// Assimp's own triangulated read, every mesh counted once for every node that shows it.
bool AssimpCover(const std::string& path, cover& c) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_ValidateDataStructure);
  if (scene == nullptr || scene->mRootNode == nullptr) return false;
  std::vector<const aiNode*> nodes = {scene->mRootNode};
  while (!nodes.empty()) {
    const aiNode* node = nodes.back();
    nodes.pop_back();
    for (unsigned k = 0; k < node->mNumMeshes; ++k) {
      const aiMesh& mesh = *scene->mMeshes[node->mMeshes[k]];
      for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3) continue;
        const auto point = [&](int corner) {
          const aiVector3D& v = mesh.mVertices[face.mIndices[corner]];
          return std::array<double, 3>{v.x, v.y, v.z};
        };
        c.area += TriangleArea(point(0), point(1), point(2));
        ++c.triangles;
      }
    }
    nodes.insert(nodes.end(), node->mChildren, node->mChildren + node->mNumChildren);
  }
  return true;
}

// A face of more than four corners comes as triangles that cover it, concave
// or not: the area and count of Assimp's own triangulation, where a fan around
// the first corner would cover the outline's notches many times over.
TEST_F(c4d_assimp_loader_test, concave_polygons_come_as_triangles_that_cover_them) {
  // An L of six corners (2 by 2, less 1 by 1), starting next to its notch: a
  // fan around the first corner reaches over the notch.
  Write("l_shape.obj",
        "o L\n"
        "v 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nv 0 0 0\nv 2 0 0\n"
        "f 1 2 3 4 5 6\n");
  // A star of ten corners.
  std::string star = "o Star\n";
  for (int k = 0; k < 10; ++k) {
    const double r = k % 2 == 0 ? 2.0 : 0.5;
    star += "v " + std::to_string(r * std::cos(k * M_PI / 5)) + " " +
            std::to_string(r * std::sin(k * M_PI / 5)) + " 0\n";
  }
  Write("star.obj", star + "f 2 3 4 5 6 7 8 9 10 1\n");
  const std::string kPublic = orvex_test::kAssimpTestModels.string();
  for (const std::string& path :
       {In("l_shape.obj"), In("star.obj"), kPublic + "/OBJ/concave_polygon.obj",
        kPublic + "/Collada/ConcavePolygon.dae", kPublic + "/OBJ/space_in_material_name.obj"}) {
    SCOPED_TRACE(path);
    if (!std::filesystem::exists(path)) continue;  // assimp-testmodels is not installed
    cover expected;
    ASSERT_TRUE(AssimpCover(path, expected));
    document doc;
    std::string error;
    ASSERT_TRUE(c4dstandin::LoadModelFile(path, doc, error)) << error;
    cover loaded;
    for (const auto& root : doc.roots) AddCover(*root, loaded);
    EXPECT_EQ(loaded.triangles, expected.triangles);
    EXPECT_NEAR(loaded.area, expected.area, 1e-9 * expected.area);
    EXPECT_GT(loaded.area, 0.0);
  }
}

// Faces whose outline touches itself come as triangles that cover them
// exactly, none facing backwards: a 2 by 2 square with a zero-width spike out
// of a corner or an edge (area 4, not 8 or 5), and two triangles meeting at
// a corner (area 2, not 4).
TEST_F(c4d_assimp_loader_test, faces_whose_outline_touches_itself_are_covered_exactly) {
  const struct {
    std::string name;
    std::string obj;
    size_t triangles;
    double area;
  } cases[] = {
      {"corner_spike.obj", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 3 0\nv 0 2 0\nf 1 2 3 4 3 5\n", 4, 4},
      {"corner_spike_from_tip.obj", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 3 0\nv 0 2 0\nf 4 3 5 1 2 3\n", 4, 4},
      {"edge_spike.obj", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 3 1 0\nv 2 2 0\nv 0 2 0\nf 1 2 3 4 3 5 6\n", 5, 4},
      {"loops.obj", "v 0 0 0\nv 2 0 0\nv 1 1 0\nv 2 2 0\nv 0 2 0\nf 1 2 3 4 5 3\n", 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.name, "o Face\n" + c.obj);
    document doc;
    std::string error;
    ASSERT_TRUE(c4dstandin::LoadModelFile(In(c.name), doc, error)) << error;
    // The triangles as the plug-in cuts the polygons: (c, b, a), and
    // (d, c, a) when d differs from c; twice their areas along z.
    std::vector<double> twice;
    std::vector<const object*> objects;
    for (const auto& root : doc.roots) objects.push_back(root.get());
    while (!objects.empty()) {
      const object& o = *objects.back();
      objects.pop_back();
      for (const auto& child : o.children) objects.push_back(child.get());
      const auto along_z = [&](int32_t first, int32_t second, int32_t third) {
        const double* p = &o.points.at(static_cast<size_t>(3 * first));
        const double* q = &o.points.at(static_cast<size_t>(3 * second));
        const double* r = &o.points.at(static_cast<size_t>(3 * third));
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
      };
      for (size_t p = 0; p + 3 < o.polygons.size(); p += 4) {
        const int32_t* q = &o.polygons[p];
        twice.push_back(along_z(q[2], q[1], q[0]));
        if (q[3] != q[2]) twice.push_back(along_z(q[3], q[2], q[0]));
      }
    }
    EXPECT_EQ(twice.size(), c.triangles);
    double sum = 0;
    double signed_sum = 0;
    for (double t : twice) {
      sum += std::fabs(t) / 2;
      signed_sum += t;
    }
    for (double t : twice) EXPECT_GE(signed_sum < 0 ? -t : t, -1e-9) << "a triangle faces backwards";
    EXPECT_NEAR(sum, c.area, 1e-9);
  }
}

// The texture tag of a material without texture gets a UVW tag of zeros on a
// mesh without uvs; a textured material's tag gets none, and the plug-in
// reports it.
TEST_F(c4d_assimp_loader_test, a_mesh_without_uvs_gets_a_uvw_tag_of_zeros_unless_its_material_is_textured) {
  for (const bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "untextured");
    Write("no_uvs.obj",
          "mtllib no_uvs.mtl\n"
          "o Plate\n"
          "v 0 0 0\nv 1 0 0\nv 1 0 -1\nv 0 0 -1\nv 2 0 0\n"
          "usemtl Paint\n"
          "f 1 2 3 4\nf 2 5 3\n");
    Write("no_uvs.mtl",
          std::string("newmtl Paint\nKd 0.5 0.5 0.5\n") + (textured ? "map_Kd paint.png\n" : ""));
    document doc;
    std::string error;
    ASSERT_TRUE(c4dstandin::LoadModelFile(In("no_uvs.obj"), doc, error)) << error;
    ASSERT_EQ(doc.roots.size(), 1u);
    const object& plate = *doc.roots[0];
    ASSERT_EQ(plate.PolygonCount(), 2);
    if (textured) {
      EXPECT_EQ(TagTypes(plate), (std::vector<int32_t>{C4DHOST_TAG_PHONG, C4DHOST_TAG_TEXTURE}));
      continue;
    }
    ASSERT_EQ(TagTypes(plate),
              (std::vector<int32_t>{C4DHOST_TAG_PHONG, C4DHOST_TAG_TEXTURE, C4DHOST_TAG_UVW}));
    EXPECT_EQ(plate.tags[2]->name, u"UVW");
    ASSERT_EQ(plate.tags[2]->uvw.size(), 2u);
    for (size_t p = 0; p < 2; ++p) EXPECT_EQ(Uvw(*plate.tags[2], p), V(12, 0.0));
  }
}

TEST_F(c4d_assimp_loader_test, a_file_assimp_cannot_read_is_refused_with_its_name_and_reason) {
  Write("broken.obj", "v 0 0 0\nf 1 2 3\n");  // a face past the points
  Write("noise.xyz", "not a model\n");
  for (const std::string name : {"broken.obj", "noise.xyz", "missing.gltf"}) {
    document doc;
    std::string error;
    EXPECT_FALSE(c4dstandin::LoadModelFile(In(name), doc, error)) << name;
    EXPECT_EQ(error.rfind("cannot read model file '" + In(name) + "': ", 0), 0u) << error;
    EXPECT_GT(error.size(), ("cannot read model file '" + In(name) + "': ").size()) << error;
    EXPECT_TRUE(doc.roots.empty());
    EXPECT_TRUE(doc.materials.empty());
  }
}

TEST_F(c4d_assimp_loader_test, a_node_tree_deeper_than_the_plugin_walks_is_refused_by_its_depth) {
  document doc;
  std::string error;
  const std::string path = orvex_test::ChainModel(In(""), int(c4dstandin::kMaxModelDepth) + 1);
  EXPECT_FALSE(c4dstandin::LoadModelFile(path, doc, error));
  EXPECT_EQ(error, "cannot read model file '" + path + "': its node tree is more than " +
                       std::to_string(c4dstandin::kMaxModelDepth) + " levels deep");
  EXPECT_TRUE(doc.roots.empty());
}

// --- through c4d-standin and the plug-in ---------------------------------------------

// The values of every member `name` in a text form, in file order.
std::vector<std::string> Members(const std::string& dump, const std::string& name) {
  std::vector<std::string> values;
  const std::string key = "][" + name + "][";
  for (size_t at = dump.find(key); at != std::string::npos; at = dump.find(key, at + 1)) {
    const size_t start = at + key.size();
    values.push_back(dump.substr(start, dump.find("]>", start) - start));
  }
  return values;
}

V Numbers(const std::string& text) {
  V out;
  std::istringstream in(text);
  double v = 0;
  while (in >> v) out.push_back(v);
  return out;
}

void ExpectNear(const V& actual, const V& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " [" << i << "]";
}

struct corner {
  V position;  // in the file's axes (x, -z, y), before the saver's scale
  V normal;
  V colour;  // empty: no colour slot
  V uv;      // empty: no uv slot
};

struct geometry {
  std::string name;
  V rotation;     // rows 0-2 of the matrix, 12 values
  V translation;  // before the saver's scale
  std::string attrib_sizes;
  std::vector<corner> corners;
};

struct model_case {
  std::string file;
  // Every member "name": each material followed by its textures, then the geometries.
  std::vector<std::string> names;
  std::vector<std::string> channels;
  std::vector<geometry> geometries;
};

const V kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

const model_case kModels[] = {
    {"textured_quad.obj",
     {"Brick", "brick", "Quad"},
     {"diffuse"},
     {{"Quad",
       kIdentity,
       {0, 0, 0},
       "3 3 0 0 2 0 0 0 ",
       // The quad (d, c, b, a) gives (b, c, d) and (a, b, d) of the file's corners.
       {{{2, 0, 0}, {0, 0, 1}, {}, {1, 1}},
        {{2, 1, 0}, {0, 0, 1}, {}, {1, 0.25}},
        {{0, 1, 0}, {0, 0, 1}, {}, {0, 0.25}},
        {{0, 0, 0}, {0, 0, 1}, {}, {0, 1}},
        {{2, 0, 0}, {0, 0, 1}, {}, {1, 1}},
        {{0, 1, 0}, {0, 0, 1}, {}, {0, 0.25}}}}}},
    {"hierarchy.gltf",
     {"material", "Fuselage", "Wing"},  // no texture tags: the automatic material
     {},
     {{"Fuselage",
       kIdentity,
       {1, -3, 2},
       "3 3 0 0 0 0 0 0 ",
       {{{0, 0, 0}, {0, -1, 0}, {}, {}}, {{1, 0, 0}, {0, -1, 0}, {}, {}}, {{0, 0, 1}, {0, -1, 0}, {}, {}}}},
      {"Wing",
       {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0},
       {1, -3, 7},
       "3 3 0 0 0 0 0 0 ",
       {{{0, 0, 0}, {0, -1, 0}, {}, {}}, {{1, 0, 0}, {0, -1, 0}, {}, {}}, {{0, 0, 1}, {0, -1, 0}, {}, {}}}}}},
    {"two_uv_sets.gltf",
     {"Decal", "decal", "Panel"},
     {"diffuse"},
     {{"Panel",
       kIdentity,
       {0, 0, 0},
       "3 3 4 0 2 0 0 0 ",
       {{{0, 0, 0}, {0, -1, 0}, {1, 0, 0, 1}, {0.5, 0.25}},
        {{2, 0, 0}, {0, -1, 0}, {0, 1, 0, 0.5}, {0.75, 0.25}},
        {{2, 0, 2}, {0, -1, 0}, {0, 0, 1, 0.25}, {0.75, 0.5}},
        {{0, 0, 0}, {0, -1, 0}, {1, 0, 0, 1}, {0.5, 0.25}},
        {{2, 0, 2}, {0, -1, 0}, {0, 0, 1, 0.25}, {0.75, 0.5}},
        {{0, 0, 2}, {0, -1, 0}, {1, 1, 1, 0}, {0.5, 0.5}}}}}},
};

struct saver {
  int32_t id;
  double scale;
};
const saver kGeometrySavers[] = {{1001959, 1.0}, {1002960, 0.01}, {1002961, 0.001}, {1002962, 1.0}};

class c4d_assimp_program_test : public c4d_assimp_loader_test {
 protected:
  // c4d-standin with the R19 plug-in, working in `work`; exit status.
  int Standin(const std::string& work, const std::string& command) {
    const std::string line = std::string("'") + ORVEX_BINARY_DIR + "/c4d-standin' --plugin '" + ORVEX_PLUGIN_DIR +
                             "/orvex-c4d-r19-to-qgd.cdl64' --cwd '" + In(work) + "' --report '" + In("report.txt") +
                             "' " + command + " >'" + In("stdout.txt") + "' 2>'" + In("stderr.txt") + "'";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Dump(const std::string& path) {
    const std::vector<uint8_t> bytes = orvex_test::ReadBytes(path);
    tmslist<uint8_t> text;
    std::string error;
    EXPECT_TRUE(qgd_dump::ToText(bytes.data(), bytes.size(), tmstring(path.c_str()), text, error)) << error;
    return std::string(reinterpret_cast<const char*>(text.Data()), text.Count());
  }
};

void ExpectGeometries(const std::string& dump, const model_case& m, double scale) {
  EXPECT_EQ(Members(dump, "name"), m.names) << dump;
  EXPECT_EQ(Members(dump, "channel"), m.channels);
  const std::vector<std::string> matrices = Members(dump, "matrix");
  const std::vector<std::string> locals = Members(dump, "matrix_local");
  const std::vector<std::string> sizes = Members(dump, "vertex_attrib_size");
  const std::vector<std::string> offsets = Members(dump, "vertex_attrib_offset");
  const std::vector<std::string> formats = Members(dump, "vertex_format_size");
  const std::vector<std::string> vertices = Members(dump, "vertex_list");
  const std::vector<std::string> faces = Members(dump, "num_faces");
  ASSERT_EQ(matrices.size(), m.geometries.size());
  ASSERT_EQ(vertices.size(), m.geometries.size());  // one patch a geometry
  for (size_t k = 0; k < m.geometries.size(); ++k) {
    const geometry& g = m.geometries[k];
    SCOPED_TRACE(g.name);
    V matrix = g.rotation;
    for (double t : g.translation) matrix.push_back(t * scale);
    matrix.push_back(1);
    ExpectNear(Numbers(matrices[k]), matrix, "matrix");
    ExpectNear(Numbers(locals[k]), matrix, "matrix_local");
    EXPECT_EQ(sizes[k], g.attrib_sizes);
    EXPECT_EQ(faces[k], std::to_string(g.corners.size() / 3));
    const V offset = Numbers(offsets[k]);
    const size_t stride = static_cast<size_t>(std::stoi(formats[k]));
    const V list = Numbers(vertices[k]);
    ASSERT_EQ(list.size(), stride * g.corners.size());
    auto slot = [&](size_t c, int s, size_t width) {
      const size_t at = c * stride + static_cast<size_t>(offset[static_cast<size_t>(s)]);
      return V(list.begin() + static_cast<long>(at), list.begin() + static_cast<long>(at + width));
    };
    for (size_t c = 0; c < g.corners.size(); ++c) {
      const corner& e = g.corners[c];
      V position = e.position;
      for (double& v : position) v *= scale;
      ExpectNear(slot(c, 0, 3), position, "position " + std::to_string(c));
      ExpectNear(slot(c, 1, 3), e.normal, "normal " + std::to_string(c));
      if (!e.colour.empty()) ExpectNear(slot(c, 2, 4), e.colour, "colour " + std::to_string(c));
      if (!e.uv.empty()) ExpectNear(slot(c, 4, 2), e.uv, "uv " + std::to_string(c));
    }
  }
}

TEST_F(c4d_assimp_program_test, every_geometry_saver_writes_what_the_models_hold) {
  for (const model_case& m : kModels) {
    for (const saver& s : kGeometrySavers) {
      SCOPED_TRACE(m.file + " through saver " + std::to_string(s.id));
      const std::string work = "work_" + std::to_string(s.id) + "_" + m.file;
      ASSERT_EQ(Standin(work, "save " + std::to_string(s.id) + " '" + Model(m.file) + "' '" + In(work) + "/x.qgd'"), 0)
          << orvex_test::ReadText(In("stderr.txt"));
      ExpectGeometries(Dump(In(work) + "/x.qgd"), m, s.scale);
      const std::string log = orvex_test::ReadText(In(work) + "/tm-c4d.log");
      EXPECT_NE(log.find("NO ERRORs. Good job!!!"), std::string::npos) << log;
      EXPECT_EQ(orvex_test::ReadText(In("report.txt")).find("violation"), std::string::npos);
    }
  }
  // The model's colour reaches the material conversion.
  EXPECT_NE(orvex_test::ReadText(In("work_1002962_textured_quad.obj/tm-c4d.log"))
                .find("diffuse color = 0.500000 0.250000 1.000000\n"),
            std::string::npos);
}

// The scene's unit is the metre: through the 1:1 saver a box of 1 m comes out
// 1 m wide whatever unit its file counts in: metres, centimetres of a Collada
// <unit>, or an FBX file unit of 1 cm and 10 cm ("UnitScaleFactor" 1 and 10).
// In the FBX and Collada files the box's corners are at -h and h and its node
// moves it by h, so node translations take the unit as points do.
TEST_F(c4d_assimp_program_test, the_one_to_one_saver_writes_every_model_at_its_true_size) {
  for (const std::string name : {"box_1m.obj", "box_100cm.dae", "box_100cm.fbx", "box_10dm.fbx"}) {
    SCOPED_TRACE(name);
    const std::string work = "work_" + name;
    const std::string model = std::string(ORVEX_TESTDATA_DIR) + "/max_host/" + name;
    ASSERT_EQ(Standin(work, "save 1002962 '" + model + "' '" + In(work) + "/box.qgd'"), 0)
        << orvex_test::ReadText(In("stderr.txt"));
    orvex_test::box bounds;
    ASSERT_TRUE(orvex_test::BoundsOf(In(work) + "/box.qgd", bounds));
    // The file's +Y up: the box's corner at the origin, (x, y, z) written as
    // (x, -z, y).
    const std::array<double, 3> low = {0, -1, 0};
    const std::array<double, 3> high = {1, 0, 1};
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(bounds.low[k], low[k], 1e-6);
      EXPECT_NEAR(bounds.high[k], high[k], 1e-6);
    }
  }
}

// A mesh without uvs exports without error when its material has no texture;
// with a textured material the plug-in keeps its error, since the user must
// unwrap that mesh.
TEST_F(c4d_assimp_program_test, a_mesh_without_uvs_exports_cleanly_unless_its_material_is_textured) {
  for (const bool textured : {false, true}) {
    const std::string name = textured ? "textured" : "plain";
    SCOPED_TRACE(name);
    Write(name + ".obj",
          "mtllib " + name + ".mtl\no Plate\nv 0 0 0\nv 1 0 0\nv 1 0 -1\nusemtl Paint\nf 1 2 3\n");
    Write(name + ".mtl",
          std::string("newmtl Paint\nKd 0.5 0.5 0.5\n") + (textured ? "map_Kd paint.png\n" : ""));
    const int status = Standin(name, "save 1002962 '" + In(name + ".obj") + "' '" + In(name) + "/x.qgd'");
    const std::string log = orvex_test::ReadText(In(name + "/tm-c4d.log"));
    EXPECT_EQ(log.find("ERROR: texture tag has no uvw tag\n") != std::string::npos, textured) << log;
    if (textured) continue;
    EXPECT_EQ(status, 0) << orvex_test::ReadText(In("stderr.txt"));
    EXPECT_NE(log.find("NO ERRORs. Good job!!!"), std::string::npos) << log;
    // One uv set of zeros beside the position and the normal.
    const std::string dump = Dump(In(name + "/x.qgd"));
    EXPECT_EQ(Members(dump, "vertex_attrib_size"), std::vector<std::string>{"3 3 0 0 2 0 0 0 "});
    EXPECT_EQ(Members(dump, "num_faces"), std::vector<std::string>{"1"});
  }
}

// Untextured models without uvs that export cleanly through the 3ds Max host
// do so here too (2CylinderEngine.glb is one more, left to the public models'
// test for the time its export takes).
TEST_F(c4d_assimp_program_test, untextured_models_without_uvs_export_without_errors) {
  const std::string kPublic = orvex_test::kAssimpTestModels.string();
  for (const std::string& model : {std::string(ORVEX_SOURCE_DIR) + "/examples/ac3d/hangar.ac",
                                   kPublic + "/AC/Wuson.ac", kPublic + "/Collada/teapots.DAE"}) {
    SCOPED_TRACE(model);
    if (!std::filesystem::exists(model)) continue;  // assimp-testmodels is not installed
    std::filesystem::remove_all(In("work"));
    EXPECT_EQ(Standin("work", "save 1002962 '" + model + "' '" + In("work") + "/x.qgd'"), 0)
        << orvex_test::ReadText(In("stderr.txt"));
    const std::string log = orvex_test::ReadText(In("work/tm-c4d.log"));
    const size_t error = log.find("ERROR:");
    EXPECT_EQ(error, std::string::npos) << log.substr(error == std::string::npos ? 0 : error, 200);
    EXPECT_NE(log.find("NO ERRORs. Good job!!!"), std::string::npos);
  }
}

// The place saver takes the model's nodes without mesh as helper objects: the
// same place as the scene text of null objects at the mirrored offsets.
TEST_F(c4d_assimp_program_test, place_saver_writes_the_nodes_of_a_model) {
  Write("place.c4dscene",
        "object tilename_lonlat_8.5_47.25 5140\n"
        "object gname_field 5140\n"
        "object runway 5140\n"
        "  object endpoint1_07 5140 offset=-600,0,10\n"
        "  object endpoint2_25 5140 offset=600,0,-10\n");
  ASSERT_EQ(Standin("model", "save 1001957 '" + Model("place.gltf") + "' chosen.qsd"), 0)
      << orvex_test::ReadText(In("stderr.txt"));
  ASSERT_EQ(Standin("text", "save 1001957 '" + In("place.c4dscene") + "' chosen.qsd"), 0)
      << orvex_test::ReadText(In("stderr.txt"));
  const std::string written = orvex_test::ReadText(In("model/field.qsd"));
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(written, orvex_test::ReadText(In("text/field.qsd")));
}

// A model that Assimp cannot read stops the program before any plug-in is
// loaded, also when a script names it after a good one.
TEST_F(c4d_assimp_program_test, a_model_assimp_cannot_read_stops_before_the_plugin_loads) {
  Write("broken.obj", "v 0 0 0\nf 1 2 3\n");
  Write("script.txt", "save 1002962 " + Model("hierarchy.gltf") + " a.qgd\nsave 1002962 " + In("broken.obj") +
                          " b.qgd\n");
  for (const std::string& command : {"save 1002962 '" + In("broken.obj") + "' b.qgd", "run '" + In("script.txt") + "'"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Standin("work", command), 2);
    const std::string stderr_text = orvex_test::ReadText(In("stderr.txt"));
    EXPECT_EQ(stderr_text.rfind("c4d-standin: cannot read model file '" + In("broken.obj") + "': ", 0), 0u)
        << stderr_text;
    EXPECT_FALSE(std::filesystem::exists(In("work/tm-c4d.log")));
    EXPECT_FALSE(std::filesystem::exists(In("work/a.qgd")));
  }
}

}  // namespace
