#pragma once

#include <cstdint>

// Small linear-algebra kit. Points are row vectors multiplied from the left
// (p' = p x M), so a 4x4 matrix keeps its translation in m[12], m[13], m[14];
// element (row r, column c) is m[4r + c]. These layouts are also the storage
// order of the file forms, so they must not change.

template <class T>
struct tmvector2t {
  T x = 0;
  T y = 0;

  static tmvector2t Construct(T vx, T vy) { return tmvector2t{vx, vy}; }
  static tmvector2t Scale(T s, const tmvector2t& v) { return tmvector2t{s * v.x, s * v.y}; }
};

template <class T>
struct tmvector3t {
  T x = 0;
  T y = 0;
  T z = 0;

  static tmvector3t Construct(T vx, T vy, T vz) { return tmvector3t{vx, vy, vz}; }
  tmvector2t<T> GetXY() const { return tmvector2t<T>{x, y}; }
};

template <class T>
struct tmmatrix3t {
  // Element (r, c) at n[3r + c].
  T n[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  tmvector3t<T> Transform(const tmvector3t<T>& v) const {
    return tmvector3t<T>{v.x * n[0] + v.y * n[3] + v.z * n[6], v.x * n[1] + v.y * n[4] + v.z * n[7],
                         v.x * n[2] + v.y * n[5] + v.z * n[8]};
  }
};

template <class T>
struct tmmatrix4t {
  T m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // LU work state of Invert: the decomposed rows and the recorded exchanges.
  struct lu {
    T a[4][4];
    int perm[4];
  };

  tmmatrix3t<T> GetMatrix3() const {
    tmmatrix3t<T> r;
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) r.n[3 * row + col] = m[4 * row + col];
    }
    return r;
  }

  // No division by w: the fourth column is not used for points.
  tmvector3t<T> TransformPoint(const tmvector3t<T>& p) const {
    return tmvector3t<T>{p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                         p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                         p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
  }

  // b x this: b is applied first, then this matrix.
  tmmatrix4t Multiply(const tmmatrix4t& b) const {
    tmmatrix4t r;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        T sum = 0;
        for (int k = 0; k < 4; ++k) sum += b.m[4 * i + k] * m[4 * k + j];
        r.m[4 * i + j] = sum;
      }
    }
    return r;
  }

  // Inverse by LU decomposition. False (out untouched) when a row is all
  // zeros; a singular matrix without a zero row gets a tiny pivot instead and
  // yields huge values with true.
  bool Invert(tmmatrix4t& out) const;

  // Crout decomposition with implicit row scaling and partial pivoting.
  bool DecomposeLU(lu& work) const;
  static void SolveLU(const lu& work, T b[4]);
};

template <class T>
struct tmquaternion {
  // Stored w, x, y, z.
  T w = 1;
  T x = 0;
  T y = 0;
  T z = 0;

  // From a rotation in the row-vector convention; not normalised.
  static tmquaternion FromRotationMatrix(const tmmatrix3t<T>& n);
};

struct tmmath {
  // Angle of the direction (x, y) counter-clockwise from +x, in [0, 2pi).
  // (0, 0) and every (0, y <= 0) give 3pi/2.
  static double GetAngle(double x, double y);
};

using tmvector2d = tmvector2t<double>;
using tmvector3d = tmvector3t<double>;
using tmvector3f = tmvector3t<float>;
using tmmatrix3d = tmmatrix3t<double>;
using tmmatrix4d = tmmatrix4t<double>;
using tmquaterniond = tmquaternion<double>;

extern template struct tmmatrix4t<double>;
extern template struct tmquaternion<double>;
