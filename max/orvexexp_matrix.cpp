/*
 * Converts host float matrices to doubles, dividing the three axis rows by their scales, and
 * checks matrices for non-finite values.
 */
#include "max/orvexexp_matrix.h"

#include <cmath>

tmmatrix4t<double> orvexexp_matrix::FromRows(const float* values, const float* scaling, bool* bad_scale) {
  tmmatrix4t<double> m;
  for (int i = 0; i < 16; ++i) m.m[i] = values[i];
  for (int row = 0; row < 3; ++row) {
    const double s = scaling[row];
    if (s == 0.0 || !std::isfinite(s)) {
      if (bad_scale != nullptr) *bad_scale = true;
      continue;
    }
    // For example, a scaling of 2 for row 0 halves m[0] to m[3].
    for (int c = 0; c < 4; ++c) m.m[4 * row + c] /= s;
  }
  return m;
}

bool orvexexp_matrix::IsFinite(const float* values) {
  for (int i = 0; i < 16; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}
