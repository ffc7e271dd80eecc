/*
 * Implements matrix and quaternion arithmetic for points used as row vectors (p times M). Matrix3
 * holds three axis rows and a translation row. GMatrix holds four rows of four, with w 0 on the
 * axes and 1 on the translation. Rotation strips per-row scale and mirroring before FromMatrix,
 * and Compose rebuilds a GMatrix from translation, rotation and scale. Inverse treats the matrix
 * as affine.
 */
#include "sdk/max/maxmath.h"

#include <cmath>

namespace {

// Uses only x, y and z; w is ignored, so an axis row gives that axis's scale.
float Length(const Point4& row) { return std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z); }

}  // namespace

// Scalar triple product a·(b×c) of the axis rows; negative when the axes form a mirrored basis.
float Matrix3::Determinant3() const {
  const Point3& a = rows_[0];
  const Point3& b = rows_[1];
  const Point3& c = rows_[2];
  return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
}

// Rows (1,0,0), (0,1,0), (0,0,-1) give determinant -1 and parity 1.
int Matrix3::Parity() const { return Determinant3() < 0 ? 1 : 0; }

Point3 Matrix3::PointTransform(const Point3& p) const {
  return rows_[0] * p.x + rows_[1] * p.y + rows_[2] * p.z + rows_[3];
}

// The result applies a first, then b: each axis row of a is taken through b's axes, and a's
// translation through all of b.
Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i) {
    const Point3& row = a.rows_[i];
    r.rows_[i] = b.rows_[0] * row.x + b.rows_[1] * row.y + b.rows_[2] * row.z;
  }
  r.rows_[3] = b.PointTransform(a.rows_[3]);
  return r;
}

// Assumes a unit quaternion; otherwise the rows come out scaled. The translation row is cleared.
void Quat::MakeMatrix(Matrix3& m) const {
  const float xx = x * x, yy = y * y, zz = z * z;
  const float xy = x * y, xz = x * z, yz = y * z;
  const float wx = w * x, wy = w * y, wz = w * z;
  m.SetRow(0, Point3{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)});
  m.SetRow(1, Point3{2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)});
  m.SetRow(2, Point3{2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)});
  m.SetRow(3, Point3{});
}

Quat Quat::FromMatrix(const Matrix3& rotation) {
  const Point3 r0 = rotation.GetRow(0), r1 = rotation.GetRow(1), r2 = rotation.GetRow(2);
  const float n[9] = {r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z};
  Quat q;
  // The branch divides by the largest of trace and diagonal terms to keep s away from zero.
  // Identity: t=3, s=2, f=0.25, q=(0,0,0,1).
  const float t = n[0] + n[4] + n[8];
  if (t >= 0) {
    const float s = std::sqrt(t + 1);
    const float f = 0.5f / s;
    q = Quat((n[5] - n[7]) * f, (n[6] - n[2]) * f, (n[1] - n[3]) * f, s / 2);
  } else if (n[0] >= n[4] && n[0] >= n[8]) {
    const float s = std::sqrt(n[0] - n[4] - n[8] + 1);
    const float f = 0.5f / s;
    q = Quat(s / 2, (n[1] + n[3]) * f, (n[6] + n[2]) * f, (n[5] - n[7]) * f);
  } else if (n[4] >= n[8]) {
    const float s = std::sqrt(n[4] - n[0] - n[8] + 1);
    const float f = 0.5f / s;
    q = Quat((n[1] + n[3]) * f, s / 2, (n[5] + n[7]) * f, (n[6] - n[2]) * f);
  } else {
    const float s = std::sqrt(n[8] - n[0] - n[4] + 1);
    const float f = 0.5f / s;
    q = Quat((n[6] + n[2]) * f, (n[5] + n[7]) * f, s / 2, (n[1] - n[3]) * f);
  }
  const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A zero or non-finite length leaves q unnormalised. Negating for w<0 picks one of q and -q,
  // which give the same rotation.
  if (len > 0 && std::isfinite(len)) q = Quat(q.x / len, q.y / len, q.z / len, q.w / len);
  if (q.w < 0) q = Quat(-q.x, -q.y, -q.z, -q.w);
  return q;
}

GMatrix::GMatrix(const Matrix3& m) {
  for (int r = 0; r < 4; ++r) {
    const Point3 row = m.GetRow(r);
    // Axis rows get w 0 and the translation row w 1.
    rows_[r] = Point4{row.x, row.y, row.z, r == 3 ? 1.0f : 0.0f};
  }
}

Point3 GMatrix::Translation() const { return Point3{rows_[3].x, rows_[3].y, rows_[3].z}; }

Point3 GMatrix::Scaling() const { return Point3{Length(rows_[0]), Length(rows_[1]), Length(rows_[2])}; }

Matrix3 GMatrix::ExtractMatrix3() const {
  Matrix3 m;
  for (int r = 0; r < 4; ++r) m.SetRow(r, Point3{rows_[r].x, rows_[r].y, rows_[r].z});
  return m;
}

Quat GMatrix::Rotation() const {
  Matrix3 m = ExtractMatrix3();
  const Point3 s = Scaling();
  for (int r = 0; r < 3; ++r) {
    // A zero-length row is left as is rather than divided by zero.
    if (s[r] > 0) m.SetRow(r, m.GetRow(r) * (1 / s[r]));
  }
  // A mirrored basis has its z axis flipped so FromMatrix receives a proper rotation; the
  // mirroring is thus assigned to z.
  if (m.Parity() != 0) m.SetRow(2, m.GetRow(2) * -1.0f);
  return Quat::FromMatrix(m);
}

Point3 GMatrix::PointTransform(const Point3& p) const {
  Point3 r;
  // The translation row is added; the w column is ignored.
  for (int c = 0; c < 3; ++c) r[c] = p.x * rows_[0][c] + p.y * rows_[1][c] + p.z * rows_[2][c] + rows_[3][c];
  return r;
}

Point3 GMatrix::VectorTransform(const Point3& v) const {
  Point3 r;
  // Same as PointTransform without translation, for directions.
  for (int c = 0; c < 3; ++c) r[c] = v.x * rows_[0][c] + v.y * rows_[1][c] + v.z * rows_[2][c];
  return r;
}

GMatrix operator*(const GMatrix& a, const GMatrix& b) {
  GMatrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      // Full 4x4 product, w column included.
      for (int k = 0; k < 4; ++k) sum += a.rows_[i][k] * b.rows_[k][j];
      r.rows_[i][j] = sum;
    }
  }
  return r;
}

GMatrix GMatrix::Inverse() const {
  // Affine: invert the 3x3 by its adjugate, then carry the translation.
  const Matrix3 m = ExtractMatrix3();
  const float det = m.Determinant3();
  // A singular or non-finite determinant yields a default-constructed GMatrix.
  if (det == 0 || !std::isfinite(det)) return GMatrix();
  const Point3 a = m.GetRow(0), b = m.GetRow(1), c = m.GetRow(2);
  const float inv = 1 / det;
  GMatrix r;
  // Rows are the adjugate of the 3x3 part scaled by 1/det.
  r.rows_[0] = Point4{(b.y * c.z - b.z * c.y) * inv, (a.z * c.y - a.y * c.z) * inv, (a.y * b.z - a.z * b.y) * inv, 0};
  r.rows_[1] = Point4{(b.z * c.x - b.x * c.z) * inv, (a.x * c.z - a.z * c.x) * inv, (a.z * b.x - a.x * b.z) * inv, 0};
  r.rows_[2] = Point4{(b.x * c.y - b.y * c.x) * inv, (a.y * c.x - a.x * c.y) * inv, (a.x * b.y - a.y * b.x) * inv, 0};
  // The inverse translation is -(t times the inverted axes). Identity axes with translation
  // (5,0,0) give (-5,0,0).
  const Point3 t = r.VectorTransform(Translation());
  r.rows_[3] = Point4{-t.x, -t.y, -t.z, 1};
  return r;
}

GMatrix GMatrix::Compose(const Point3& translation, const Quat& rotation, const Point3& scale) {
  Matrix3 rot;
  rotation.MakeMatrix(rot);
  GMatrix r;
  for (int i = 0; i < 3; ++i) {
    // Row i of the rotation is scaled by scale[i]; Rotation with Scaling recovers these factors
    // for unmirrored input.
    const Point3 row = rot.GetRow(i) * scale[i];
    r.rows_[i] = Point4{row.x, row.y, row.z, 0};
  }
  r.rows_[3] = Point4{translation.x, translation.y, translation.z, 1};
  return r;
}
