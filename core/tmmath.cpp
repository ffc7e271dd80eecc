/*
 * Out-of-line matrix and quaternion routines: a 4x4 inverse built on an LU decomposition and its
 * solver, conversion from a rotation to a quaternion, and the planar angle of a direction. Invert
 * calls DecomposeLU once, then SolveLU once per unit column. Only the double instantiations are
 * built here.
 */
#include "core/tmmath.h"

#include <cmath>

template <class T>
bool tmmatrix4t<T>::DecomposeLU(lu& work) const {
  T scale[4];
  for (int r = 0; r < 4; ++r) {
    T big = 0;
    for (int c = 0; c < 4; ++c) {
      work.a[r][c] = m[4 * r + c];
      const T v = std::fabs(work.a[r][c]);
      if (v > big) big = v;
    }
    // An all-zero row would make its scale infinite; this is the only case reported as a failure.
    if (big == 0) return false;
    scale[r] = 1 / big;
  }

  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < j; ++i) {
      T sum = work.a[i][j];
      for (int k = 0; k < i; ++k) sum -= work.a[i][k] * work.a[k][j];
      work.a[i][j] = sum;
    }
    T big = 0;
    int p = j;
    for (int i = j; i < 4; ++i) {
      T sum = work.a[i][j];
      for (int k = 0; k < j; ++k) sum -= work.a[i][k] * work.a[k][j];
      work.a[i][j] = sum;
      const T weight = scale[i] * std::fabs(sum);
      if (weight >= big) {  // the later row wins a tie
        big = weight;
        p = i;
      }
    }
    if (p != j) {
      for (int c = 0; c < 4; ++c) {
        const T t = work.a[p][c];
        work.a[p][c] = work.a[j][c];
        work.a[j][c] = t;
      }
      // Row j's scale follows its row to p; row p's old scale is not needed again.
      scale[p] = scale[j];
    }
    work.perm[j] = p;
    // A zero pivot is replaced with a tiny value so the divisions below stay finite.
    if (work.a[j][j] == 0) work.a[j][j] = static_cast<T>(1e-20);
    if (j < 3) {
      for (int i = j + 1; i < 4; ++i) work.a[i][j] /= work.a[j][j];
    }
  }
  return true;
}

template <class T>
void tmmatrix4t<T>::SolveLU(const lu& work, T b[4]) {
  int first = -1;  // first row with a non-zero entry; earlier terms are skipped
  for (int i = 0; i < 4; ++i) {
    const int ip = work.perm[i];
    T sum = b[ip];
    // Undoes the row exchange recorded for step i while doing the forward substitution.
    b[ip] = b[i];
    if (first >= 0) {
      for (int k = first; k < i; ++k) sum -= work.a[i][k] * b[k];
    } else if (sum != 0) {
      first = i;
    }
    b[i] = sum;
  }
  for (int i = 3; i >= 0; --i) {
    T sum = b[i];
    for (int k = i + 1; k < 4; ++k) sum -= work.a[i][k] * b[k];
    b[i] = sum / work.a[i][i];
  }
}

template <class T>
bool tmmatrix4t<T>::Invert(tmmatrix4t& out) const {
  lu work;
  if (!DecomposeLU(work)) return false;
  T result[16];
  for (int j = 0; j < 4; ++j) {
    T b[4] = {0, 0, 0, 0};
    b[j] = 1;
    SolveLU(work, b);
    for (int i = 0; i < 4; ++i) result[4 * i + j] = b[i];
  }
  // out is written only after all four columns are solved, so out may be this same matrix.
  for (int i = 0; i < 16; ++i) out.m[i] = result[i];
  return true;
}

template <class T>
tmquaternion<T> tmquaternion<T>::FromRotationMatrix(const tmmatrix3t<T>& matrix) {
  const T* n = matrix.n;
  tmquaternion q;
  const T t = n[0] + n[4] + n[8];
  // Example: the identity gives t = 3, s = 2, w = 1 and x = y = z = 0.
  if (t >= 0) {
    const T s = std::sqrt(t + 1);
    q.w = s / 2;
    const T f = static_cast<T>(0.5) / s;
    q.x = (n[5] - n[7]) * f;
    q.y = (n[6] - n[2]) * f;
    q.z = (n[1] - n[3]) * f;
    return q;
  }
  // Picks the largest diagonal element so that s stays well away from zero: a half turn about x
  // (diagonal 1, -1, -1) gives i = 0, s = 2 and x = 1.
  int i = 0;
  if (n[4] > n[0]) i = 1;
  if (n[8] > n[4 * i]) i = 2;
  if (i == 0) {
    const T s = std::sqrt(n[0] - (n[8] + n[4]) + 1);
    q.x = s / 2;
    const T f = static_cast<T>(0.5) / s;
    q.y = (n[3] + n[1]) * f;
    q.z = (n[6] + n[2]) * f;
    q.w = (n[5] - n[7]) * f;
  } else if (i == 1) {
    const T s = std::sqrt(n[4] - (n[8] + n[0]) + 1);
    q.y = s / 2;
    const T f = static_cast<T>(0.5) / s;
    q.z = (n[7] + n[5]) * f;
    q.x = (n[3] + n[1]) * f;
    q.w = (n[6] - n[2]) * f;
  } else {
    const T s = std::sqrt(n[8] - (n[0] + n[4]) + 1);
    q.z = s / 2;
    const T f = static_cast<T>(0.5) / s;
    q.x = (n[6] + n[2]) * f;
    q.y = (n[7] + n[5]) * f;
    q.w = (n[1] - n[3]) * f;
  }
  return q;
}

double tmmath::GetAngle(double x, double y) {
  const double pi = 3.14159265358979323846;
  if (x > 0) {
    const double a = std::atan(y / x);
    // atan returns a value in (-pi/2, pi/2); adding 2pi moves negative angles into [0, 2pi).
    return y < 0 ? a + 2 * pi : a;
  }
  // Example: (-1, -1) gives pi/4 + pi = 5pi/4.
  if (x < 0) return std::atan(y / x) + pi;
  return y > 0 ? pi / 2 : 3 * pi / 2;
}

template struct tmmatrix4t<double>;
template struct tmquaternion<double>;
