// The patch builder: vertex format per host profile, notices, counts and the
// interleaved vertex list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tmlog.h"
#include "models/tmprofile.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/host_profile_env.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::HistoryNarrow;

// Corner k, slot s, word w holds 1000 k + 10 s + w + 1, so every copied value
// shows where it came from.
tmslist<tmxglpatch_corner> MakeCorners(uint64_t n) {
  // reserved is set to -7, a value no slot word takes (every slot word is 1 or more), so it cannot
  // be mistaken for slot data.
  tmslist<tmxglpatch_corner> corners;
  for (uint64_t k = 0; k < n; ++k) {
    tmxglpatch_corner c;
    c.reserved = -7.0;
    for (int s = 0; s < 8; ++s) {
      // Example: corner 2, slot 4, word 1 holds 2000 + 40 + 1 + 1 = 2042.
      for (int w = 0; w < 4; ++w) c.slot[s][w] = 1000.0 * k + 10.0 * s + w + 1;
    }
    corners.PushBack(c);
  }
  return corners;
}

// One row of the format table: the host profile and the caller's arguments, then the expected
// vertex size, the offset and size of each of the 8 slots, and the log text the builder should
// add.
struct format_case {
  const char* what;
  tmhost_profile profile;
  bool normals;
  int32_t uv_bits;
  int32_t width2;
  int32_t width3;
  int32_t format_size;
  int32_t offsets[8];  // -1 absent
  int32_t sizes[8];
  const char* notices;  // what the builder adds to the log
};

class PatchBuilder : public ::testing::Test {
 protected:
  void SetUp() override { tmlog::SetFileName(tmstring()); }
  // Tests switch the host profile, so it is put back to max after each one and the next test
  // starts from it.
  void TearDown() override { tmprofile::Set(tmhost_profile::max); }
};

TEST_F(PatchBuilder, VertexFormatsPerProfile) {
  // The offsets show the order the builder lays slots out: position, then normal, then the uv sets
  // of slots 4 to 7, and only after those the caller slots 2 and 3. In the second row uv 0 takes 6
  // and 7, so slot 2 starts at 8 and slot 3 at 12, making 16. Negative widths and uv bits above 3
  // add nothing, and under AC3D the normal is always present while width2 and width3 are ignored.
  const format_case cases[] = {
      {"normals and uv 0",
       tmhost_profile::max,
       true,
       1,
       0,
       0,
       8,
       {0, 3, -1, -1, 6, -1, -1, -1},
       {3, 3, 0, 0, 2, 0, 0, 0},
       ""},
      {"normals, uv 0, colour 4, weights 4",
       tmhost_profile::max,
       true,
       1,
       4,
       4,
       16,
       {0, 3, 8, 12, 6, -1, -1, -1},
       {3, 3, 4, 4, 2, 0, 0, 0},
       ""},
      {"no normals, uv 0 and 1",
       tmhost_profile::max,
       false,
       3,
       0,
       0,
       7,
       {0, -1, -1, -1, 3, 5, -1, -1},
       {3, 0, 0, 0, 2, 2, 0, 0},
       " (nonormals)"},
      {"position only",
       tmhost_profile::max,
       false,
       0,
       0,
       0,
       3,
       {0, -1, -1, -1, -1, -1, -1, -1},
       {3, 0, 0, 0, 0, 0, 0, 0},
       " (nonormals) (notex)"},
      {"uv set 1 alone",
       tmhost_profile::max,
       true,
       2,
       0,
       0,
       8,
       {0, 3, -1, -1, -1, 6, -1, -1},
       {3, 3, 0, 0, 0, 2, 0, 0},
       ""},
      {"all uv sets, negative widths",
       tmhost_profile::max,
       true,
       15,
       -2,
       0,
       14,
       {0, 3, -1, -1, 6, 8, 10, 12},
       {3, 3, 0, 0, 2, 2, 2, 2},
       ""},
      {"only bits above 3",
       tmhost_profile::max,
       true,
       0x30,
       0,
       0,
       6,
       {0, 3, -1, -1, -1, -1, -1, -1},
       {3, 3, 0, 0, 0, 0, 0, 0},
       ""},
      {"slot 3 without slot 2",
       tmhost_profile::c4d,
       true,
       1,
       0,
       3,
       11,
       {0, 3, -1, 8, 6, -1, -1, -1},
       {3, 3, 0, 3, 2, 0, 0, 0},
       ""},
      {"AC3D adds the normal",
       tmhost_profile::ac3d,
       false,
       1,
       0,
       0,
       8,
       {0, 3, -1, -1, 6, -1, -1, -1},
       {3, 3, 0, 0, 2, 0, 0, 0},
       ""},
      {"AC3D ignores caller slots",
       tmhost_profile::ac3d,
       true,
       3,
       4,
       4,
       10,
       {0, 3, -1, -1, 6, 8, -1, -1},
       {3, 3, 0, 0, 2, 2, 0, 0},
       ""},
      {"AC3D without uv sets",
       tmhost_profile::ac3d,
       false,
       0,
       0,
       0,
       6,
       {0, 3, -1, -1, -1, -1, -1, -1},
       {3, 3, 0, 0, 0, 0, 0, 0},
       " (notex)"},
  };
  for (const format_case& c : cases) {
    SCOPED_TRACE(c.what);
    tmprofile::Set(c.profile);
    // The log history only grows, so the text taken before the build lets the check below judge
    // only what this build adds.
    const std::string before = HistoryNarrow();
    tmxglpatch_impexp patch;
    size_t faces = 0;
    size_t vertices = 0;
    // faces and vertices are running counters passed by reference; their totals are checked in the
    // next test, not here.
    tmxglpatch_impexp::BuildFromCorners(patch, MakeCorners(3), tmslist<uint32_t>(), nullptr, c.normals,
                                        c.uv_bits, c.width2, c.width3, faces, vertices);
    EXPECT_EQ(patch.vertex_format_size, c.format_size);
    for (int s = 0; s < 8; ++s) {
      EXPECT_EQ(patch.vertex_attrib_offset[s], c.offsets[s]) << "slot " << s;
      EXPECT_EQ(patch.vertex_attrib_size[s], c.sizes[s]) << "slot " << s;
    }
    // A row with empty notices expects nothing added at all, not even a line end.
    const std::string added = HistoryNarrow().substr(before.size());
    if (c.notices[0] == '\0') {
      EXPECT_EQ(added, "");
    } else {
      EXPECT_NE(added.find(c.notices), std::string::npos) << added;
      EXPECT_EQ(added.find('\n'), std::string::npos) << "a notice ends no line";
    }
    // Three corners, each one vertex of format_size doubles: 3 x 16 = 48 for the second row.
    ASSERT_EQ(patch.vertex_list.Count(), 3u * static_cast<uint64_t>(c.format_size));
    // Every present slot holds its corner's values, the first min(size, 4) of them.
    for (uint64_t k = 0; k < 3; ++k) {
      for (int s = 0; s < 8; ++s) {
        // A corner slot has four words, so a slot wider than four gets only its first four copied;
        // the rest is checked in WideCallerSlotReservesButCopiesFour.
        for (int w = 0; w < c.sizes[s] && w < 4; ++w) {
          EXPECT_EQ(patch.vertex_list[k * c.format_size + c.offsets[s] + w], 1000.0 * k + 10.0 * s + w + 1);
        }
      }
    }
  }
}

TEST_F(PatchBuilder, CountsIndicesMaterialAndFaceAttributes) {
  tmxglmaterial_impexp material(tmstring("m"));
  tmslist<uint32_t> attribs;
  attribs.PushBack(5);
  attribs.PushBack(6);
  size_t faces = 0;
  size_t vertices = 0;
  tmxglpatch_impexp first;
  // The counters are not reset between calls: 6 corners give 2 faces and 6 vertices, then 9
  // corners give 3 and 9, so the totals become 5 and 15.
  tmxglpatch_impexp::BuildFromCorners(first, MakeCorners(6), attribs, &material, true, 1, 0, 0, faces,
                                      vertices);
  tmxglpatch_impexp second;
  tmxglpatch_impexp::BuildFromCorners(second, MakeCorners(9), tmslist<uint32_t>(), nullptr, true, 1, 0, 0,
                                      faces, vertices);
  EXPECT_EQ(faces, 5u);
  EXPECT_EQ(vertices, 15u);

  EXPECT_EQ(first.num_vertices, 6u);
  EXPECT_EQ(first.num_faces, 2u);
  ASSERT_EQ(first.index_list.Count(), 6u);
  // The indices are the corner order itself, 0 to 5, one per corner.
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(first.index_list[i], i);
  EXPECT_EQ(first.material, &material);
  EXPECT_EQ(first.material_id, 0) << "the builder leaves material_id to the scene writer";
  ASSERT_EQ(first.face_attrib_list.Count(), 2u);
  EXPECT_EQ(first.face_attrib_list[1], 6u);
  EXPECT_EQ(attribs.Count(), 2u) << "the caller's list is copied, not taken";
  EXPECT_EQ(second.material, nullptr);
  EXPECT_TRUE(second.IsConsistent());
}

TEST_F(PatchBuilder, EmptyCornerListStillGivesFormatAndNotices) {
  tmxglpatch_impexp patch;
  // The patch starts with a pointer that is not a material and one double in its list; the build
  // must replace both, as the checks below show.
  patch.material = reinterpret_cast<tmxglmaterial_impexp*>(&patch);  // stale values are replaced
  patch.vertex_list.PushBack(1.0);
  size_t faces = 3;
  size_t vertices = 9;
  tmxglpatch_impexp::BuildFromCorners(patch, tmslist<tmxglpatch_corner>(), tmslist<uint32_t>(), nullptr,
                                      false, 0, 0, 0, faces, vertices);
  EXPECT_EQ(patch.num_vertices, 0u);
  EXPECT_EQ(patch.num_faces, 0u);
  EXPECT_TRUE(patch.vertex_list.IsEmpty());
  EXPECT_TRUE(patch.index_list.IsEmpty());
  EXPECT_EQ(patch.material, nullptr);
  // With no normals and no uv sets only the 3 position doubles remain, and the normal slot is
  // marked absent with -1.
  EXPECT_EQ(patch.vertex_format_size, 3);
  EXPECT_EQ(patch.vertex_attrib_offset[1], -1);
  // Zero corners add nothing to the running counters, which keep the caller's 3 and 9.
  EXPECT_EQ(faces, 3u);
  EXPECT_EQ(vertices, 9u);
  EXPECT_NE(HistoryNarrow().find(" (nonormals) (notex)"), std::string::npos) << HistoryNarrow();
}

TEST_F(PatchBuilder, WideCallerSlotReservesButCopiesFour) {
  tmxglpatch_impexp patch;
  size_t faces = 0;
  size_t vertices = 0;
  tmxglpatch_impexp::BuildFromCorners(patch, MakeCorners(3), tmslist<uint32_t>(), nullptr, true, 0, 6, 0,
                                      faces, vertices);
  // Position 3 + normal 3 + slot 2 of width 6 = 12 doubles, with slot 2 starting at 6.
  ASSERT_EQ(patch.vertex_format_size, 12);
  EXPECT_EQ(patch.vertex_attrib_offset[2], 6);
  EXPECT_EQ(patch.vertex_attrib_size[2], 6);
  for (uint64_t k = 0; k < 3; ++k) {
    const double* v = patch.vertex_list.Data() + k * 12;
    // Word 0 of slot 2 of corner k is 1000 k + 20 + 0 + 1, word 3 is 1000 k + 24, and the two
    // words past the fourth stay zero.
    EXPECT_EQ(v[6], 1000.0 * k + 21);
    EXPECT_EQ(v[9], 1000.0 * k + 24);
    EXPECT_EQ(v[10], 0.0);
    EXPECT_EQ(v[11], 0.0);
  }
}

TEST_F(PatchBuilder, CornerCountNotMultipleOfThree) {
  tmxglpatch_impexp patch;
  size_t faces = 0;
  size_t vertices = 0;
  tmxglpatch_impexp::BuildFromCorners(patch, MakeCorners(4), tmslist<uint32_t>(), nullptr, true, 1, 0, 0,
                                      faces, vertices);
  // Four corners make one whole face of three; the fourth corner still counts as a vertex and gets
  // an index, but belongs to no face.
  EXPECT_EQ(patch.num_vertices, 4u);
  EXPECT_EQ(patch.num_faces, 1u);
  EXPECT_EQ(patch.index_list.Count(), 4u);
  EXPECT_EQ(faces, 1u);
  EXPECT_EQ(vertices, 4u);
}

}  // namespace
