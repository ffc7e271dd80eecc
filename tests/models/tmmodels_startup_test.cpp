// Start-up per deliverable and the registry's life at unload.

#include "models/tmmodels_startup.h"

#include <gtest/gtest.h>

#include "core/tm2typeinfo.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"

namespace {

// A holder that lives until the process's statics are destroyed, possibly
// after the registry's shutdown: its release must still be clean (the
// sanitizer build checks that nothing leaks or is freed twice).
tmtexture_ref g_late_holder;

TEST(ModelsStartup, ProfilesPerDeliverable) {
  tmmodels_startup::ForCinema4D();
  EXPECT_EQ(tmprofile::Get(), tmhost_profile::c4d);
  tmmodels_startup::ForAC3D();
  EXPECT_EQ(tmprofile::Get(), tmhost_profile::ac3d);
  tmmodels_startup::For3dsMax();
  EXPECT_EQ(tmprofile::Get(), tmhost_profile::max);
  // Running the start-up again registers no member twice.
  EXPECT_EQ(tm2typeinfo<tmxglscene_impexp>::Instance().GetProperties().Count(), 4u);
  EXPECT_EQ(tm2typeinfo<tmtexturevalue>::Instance().GetProperties().Count(), 7u);
  EXPECT_EQ(tm2typeinfo<tmxglpatch_impexp>::Instance().GetProperties().Count(), 9u);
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
