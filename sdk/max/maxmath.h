// Host math of the 3ds Max stand-in: points, the 4x3 node matrix, the 4x4
// IGame matrix and the quaternion. Single precision, as the host hands them
// out. Points are row vectors multiplied from the left (p' = p x M), so the
// translation is the last row of either matrix.
#pragma once

#include <cstdint>

#include "sdk/max/maxtypes.h"

#define ORVEX_MAXMATH_API MAX_STANDIN_API

struct Point2 {
  float x = 0;
  float y = 0;
};

struct Point3 {
  float x = 0;
  float y = 0;
  float z = 0;

  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
  Point3 operator+(const Point3& b) const { return Point3{x + b.x, y + b.y, z + b.z}; }
  Point3 operator-(const Point3& b) const { return Point3{x - b.x, y - b.y, z - b.z}; }
  Point3 operator*(float s) const { return Point3{x * s, y * s, z * s}; }
  bool operator==(const Point3&) const = default;
};

struct Point4 {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 0;

  float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
  bool operator==(const Point4&) const = default;
};

// Rows 0..2 are the axes, row 3 the translation; identity by default.
class ORVEX_MAXMATH_API Matrix3 {
 public:
  Matrix3() = default;
  Matrix3(const Point3& x_axis, const Point3& y_axis, const Point3& z_axis, const Point3& translation)
      : rows_{x_axis, y_axis, z_axis, translation} {}

  Point3& operator[](int row) { return rows_[Clamp(row)]; }
  const Point3& operator[](int row) const { return rows_[Clamp(row)]; }
  Point3 GetRow(int row) const { return rows_[Clamp(row)]; }
  void SetRow(int row, const Point3& value) { rows_[Clamp(row)] = value; }
  Point3 GetTrans() const { return rows_[3]; }
  void SetTrans(const Point3& t) { rows_[3] = t; }
  void IdentityMatrix() { *this = Matrix3(); }

  // 1 when the axes form a left-handed frame (a mirror): the determinant of
  // the upper 3x3 is negative.
  int Parity() const;
  float Determinant3() const;

  // The point with the full transform (rotation, scale, translation) applied.
  Point3 PointTransform(const Point3& p) const;
  // a x b: a is applied first.
  friend ORVEX_MAXMATH_API Matrix3 operator*(const Matrix3& a, const Matrix3& b);
  bool operator==(const Matrix3&) const = default;

 private:
  static int Clamp(int row) { return row < 0 ? 0 : row > 3 ? 3 : row; }
  Point3 rows_[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};

class GMatrix;

// Unit quaternion (x, y, z, w) of a rotation in the row-vector convention.
class ORVEX_MAXMATH_API Quat {
 public:
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 1;

  Quat() = default;
  Quat(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}

  // Writes the rotation into the upper 3x3 of `m` and clears its translation.
  void MakeMatrix(Matrix3& m) const;
  // The rotation of an orthonormal right-handed 3x3 (the caller removes scale
  // and mirror first).
  static Quat FromMatrix(const Matrix3& rotation);
  bool operator==(const Quat&) const = default;
};

// 4x4 matrix; row 3 holds the translation, column 3 is (0, 0, 0, 1) for every
// transform the host hands out.
class ORVEX_MAXMATH_API GMatrix {
 public:
  GMatrix() = default;
  explicit GMatrix(const Matrix3& m);

  Point4& operator[](int row) { return rows_[Clamp(row)]; }
  const Point4& operator[](int row) const { return rows_[Clamp(row)]; }
  Point4 GetRow(int row) const { return rows_[Clamp(row)]; }
  void SetRow(int row, const Point4& value) { rows_[Clamp(row)] = value; }
  // Element (row r, column c) at data[4r + c].
  const float* GetData() const { return &rows_[0].x; }

  Point3 Translation() const;
  // The rotation left after scale (and a mirror, by its third axis) is taken
  // out of the upper 3x3.
  Quat Rotation() const;
  // Length of each of the first three rows: always positive, so a mirror
  // stays in the axes that ExtractMatrix3 gives.
  Point3 Scaling() const;
  // The upper 3x3 and the translation, scale and mirror included.
  Matrix3 ExtractMatrix3() const;

  // The inverse of an affine transform; identity when it is singular.
  GMatrix Inverse() const;
  Point3 PointTransform(const Point3& p) const;
  // A direction through the upper 3x3 only.
  Point3 VectorTransform(const Point3& v) const;
  // a x b: a is applied first.
  friend ORVEX_MAXMATH_API GMatrix operator*(const GMatrix& a, const GMatrix& b);
  bool operator==(const GMatrix&) const = default;

  // Translation, then rotation and scale built into one transform:
  // scale first, then rotation, then translation (row-vector order).
  static GMatrix Compose(const Point3& translation, const Quat& rotation, const Point3& scale);

 private:
  static int Clamp(int row) { return row < 0 ? 0 : row > 3 ? 3 : row; }
  Point4 rows_[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
