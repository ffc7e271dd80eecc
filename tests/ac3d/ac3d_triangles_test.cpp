// The triangles the stand-in modeller hands the plug-in for an object's
// polygons (ac_object_get_triangle_surfaces): they cover each polygon,
// concave ones too, and convex ones come as the fan they always did.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "hosts/ac3d/ac3d_standin.h"

namespace {

using vec = std::array<double, 3>;

vec Cross(const vec& a, const vec& b, const vec& c) {
  const vec u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const vec v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

double Dot(const vec& a, const vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

vec At(const ac_vertex_ref& r) { return {r.vertex->x, r.vertex->y, r.vertex->z}; }

// The references of one triangle surface.
std::vector<const ac_vertex_ref*> Refs(const ac_surface& s) {
  std::vector<const ac_vertex_ref*> refs;
  for (const ac_list* node = s.vertex_refs; node != nullptr; node = node->next) {
    refs.push_back(static_cast<const ac_vertex_ref*>(node->data));
  }
  return refs;
}

// An ".ac" model of one object holding the given vertices and surfaces
// ("SURF ...\nmat ...\nrefs ...\n..." each).
std::string Model(const std::vector<vec>& vertices, const std::vector<std::string>& surfaces) {
  std::string text =
      "AC3Db\nMATERIAL \"a\" rgb 1 1 1\nMATERIAL \"b\" rgb 1 0 0\nOBJECT world\nkids 1\nOBJECT poly\n";
  text += "numvert " + std::to_string(vertices.size()) + "\n";
  for (const vec& v : vertices)
    text += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
  text += "numsurf " + std::to_string(surfaces.size()) + "\n";
  for (const std::string& s : surfaces) text += s;
  return text + "kids 0\n";
}

// A polygon of material 0 over the given vertex indices, without uvs.
std::string Polygon(const std::vector<int>& indices) {
  std::string text = "SURF 0x0\nmat 0\nrefs " + std::to_string(indices.size()) + "\n";
  for (int index : indices) text += std::to_string(index) + " 0 0\n";
  return text;
}

class ac3d_triangles : public testing::Test {
 protected:
  void SetUp() override { ac3d_standin::Reset(); }
  void TearDown() override {
    EXPECT_TRUE(ac3d_standin::standin().violations.empty()) << ac3d_standin::standin().violations.front();
  }

  ac_object* Load(const std::string& text) {
    ac3d_standin::ac_read_result read = ac3d_standin::ReadAc(text);
    EXPECT_TRUE(read.document) << read.error;
    if (!read.document) return nullptr;
    ac3d_standin::standin().SetDocument(std::move(read.document));
    return ac3d_standin::standin().document->world->children.at(0);
  }
};

// A point of the plane of (u, v), turned and tilted in space: (u, 0.6 v, 0.8 v)
// keeps lengths and areas.
vec Tilted(double u, double v) { return {u, 0.6 * v, 0.8 * v}; }

// Concave polygons come as triangles that cover them, none facing backwards:
// a dart of area 4 and a pentagon with a notch of area 8, in the floor plane
// and tilted in space, and the dart with a corner given twice. A fan around
// the first corner reaches over the notch and gives areas 8 and 10. So do
// polygons whose outline touches itself: a 2 by 2 square with a zero-width
// spike out of a corner or an edge (area 4, not 8 or 5) and two triangles
// meeting at a corner (area 2, not 4).
TEST_F(ac3d_triangles, ConcavePolygonsAreCovered) {
  const std::vector<std::array<double, 2>> dart = {{0, 0}, {2, 1}, {4, 0}, {2, 3}};
  const std::vector<std::array<double, 2>> pentagon = {{0, 0}, {2, 0.5}, {4, 0}, {4, 2.25}, {0, 2.25}};
  const std::vector<std::array<double, 2>> corner_spike = {{0, 0}, {2, 0}, {2, 2}, {1, 3}, {0, 2}};
  const std::vector<std::array<double, 2>> edge_spike = {{0, 0}, {2, 0}, {2, 1}, {3, 1}, {2, 2}, {0, 2}};
  const std::vector<std::array<double, 2>> loops = {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}};
  const auto floor = [](const std::vector<std::array<double, 2>>& p) {
    std::vector<vec> out;
    for (const auto& q : p) out.push_back({q[0], 0, -q[1]});
    return out;
  };
  const auto tilted = [](const std::vector<std::array<double, 2>>& p) {
    std::vector<vec> out;
    for (const auto& q : p) out.push_back(Tilted(q[0], q[1]));
    return out;
  };
  const struct {
    std::string name;
    std::vector<vec> vertices;
    std::vector<int> refs;
    size_t triangles;
    double area;
  } cases[] = {
      {"dart", floor(dart), {0, 1, 2, 3}, 2, 4},
      {"dart tilted", tilted(dart), {0, 1, 2, 3}, 2, 4},
      {"pentagon", floor(pentagon), {0, 1, 2, 3, 4}, 3, 8},
      {"pentagon tilted", tilted(pentagon), {0, 1, 2, 3, 4}, 3, 8},
      {"dart with a corner given twice", tilted(dart), {0, 1, 1, 2, 3}, 3, 4},
      {"spike from a corner", floor(corner_spike), {0, 1, 2, 3, 2, 4}, 4, 4},
      {"spike from a corner, tilted", tilted(corner_spike), {0, 1, 2, 3, 2, 4}, 4, 4},
      {"spike from a corner, from its tip", floor(corner_spike), {3, 2, 4, 0, 1, 2}, 4, 4},
      {"spike from an edge", floor(edge_spike), {0, 1, 2, 3, 2, 4, 5}, 5, 4},
      {"spike from an edge, tilted", tilted(edge_spike), {2, 3, 2, 4, 5, 0, 1}, 5, 4},
      {"loops touching at a corner", floor(loops), {0, 1, 2, 3, 4, 2}, 4, 2},
      {"loops touching at a corner, tilted", tilted(loops), {1, 2, 3, 4, 2, 0}, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ac_object* object = Load(Model(c.vertices, {Polygon(c.refs)}));
    ASSERT_NE(object, nullptr);
    ac_list* list = ac_object_get_triangle_surfaces(object);
    size_t triangles = 0;
    double area = 0;
    for (const ac_list* node = list; node != nullptr; node = node->next, ++triangles) {
      const std::vector<const ac_vertex_ref*> refs = Refs(*static_cast<const ac_surface*>(node->data));
      ASSERT_EQ(refs.size(), 3u);
      const vec n = Cross(At(*refs[0]), At(*refs[1]), At(*refs[2]));
      area += std::sqrt(Dot(n, n)) / 2;
      // The host's normal is the polygon's; a triangle facing backwards
      // turns against it.
      const vec polygon_normal = {refs[0]->normal.x, refs[0]->normal.y, refs[0]->normal.z};
      EXPECT_GE(Dot(n, polygon_normal), -1e-6) << "triangle " << triangles << " faces backwards";
    }
    EXPECT_EQ(triangles, c.triangles);
    EXPECT_NEAR(area, c.area, 1e-5);
    ac_surfacelist_free(&list);
  }
}

// Triangles and convex polygons (one with a straight corner, one tilted in
// space) come as the fan around their first corner: the same corners in the
// same order, each with its vertex, uv, the polygon's normal, palette index
// and flags. Lines give none.
TEST_F(ac3d_triangles, ConvexPolygonsComeAsTheFan) {
  std::vector<vec> vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  for (int k = 0; k < 6; ++k) vertices.push_back(Tilted(5 + std::cos(k * M_PI / 3), std::sin(k * M_PI / 3)));
  const std::string surfaces[] = {
      "SURF 0x10\nmat 1\nrefs 3\n0 0 0\n1 0.5 0\n3 1 1\n",
      "SURF 0x20\nmat 0\nrefs 5\n0 0 0\n1 0.5 0\n2 1 0\n3 1 1\n4 0 1\n",
      "SURF 0x30\nmat 1\nrefs 6\n5 0.1 0.2\n6 0.3 0.4\n7 0.5 0.6\n8 0.7 0.8\n9 0.9 1\n10 1 0\n",
      "SURF 0x2\nmat 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\n",
  };
  ac_object* object = Load(Model(vertices, {std::begin(surfaces), std::end(surfaces)}));
  ASSERT_NE(object, nullptr);
  ac_list* list = ac_object_get_triangle_surfaces(object);
  const ac_list* node = list;
  for (size_t s = 0; s < 3; ++s) {
    const ac3d_standin::surface_record& polygon = *object->surfaces[s];
    const size_t corners = polygon.corners.size();
    // The polygon's unit normal, worked out from its first three corners.
    vec normal =
        Cross(At(polygon.corners[0].ref), At(polygon.corners[1].ref), At(polygon.corners[corners - 1].ref));
    const double length = std::sqrt(Dot(normal, normal));
    for (double& x : normal) x /= length;
    for (size_t k = 1; k + 1 < corners; ++k, node = node->next) {
      SCOPED_TRACE("surface " + std::to_string(s) + ", triangle " + std::to_string(k));
      ASSERT_NE(node, nullptr);
      const ac_surface& triangle = *static_cast<const ac_surface*>(node->data);
      EXPECT_EQ(triangle.flags, polygon.head.flags);
      EXPECT_EQ(triangle.palette_index, polygon.head.palette_index);
      const std::vector<const ac_vertex_ref*> refs = Refs(triangle);
      ASSERT_EQ(refs.size(), 3u);
      const size_t fan[3] = {0, k, k + 1};
      for (int c = 0; c < 3; ++c) {
        const ac_vertex_ref& expected = polygon.corners[fan[c]].ref;
        EXPECT_EQ(refs[c]->vertex, expected.vertex);
        EXPECT_EQ(refs[c]->u, expected.u);
        EXPECT_EQ(refs[c]->v, expected.v);
        EXPECT_NEAR(refs[c]->normal.x, normal[0], 1e-6);
        EXPECT_NEAR(refs[c]->normal.y, normal[1], 1e-6);
        EXPECT_NEAR(refs[c]->normal.z, normal[2], 1e-6);
      }
    }
  }
  EXPECT_EQ(node, nullptr);
  ac_surfacelist_free(&list);
}

}  // namespace
