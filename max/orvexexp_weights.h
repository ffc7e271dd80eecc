#pragma once
// The skin weights of one vertex as the simulator reads them: four values,
// each the bone number in its whole part and 0.99 x the normalised weight in
// its fraction, largest weight first.

#include <cstdint>

struct orvexexp_influence {
  uint32_t bone_node_id;  // host node id of the influencing bone
  float weight;
};

struct orvexexp_weights {
  static constexpr int kMaxEntries = 8;

  // bone_ids[i] is the host node id of bone record i (the record's id is i).
  // Influences whose bone has no record are skipped; the first 8 known ones
  // are kept, sorted by weight (largest first), and the 4 largest are
  // renormalised so that their fractions sum to 0.99. out receives the four
  // values. Returns the number of known influences taken (0: none found, all
  // four values 0).
  static int Compute(const orvexexp_influence* influences, uint32_t influence_count, const uint32_t* bone_ids,
                     uint64_t bone_count, double out[4]);

  // The ordering of the weight values: by fraction, larger first (-1 when a's
  // fraction is larger, 1 when smaller, 0 when equal).
  static int Compare(double a, double b);

  // Sorts e[lo..hi] (inclusive) in that order.
  static void Sort(double* e, int lo, int hi);
};
