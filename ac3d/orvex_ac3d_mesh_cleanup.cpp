#include "ac3d/orvex_ac3d_mesh_cleanup.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace orvex_ac3d_to_qgd {

namespace {

// The finaliser of MurmurHash3: every input bit reaches every output bit.
uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

uint64_t Step(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0x9e3779b97f4a7c15ull;
  return (h << 31) | (h >> 33);
}

uint64_t Bits(double value) {
  if (value == 0.0) value = 0.0;  // -0.0 as +0.0
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool SameRecord(const vertex_record& a, const vertex_record& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v;
}

bool SameKey(const triangle& a, const triangle& b) {
  return a.index[0] == b.index[0] && a.index[1] == b.index[1] && a.index[2] == b.index[2];
}

bool EmptyKey(const triangle& slot) { return slot.index[0] == slot.index[1]; }

// Zero-filled slots: zero marks an empty slot in both tables.
template <class Slot>
Slot* NewSlots(uint64_t n) {
  void* block = std::calloc(n, sizeof(Slot));
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<Slot*>(block);
}

// Makes room for one more entry: the first insert gets kInitialSlots slots,
// and a table that would become more than half full doubles, every entry
// placed again at position(entry) in the new slots.
template <class Slot, class Empty, class Position>
void MakeRoom(Slot*& slots, uint64_t& mask, uint64_t count, Empty empty, Position position) {
  if (slots != nullptr && 2 * (count + 1) <= mask + 1) return;
  const uint64_t old_size = slots != nullptr ? mask + 1 : 0;
  const uint64_t size = slots != nullptr ? 2 * old_size : kInitialSlots;
  Slot* grown = NewSlots<Slot>(size);
  const uint64_t grown_mask = size - 1;
  for (uint64_t i = 0; i < old_size; ++i) {
    if (empty(slots[i])) continue;
    uint64_t at = position(slots[i]) & grown_mask;
    while (!empty(grown[at])) at = (at + 1) & grown_mask;
    grown[at] = slots[i];
  }
  std::free(slots);
  slots = grown;
  mask = grown_mask;
}

// The list in storage of exactly its length: moved when it already is, else
// copied.
template <class T>
tmslist<T> Exact(tmslist<T>&& list) {
  if (list.Capacity() == list.Count()) return static_cast<tmslist<T>&&>(list);
  return tmslist<T>(list);
}

uint64_t KeyPosition(const triangle& key) { return HashKey(key); }
bool EmptyEntry(const VertexMergeMap::slot& s) { return s.index_plus_one == 0; }
uint64_t EntryPosition(const VertexMergeMap::slot& s) { return s.hash; }

}  // namespace

uint64_t HashKey(const triangle& key) {
  const uint64_t first_two = uint64_t(key.index[0]) | uint64_t(key.index[1]) << 32;
  return Mix(Step(Step(0, first_two), key.index[2]));
}

uint64_t HashVertex(const vertex_record& vertex) {
  uint64_t h = 0;
  for (double value : {vertex.x, vertex.y, vertex.z, vertex.u, vertex.v}) h = Step(h, Bits(value));
  return Mix(h);
}

// ---------------------------------------------------------------------------
// TriangleKeySet

TriangleKeySet::~TriangleKeySet() { std::free(slots_); }

bool TriangleKeySet::Find(const triangle& key) const {
  if (slots_ == nullptr || EmptyKey(key)) return false;
  for (uint64_t at = HashKey(key) & mask_;; at = (at + 1) & mask_) {
    if (EmptyKey(slots_[at])) return false;
    if (SameKey(slots_[at], key)) return true;
  }
}

void TriangleKeySet::Prefetch(uint64_t hash) const {
  if (slots_ != nullptr) __builtin_prefetch(slots_ + (hash & mask_));
}

bool TriangleKeySet::Insert(const triangle& key, uint64_t hash) {
  if (EmptyKey(key)) return false;  // not a key: two equal indices
  MakeRoom(slots_, mask_, count_, EmptyKey, KeyPosition);
  uint64_t at = hash & mask_;
  for (; !EmptyKey(slots_[at]); at = (at + 1) & mask_) {
    if (SameKey(slots_[at], key)) return false;
  }
  slots_[at] = key;
  ++count_;
  return true;
}

// ---------------------------------------------------------------------------
// VertexMergeMap

VertexMergeMap::~VertexMergeMap() { std::free(slots_); }

void VertexMergeMap::Prefetch(uint64_t hash) const {
  if (slots_ != nullptr) __builtin_prefetch(slots_ + (static_cast<uint32_t>(hash) & mask_));
}

uint32_t VertexMergeMap::FindOrAdd(const vertex_record& vertex, uint64_t full_hash, tmslist<vertex_record>& outputs) {
  MakeRoom(slots_, mask_, count_, EmptyEntry, EntryPosition);
  const uint32_t hash = static_cast<uint32_t>(full_hash);
  uint64_t at = hash & mask_;
  for (; !EmptyEntry(slots_[at]); at = (at + 1) & mask_) {
    const slot& s = slots_[at];
    if (s.hash == hash && SameRecord(outputs[s.index_plus_one - 1], vertex)) return s.index_plus_one - 1;
  }
  const uint32_t index = static_cast<uint32_t>(outputs.Count());
  outputs.PushBack(vertex);
  slots_[at] = slot{index + 1, hash};
  ++count_;
  return index;
}

// ---------------------------------------------------------------------------

void CleanTriangleMesh(const tmslist<vertex_record>& vertices, const tmslist<triangle>& triangles,
                       tmslist<vertex_record>& out_vertices, tmslist<triangle>& out_triangles) {
  out_vertices = tmslist<vertex_record>();
  out_triangles = tmslist<triangle>();
  TriangleKeySet keys;
  VertexMergeMap merge;

  tmslist<vertex_record> merged;
  tmslist<triangle> kept;
  kept.Reserve(triangles.Count());

  // The tables are read at random: the hashes of a triangle a few places
  // ahead are worked out early and their slots fetched while this one is
  // handled. A ring keeps the hashes until their triangle comes up.
  constexpr uint64_t kAhead = 8;
  struct hashes {
    triangle key;
    uint64_t key_hash = 0;
    uint64_t corner_hash[3] = {0, 0, 0};
    bool candidate = false;  // three different indices
  } ring[kAhead];
  const uint64_t count = triangles.Count();
  auto prepare = [&](uint64_t n) {
    hashes& h = ring[n % kAhead];
    const uint32_t i0 = triangles[n].index[0], i1 = triangles[n].index[1], i2 = triangles[n].index[2];
    h.candidate = i0 != i1 && i1 != i2 && i0 != i2;
    if (!h.candidate) return;
    // Rotate the smallest index to the front, keeping the cyclic order, so
    // that the key tells orientation apart but not the starting corner.
    if (i0 < i1 && i0 < i2) {
      h.key = triangle{{i0, i1, i2}};
    } else if (i1 < i2) {
      h.key = triangle{{i1, i2, i0}};
    } else {
      h.key = triangle{{i2, i0, i1}};
    }
    h.key_hash = HashKey(h.key);
    keys.Prefetch(h.key_hash);
    for (int c = 0; c < 3; ++c) {
      h.corner_hash[c] = HashVertex(vertices[triangles[n].index[c]]);
      merge.Prefetch(h.corner_hash[c]);
    }
  };
  for (uint64_t n = 0; n < count && n < kAhead; ++n) prepare(n);

  for (uint64_t n = 0; n < count; ++n) {
    const hashes h = ring[n % kAhead];
    if (n + kAhead < count) prepare(n + kAhead);
    if (!h.candidate || !keys.Insert(h.key, h.key_hash)) continue;

    const triangle& t = triangles[n];
    triangle out;
    for (int c = 0; c < 3; ++c) out.index[c] = merge.FindOrAdd(vertices[t.index[c]], h.corner_hash[c], merged);
    if (out.index[0] == out.index[1] || out.index[1] == out.index[2] || out.index[0] == out.index[2]) continue;
    kept.PushBack(out);
  }
  out_vertices = Exact(static_cast<tmslist<vertex_record>&&>(merged));
  out_triangles = Exact(static_cast<tmslist<triangle>&&>(kept));
}

}  // namespace orvex_ac3d_to_qgd
