// The public test models that Debian's assimp-testmodels ships: every model
// Assimp reads goes through the export stub and the exporter library of the
// 3ds Max host and gives a geometry file that reads back. One test case per
// format folder, so CTest runs them side by side; a model Assimp refuses is
// not this host's to export and is passed over. The build without sanitizers
// exports every model; under the sanitizer, compressing the few large ones would
// take minutes, so there models of more than kMaxTriangles are passed over.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "hosts/max/max_assimp_loader.h"
#include "hosts/max/max_host_fixture.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/assimp_test_models.h"

// Some of Assimp's own readers (AMF, IRR, LWO, OpenGEX, RAW) leak a little of
// what they read; that is the library's, not the host's or the exporter's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMaxTriangles = 5000;
#else
constexpr size_t kMaxTriangles = SIZE_MAX;
#endif

class max_public_models : public max_host_test, public testing::WithParamInterface<std::string> {};

TEST_P(max_public_models, every_model_assimp_reads_exports_to_a_file_that_reads_back) {
  const fs::path folder = orvex_test::kAssimpTestModels / GetParam();
  if (!fs::is_directory(folder)) GTEST_SKIP() << "assimp-testmodels is not installed";
  const std::vector<fs::path> models = orvex_test::AssimpTestModelFiles(folder);
  const std::string plugin = InstallPlugins(2017);
  int exported = 0;
  for (const fs::path& model : models) {
    SCOPED_TRACE(model.string());
    // A fresh scene for every model.
    scene.~max_scene();
    new (&scene) max_scene();
    std::string error;
    max_assimp_load_report report;
    if (!max_assimp_loader::Load(model.string(), scene, &error, &report)) continue;
    if (report.triangles > kMaxTriangles) continue;
    max_host_options options;
    options.plugin = plugin;
    const max_export_run run = Export("model.max", options);
    ExpectCleanRun(run);
    EXPECT_EQ(run.Result(), 1);
    tmxglscene_impexp loaded;
    tm2file file;
    EXPECT_TRUE(file.LoadFile(tmstring((run.work / "model.qgd").string().c_str()),
                              {&tm2typeinfo<tmxglscene_impexp>::Instance(), &loaded}, tmstring()));
    for (tmxglmaterial_impexp* material : loaded.material_list) delete material;
    ++exported;
  }
  RecordProperty("exported", exported);
}

INSTANTIATE_TEST_SUITE_P(folders, max_public_models, testing::ValuesIn(orvex_test::AssimpTestModelFolders()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
