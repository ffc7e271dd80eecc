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

// Calls visit(patch, extent, position, place) for every usable patch of a written geometry
// file, where position(v) is vertex v's position and place(p) puts a position
// where the file places it (by its geometry's matrix: row vectors,
// translation in elements 12 to 14). False when the file does not load or a
// patch is not usable.
template <class visitor>
bool VisitPatches(const std::string& file, visitor visit) {
  tmxglscene_impexp scene;
  tm2file loader;
  if (!loader.LoadFile(tmstring(file.c_str()), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene},
                       tmstring())) {
    return false;
  }
  for (tmxglmaterial_impexp* material : scene.material_list) delete material;
  for (const tmxglgeometry_impexp& geometry : scene.geometry_list) {
    const double* m = geometry.matrix.m;
    const auto place = [m](const double* p) {
      std::array<double, 3> placed{};
      for (int k = 0; k < 3; ++k) placed[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
      return placed;
    };
    for (const tmxglpatch_impexp& patch : geometry.patch_list) {
      const tmxglpatch_impexp::extent e = patch.MeasureForUse();
      if (!e.usable) return false;
      const auto position = [&patch](uint64_t v) {
        return patch.vertex_list.Data() + v * patch.vertex_format_size + patch.vertex_attrib_offset[0];
      };
      visit(patch, e, position, place);
    }
  }
  return true;
}

// The bounding box of every patch's positions, each placed by its geometry's
// matrix. False when the file does not load or holds no vertex.
inline bool BoundsOf(const std::string& file, box& bounds) {
  bool any = false;
  const bool loaded = VisitPatches(file, [&](const tmxglpatch_impexp&, const tmxglpatch_impexp::extent& e,
                                             const auto& position, const auto& place) {
    for (uint64_t v = 0; v < e.vertex_count; ++v) {
      const std::array<double, 3> placed = place(position(v));
      for (int k = 0; k < 3; ++k) {
        bounds.low[k] = std::min(bounds.low[k], placed[k]);
        bounds.high[k] = std::max(bounds.high[k], placed[k]);
      }
      any = true;
    }
  });
  return loaded && any;
}

}  // namespace orvex_test
