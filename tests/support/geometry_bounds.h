// How big a written geometry file is, and how its triangles lie: the bounding
// box of its vertices and each triangle's vector area, as the file places them,
// read back through the models' loader.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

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

// Each triangle's vector area (its normal times its area) of every patch, its
// corners placed by its geometry's matrix, in the file's order. False when the
// file does not load, a patch is not usable or a face names a vertex its patch
// does not hold (such a face is left out).
inline bool TriangleAreas(const std::string& file, std::vector<std::array<double, 3>>& areas) {
  using vec = std::array<double, 3>;
  bool whole = true;
  const bool loaded = VisitPatches(file, [&](const tmxglpatch_impexp& patch, const tmxglpatch_impexp::extent& e,
                                             const auto& position, const auto& place) {
    whole = whole && e.bad_faces == 0;
    for (uint64_t f = 0; f < e.face_count; ++f) {
      if (!patch.FaceInRange(f, e.vertex_count)) continue;
      const uint32_t* corners = patch.index_list.Data() + 3 * f;
      const vec a = place(position(corners[0])), b = place(position(corners[1])), c = place(position(corners[2]));
      const vec u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      areas.push_back({(u[1] * v[2] - u[2] * v[1]) / 2, (u[2] * v[0] - u[0] * v[2]) / 2,
                       (u[0] * v[1] - u[1] * v[0]) / 2});
    }
  });
  return loaded && whole;
}

// How triangles (their vector areas, as TriangleAreas gives them) cover one
// face: the face's area (the length of their sum, so that triangles facing
// backwards take from it), their areas measured along its normal added up
// regardless of sign, and the least of those (not above 0 where one faces
// backwards or has no area).
struct face_cover {
  double face = 0;
  double along = 0;
  double least = 0;
};

inline face_cover CoverOfFace(const std::vector<std::array<double, 3>>& triangles) {
  std::array<double, 3> total{};
  for (const auto& t : triangles) {
    for (int k = 0; k < 3; ++k) total[k] += t[k];
  }
  face_cover cover;
  cover.face = std::sqrt(total[0] * total[0] + total[1] * total[1] + total[2] * total[2]);
  cover.least = std::numeric_limits<double>::max();
  for (const auto& t : triangles) {
    const double normal = (t[0] * total[0] + t[1] * total[1] + t[2] * total[2]) / cover.face;
    cover.along += std::fabs(normal);
    cover.least = std::min(cover.least, normal);
  }
  return cover;
}

}  // namespace orvex_test
