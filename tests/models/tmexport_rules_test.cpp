/*
 * Table tests for the export naming rules and for the material owner. GeometryFileName turns a
 * model path into its .qgd geometry name, and BumpToNormal renames a bump texture base.
 * tmxglmaterial_owner must hold each adopted material once and free it once.
 */
#include "models/tmexport_rules.h"

#include <gtest/gtest.h>

#include "models/tmxglscene_impexp.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Narrow;

// The extension is swapped only when the '.' sits fourth from the end, as in "plane.obj" (length
// 9, '.' at index 5). "scene.ac" and "ab.cd" keep theirs and get ".qgd" appended, and a ".qgd"
// ending in any case is left as it is.
TEST(GeometryFileName, Table) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"plane.qgd", "plane.qgd"},
      {"plane.QGD", "plane.QGD"},
      {"plane.QgD", "plane.QgD"},
      {"plane.obj", "plane.qgd"},
      {"plane.qsd", "plane.qgd"},
      {"scene.ac", "scene.ac.qgd"},  // never "scen.qgd"
      {"ab.cd", "ab.cd.qgd"},        // never "a.qgd"
      {"ab", "ab.qgd"},
      {"", ".qgd"},
      {".qgd", ".qgd"},
      {"x.y", "x.y.qgd"},
      {"dir.d/model", "dir.d/model.qgd"},
      {"C:\\out\\a.max", "C:\\out\\a.qgd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(tmexport_rules::GeometryFileName(tmstring(c.name))), c.expected) << c.name;
  }
}

// Only the first "_bump" is looked at, and it is renamed only when it starts past index 0; the
// match is case-sensitive.
TEST(BumpToNormal, Table) {
  struct Case {
    const char* base;
    const char* expected;
  } cases[] = {
      {"wing_bump", "wing_normal"},
      {"wall_bump.png", "wall_normal.png"},
      {"_bump", "_bump"},  // position 0 is not renamed
      {"_bump_bump", "_bump_bump"},  // only the first is looked at
      {"a_bump_bump", "a_normal_bump"},  // the first only
      {"wing_Bump", "wing_Bump"},        // exact units
      {"wing", "wing"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(tmexport_rules::BumpToNormal(tmstring(c.base))), c.expected) << c.base;
  }
}

// Adopting the same pointer twice, or one the owner already made, adds nothing, and null is
// skipped, so two materials remain.
TEST(MaterialOwner, DestroysEachMaterialOnce) {
  tmxglmaterial_owner owner;
  tmxglmaterial_impexp* a = owner.Create();
  auto* b = new tmxglmaterial_impexp();
  owner.Adopt(b);
  owner.Adopt(b);
  owner.Adopt(a);
  owner.Adopt(nullptr);
  EXPECT_EQ(owner.Count(), 2u);
  owner.DestroyAll();  // the sanitizer build reports a double delete or a leak
  EXPECT_EQ(owner.Count(), 0u);
  owner.Create();  // left for the destructor
}

}  // namespace
