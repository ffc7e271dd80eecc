// The public test models that Debian's assimp-testmodels ships: every model
// Assimp reads goes through the export stub and the exporter library of the
// 3ds Max host and gives a geometry file that reads back. One test case per
// format folder, so CTest runs them side by side; a model Assimp refuses is
// not this host's to export and is passed over. The build without sanitizers
// exports every model; under the sanitizer, compressing the few large ones would
// take minutes, so there models of more than kMaxTriangles are passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "hosts/max/max_assimp_loader.h"
#include "hosts/max/max_host_fixture.h"
#include "models/tmxglscene_impexp.h"

// Some of Assimp's own readers (AMF, IRR, LWO, OpenGEX, RAW) leak a little of
// what they read; that is the library's, not the host's or the exporter's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace {

namespace fs = std::filesystem;

const fs::path kModels = "/usr/share/assimp/models";
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMaxTriangles = 5000;
#else
constexpr size_t kMaxTriangles = SIZE_MAX;
#endif

// Files beside the models: images, buffers, material libraries, shaders, notes.
bool IsModelFile(const fs::path& path) {
  static const std::set<std::string> companions = {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".dds", ".gif",
                                                   ".bin", ".mtl", ".txt", ".glsl", ".vert", ".frag", ".md",
                                                   ".pdf", ".html", ".skin", ".material", ".pk3", ".tif"};
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return !extension.empty() && companions.count(extension) == 0;
}

std::vector<std::string> Folders() {
  std::vector<std::string> folders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kModels, error)) {
    const std::string name = entry.path().filename().string();
    // Damaged files on purpose, pictures and sources of the others.
    if (entry.is_directory() && name != "invalid" && name != "ReferenceImages" && name != "SourceFiles") {
      folders.push_back(name);
    }
  }
  std::sort(folders.begin(), folders.end());
  if (folders.empty()) folders.push_back("(none)");
  return folders;
}

class max_public_models : public max_host_test, public testing::WithParamInterface<std::string> {};

TEST_P(max_public_models, every_model_assimp_reads_exports_to_a_file_that_reads_back) {
  const fs::path folder = kModels / GetParam();
  if (!fs::is_directory(folder)) GTEST_SKIP() << "assimp-testmodels is not installed";
  std::vector<fs::path> models;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && IsModelFile(entry.path())) models.push_back(entry.path());
  }
  std::sort(models.begin(), models.end());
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

INSTANTIATE_TEST_SUITE_P(folders, max_public_models, testing::ValuesIn(Folders()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
