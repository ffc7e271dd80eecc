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

// seed XOR ((FNV-1a 32 of value's four bytes + 0x9e3779b9) mod 2^32
//           + (seed << 6) + (seed >> 2)), all modulo 2^64.
uint64_t HashCombine(uint64_t seed, uint32_t value);
// The five doubles in order, each as FNV-1a 32 over its eight bytes (least
// significant first, -0.0 taken as +0.0) combined into a seed that starts at 0.
uint64_t HashVertex(const vertex_record& vertex);
// A triangle key's hash: seed 0 combined with its three indices in order.
uint64_t HashKey(const triangle& key);

// Both tables: the smallest power of two at least the expected count (at least
// 8) of buckets; a hash h falls into bucket h mod (buckets - 1), so the last
// bucket stays empty. A bucket holds its first 4 entries in place.
class TriangleKeySet {
 public:
  TriangleKeySet() = default;
  TriangleKeySet(const TriangleKeySet&) = delete;
  TriangleKeySet& operator=(const TriangleKeySet&) = delete;
  ~TriangleKeySet();

  void Init(uint64_t expected_count);
  bool Find(const triangle& key) const;
  void Insert(const triangle& key);
  uint64_t BucketCount() const { return bucket_count_; }

 private:
  struct bucket {
    uint32_t count = 0;
    uint32_t capacity = 4;
    triangle inline_keys[4];
    triangle* heap = nullptr;  // all keys once the bucket outgrew its place
    const triangle* Keys() const { return heap != nullptr ? heap : inline_keys; }
  };
  void Free();

  bucket* buckets_ = nullptr;
  uint64_t bucket_count_ = 0;
};

// Vertex records to output indices. An entry keeps only the output index: the
// record it stands for is the output vertex at that index, so a bucket stays
// small however large the records are.
class VertexMergeMap {
 public:
  VertexMergeMap() = default;
  VertexMergeMap(const VertexMergeMap&) = delete;
  VertexMergeMap& operator=(const VertexMergeMap&) = delete;
  ~VertexMergeMap();

  void Init(uint64_t expected_count);
  // The output index of a record equal to vertex (all five doubles compare
  // equal, so a NaN matches nothing); otherwise vertex is appended to outputs
  // and its new index returned.
  uint32_t FindOrAdd(const vertex_record& vertex, tmslist<vertex_record>& outputs);
  uint64_t BucketCount() const { return bucket_count_; }

 private:
  struct bucket {
    uint32_t count = 0;
    uint32_t capacity = 4;
    uint32_t inline_entries[4] = {0, 0, 0, 0};
    uint32_t* heap = nullptr;
    uint32_t* Entries() { return heap != nullptr ? heap : inline_entries; }
  };
  void Free();

  bucket* buckets_ = nullptr;
  uint64_t bucket_count_ = 0;
};

// Empties both outputs, then keeps every input triangle whose three indices
// differ and which is not a rotation of a triangle already seen, merges its
// corners into output vertices in the order of first use, and keeps the
// triangle unless two of its merged corners coincide. Indices must be below
// vertices.Count(). Each output's capacity equals its length on return.
void CleanTriangleMesh(const tmslist<vertex_record>& vertices, const tmslist<triangle>& triangles,
                       tmslist<vertex_record>& out_vertices, tmslist<triangle>& out_triangles);

}  // namespace orvex_ac3d_to_qgd
