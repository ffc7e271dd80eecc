/*
 * Checks the AC3D mesh clean-up and the hash tables it uses. HashVertex and HashKey must spread
 * nearby records and keys over the low bits. TriangleKeySet and VertexMergeMap must double in size
 * only for what they actually store. CleanTriangleMesh must merge equal corners, drop degenerate
 * and repeated triangles, and renumber what is left. The table test passes each case through
 * tmslist inputs and compares the outputs word by word, with NaN counted equal to NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ac3d/orvex_ac3d_mesh_cleanup.h"

namespace {

using orvex_ac3d_to_qgd::CleanTriangleMesh;
using orvex_ac3d_to_qgd::HashKey;
using orvex_ac3d_to_qgd::HashVertex;
using orvex_ac3d_to_qgd::triangle;
using orvex_ac3d_to_qgd::TriangleKeySet;
using orvex_ac3d_to_qgd::vertex_record;
using orvex_ac3d_to_qgd::VertexMergeMap;

TEST(MeshHash, EqualRecordsHashAlikeAndNeighboursSpread) {
  // -0.0 compares equal to +0.0, so it must hash alike in every position.
  EXPECT_EQ(HashVertex({-0.0, 0, -0.0, 0, -0.0}), HashVertex({0, 0, 0, 0, 0}));
  // Every word takes part: records and keys that differ in one word only, or
  // only in the order of their words, hash apart in the low bits the tables use.
  const uint64_t low = 0xffff;
  // Each record below either differs from this one in a single word or swaps two of its words, x
  // with y or u with v.
  const uint64_t base = HashVertex({1, 2, 3, 0.25, 0.75});
  for (const vertex_record& other : std::vector<vertex_record>{
           {2, 2, 3, 0.25, 0.75}, {1, 3, 3, 0.25, 0.75}, {1, 2, 4, 0.25, 0.75}, {1, 2, 3, 0.5, 0.75},
           {1, 2, 3, 0.25, 0.5}, {2, 1, 3, 0.25, 0.75}, {1, 2, 3, 0.75, 0.25}})
    EXPECT_NE(HashVertex(other) & low, base & low) << other.x << " " << other.y << " " << other.u;
  // The keys below are the reversed winding, a repeated index and single-index changes; none of
  // them is a rotation of (0, 1, 2).
  const uint64_t key = HashKey(triangle{{0, 1, 2}});
  for (const triangle& other : std::vector<triangle>{{{0, 2, 1}}, {{1, 1, 2}}, {{0, 1, 3}}, {{0, 2, 2}}})
    EXPECT_NE(HashKey(other) & low, key & low);
}

TEST(MeshTables, SizedByWhatIsInsertedAndFoundAfterGrowing) {
  TriangleKeySet keys;
  EXPECT_FALSE(keys.Find(triangle{{0, 1, 2}}));
  EXPECT_FALSE(keys.Insert(triangle{{0, 0, 0}}));  // not a key; never "found" in an empty slot
  EXPECT_FALSE(keys.Find(triangle{{0, 0, 0}}));
  for (uint32_t i = 0; i < 5000; ++i) EXPECT_TRUE(keys.Insert(triangle{{i, i + 1, i + 2}})) << i;
  for (uint32_t i = 0; i < 5000; ++i) {
    EXPECT_TRUE(keys.Find(triangle{{i, i + 1, i + 2}})) << i;
    EXPECT_FALSE(keys.Insert(triangle{{i, i + 1, i + 2}})) << i;
  }
  // (0, 2, 1) is the reversed winding of the stored (0, 1, 2), so it counts as a different key.
  EXPECT_FALSE(keys.Find(triangle{{0, 2, 1}}));
  // With 5000 keys, 8192 slots would be about 61% full, while 16384 slots are about 31% full, so
  // 16384 is the size that keeps the load between a quarter and a half.
  EXPECT_EQ(keys.Count(), 5000u);
  // Doubling keeps the table between a quarter and a half full.
  EXPECT_EQ(keys.SlotCount(), 16384u);

  VertexMergeMap merge;
  tmslist<vertex_record> out;
  // FindOrAdd returns the record's index in out and appends the record when it is new, so the
  // first pass yields 0 to 2999 in order.
  for (int i = 0; i < 3000; ++i) EXPECT_EQ(merge.FindOrAdd({double(i), 0, 0, 0, 0}, out), uint32_t(i));
  // This pass differs only by y = -0.0, which merges with +0.0, so every index is found again and
  // nothing is appended.
  for (int i = 0; i < 3000; ++i) EXPECT_EQ(merge.FindOrAdd({double(i), -0.0, 0, 0, 0}, out), uint32_t(i));
  EXPECT_EQ(out.Count(), 3000u);
  EXPECT_EQ(merge.Count(), 3000u);
  // For 3000 records, 4096 slots would be about 73% full and 8192 slots about 37%.
  EXPECT_EQ(merge.SlotCount(), 8192u);
  // The clean-up's tables follow the distinct records, not the corner count:
  // 30,000 corners of one record make a table of its first size.
  VertexMergeMap one;
  tmslist<vertex_record> single;
  for (int i = 0; i < 30000; ++i) one.FindOrAdd({1, 2, 3, 4, 5}, single);
  EXPECT_EQ(single.Count(), 1u);
  EXPECT_EQ(one.SlotCount(), orvex_ac3d_to_qgd::kInitialSlots);
}

// One row of the clean-up table: a label for SCOPED_TRACE, the input corners and triangles, and
// the vertices and triangles the clean-up must produce.
struct clean_case {
  const char* what;
  std::vector<vertex_record> vertices;
  std::vector<triangle> triangles;
  std::vector<vertex_record> expected_vertices;
  std::vector<triangle> expected_triangles;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// n distinct corners at x = 0, 1, ..., n - 1.
std::vector<vertex_record> Corners(int n) {
  std::vector<vertex_record> v;
  for (int i = 0; i < n; ++i) v.push_back({double(i), 0, 0, 0, 0});
  return v;
}

TEST(CleanTriangleMesh, Table) {
  // Corners of a unit square in the z = 0 plane, with u and v equal to their x and y.
  const vertex_record p0{0, 0, 0, 0, 0}, p1{1, 0, 0, 1, 0}, p2{0, 1, 0, 0, 1}, p3{1, 1, 0, 1, 1};
  // Traces: in the degenerate case, the triangles that repeat an index are dropped and (1, 2, 3)
  // alone keeps corners 1 to 3, renumbered 0 to 2 in order of use; in the shared-edge case, the
  // second triangle's p2, p1, p3 map to 2, 1 and a new 3; in the NaN case, the NaN corner never
  // equals the stored one, so it becomes vertex 3 and the triangle becomes (3, 2, 1).
  const std::vector<clean_case> cases = {
      {"empty input", {}, {}, {}, {}},
      {"rotations are one triangle, the reversed one is another",
       Corners(3),
       {{{0, 1, 2}}, {{1, 2, 0}}, {{2, 0, 1}}, {{0, 2, 1}}},
       Corners(3),
       {{{0, 1, 2}}, {{0, 2, 1}}}},
      {"degenerate input is dropped before its vertices are used",
       Corners(6),
       {{{4, 4, 5}}, {{5, 3, 5}}, {{3, 1, 3}}, {{1, 2, 3}}},
       {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}},
       {{{0, 1, 2}}}},
      {"a shared edge: six corners give four vertices and two triangles",
       {p0, p1, p2, p2, p1, p3},
       {{{0, 1, 2}}, {{3, 4, 5}}},
       {p0, p1, p2, p3},
       {{{0, 1, 2}}, {{2, 1, 3}}}},
      {"equal positions with different uv stay apart",
       {p0, p1, p2, {0, 1, 0, 0.5, 1}, p1, p3},
       {{{0, 1, 2}}, {{3, 4, 5}}},
       {p0, p1, p2, {0, 1, 0, 0.5, 1}, p3},
       {{{0, 1, 2}}, {{3, 1, 4}}}},
      {"a triangle that collapses after the merge keeps its key",
       {p0, p0, p0, p1, p2},
       {{{0, 1, 2}}, {{1, 2, 0}}, {{0, 3, 4}}},
       {p0, p1, p2},
       {{{0, 1, 2}}}},
      {"-0.0 and +0.0 merge",
       {{0, 0, 0, 0, 0}, p1, p2, {-0.0, -0.0, 0, -0.0, 0}, p2, p3},
       {{{0, 1, 2}}, {{3, 4, 5}}},
       {{0, 0, 0, 0, 0}, p1, p2, p3},
       {{{0, 1, 2}}, {{0, 2, 3}}}},
      {"a NaN never merges, not even with itself",
       {{kNaN, 0, 0, 0, 0}, p1, p2},
       {{{0, 1, 2}}, {{0, 2, 1}}},
       {{kNaN, 0, 0, 0, 0}, p1, p2, {kNaN, 0, 0, 0, 0}},
       {{{0, 1, 2}}, {{3, 2, 1}}}},
  };
  for (const clean_case& c : cases) {
    SCOPED_TRACE(c.what);
    tmslist<vertex_record> vertices, out_vertices;
    tmslist<triangle> triangles, out_triangles;
    for (const vertex_record& v : c.vertices) vertices.PushBack(v);
    for (const triangle& t : c.triangles) triangles.PushBack(t);
    // Outputs are emptied first.
    out_vertices.PushBack({9, 9, 9, 9, 9});
    out_triangles.PushBack({{7, 8, 9}});
    CleanTriangleMesh(vertices, triangles, out_vertices, out_triangles);

    ASSERT_EQ(out_vertices.Count(), c.expected_vertices.size());
    for (size_t i = 0; i < c.expected_vertices.size(); ++i) {
      const vertex_record& got = out_vertices[i];
      const vertex_record& want = c.expected_vertices[i];
      // All five words are compared, and two NaNs count as equal because NaN == NaN is false.
      for (auto [a, b] : {std::pair{got.x, want.x}, {got.y, want.y}, {got.z, want.z}, {got.u, want.u}, {got.v, want.v}})
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "vertex " << i;
    }
    ASSERT_EQ(out_triangles.Count(), c.expected_triangles.size());
    for (size_t i = 0; i < c.expected_triangles.size(); ++i) {
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out_triangles[i].index[k], c.expected_triangles[i].index[k]) << "triangle " << i;
    }
    // Capacity equal to Count shows that the outputs keep no spare room after the call.
    EXPECT_EQ(out_vertices.Capacity(), out_vertices.Count());
    EXPECT_EQ(out_triangles.Capacity(), out_triangles.Count());
  }
}

}  // namespace
