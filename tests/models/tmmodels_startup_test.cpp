// Start-up per deliverable and the registry's life at unload.

#include "models/tmmodels_startup.h"

#include <gtest/gtest.h>

#include "core/tm2typeinfo.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/log_in_memory_env.h"
#include "tests/support/orvex_test_support.h"

namespace {

// A holder that lives until the process's statics are destroyed, possibly
// after the registry's shutdown: its release must still be clean (the
// sanitizer build checks that nothing leaks or is freed twice).
tmtexture_ref g_late_holder;

// Each start-up sets its own profile, whatever ran before it; none logs the
// unset error.
TEST(ModelsStartup, ProfilesPerDeliverable) {
  tmprofile::Reset();
  const struct {
    void (*startup)();
    tmhost_profile profile;
  } cases[] = {
      {tmmodels_startup::ForCinema4D, tmhost_profile::c4d}, {tmmodels_startup::ForAC3D, tmhost_profile::ac3d},
      {tmmodels_startup::For3dsMax, tmhost_profile::max},   {tmmodels_startup::ForAC3D, tmhost_profile::ac3d},
      {tmmodels_startup::ForCinema4D, tmhost_profile::c4d},
  };
  for (const auto& c : cases) {
    c.startup();
    EXPECT_EQ(tmprofile::Get(), c.profile);
  }
  tmmodels_startup::For3dsMax();
  EXPECT_EQ(tmprofile::Get(), tmhost_profile::max);
  EXPECT_EQ(orvex_test::HistoryNarrow().find("ERROR"), std::string::npos) << orvex_test::HistoryNarrow();
  // Running the start-up again registers no member twice.
  EXPECT_EQ(tm2typeinfo<tmxglscene_impexp>::Instance().GetProperties().Count(), 4u);
  EXPECT_EQ(tm2typeinfo<tmtexturevalue>::Instance().GetProperties().Count(), 7u);
  EXPECT_EQ(tm2typeinfo<tmxglpatch_impexp>::Instance().GetProperties().Count(), 9u);
}

// Before any start-up the profile is unset: the first use logs one error and
// the 3ds Max rules apply; later uses log nothing more.
TEST(ModelsStartup, UnsetProfileLogsOnceAtFirstUse) {
  tmprofile::Reset();
  EXPECT_EQ(tmprofile::Peek(), tmhost_profile::unset);
  EXPECT_EQ(orvex_test::HistoryNarrow().find("tmprofile"), std::string::npos);
  EXPECT_EQ(tmprofile::Get(), tmhost_profile::max);
  EXPECT_EQ(tmprofile::Get(), tmhost_profile::max);
  const std::string history = orvex_test::HistoryNarrow();
  const std::string line = "ERROR:  host profile used before a start-up function set it: the 3ds Max rules apply\n";
  const size_t at = history.find(line);
  ASSERT_NE(at, std::string::npos) << history;
  EXPECT_EQ(history.find(line, at + 1), std::string::npos) << history;
  // A texture built without a profile gets the 3ds Max constructor rule.
  tmtexturevalue value(7, 0, 0, 1.0f, 0, 1.0f, tmstring("a.png"), tmstring("a.png"));
  EXPECT_EQ(value.spare_int2, 0);
}

TEST(ModelsStartup, HolderOutlivingTheRegistry) {
  tmmodels_startup::For3dsMax();
  tmtexturevalue value(1, 0, 0, 1.0f, 0, 1.0f, tmstring("late.png"), tmstring("late.png"));
  g_late_holder = tmtexturevalue::CreateShared(value);
  tmtexture_ref second = g_late_holder;
  tmtexturevalue other(1, 0, 0, 1.0f, 0, 1.0f, tmstring("other.png"), tmstring("other.png"));
  static tmtexture_ref late_other = tmtexturevalue::CreateShared(other);
  EXPECT_EQ(tmtexture_registry::GetCount(), 2u);
}

}  // namespace
