#pragma once
// Material clean-up before the geometry file is written: equal materials are
// merged in time in proportion to the materials and patches, so that scenes of
// many thousands of materials save in seconds.

#include <cstdint>

class tmxglmaterial_impexp;
class tmxglscene_impexp;

namespace c4d_orvex_export {

// A hash of exactly what tmxglmaterial_impexp::IsEqual compares (shader hint,
// uniforms, texture entries in order), so that equal materials hash equal: 0
// and -0 hash alike. `comparable` is false when a compared value is NaN: such
// a material equals no material, itself included.
uint64_t MaterialHash(const tmxglmaterial_impexp& material, bool& comparable);

// Keeps the first of every set of equal materials (IsEqual) in list order and
// points the patches of the others at it. The result is the one of comparing
// every pair in order; the removed materials stay with their owner.
void MergeEqualMaterials(tmxglscene_impexp& scene);

}  // namespace c4d_orvex_export
