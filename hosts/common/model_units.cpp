#include "hosts/common/model_units.h"

#include <assimp/scene.h>

#include <cmath>

namespace {

constexpr double kCentimetresPerMetre = 100.0;

double CentimetresPerModelUnit(const aiScene& scene) {
  if (scene.mMetaData == nullptr) return kCentimetresPerMetre;
  double factor = 0;
  float single = 0;
  if (scene.mMetaData->Get("UnitScaleFactor", single)) {
    factor = single;
  } else if (!scene.mMetaData->Get("UnitScaleFactor", factor)) {
    return kCentimetresPerMetre;
  }
  return std::isfinite(factor) && factor > 0 ? factor : kCentimetresPerMetre;
}

}  // namespace

double model_units::MetresPerModelUnit(const aiScene& scene) { return HostUnitsPerModelUnit(scene, 1.0); }

// Scaled from centimetres in one step, so that a host in centimetres gets the
// file's factor unchanged to the last bit.
double model_units::HostUnitsPerModelUnit(const aiScene& scene, double host_units_per_metre) {
  return CentimetresPerModelUnit(scene) * (host_units_per_metre / kCentimetresPerMetre);
}
