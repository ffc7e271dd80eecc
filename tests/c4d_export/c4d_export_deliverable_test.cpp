// A 1cm save through the loaded deliverables of two releases, each in a process
// of its own: R19 writes vertex colours, R17 (whose host has none) does not.
#include <gtest/gtest.h>

#include <string>

#include "tests/c4d_export/c4d_export_fixture.h"

namespace c4d_export_test {
namespace {

constexpr int32_t kSaver1cm = 1002960;

class deliverable_test : public orvex_test::temp_folder_test {
 protected:
  deliverable_test() : temp_folder_test("c4d_deliverable_") {}

  // The child's report: the save's result, the file's members and the host's checks.
  std::string SaveIn(int release) {
    const std::string folder = In("r" + std::to_string(release));
    return c4dstandin::RunIsolated(folder, [&]() {
      c4dstandin::host_options options;
      options.api_version = release == 17 ? 17039 : 19024;
      options.plugin_dir = c4dstandin::FromUtf8(folder);
      c4dstandin::host host(options);
      if (!host.Load(c4dstandin::PluginPath(ORVEX_PLUGIN_DIR, release))) return std::string("no plug-in");
      const auto started = host.Start();
      document& doc = host.NewDocument();
      object& quad = AddQuad(doc, u"Quad", 100, 0, 0);
      quad.AddTag(kTagVertexColor, u"Colors").vcol = {{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}};
      const int32_t result = host.Save(kSaver1cm, u"out.qgd", doc);
      std::string report = "start=" + std::to_string(started.first) + "," + std::to_string(started.second) +
                           " result=" + std::to_string(result);
      {
        auto file = LoadScene("out.qgd");
        if (file->loaded && file->scene.geometry_list.Count() == 1) {
          const tmxglgeometry_impexp& g = file->scene.geometry_list[0];
          report += " x=" + std::to_string(g.matrix.m[12]);
          report += " colours=" + std::to_string(g.patch_list[0].vertex_attrib_size[2]);
        }
      }
      host.Unload();
      report += " violations=" + std::to_string(host.Violations().size());
      report += host.Live().AllZero() ? " live=0" : " live!=0";
      return report;
    });
  }
};

TEST_F(deliverable_test, r19_writes_vertex_colours) {
  EXPECT_EQ(SaveIn(19), "start=1,1 result=0 x=1.000000 colours=4 violations=0 live=0");
}

TEST_F(deliverable_test, r17_has_no_vertex_colours) {
  EXPECT_EQ(SaveIn(17), "start=1,1 result=0 x=1.000000 colours=0 violations=0 live=0");
}

}  // namespace
}  // namespace c4d_export_test
