#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ac3d/orvex_ac3d_mesh_cleanup.h"

namespace {

using orvex_ac3d_to_qgd::CleanTriangleMesh;
using orvex_ac3d_to_qgd::HashCombine;
using orvex_ac3d_to_qgd::HashVertex;
using orvex_ac3d_to_qgd::triangle;
using orvex_ac3d_to_qgd::TriangleKeySet;
using orvex_ac3d_to_qgd::vertex_record;
using orvex_ac3d_to_qgd::VertexMergeMap;

TEST(MeshHash, CombineAndVertexValues) {
  // FNV-1a 32 of four zero bytes is 0x4b95f515; plus 0x9e3779b9 (mod 2^32)
  // gives 0xe9cd6ece, and a zero seed adds nothing else.
  EXPECT_EQ(HashCombine(0, 0), 0xe9cd6eceull);
  // Bytes 01 00 00 00: 0x050c5d2e * 16777619^3 = 0xfb69b604 (mod 2^32), + 0x9e3779b9.
  EXPECT_EQ(HashCombine(0, 1), 0x99a12fbdull);
  // The seed's shifts are logical on 64 bits and the sum wraps at 2^64.
  EXPECT_EQ(HashCombine(0x123456789abcdef0ull, 7), 0x8396e5bd55937ba7ull);
  // A key (0, 1, 2).
  EXPECT_EQ(orvex_ac3d_to_qgd::HashKey(triangle{{0, 1, 2}}), 0xec08b940041ull);
  EXPECT_EQ(HashVertex({0, 0, 0, 0, 0}), 0x3ef058416d817cull);
  EXPECT_EQ(HashVertex({1.0, 2.0, 3.0, 0.25, 0.75}), 0x2d5aa2a3768d21ull);
  // -0.0 hashes as +0.0 in every position.
  EXPECT_EQ(HashVertex({-0.0, 0, -0.0, 0, -0.0}), HashVertex({0, 0, 0, 0, 0}));
}

TEST(MeshTables, BucketCountsAndGrowth) {
  TriangleKeySet keys;
  VertexMergeMap merge;
  for (const auto& [expected, buckets] : std::vector<std::pair<uint64_t, uint64_t>>{
           {0, 8}, {8, 8}, {9, 16}, {1000, 1024}, {1024, 1024}}) {
    keys.Init(expected);
    merge.Init(expected);
    EXPECT_EQ(keys.BucketCount(), buckets) << expected;
    EXPECT_EQ(merge.BucketCount(), buckets) << expected;
  }
  // Many keys in a small table: buckets outgrow their four places repeatedly.
  keys.Init(0);
  for (uint32_t i = 0; i < 500; ++i) keys.Insert(triangle{{i, i + 1, i + 2}});
  for (uint32_t i = 0; i < 500; ++i) EXPECT_TRUE(keys.Find(triangle{{i, i + 1, i + 2}})) << i;
  EXPECT_FALSE(keys.Find(triangle{{0, 2, 1}}));

  tmslist<vertex_record> out;
  merge.Init(0);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(merge.FindOrAdd({double(i), 0, 0, 0, 0}, out), uint32_t(i));
  for (int i = 0; i < 300; ++i) EXPECT_EQ(merge.FindOrAdd({double(i), 0, 0, 0, 0}, out), uint32_t(i));
  EXPECT_EQ(out.Count(), 300u);
}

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
  const vertex_record p0{0, 0, 0, 0, 0}, p1{1, 0, 0, 1, 0}, p2{0, 1, 0, 0, 1}, p3{1, 1, 0, 1, 1};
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
      for (auto [a, b] : {std::pair{got.x, want.x}, {got.y, want.y}, {got.z, want.z}, {got.u, want.u}, {got.v, want.v}})
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "vertex " << i;
    }
    ASSERT_EQ(out_triangles.Count(), c.expected_triangles.size());
    for (size_t i = 0; i < c.expected_triangles.size(); ++i) {
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out_triangles[i].index[k], c.expected_triangles[i].index[k]) << "triangle " << i;
    }
    EXPECT_EQ(out_vertices.Capacity(), out_vertices.Count());
    EXPECT_EQ(out_triangles.Capacity(), out_triangles.Count());
  }
}

}  // namespace
