/*
 * Checks the tmmath types: their defaults and memory layout, row-vector transforms, matrix product
 * order, 4×4 inversion including singular input, quaternions from rotation matrices, and the angle
 * of a 2-D direction. Matrix builds matrices row by row from 16 values, and ExpectMatrixNear
 * compares them element by element so a failure names the element. kRotateZ90 is shared by the
 * product, inversion and quaternion tests.
 */
#include "core/tmmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

// Fills m in the order given, row by row. Elements after the last value given keep their
// default-constructed values.
tmmatrix4d Matrix(std::initializer_list<double> values) {
  tmmatrix4d r;
  int i = 0;
  for (double v : values) r.m[i++] = v;
  return r;
}

void ExpectMatrixNear(const tmmatrix4d& got, const tmmatrix4d& expected, double tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], expected.m[i], tolerance) << "element " << i;
}

// 90 degrees about z in the row-vector convention: (1, 0, 0) -> (0, 1, 0).
const tmmatrix4d kRotateZ90 = Matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

// The identity's ones sit at 0, 5, 10 and 15, where i % 5 == 0. The sizes match 16 doubles, 4
// doubles and 3 floats with no padding, and w is stored first.
TEST(tmmath, Defaults) {
  const tmmatrix4d identity;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(identity.m[i], (i % 5 == 0) ? 1.0 : 0.0);
  const tmquaterniond q;
  EXPECT_EQ(q.w, 1.0);
  EXPECT_EQ(q.x, 0.0);
  EXPECT_EQ(q.y, 0.0);
  EXPECT_EQ(q.z, 0.0);
  // Storage order is the file order.
  static_assert(sizeof(tmmatrix4d) == 128);
  static_assert(sizeof(tmquaterniond) == 32);
  static_assert(sizeof(tmvector3f) == 12);
  EXPECT_EQ(reinterpret_cast<const double*>(&q)[0], 1.0);
}

TEST(tmmath, VectorHelpers) {
  const tmvector3d v = tmvector3d::Construct(1.5, -2, 3);
  const tmvector2d xy = v.GetXY();
  EXPECT_EQ(xy.x, 1.5);
  EXPECT_EQ(xy.y, -2.0);
  const tmvector2d s = tmvector2d::Scale(2, tmvector2d::Construct(3, -4));
  EXPECT_EQ(s.x, 6.0);
  EXPECT_EQ(s.y, -8.0);
}

// A point is a row vector multiplied on the left. The origin lands on row 3, giving (10, 11, 12),
// and (1, 1, 1) gives 1+4+7+10 = 22, 2+5+8+11 = 26 and 3+6+9+12 = 30.
TEST(tmmath, TransformsUseRowVectors) {
  const tmmatrix4d m = Matrix({1, 2, 3, 90, 4, 5, 6, 91, 7, 8, 9, 92, 10, 11, 12, 93});
  const tmvector3d origin = m.TransformPoint(tmvector3d{});
  EXPECT_EQ(origin.x, 10.0);
  EXPECT_EQ(origin.y, 11.0);
  EXPECT_EQ(origin.z, 12.0);
  // (1, 1, 1) x M: column sums of the upper rows plus the translation; column 3 is ignored.
  const tmvector3d p = m.TransformPoint(tmvector3d{1, 1, 1});
  EXPECT_EQ(p.x, 22.0);
  EXPECT_EQ(p.y, 26.0);
  EXPECT_EQ(p.z, 30.0);

  // GetMatrix3 keeps the upper-left 3×3, so the fourth column (90 to 93) plays no part.
  const tmmatrix3d n = m.GetMatrix3();
  const double expected[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(n.n[i], expected[i]);
  // The local +Y axis is row 1.
  const tmvector3d y_axis = n.Transform(tmvector3d{0, 1, 0});
  EXPECT_EQ(y_axis.x, 4.0);
  EXPECT_EQ(y_axis.y, 5.0);
  EXPECT_EQ(y_axis.z, 6.0);
  const tmvector3d t = n.Transform(tmvector3d{1, 2, 3});
  EXPECT_EQ(t.x, 1 + 8 + 21.0);
  EXPECT_EQ(t.y, 2 + 10 + 24.0);
  EXPECT_EQ(t.z, 3 + 12 + 27.0);
}

// translate.Multiply(kRotateZ90) turns (1, 0, 0) into (0, 1, 0) and then adds (1, 2, 3), giving
// (1, 3, 3).
TEST(tmmath, MultiplyAppliesTheOtherMatrixFirst) {
  const tmmatrix4d translate = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  ExpectMatrixNear(translate.Multiply(tmmatrix4d{}), translate, 0);
  // B x A with B the rotation: rotate first, then translate.
  const tmmatrix4d both = translate.Multiply(kRotateZ90);
  ExpectMatrixNear(both, Matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}), 0);
  const tmvector3d p = both.TransformPoint(tmvector3d{1, 0, 0});
  EXPECT_EQ(p.x, 1.0);
  EXPECT_EQ(p.y, 3.0);
  EXPECT_EQ(p.z, 3.0);

  // A general product, element by element: result[4i + j] = sum B[4i + k] A[4k + j].
  const tmmatrix4d a = Matrix({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  const tmmatrix4d b = Matrix({1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // Element 4 is b4·a0 + b5·a4 = 3·1 + 1·0 = 3, and element 5 is b4·a1 + b5·a5 = 3·2 + 1·1 = 7.
  ExpectMatrixNear(a.Multiply(b), Matrix({1, 2, 0, 0, 3, 7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0);
}

// out starts as all 9s, so any element Invert fails to write shows up. For scale and translation,
// the inverse's last row is −(1, 2, 3) scaled by (0.5, 0.25, 2), which is (−0.5, −0.5, −6).
TEST(tmmath, Invert) {
  struct invert_case {
    const char* what;
    tmmatrix4d m;
    tmmatrix4d inverse;
  } cases[] = {
      {"identity", tmmatrix4d{}, tmmatrix4d{}},
      {"translation", Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, -5, 6, 1}),
       Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, 5, -6, 1})},
      {"scale and translation", Matrix({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5, 0, 1, 2, 3, 1}),
       Matrix({0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 2, 0, -0.5, -0.5, -6, 1})},
      // Zero on the diagonal: needs the row exchanges.
      {"rotation", kRotateZ90, Matrix({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"shear", Matrix({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
       Matrix({1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"anti-diagonal", Matrix({0, 0, 0, 2, 0, 0, 4, 0, 0, 8, 0, 0, 16, 0, 0, 0}),
       Matrix({0, 0, 0, 0.0625, 0, 0, 0.125, 0, 0, 0.25, 0, 0, 0.5, 0, 0, 0})},
  };
  for (const invert_case& c : cases) {
    SCOPED_TRACE(c.what);
    tmmatrix4d out = Matrix({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    const tmmatrix4d before = c.m;
    ASSERT_TRUE(c.m.Invert(out));
    ExpectMatrixNear(out, c.inverse, 1e-15);
    ExpectMatrixNear(c.m, before, 0);  // the source is not changed
  }

  // A dense matrix: the product with its inverse is the identity.
  const tmmatrix4d dense = Matrix({3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3});
  tmmatrix4d inverse;
  ASSERT_TRUE(dense.Invert(inverse));
  // The looser 1e-12 tolerance allows for rounding in the dense product.
  ExpectMatrixNear(dense.Multiply(inverse), tmmatrix4d{}, 1e-12);
}

TEST(tmmath, InvertSingular) {
  // A row of zeros: false, out untouched.
  const tmmatrix4d zero_row = Matrix({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  tmmatrix4d out = Matrix({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
  EXPECT_FALSE(zero_row.Invert(out));
  for (double v : out.m) EXPECT_EQ(v, 7.0);

  // Two equal rows: the zero pivot becomes 1e-20 and the result is true but huge.
  const tmmatrix4d equal_rows = Matrix({1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1});
  // The test asks only that some element exceed 1e15, not for any particular value.
  ASSERT_TRUE(equal_rows.Invert(out));
  double largest = 0;
  for (double v : out.m) largest = std::fmax(largest, std::fabs(v));
  EXPECT_GT(largest, 1e15);
}

// h = sqrt(0.5) is both cos 45° and sin 45°, so a 90° turn about z gives w = z = h. The 180° cases
// give w = 0 with the unit axis as (x, y, z).
TEST(tmmath, QuaternionFromRotationMatrix) {
  const double h = std::sqrt(0.5);
  struct quaternion_case {
    const char* what;
    tmmatrix3d n;
    double w, x, y, z;
  } cases[] = {
      {"identity", tmmatrix3d{}, 1, 0, 0, 0},
      {"180 about z", tmmatrix3d{{-1, 0, 0, 0, -1, 0, 0, 0, 1}}, 0, 0, 0, 1},
      {"180 about x", tmmatrix3d{{1, 0, 0, 0, -1, 0, 0, 0, -1}}, 0, 1, 0, 0},
      {"180 about y", tmmatrix3d{{-1, 0, 0, 0, 1, 0, 0, 0, -1}}, 0, 0, 1, 0},
      {"90 about z", kRotateZ90.GetMatrix3(), h, 0, 0, h},
      // (1, 0, 0) -> (0, 1, 0) -> (0, 0, 1): 120 degrees about (1, 1, 1).
      {"120 about diagonal", tmmatrix3d{{0, 1, 0, 0, 0, 1, 1, 0, 0}}, 0.5, 0.5, 0.5, 0.5},
      // Negative trace with all diagonal elements equal: the first index is kept.
      {"diagonal tie", tmmatrix3d{{-1, 0, 0, 0, -1, 0, 0, 0, -1}}, 0, h, 0, 0},
  };
  for (const quaternion_case& c : cases) {
    SCOPED_TRACE(c.what);
    const tmquaterniond q = tmquaterniond::FromRotationMatrix(c.n);
    EXPECT_NEAR(q.w, c.w, 1e-15);
    EXPECT_NEAR(q.x, c.x, 1e-15);
    EXPECT_NEAR(q.y, c.y, 1e-15);
    EXPECT_NEAR(q.z, c.z, 1e-15);
  }
}

// Angles are measured counter-clockwise from +x and run from 0 to just under 2π. (0, -2) shows the
// length does not matter, and (0, 0) gives 3π/2. EXPECT_DOUBLE_EQ allows a few units of rounding
// in the last place.
TEST(tmmath, GetAngle) {
  struct angle_case {
    double x, y, expected;
  } cases[] = {
      {1, 0, 0},           {1, 1, kPi / 4},       {0, 1, kPi / 2},      {-1, 1, 3 * kPi / 4},
      {-1, 0, kPi},        {-1, -1, 5 * kPi / 4}, {0, -2, 3 * kPi / 2}, {1, -1, 7 * kPi / 4},
      {0, 0, 3 * kPi / 2},
  };
  for (const angle_case& c : cases) {
    EXPECT_DOUBLE_EQ(tmmath::GetAngle(c.x, c.y), c.expected) << c.x << ", " << c.y;
  }
}

}  // namespace
