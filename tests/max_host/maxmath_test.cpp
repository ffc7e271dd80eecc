// Host math: the answers the exporter builds its matrices from.
#include <gtest/gtest.h>

#include <cmath>

#include "sdk/max/maxmath.h"

namespace {

// Fills rows 0, 1, ... in the order given; rows not listed keep the default-constructed value.
GMatrix Rows(std::initializer_list<Point4> rows) {
  GMatrix g;
  int r = 0;
  for (const Point4& row : rows) g.SetRow(r++, row);
  return g;
}

void ExpectNear(const Point3& a, const Point3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// This is both the sine and the cosine of 45 degrees, so Quat(0, 0, half_root, half_root) turns 90
// degrees about z.
const float half_root = std::sqrt(0.5f);

TEST(max_math, scaling_is_the_positive_row_lengths_so_a_mirror_stays_in_the_axes) {
  // Rotated 90 degrees about z, scaled (2, 3, 4) and mirrored in z.
  const GMatrix m = Rows({{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, -4, 0}, {5, 6, 7, 1}});
  // Row lengths |(0, 2, 0)| = 2, |(-3, 0, 0)| = 3 and |(0, 0, -4)| = 4 all come out positive; the
  // mirror stays in the z row.
  ExpectNear(m.Scaling(), Point3{2, 3, 4});
  ExpectNear(m.Translation(), Point3{5, 6, 7});
  const Matrix3 m3 = m.ExtractMatrix3();
  ExpectNear(m3.GetRow(2), Point3{0, 0, -4});
  ExpectNear(m3.GetTrans(), Point3{5, 6, 7});
  // Parity is 1 for the mirrored matrix and 0 once the z row is made positive.
  EXPECT_EQ(m3.Parity(), 1);
  EXPECT_EQ(Rows({{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}}).ExtractMatrix3().Parity(), 0);
}

TEST(max_math, rotation_and_make_matrix_agree_with_the_axes) {
  struct rotation_case {
    const char* what;
    GMatrix m;
    Point3 rows[3];
  };
  const rotation_case cases[] = {
      {"identity", GMatrix(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"90 about z, scaled", Rows({{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {1, 1, 1, 1}}),
       {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
      {"180 about x", Rows({{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}),
       {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
      {"mirror in z loses only the mirror", Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}),
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const rotation_case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix3 r;
    // The translation is preset to 9s to prove that MakeMatrix clears it.
    r.SetTrans(Point3{9, 9, 9});
    c.m.Rotation().MakeMatrix(r);
    for (int i = 0; i < 3; ++i) ExpectNear(r.GetRow(i), c.rows[i]);
    ExpectNear(r.GetTrans(), Point3{});
  }
}

TEST(max_math, a_quaternion_turns_row_vectors_the_way_its_matrix_does) {
  // 90 degrees about z: x goes to y.
  const Quat q(0, 0, half_root, half_root);
  const GMatrix m = GMatrix::Compose(Point3{1, 2, 3}, q, Point3{2, 2, 2});
  // (1, 0, 0) scaled by 2 is (2, 0, 0), turned 90 degrees is (0, 2, 0), and moved by (1, 2, 3) is
  // (1, 4, 3).
  ExpectNear(m.PointTransform(Point3{1, 0, 0}), Point3{1, 4, 3});
  // A vector ignores the translation: (0, 1, 0) becomes (0, 2, 0), then (-2, 0, 0).
  ExpectNear(m.VectorTransform(Point3{0, 1, 0}), Point3{-2, 0, 0});
  const Quat back = m.Rotation();
  EXPECT_NEAR(back.z, half_root, 1e-6f);
  EXPECT_NEAR(back.w, half_root, 1e-6f);
}

TEST(max_math, products_apply_the_left_matrix_first_and_the_inverse_undoes) {
  const GMatrix a = GMatrix::Compose(Point3{1, 0, 0}, Quat(0, 0, half_root, half_root), Point3{1, 1, 1});
  const GMatrix b = GMatrix::Compose(Point3{0, 0, 5}, Quat(), Point3{2, 3, 4});
  const Point3 p{1, 2, 3};
  // Row vectors are used, so in a * b the matrix a acts first.
  ExpectNear((a * b).PointTransform(p), b.PointTransform(a.PointTransform(p)));
  ExpectNear((a * b).Inverse().PointTransform((a * b).PointTransform(p)), p, 1e-4f);
  // Matrix3 products follow the same order.
  ExpectNear((a.ExtractMatrix3() * b.ExtractMatrix3()).PointTransform(p), b.PointTransform(a.PointTransform(p)));
  // A singular matrix has no inverse: identity, never NaN.
  EXPECT_EQ(Rows({{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}}).Inverse(), GMatrix());
}

TEST(max_math, a_gmatrix_from_a_matrix3_keeps_axes_and_translation) {
  const Matrix3 m(Point3{1, 2, 3}, Point3{4, 5, 6}, Point3{7, 8, 9}, Point3{10, 11, 12});
  const GMatrix g(m);
  EXPECT_EQ(g.GetRow(1), (Point4{4, 5, 6, 0}));
  EXPECT_EQ(g.GetRow(3), (Point4{10, 11, 12, 1}));
  EXPECT_EQ(g.ExtractMatrix3(), m);
  // Rows out of range are clamped, never read outside the matrix.
  EXPECT_EQ(g.GetRow(7), g.GetRow(3));
  EXPECT_EQ(m.GetRow(-1), m.GetRow(0));
}

}  // namespace
