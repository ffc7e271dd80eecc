// Models go through max-standin with the exporter's default options (scale
// 100: host units are centimetres) and come out at their true size in metres:
// the bounding box of the written geometry file, read back through the
// models' loader, is the model's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
