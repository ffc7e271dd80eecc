/*
 * Packs a vertex's skin influences into four numbers. Each influence on a recorded bone becomes
 * its bone index plus 0.99 times its clamped weight. The entries are quick-sorted by fractional
 * part, largest first, and the first four fractions are rescaled to sum to 0.99.
 */
#include "max/orvexexp_weights.h"

#include <cmath>
#include <utility>

int orvexexp_weights::Compare(double a, double b) {
  const double fa = a - std::trunc(a);
  const double fb = b - std::trunc(b);
  if (fa > fb) return -1;
  if (fa < fb) return 1;
  return 0;
}

void orvexexp_weights::Sort(double* e, int lo, int hi) {
  if (lo >= hi) return;
  const double pivot = e[(lo + hi) / 2];
  int i = lo;
  int j = hi;
  while (i <= j) {
    while (i < hi && Compare(e[i], pivot) < 0) ++i;
    while (j > lo && Compare(e[j], pivot) > 0) --j;
    if (i < j) std::swap(e[i], e[j]);
    if (i <= j) {
      ++i;
      --j;
    }
  }
  if (lo < j) Sort(e, lo, j);
  if (i < hi) Sort(e, i, hi);
}

int orvexexp_weights::Compute(const orvexexp_influence* influences, uint32_t influence_count,
                              const uint32_t* bone_ids, uint64_t bone_count, double out[4]) {
  double e[kMaxEntries] = {};
  int m = 0;
  for (uint32_t b = 0; b < influence_count && m < kMaxEntries; ++b) {
    for (uint64_t k = 0; k < bone_count; ++k) {
      if (bone_ids[k] != influences[b].bone_node_id) continue;
      // A weight outside 0..1 would spill into the bone number of the value.
      float w = influences[b].weight;
      if (!(w >= 0.0f)) w = 0.0f;
      if (w > 1.0f) w = 1.0f;
      // Bone record 2 with weight 0.6 gives 2.594.
      e[m++] = static_cast<double>(w) * 0.99 + static_cast<double>(k);
      break;
    }
  }
  if (m >= 2) Sort(e, 0, m - 1);
  double whole[4];
  double fraction[4];
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    whole[k] = std::trunc(e[k]);
    fraction[k] = e[k] - whole[k];
    sum += fraction[k];
  }
  // For 2.594 and 5.297 the sum is 0.891, so out is 2.66, 5.33, 0 and 0. When the sum is at most
  // 0.001, the raw entries are used.
  for (int k = 0; k < 4; ++k) out[k] = sum > 0.001 ? whole[k] + fraction[k] * (0.99 / sum) : e[k];
  return m;
}
