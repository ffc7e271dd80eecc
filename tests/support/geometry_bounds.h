// How big a written geometry file is: the bounding box of its vertices as the
// file places them, read back through the models' loader.
#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/tm2file.h"
#include "models/tmxglscene_impexp.h"

namespace orvex_test {

struct box {
  std::array<double, 3> low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::max()};
  std::array<double, 3> high{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max()};
};

// The bounding box of every patch's positions, each placed by its geometry's
// matrix (row vectors, translation in elements 12 to 14). False when the file
// does not load or holds no vertex.
inline bool BoundsOf(const std::string& file, box& bounds) {
  tmxglscene_impexp scene;
  tm2file loader;
  if (!loader.LoadFile(tmstring(file.c_str()), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene},
                       tmstring())) {
    return false;
  }
  for (tmxglmaterial_impexp* material : scene.material_list) delete material;
  bool any = false;
  for (const tmxglgeometry_impexp& geometry : scene.geometry_list) {
    const double* m = geometry.matrix.m;
    for (const tmxglpatch_impexp& patch : geometry.patch_list) {
      const tmxglpatch_impexp::extent e = patch.MeasureForUse();
      if (!e.usable) return false;
      for (uint64_t v = 0; v < e.vertex_count; ++v) {
        const double* p =
            patch.vertex_list.Data() + v * patch.vertex_format_size + patch.vertex_attrib_offset[0];
        for (int k = 0; k < 3; ++k) {
          const double placed = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
          bounds.low[k] = std::min(bounds.low[k], placed);
          bounds.high[k] = std::max(bounds.high[k], placed);
        }
        any = true;
      }
    }
  }
  return any;
}

}  // namespace orvex_test
