// Speed of the AC3D importer: the triangle mesh clean-up at growing sizes
// (linear expected time, and its speed-up over the previous clean-up), a
// 1,000,000-triangle geometry file imported through the stand-in modeller
// next to the bare file load it drives, and files of many small geometries
// with the host's list appends they make (flat time per item expected).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ac3d/orvex_ac3d_mesh_cleanup.h"
#include "ac3d/orvex_ac3d_to_qgd.h"
#include "core/tm2file.h"
#include "hosts/ac3d/ac3d_standin.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_ac3d_to_qgd::triangle;
using orvex_ac3d_to_qgd::vertex_record;

// A grid of quads as a geometry file stores it: two triangles a quad, one
// vertex per corner, neighbouring corners equal (so most of them merge).
void GridCorners(uint64_t triangles, tmslist<vertex_record>& vertices, tmslist<triangle>& faces) {
  const uint64_t width = 500;
  vertices.Reserve(3 * triangles);
  faces.Reserve(triangles);
  for (uint64_t t = 0; t < triangles; ++t) {
    const uint64_t quad = t / 2;
    const double x = double(quad % width), y = double(quad / width);
    const double corners[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {1, 0}, {1, 1}}};
    for (const auto& c : corners[t % 2]) {
      vertices.PushBack({x + c[0], y + c[1], 0.0, (x + c[0]) / width, (y + c[1]) / width});
    }
    const uint32_t first = static_cast<uint32_t>(3 * t);
    faces.PushBack(triangle{{first, first + 1, first + 2}});
  }
}

// The clean-up as it was before its tables were sized by what they hold: bucket
// arrays sized by the input counts (a power of two, at least 8, bucket h mod
// (buckets - 1)), four entries inside each bucket, byte-wise FNV-1a hashes.
// Kept here only as the baseline of the speed-up counter.
namespace previous {

uint32_t Fnv(const uint8_t* bytes, int n) {
  uint32_t h = 0x811c9dc5u;
  for (int i = 0; i < n; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}
uint64_t Combine(uint64_t seed, uint32_t h) {
  return seed ^ (uint64_t(uint32_t(h + 0x9e3779b9u)) + (seed << 6) + (seed >> 2));
}
uint64_t KeyHash(const triangle& k) {
  uint64_t seed = 0;
  for (uint32_t v : k.index) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    seed = Combine(seed, Fnv(b, 4));
  }
  return seed;
}
uint64_t VertexHash(const vertex_record& r) {
  uint64_t seed = 0;
  for (double d : {r.x, r.y, r.z, r.u, r.v}) {
    if (d == 0.0) d = 0.0;
    uint8_t b[8];
    std::memcpy(b, &d, 8);
    seed = Combine(seed, Fnv(b, 8));
  }
  return seed;
}

template <class Entry>
struct bucket {
  uint32_t count = 0;
  uint32_t capacity = 4;
  Entry inline_entries[4]{};
  Entry* heap = nullptr;
  Entry* Entries() { return heap != nullptr ? heap : inline_entries; }
  void Add(const Entry& e, uint32_t step) {
    if (count == capacity) {
      const uint32_t grown_capacity = capacity * 3 / 2 + step;
      Entry* grown = static_cast<Entry*>(std::malloc(sizeof(Entry) * grown_capacity));
      std::memcpy(static_cast<void*>(grown), Entries(), sizeof(Entry) * count);
      std::free(heap);
      heap = grown;
      capacity = grown_capacity;
    }
    Entries()[count++] = e;
  }
};

template <class Entry>
struct table {
  std::vector<bucket<Entry>> buckets;
  explicit table(uint64_t expected) {
    uint64_t n = 8;
    while (n < expected) n <<= 1;
    buckets.resize(n);
  }
  ~table() {
    for (auto& b : buckets) std::free(b.heap);
  }
  bucket<Entry>& At(uint64_t h) { return buckets[h % (buckets.size() - 1)]; }
};

void CleanTriangleMesh(const tmslist<vertex_record>& vertices, const tmslist<triangle>& triangles,
                       tmslist<vertex_record>& out_vertices, tmslist<triangle>& out_triangles) {
  table<triangle> keys(triangles.Count());
  table<uint32_t> merge(vertices.Count());
  tmslist<vertex_record> merged;
  tmslist<triangle> kept;
  merged.Reserve(std::min<uint64_t>(vertices.Count(), 3 * triangles.Count()));
  kept.Reserve(triangles.Count());
  for (const triangle& t : triangles) {
    const uint32_t i0 = t.index[0], i1 = t.index[1], i2 = t.index[2];
    if (i0 == i1 || i1 == i2 || i0 == i2) continue;
    const triangle key = i0 < i1 && i0 < i2 ? triangle{{i0, i1, i2}}
                         : i1 < i2          ? triangle{{i1, i2, i0}}
                                            : triangle{{i2, i0, i1}};
    bucket<triangle>& kb = keys.At(KeyHash(key));
    bool seen = false;
    for (uint32_t i = 0; i < kb.count && !seen; ++i) {
      const triangle& k = kb.Entries()[i];
      seen = k.index[0] == key.index[0] && k.index[1] == key.index[1] && k.index[2] == key.index[2];
    }
    if (seen) continue;
    kb.Add(key, 5);
    triangle out;
    for (int c = 0; c < 3; ++c) {
      const vertex_record& r = vertices[t.index[c]];
      bucket<uint32_t>& vb = merge.At(VertexHash(r));
      uint32_t found = UINT32_MAX;
      for (uint32_t i = 0; i < vb.count && found == UINT32_MAX; ++i) {
        const vertex_record& o = merged[vb.Entries()[i]];
        if (o.x == r.x && o.y == r.y && o.z == r.z && o.u == r.u && o.v == r.v) found = vb.Entries()[i];
      }
      if (found == UINT32_MAX) {
        found = static_cast<uint32_t>(merged.Count());
        merged.PushBack(r);
        vb.Add(found, 4);
      }
      out.index[c] = found;
    }
    if (out.index[0] == out.index[1] || out.index[1] == out.index[2] || out.index[0] == out.index[2]) continue;
    kept.PushBack(out);
  }
  out_vertices = tmslist<vertex_record>(merged);
  out_triangles = tmslist<triangle>(kept);
}

}  // namespace previous

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The best CPU time of this thread over a few runs: the machine's cores are
// shared, so wall time says more about the neighbours than about the code.
template <class Clean>
double BestSeconds(Clean clean, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const double start = ThreadSeconds();
    clean();
    best = std::min(best, ThreadSeconds() - start);
  }
  return best;
}

// The clean-up of a grid of n triangles; the counter "speedup" is the best
// CPU time of the previous clean-up over the best time of today's on the same
// input, which must give the same output.
void BM_CleanTriangleMesh(benchmark::State& state) {
  tmslist<vertex_record> vertices, merged, merged_before;
  tmslist<triangle> faces, kept, kept_before;
  GridCorners(static_cast<uint64_t>(state.range(0)), vertices, faces);
  for (auto _ : state) {
    orvex_ac3d_to_qgd::CleanTriangleMesh(vertices, faces, merged, kept);
    benchmark::DoNotOptimize(kept.Data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["vertices_out"] = static_cast<double>(merged.Count());

  const int runs = state.range(0) >= 1000000 ? 2 : 5;
  const double after =
      BestSeconds([&] { orvex_ac3d_to_qgd::CleanTriangleMesh(vertices, faces, merged, kept); }, runs);
  const double before =
      BestSeconds([&] { previous::CleanTriangleMesh(vertices, faces, merged_before, kept_before); }, runs);
  const bool same = merged.Count() == merged_before.Count() && kept.Count() == kept_before.Count() &&
                    std::memcmp(merged.Data(), merged_before.Data(), merged.Count() * sizeof(vertex_record)) == 0 &&
                    std::memcmp(kept.Data(), kept_before.Data(), kept.Count() * sizeof(triangle)) == 0;
  if (!same) state.SkipWithError("the clean-up's output differs from the previous one");
  state.counters["speedup"] = before / after;
  state.counters["ns_per_triangle"] = 1e9 * after / static_cast<double>(state.range(0));
}
BENCHMARK(BM_CleanTriangleMesh)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// --- a 1,000,000-triangle geometry file -------------------------------------

constexpr int kGeometries = 10;
constexpr uint64_t kTrianglesPerGeometry = 100000;

// A geometry file the benchmarks import, in a temporary folder of its own:
// `fill` adds the geometries of a scene whose one material every patch names.
// It is written in the plain binary form: writing it compressed would take
// longer than the benchmarks, and the loader reads every form.
struct bench_geometry_file {
  std::string folder;
  std::string path;
  bench_geometry_file(const char* name, const std::function<void(tmxglscene_impexp&)>& fill) {
    orvex_test::KeepLogInMemory();
    folder = (std::filesystem::temp_directory_path() / "orvex_ac3d_import_bench_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    path = folder + "/" + name;
    tmxglscene_impexp scene;
    auto* material = new tmxglmaterial_impexp(tmstring("m"));
    scene.material_list.PushBack(material);
    fill(scene);
    tm2file file;
    if (!file.SaveBinary(tmstring(path.c_str()), tm2typeinfo<tmxglscene_impexp>::Instance(), &scene, false,
                         tmstring()))
      std::abort();
    delete material;
    scene.Clear();
  }
  ~bench_geometry_file() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// An empty patch of material 0 whose vertices hold a position and a normal,
// and texture coordinates when asked for, as the exporter lays them out.
tmxglpatch_impexp EmptyPatch(bool with_uv) {
  tmxglpatch_impexp patch;
  patch.vertex_format_size = with_uv ? 8 : 6;
  for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
  patch.vertex_attrib_size[0] = 3;
  patch.vertex_attrib_offset[0] = 0;
  patch.vertex_attrib_size[1] = 3;
  patch.vertex_attrib_offset[1] = 3;
  if (with_uv) {
    patch.vertex_attrib_size[4] = 2;
    patch.vertex_attrib_offset[4] = 6;
  }
  patch.material_id = 0;
  return patch;
}

const bench_geometry_file& BigFile() {
  static const bench_geometry_file file("big.qgd", [](tmxglscene_impexp& scene) {
    for (int g = 0; g < kGeometries; ++g) {
      tmslist<vertex_record> vertices;
      tmslist<triangle> faces;
      GridCorners(kTrianglesPerGeometry, vertices, faces);
      tmxglpatch_impexp patch = EmptyPatch(true);
      patch.vertex_list.Reserve(8 * vertices.Count());
      for (const vertex_record& v : vertices) {
        for (double d : {v.x, v.y, v.z, 0.0, 0.0, 1.0, v.u, v.v}) patch.vertex_list.PushBack(d);
      }
      patch.index_list.Reserve(3 * faces.Count());
      for (const triangle& t : faces) {
        for (uint32_t i : t.index) patch.index_list.PushBack(i);
      }
      patch.num_vertices = static_cast<uint32_t>(vertices.Count());
      patch.num_faces = static_cast<uint32_t>(faces.Count());
      tmxglgeometry_impexp geometry;
      geometry.name = tmstring(("part" + std::to_string(g)).c_str());
      geometry.AppendPatch(std::move(patch));
      scene.AppendGeometry(std::move(geometry));
    }
  });
  return file;
}

void BM_LoadGeometryFile1M(benchmark::State& state) {
  const std::string path = BigFile().path;
  for (auto _ : state) {
    tmxglscene_impexp scene = tmxglscene_impexp::Load(tmstring(path.c_str()));
    benchmark::DoNotOptimize(scene.geometry_list.Data());
    for (tmxglmaterial_impexp* m : scene.material_list) delete m;
    scene.Clear();
  }
  state.SetItemsProcessed(state.iterations() * kGeometries * int64_t(kTrianglesPerGeometry));
}
BENCHMARK(BM_LoadGeometryFile1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportFile1M(benchmark::State& state) {
  std::string path = BigFile().path;
  for (auto _ : state) {
    state.PauseTiming();
    ac3d_standin::Reset();
    state.ResumeTiming();
    benchmark::DoNotOptimize(orvex_ac3d_to_qgd::ImportFile(path.data()));
    state.PauseTiming();
    if (!ac3d_standin::standin().violations.empty()) state.SkipWithError("host contract broken");
    ac3d_standin::Reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kGeometries * int64_t(kTrianglesPerGeometry));
}
BENCHMARK(BM_ImportFile1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- many geometries: one host object and one list append each --------------

// n appends to one host list, then its release: the importer's list of new
// objects, one node per geometry.
void BM_ListAddItem(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<int> items(static_cast<size_t>(n));
  for (auto _ : state) {
    ac_list* list = nullptr;
    for (int& item : items) list_add_item(&list, &item);
    benchmark::DoNotOptimize(list);
    list_free(&list);
  }
  if (!ac3d_standin::standin().violations.empty()) state.SkipWithError("host contract broken");
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_ListAddItem)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// A geometry file of n geometries of one triangle each.
void FillOneTriangleGeometries(tmxglscene_impexp& scene, int64_t n) {
  for (int64_t g = 0; g < n; ++g) {
    tmxglpatch_impexp patch = EmptyPatch(false);
    const double x = double(g);
    for (double d : {x, 0.0, 0.0, 0.0, 0.0, 1.0, x + 1, 0.0, 0.0, 0.0, 0.0, 1.0, x, 1.0, 0.0, 0.0, 0.0, 1.0})
      patch.vertex_list.PushBack(d);
    for (uint32_t i : {0u, 1u, 2u}) patch.index_list.PushBack(i);
    patch.num_vertices = 3;
    patch.num_faces = 1;
    tmxglgeometry_impexp geometry;
    geometry.name = tmstring(("g" + std::to_string(g)).c_str());
    geometry.AppendPatch(std::move(patch));
    scene.AppendGeometry(std::move(geometry));
  }
}

// The import of n one-triangle geometries: n host objects appended to the
// importer's list. The counter ns_per_geometry stays flat as n grows.
void BM_ImportManyGeometries(benchmark::State& state) {
  const int64_t n = state.range(0);
  const bench_geometry_file file("many.qgd", [n](tmxglscene_impexp& scene) { FillOneTriangleGeometries(scene, n); });
  std::string path = file.path;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ac3d_standin::Reset();
    state.ResumeTiming();
    const double start = ThreadSeconds();
    ac_object* group = orvex_ac3d_to_qgd::ImportFile(path.data());
    seconds += ThreadSeconds() - start;
    state.PauseTiming();
    if (group == nullptr || group->children.size() != static_cast<size_t>(n) ||
        !ac3d_standin::standin().violations.empty())
      state.SkipWithError("the import did not give one object a geometry");
    ac3d_standin::Reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
  state.counters["ns_per_geometry"] = 1e9 * seconds / double(state.iterations() * n);
}
BENCHMARK(BM_ImportManyGeometries)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
