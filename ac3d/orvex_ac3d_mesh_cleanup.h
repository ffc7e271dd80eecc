#pragma once
// Triangle mesh clean-up for the importer. A geometry file holds one vertex per
// triangle corner; before a patch reaches the host, repeated and degenerate
// triangles are dropped and corners with equal position and texture
// coordinates are merged, so that the host gets a connected mesh.

#include <cstdint>

#include "core/tmslist.h"

namespace orvex_ac3d_to_qgd {

// x, y, z in exchange axes, then the texture coordinates u, v.
struct vertex_record {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double u = 0.0;
  double v = 0.0;
};

struct triangle {
  uint32_t index[3] = {0, 0, 0};
};

// The tables' hashes, a word at a time: the key's three indices, and the five
// doubles of a record with -0.0 taken as +0.0 (they compare equal, so they
// must hash alike).
uint64_t HashKey(const triangle& key);
uint64_t HashVertex(const vertex_record& vertex);

// Both tables are open-addressed with linear probing and sized by what is
// inserted, not by the input: they start at kInitialSlots slots and double
// whenever an insert would fill more than half of them.
inline constexpr uint64_t kInitialSlots = 16;

// Triangle keys (three different indices, smallest first). An empty slot is
// all zeros, which no key is.
class TriangleKeySet {
 public:
  TriangleKeySet() = default;
  TriangleKeySet(const TriangleKeySet&) = delete;
  TriangleKeySet& operator=(const TriangleKeySet&) = delete;
  ~TriangleKeySet();

  bool Find(const triangle& key) const;
  // False when the key was already there. `hash` is HashKey(key).
  bool Insert(const triangle& key, uint64_t hash);
  bool Insert(const triangle& key) { return Insert(key, HashKey(key)); }
  // Asks the processor to fetch the slot of a hash that is about to be used.
  void Prefetch(uint64_t hash) const;
  uint64_t Count() const { return count_; }
  uint64_t SlotCount() const { return mask_ + 1; }

 private:
  triangle* slots_ = nullptr;
  uint64_t mask_ = 0;
  uint64_t count_ = 0;
};

// Vertex records to output indices. A slot keeps the output index plus one (0
// marks an empty slot) and the low half of the record's hash: the record itself
// is the output vertex at that index, and the hash half places the slot again
// when the table grows and skips most unequal records without reading them.
class VertexMergeMap {
 public:
  VertexMergeMap() = default;
  VertexMergeMap(const VertexMergeMap&) = delete;
  VertexMergeMap& operator=(const VertexMergeMap&) = delete;
  ~VertexMergeMap();

  // The output index of a record equal to vertex (all five doubles compare
  // equal, so a NaN matches nothing); otherwise vertex is appended to outputs
  // and its new index returned.
  // `hash` is HashVertex(vertex).
  uint32_t FindOrAdd(const vertex_record& vertex, uint64_t hash, tmslist<vertex_record>& outputs);
  uint32_t FindOrAdd(const vertex_record& vertex, tmslist<vertex_record>& outputs) {
    return FindOrAdd(vertex, HashVertex(vertex), outputs);
  }
  void Prefetch(uint64_t hash) const;
  uint64_t Count() const { return count_; }
  uint64_t SlotCount() const { return mask_ + 1; }

  struct slot {
    uint32_t index_plus_one;
    uint32_t hash;
  };

 private:
  slot* slots_ = nullptr;
  uint64_t mask_ = 0;
  uint64_t count_ = 0;
};

// Empties both outputs, then keeps every input triangle whose three indices
// differ and which is not a rotation of a triangle already seen, merges its
// corners into output vertices in the order of first use, and keeps the
// triangle unless two of its merged corners coincide. Indices must be below
// vertices.Count(). Each output's capacity equals its length on return.
void CleanTriangleMesh(const tmslist<vertex_record>& vertices, const tmslist<triangle>& triangles,
                       tmslist<vertex_record>& out_vertices, tmslist<triangle>& out_triangles);

}  // namespace orvex_ac3d_to_qgd
