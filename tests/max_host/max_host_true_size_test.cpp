// Models go through max-standin with the exporter's default options (scale
// 100: host units are centimetres) and come out at their true size in metres:
// the bounding box of the written geometry file, read back through the
// models' loader, is the model's own, and so is the area of its polygons.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/max/max_host_fixture.h"
#include "tests/support/geometry_bounds.h"

namespace {

namespace fs = std::filesystem;
using orvex_test::box;

class max_host_true_size : public max_host_test {};

TEST_F(max_host_true_size, a_default_export_is_as_big_as_the_model) {
  // The file's +Y up is the host's +Z up: (x, y, z) comes out as (x, -z, y).
  struct size_case {
    std::string model;
    box expected;
  };
  const std::string data = std::string(ORVEX_TESTDATA_DIR) + "/max_host/";
  const size_case cases[] = {
      // A box of 1 m, its corner at the origin, in metres and as a Collada
      // file in centimetres, and as FBX files whose unit is 1 cm and 10 cm.
      {data + "box_1m.obj", {{0, -1, 0}, {1, 0, 1}}},
      {data + "box_100cm.dae", {{0, -1, 0}, {1, 0, 1}}},
      {data + "box_100cm.fbx", {{0, -1, 0}, {1, 0, 1}}},
      {data + "box_10dm.fbx", {{0, -1, 0}, {1, 0, 1}}},
      // The example aircraft (examples/max/make_aircraft.py): 8 m of wing
      // span, from the tail at -3.2 m to the propeller at 3.075 m, from the
      // hull's floor at -0.5 m to the fin's top at 1.2 m.
      {std::string(ORVEX_SOURCE_DIR) + "/examples/max/aircraft.gltf", {{-4, -3.075, -0.5}, {4, 3.2, 1.2}}},
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(c.model);
    const fs::path work = NewFolder("work");
    const fs::path options = NewFolder("options");  // empty: the exporter's defaults
    const fs::path written = work / "model.qgd";
    const max_program_run run =
        RunProgram({"--scene", c.model, "--file", written.string(), "--plugcfg", options.string()}, work);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("result 1\n"), std::string::npos) << run.output;
    box bounds;
    ASSERT_TRUE(orvex_test::BoundsOf(written.string(), bounds));
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(bounds.low[k], c.expected.low[k], 1e-5);
      EXPECT_NEAR(bounds.high[k], c.expected.high[k], 1e-5);
    }
  }
}

using vec = std::array<double, 3>;

double Dot(const vec& a, const vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A polygon comes out as n - 2 triangles that cover it: their areas add up to
// the polygon's, in square metres, and none faces against the others. Assimp's
// own triangulation gave the L an area of 4, with a triangle outside it facing
// backwards, in OBJ and FBX alike.
TEST_F(max_host_true_size, a_polygon_comes_out_as_triangles_that_cover_it) {
  struct polygon_case {
    std::string name;
    std::string text;  // an OBJ file; empty: the model file `name` of the host tests
    size_t triangles;
    double area;
  };
  const std::string data = std::string(ORVEX_TESTDATA_DIR) + "/max_host/";
  const polygon_case cases[] = {
      // An L of 2 by 2, less 1 by 1 at its corner (1, 1), which turns against
      // the others, given from its first corner and from the one that turns.
      {"l.obj", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nf 1 2 3 4 5 6\n", 4, 3},
      {"l_notch_first.obj", "v 1 1 0\nv 1 2 0\nv 0 2 0\nv 0 0 0\nv 2 0 0\nv 2 1 0\nf 1 2 3 4 5 6\n", 4, 3},
      {data + "l_shape.fbx", "", 4, 3},
      // A U of 3 by 1.875 less its notch of 1 by 0.625, whose corner (1, 1.25)
      // lies on the line from (3, 0) to (0, 1.875).
      {"u.obj",
       "v 3 0 0\nv 3 1.875 0\nv 2 1.875 0\nv 2 1.25 0\nv 1 1.25 0\nv 1 1.875 0\nv 0 1.875 0\nv 0 0 0\n"
       "f 1 2 3 4 5 6 7 8\n",
       6, 5},
      // A square of 2 by 2 with a spike of no width from its corner (2, 2),
      // and two squares of 1 by 1 touching at their corner (1, 1).
      {"spike.obj", "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 1 3 0\nv 2 2 0\nv 0 2 0\nf 1 2 3 4 5 6\n", 4, 4},
      {"loops.obj", "v 0 0 0\nv 2 0 0\nv 1 1 0\nv 2 2 0\nv 0 2 0\nv 1 1 0\nf 1 2 3 4 5 6\n", 4, 2},
  };
  for (const polygon_case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = NewFolder("work");
    const fs::path options = NewFolder("options");  // empty: the exporter's defaults
    std::string model = c.name;
    if (!c.text.empty()) {
      model = (work / c.name).string();
      std::ofstream(model) << c.text;
    }
    const fs::path written = work / "model.qgd";
    const max_program_run run =
        RunProgram({"--scene", model, "--file", written.string(), "--plugcfg", options.string()}, work);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<vec> triangles;
    ASSERT_TRUE(orvex_test::TriangleAreas(written.string(), triangles));
    EXPECT_EQ(triangles.size(), c.triangles);
    double area = 0;
    vec total{};
    for (const vec& t : triangles) {
      area += std::sqrt(Dot(t, t));
      for (int k = 0; k < 3; ++k) total[k] += t[k];
    }
    EXPECT_NEAR(area, c.area, 1e-6);
    EXPECT_NEAR(std::sqrt(Dot(total, total)), c.area, 1e-6);
    for (size_t t = 0; t < triangles.size(); ++t) {
      EXPECT_GE(Dot(triangles[t], total), -1e-9) << "triangle " << t << " faces backwards";
    }
  }
}

}  // namespace
