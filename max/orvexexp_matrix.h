#pragma once
// Host matrices in the exchange form: a host 4 x 4 single-precision transform
// becomes a double matrix with its scale taken out of the axes.

#include "core/tmmath.h"

struct orvexexp_matrix {
  // values: the host matrix's 16 floats in row order; scaling: the lengths of
  // its first three rows. Rows 0, 1 and 2 are divided by scaling x, y and z;
  // the translation row is kept. A row whose scale is 0 or not finite is left
  // undivided (no inf or NaN may reach a file) and *bad_scale is set.
  static tmmatrix4t<double> FromRows(const float* values, const float* scaling, bool* bad_scale = nullptr);
  // Whether all 16 values are finite numbers.
  static bool IsFinite(const float* values);
};
