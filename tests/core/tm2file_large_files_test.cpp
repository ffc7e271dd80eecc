// Large geometry files that compress very well, written by the geometry writer
// and read back by tm2file::LoadFile: every one must load, whatever its size and
// however far its stream expands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/tm2file.h"
#include "core/tmsysfile.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_gtest_support.h"
#include "tests/support/patterned_scene.h"

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

enum class cost {
  light,
  release_only,  // more than a few seconds under the sanitizer (compression mostly)
  heavy,         // tens of seconds even in the release build
};

struct large_case {
  uint64_t mib;
  uint64_t ratio;  // one pseudo-random value in this many (see patterned_scene.h)
  cost run;
};

std::string CaseName(const testing::TestParamInfo<large_case>& info) {
  return std::to_string(info.param.mib) + "MiB_1to" + std::to_string(info.param.ratio);
}

class large_files_test : public orvex_test::temp_folder_test, public testing::WithParamInterface<large_case> {
 protected:
  large_files_test() : temp_folder_test("orvex-large-files-") {}
};

bool SamePatches(const tmxglscene_impexp& a, const tmxglscene_impexp& b) {
  if (a.geometry_list.Count() != 1 || b.geometry_list.Count() != 1) return false;
  const auto& pa = a.geometry_list[0].patch_list;
  const auto& pb = b.geometry_list[0].patch_list;
  if (pa.Count() != pb.Count()) return false;
  for (uint64_t i = 0; i < pa.Count(); ++i) {
    if (pa[i].num_vertices != pb[i].num_vertices || pa[i].vertex_list.Count() != pb[i].vertex_list.Count() ||
        pa[i].index_list.Count() != pb[i].index_list.Count() ||
        std::memcmp(pa[i].vertex_list.Data(), pb[i].vertex_list.Data(), pa[i].vertex_list.Count() * 8) != 0 ||
        std::memcmp(pa[i].index_list.Data(), pb[i].index_list.Data(), pa[i].index_list.Count() * 4) != 0)
      return false;
  }
  return true;
}

TEST_P(large_files_test, WrittenSceneLoadsBack) {
  const large_case c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.run != cost::light) GTEST_SKIP() << "takes more than a few seconds under the sanitizer; runs in the release build";
#endif
  if (c.run == cost::heavy && std::getenv("ORVEX_HEAVY_TESTS") == nullptr)
    GTEST_SKIP() << "writing this file takes tens of seconds; set ORVEX_HEAVY_TESTS=1 to run it";
  tmxglscene_impexp scene;
  tmxglmaterial_impexp material(tmstring("mat"));
  orvex_test::MakePatternedScene(scene, material, c.mib * kMiB, c.ratio);
  const tmstring path(In("large.qgd").c_str());
  ASSERT_TRUE(scene.Save(path, tmstring()));

  // The fixture is what the case says: stored compressed, and past the reader's first
  // output size (1:16) when the case is meant to be.
  const int64_t file_bytes = tmsysfile::GetSize(path);
  const double ratio = double(c.mib * kMiB) / double(file_bytes);
  EXPECT_GT(ratio, c.ratio < 80 ? double(c.ratio) / 4 : 20.0) << file_bytes << " bytes";

  tmxglscene_impexp back;
  tm2file file;
  ASSERT_TRUE(file.LoadFile(path, {&tm2typeinfo<tmxglscene_impexp>::Instance(), &back}, tmstring()))
      << orvex_test::HistoryNarrow();
  EXPECT_TRUE(SamePatches(scene, back));
  EXPECT_EQ(orvex_test::HistoryNarrow().find("ERROR"), std::string::npos) << orvex_test::HistoryNarrow();
  scene.Clear();
  // The materials of a loaded scene are the caller's.
  for (tmxglmaterial_impexp* loaded : back.material_list) delete loaded;
  back.Clear();
}

// The first output the reader tries holds 16 bytes per stream byte and 1 MiB more:
// small files fit it, files that compress better than about 1:16 and hold more than
// about 1 MiB do not, and the largest run up to the 2 MiB window many times over.
INSTANTIATE_TEST_SUITE_P(Sizes, large_files_test,
                         testing::Values(large_case{1, 2, cost::release_only}, large_case{2, 2000, cost::light},
                                         large_case{2, 20, cost::release_only}, large_case{8, 200, cost::release_only},
                                         large_case{16, 2000, cost::release_only},
                                         large_case{32, 20000, cost::heavy}, large_case{64, 20000, cost::heavy},
                                         large_case{256, 20000, cost::heavy}, large_case{256, 100, cost::heavy}),
                         CaseName);

}  // namespace
