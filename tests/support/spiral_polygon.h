// A spiral face: a strip 3 wide wound `turns` times round the origin in the
// plane z = 0, its inner edge outwards and its outer edge back, `corners`
// corners in all (an even number of at least 4). Nearly every corner of its
// inner edge is reflex, so it is the hard case of cutting a polygon into
// triangles.
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace orvex_test {

inline std::vector<std::array<double, 3>> SpiralPolygon(unsigned corners, double turns) {
  std::vector<std::array<double, 3>> p;
  const unsigned half = corners / 2;
  for (unsigned i = 0; i < half; ++i) {
    const double a = turns * 2 * M_PI * i / (half - 1);
    p.push_back({(1 + a) * std::cos(a), (1 + a) * std::sin(a), 0});
  }
  for (unsigned i = half; i-- > 0;) {
    const double a = turns * 2 * M_PI * i / (half - 1);
    p.push_back({(4 + a) * std::cos(a), (4 + a) * std::sin(a), 0});
  }
  return p;
}

}  // namespace orvex_test
