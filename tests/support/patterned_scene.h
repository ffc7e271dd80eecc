#pragma once
// Geometry scenes of a chosen size that compress about as well as asked, for
// the readers' large-file cases and the load benchmark.
//
// Vertices are 8 doubles (position, normal, uv) on a small repeating grid, so
// the compressor codes them as long matches; one double in every `ratio` is a
// pseudo-random number in [0, 1), which it must code as a literal. The index
// list repeats too. The record then compresses to roughly 1 / ratio of its
// size; every value stays finite and every index in range, so the importer
// takes the patches as they are.

#include <cstdint>

#include "models/tmxglscene_impexp.h"

namespace orvex_test {

// Bytes the binary record spends on each vertex (8 doubles, one index).
constexpr uint64_t kPatternedBytesPerVertex = 8 * sizeof(double) + sizeof(uint32_t);

// Fills scene with one geometry whose patches hold at least record_bytes
// bytes in all (a whole number of triangles) (at most 2^20 vertices a patch), all with `material`.
inline void MakePatternedScene(tmxglscene_impexp& scene, tmxglmaterial_impexp& material, uint64_t record_bytes,
                               uint64_t ratio) {
  constexpr uint64_t kPatchVertices = uint64_t(1) << 20;
  constexpr uint64_t kGridPeriod = 3 * 64;  // vertices; a multiple of 3 keeps faces whole
  scene.material_list.PushBack(&material);
  tmxglgeometry_impexp geometry;
  geometry.name = tmstring("patterned");
  const uint64_t vertices = (record_bytes + kPatternedBytesPerVertex - 1) / kPatternedBytesPerVertex;
  uint64_t vertices_left = (vertices + 2) / 3 * 3;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t value_number = 0;
  while (vertices_left != 0) {
    const uint64_t count = vertices_left < kPatchVertices ? vertices_left : kPatchVertices;
    vertices_left -= count;
    tmxglpatch_impexp patch;
    patch.material = &material;
    patch.num_vertices = uint32_t(count);
    patch.num_faces = uint32_t(count / 3);
    patch.vertex_format_size = 8;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_size[1] = 3;
    patch.vertex_attrib_size[4] = 2;
    patch.vertex_attrib_offset[0] = 0;
    patch.vertex_attrib_offset[1] = 3;
    patch.vertex_attrib_offset[4] = 6;
    patch.vertex_list.Reserve(count * 8);
    for (uint64_t i = 0; i < count; ++i) {
      const double grid = double(i % kGridPeriod);
      const double values[8] = {grid * 0.25, double((i / 3) % 7), 1.5, 0.0, 0.0, 1.0, grid / kGridPeriod, 0.5};
      for (int k = 0; k < 8; ++k, ++value_number) {
        double value = values[k];
        if (value_number % ratio == 0) {
          state = state * 6364136223846793005ull + 1442695040888963407ull;
          value = double(state >> 11) * (1.0 / 9007199254740992.0);
        }
        patch.vertex_list.PushBack(value);
      }
    }
    patch.index_list.Reserve(count);
    for (uint64_t i = 0; i < count; ++i) patch.index_list.PushBack(uint32_t(i % kGridPeriod));
    geometry.AppendPatch(static_cast<tmxglpatch_impexp&&>(patch));
  }
  scene.AppendGeometry(static_cast<tmxglgeometry_impexp&&>(geometry));
}

}  // namespace orvex_test
