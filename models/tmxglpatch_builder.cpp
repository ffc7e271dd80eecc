// The patch builder: one corner record per triangle corner in, one patch with
// an interleaved vertex list out. Vertices are never shared or welded, so a
// patch of n triangles has 3n vertices and the index list 0, 1, ..., 3n - 1.

#include <cstring>

#include "core/tmmodule.h"
#include "models/tmprofile.h"
#include "models/tmxglscene_impexp.h"

namespace {

// Slots of the vertex format and the order in which present ones are laid out:
// position, normal, texture coordinate sets 0 to 3, then the two caller slots.
constexpr int kPosition = 0;
constexpr int kNormal = 1;
constexpr int kCaller2 = 2;
constexpr int kCaller3 = 3;
constexpr int kUvSet0 = 4;

void PlaceSlot(tmxglpatch_impexp& patch, int slot, int32_t size) {
  patch.vertex_attrib_offset[slot] = patch.vertex_format_size;
  patch.vertex_attrib_size[slot] = size;
  patch.vertex_format_size += size;
}

}  // namespace

tmxglpatch_impexp& tmxglpatch_impexp::BuildFromCorners(
    tmxglpatch_impexp& patch, const tmslist<tmxglpatch_corner>& corners,
    const tmslist<uint32_t>& face_attribs, tmxglmaterial_impexp* material, bool has_normals,
    int32_t uv_set_bits, int32_t slot2_width, int32_t slot3_width, size_t& face_total, size_t& vertex_total) {
  const uint64_t n = corners.Count();
  const bool ac3d = tmprofile::Get() == tmhost_profile::ac3d;

  patch.vertex_list = tmslist<double>();
  patch.index_list = tmslist<uint32_t>();
  patch.face_attrib_list = tmslist<uint32_t>();
  patch.material = nullptr;

  tmslist<uint32_t> indices;
  indices.Reserve(n);
  for (uint64_t k = 0; k < n; ++k) indices.PushBack(static_cast<uint32_t>(k));

  for (int s = 0; s < kSlotCount; ++s) {
    patch.vertex_attrib_size[s] = 0;
    patch.vertex_attrib_offset[s] = -1;
  }
  patch.vertex_format_size = 0;
  PlaceSlot(patch, kPosition, 3);
  // The AC3D importer expects a normal in every vertex.
  if (has_normals || ac3d) PlaceSlot(patch, kNormal, 3);
  for (int b = 0; b < 4; ++b) {
    if ((uv_set_bits & (1 << b)) != 0) PlaceSlot(patch, kUvSet0 + b, 2);
  }
  if (!ac3d) {
    if (slot2_width > 0) PlaceSlot(patch, kCaller2, slot2_width);
    if (slot3_width > 0) PlaceSlot(patch, kCaller3, slot3_width);
  }

  if (!has_normals && !ac3d) tmmodule::Log(" (nonormals)");
  if (uv_set_bits == 0) tmmodule::Log(" (notex)");

  patch.num_vertices = static_cast<uint32_t>(n);
  patch.num_faces = static_cast<uint32_t>(n) / 3;
  patch.index_list = std::move(indices);
  patch.material = material;
  patch.face_attrib_list = face_attribs;

  InterleaveVertices(corners, patch.vertex_format_size, patch.vertex_attrib_size, patch.vertex_attrib_offset,
                     patch.vertex_list);

  face_total += n / 3;
  vertex_total += n;
  return patch;
}

void tmxglpatch_impexp::InterleaveVertices(const tmslist<tmxglpatch_corner>& corners, int32_t format_size,
                                           const tmarray<int32_t, 8>& sizes,
                                           const tmarray<int32_t, 8>& offsets, tmslist<double>& vertex_list) {
  const uint64_t n = corners.Count();
  const uint64_t f = format_size > 0 ? static_cast<uint64_t>(format_size) : 0;
  const uint64_t total = tmslist_memory::BlockBytes(n, f);  // f x n, overflow-checked
  vertex_list.Clear();
  vertex_list.Reserve(total);
  for (uint64_t i = 0; i < total; ++i) vertex_list.PushBack(0.0);
  if (f == 0) return;

  // Only slots that lie inside the vertex are copied.
  int copy_count[kSlotCount];
  for (int s = 0; s < kSlotCount; ++s) {
    const int64_t size = sizes[s];
    const int64_t offset = offsets[s];
    int64_t count = size < tmxglpatch_corner::kSlotWords ? size : tmxglpatch_corner::kSlotWords;
    if (count < 0 || offset < 0) count = 0;
    if (offset + count > static_cast<int64_t>(f)) count = 0;
    copy_count[s] = static_cast<int>(count);
  }

  double* out = vertex_list.Data();
  for (uint64_t k = 0; k < n; ++k) {
    const tmxglpatch_corner& corner = corners[k];
    double* vertex = out + k * f;
    for (int s = 0; s < kSlotCount; ++s) {
      if (copy_count[s] == 0) continue;
      std::memcpy(vertex + offsets[s], corner.slot[s], sizeof(double) * static_cast<size_t>(copy_count[s]));
    }
  }
}
