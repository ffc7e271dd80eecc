#include "ac3d/orvex_ac3d_mesh_cleanup.h"

#include <cstring>
#include <new>

namespace orvex_ac3d_to_qgd {

namespace {

constexpr uint32_t kFnvBasis = 0x811c9dc5u;
constexpr uint32_t kFnvPrime = 16777619u;

uint32_t Fnv1a32(const uint8_t* bytes, int n) {
  uint32_t h = kFnvBasis;
  for (int i = 0; i < n; ++i) h = (h ^ bytes[i]) * kFnvPrime;
  return h;
}

uint64_t Mix(uint64_t seed, uint32_t h) {
  const uint64_t added = static_cast<uint32_t>(h + 0x9e3779b9u);
  return seed ^ (added + (seed << 6) + (seed >> 2));
}

uint32_t HashDouble(double value) {
  if (value == 0.0) value = 0.0;  // -0.0 hashes as +0.0, as it compares equal
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return Fnv1a32(bytes, 8);
}

uint64_t BucketCountFor(uint64_t expected) {
  uint64_t n = 8;
  while (n < expected) n <<= 1;
  return n;
}

template <class Bucket>
Bucket* NewBuckets(uint64_t n) {
  void* block = tmslist_memory::Allocate(tmslist_memory::BlockBytes(n, sizeof(Bucket)));
  Bucket* buckets = static_cast<Bucket*>(block);
  for (uint64_t i = 0; i < n; ++i) new (buckets + i) Bucket();
  return buckets;
}

// Moves a full bucket's entries to a larger heap block.
template <class Entry, class Bucket>
void GrowBucket(Bucket& b, const Entry* current, uint32_t step) {
  const uint64_t capacity = uint64_t(b.capacity) * 3 / 2 + step;
  auto* grown = static_cast<Entry*>(tmslist_memory::Allocate(tmslist_memory::BlockBytes(capacity, sizeof(Entry))));
  std::memcpy(static_cast<void*>(grown), current, sizeof(Entry) * b.count);
  tmslist_memory::Free(b.heap);
  b.heap = grown;
  b.capacity = static_cast<uint32_t>(capacity);
}

bool SameRecord(const vertex_record& a, const vertex_record& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v;
}

bool SameKey(const triangle& a, const triangle& b) {
  return a.index[0] == b.index[0] && a.index[1] == b.index[1] && a.index[2] == b.index[2];
}

}  // namespace

uint64_t HashCombine(uint64_t seed, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Mix(seed, Fnv1a32(bytes, 4));
}

uint64_t HashVertex(const vertex_record& vertex) {
  uint64_t seed = 0;
  for (double value : {vertex.x, vertex.y, vertex.z, vertex.u, vertex.v}) seed = Mix(seed, HashDouble(value));
  return seed;
}

uint64_t HashKey(const triangle& key) {
  return HashCombine(HashCombine(HashCombine(0, key.index[0]), key.index[1]), key.index[2]);
}

// ---------------------------------------------------------------------------
// TriangleKeySet

TriangleKeySet::~TriangleKeySet() { Free(); }

void TriangleKeySet::Free() {
  for (uint64_t i = 0; i < bucket_count_; ++i) tmslist_memory::Free(buckets_[i].heap);
  tmslist_memory::Free(buckets_);
  buckets_ = nullptr;
  bucket_count_ = 0;
}

void TriangleKeySet::Init(uint64_t expected_count) {
  Free();
  const uint64_t n = BucketCountFor(expected_count);
  buckets_ = NewBuckets<bucket>(n);
  bucket_count_ = n;
}

bool TriangleKeySet::Find(const triangle& key) const {
  if (bucket_count_ == 0) return false;
  const bucket& b = buckets_[HashKey(key) % (bucket_count_ - 1)];
  const triangle* keys = b.Keys();
  for (uint32_t i = 0; i < b.count; ++i) {
    if (SameKey(keys[i], key)) return true;
  }
  return false;
}

void TriangleKeySet::Insert(const triangle& key) {
  if (bucket_count_ == 0) Init(0);
  bucket& b = buckets_[HashKey(key) % (bucket_count_ - 1)];
  if (b.count == b.capacity) GrowBucket<triangle>(b, b.Keys(), 5);
  (b.heap != nullptr ? b.heap : b.inline_keys)[b.count++] = key;
}

// ---------------------------------------------------------------------------
// VertexMergeMap

VertexMergeMap::~VertexMergeMap() { Free(); }

void VertexMergeMap::Free() {
  for (uint64_t i = 0; i < bucket_count_; ++i) tmslist_memory::Free(buckets_[i].heap);
  tmslist_memory::Free(buckets_);
  buckets_ = nullptr;
  bucket_count_ = 0;
}

void VertexMergeMap::Init(uint64_t expected_count) {
  Free();
  const uint64_t n = BucketCountFor(expected_count);
  buckets_ = NewBuckets<bucket>(n);
  bucket_count_ = n;
}

uint32_t VertexMergeMap::FindOrAdd(const vertex_record& vertex, tmslist<vertex_record>& outputs) {
  if (bucket_count_ == 0) Init(0);
  bucket& b = buckets_[HashVertex(vertex) % (bucket_count_ - 1)];
  uint32_t* entries = b.Entries();
  for (uint32_t i = 0; i < b.count; ++i) {
    if (SameRecord(outputs[entries[i]], vertex)) return entries[i];
  }
  const uint32_t index = static_cast<uint32_t>(outputs.Count());
  outputs.PushBack(vertex);
  if (b.count == b.capacity) GrowBucket<uint32_t>(b, entries, 4);
  b.Entries()[b.count++] = index;
  return index;
}

// ---------------------------------------------------------------------------

void CleanTriangleMesh(const tmslist<vertex_record>& vertices, const tmslist<triangle>& triangles,
                       tmslist<vertex_record>& out_vertices, tmslist<triangle>& out_triangles) {
  out_vertices = tmslist<vertex_record>();
  out_triangles = tmslist<triangle>();
  TriangleKeySet keys;
  keys.Init(triangles.Count());
  VertexMergeMap merge;
  merge.Init(vertices.Count());

  tmslist<vertex_record> merged;
  tmslist<triangle> kept;
  merged.Reserve(vertices.Count() < 3 * triangles.Count() ? vertices.Count() : 3 * triangles.Count());
  kept.Reserve(triangles.Count());

  for (const triangle& t : triangles) {
    const uint32_t i0 = t.index[0], i1 = t.index[1], i2 = t.index[2];
    if (i0 == i1 || i1 == i2 || i0 == i2) continue;
    // Rotate the smallest index to the front, keeping the cyclic order, so
    // that the key tells orientation apart but not the starting corner.
    triangle key;
    if (i0 < i1 && i0 < i2) {
      key = triangle{{i0, i1, i2}};
    } else if (i1 < i2) {
      key = triangle{{i1, i2, i0}};
    } else {
      key = triangle{{i2, i0, i1}};
    }
    if (keys.Find(key)) continue;
    keys.Insert(key);

    triangle out;
    for (int c = 0; c < 3; ++c) out.index[c] = merge.FindOrAdd(vertices[t.index[c]], merged);
    if (out.index[0] == out.index[1] || out.index[1] == out.index[2] || out.index[0] == out.index[2]) continue;
    kept.PushBack(out);
  }
  // Copies hold exactly their length.
  out_vertices = tmslist<vertex_record>(merged);
  out_triangles = tmslist<triangle>(kept);
}

}  // namespace orvex_ac3d_to_qgd
