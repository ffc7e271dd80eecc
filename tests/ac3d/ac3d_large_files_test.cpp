// Large geometry files that compress very well (the sizes whose streams expand
// past the reader's first output size), read back by the two programs that
// users read them with: qgd-dump and the AC3D importer inside the stand-in
// modeller. tm2file::LoadFile alone is covered by the core's large-file table.
// Writing the files is the cost (compression), so these run in the build
// without sanitizers only, and not under the 32-bit emulator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/tm2file.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/patterned_scene.h"

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

struct large_case {
  uint64_t mib;
  uint64_t ratio;  // one pseudo-random value in this many (see patterned_scene.h)
};

std::string CaseName(const testing::TestParamInfo<large_case>& info) {
  return std::to_string(info.param.mib) + "MiB_1to" + std::to_string(info.param.ratio);
}

class ac3d_large_files_test : public orvex_test::temp_folder_test, public testing::WithParamInterface<large_case> {
 protected:
  ac3d_large_files_test() : temp_folder_test("orvex-ac3d-large-") {}

  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "compressing the file takes more than a few seconds under the sanitizer";
#endif
    if (std::string(ORVEX_RUN_PREFIX).find_first_not_of(' ') != std::string::npos) {
      GTEST_SKIP() << "compressing the file takes more than a few seconds under the emulator";
    }
    temp_folder_test::SetUp();
    orvex_test::MakePatternedScene(scene_, material_, GetParam().mib * kMiB, GetParam().ratio);
    ASSERT_TRUE(scene_.Save(tmstring(In("large.qgd").c_str()), tmstring()));
  }

  void TearDown() override {
    scene_.Clear();
    temp_folder_test::TearDown();
  }

  // Exit code of the command, its standard error in stderr.txt.
  // Runs in the test's folder, where the programs' file names are taken from.
  int Run(const std::string& command) {
    const int status =
        std::system(("cd '" + In("") + "' && " + ORVEX_RUN_PREFIX + command + " 2>'" + In("stderr.txt") + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  tmxglmaterial_impexp material_{tmstring("mat")};
  tmxglscene_impexp scene_;
};

TEST_P(ac3d_large_files_test, qgd_dump_gives_the_text_form_of_the_written_scene) {
  ASSERT_EQ(Run(std::string("'") + ORVEX_QGD_DUMP + "' '" + In("large.qgd") + "' '" + In("large.txt") + "'"), 0)
      << orvex_test::ReadText(In("stderr.txt"));
  tmslist<uint8_t> expected;
  ASSERT_TRUE(tm2file::WriteText(expected, tm2typeinfo<tmxglscene_impexp>::Instance(), &scene_));
  const std::string dumped = orvex_test::ReadText(In("large.txt"));
  // Compared whole, but reported by size and first difference only: the texts run to megabytes.
  const std::string want(reinterpret_cast<const char*>(expected.Data()), expected.Count());
  ASSERT_EQ(dumped.size(), want.size());
  size_t first_difference = 0;
  while (first_difference < want.size() && dumped[first_difference] == want[first_difference]) ++first_difference;
  EXPECT_EQ(first_difference, want.size()) << "first difference at byte " << first_difference;
}

TEST_P(ac3d_large_files_test, the_ac3d_importer_reads_every_patch_whole) {
  ASSERT_EQ(Run(std::string("'") + ORVEX_AC3D_STANDIN + "' --plugin '" + ORVEX_AC3D_PLUGIN + "' --cwd '" + In("") +
                "' --report '" + In("report.txt") + "' import large.qgd >/dev/null"),
            0)
      << orvex_test::ReadText(In("stderr.txt"));
  const std::string report = orvex_test::ReadText(In("report.txt"));
  EXPECT_NE(report.find("\nviolations 0\n"), std::string::npos);
  EXPECT_NE(report.find("import 'large.qgd' -> group"), std::string::npos);
  // Every patch arrives whole: its vertex and face counts in the importer's log
  // line (the importer then merges the pattern's repeated triangles).
  const std::string log = orvex_test::ReadText(In("tm.log"));
  const auto& patches = scene_.geometry_list[0].patch_list;
  for (uint64_t p = 0; p < patches.Count(); ++p) {
    const std::string counts = "(patch=" + std::to_string(p + 1) + " of " + std::to_string(patches.Count()) +
                               ") (nv=" + std::to_string(patches[p].num_vertices) +
                               ") (nf=" + std::to_string(patches[p].index_list.Count() / 3) + ")";
    EXPECT_NE(log.find(counts), std::string::npos) << counts << "\n" << log.substr(0, 4000);
  }
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log.substr(0, 4000);
}

// The sizes that first outgrew the reader's initial output (about 1:16 and more
// than 1 MiB): one that expands past it a few times, one many times.
INSTANTIATE_TEST_SUITE_P(sizes, ac3d_large_files_test, testing::Values(large_case{8, 200}, large_case{16, 2000}),
                         CaseName);

}  // namespace
