// Building and saving a scene of 1,000,000 triangles: patch building and
// interleaving, the binary record, compression and the file write. The peak
// resident memory of the process is reported with each run.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_memory.h"
#include "core/tm2file.h"
#include "core/tmcompress.h"
#include "core/tmlog.h"
#include "models/tmmodels_startup.h"
#include "models/tmxglscene_impexp.h"

namespace {

// With integer division, 1,000,000 / 10 gives 100,000 triangles per geometry. The "triangles"
// counter is exact only while kTriangles is a multiple of kGeometries.
constexpr uint64_t kTriangles = 1000000;
constexpr uint64_t kGeometries = 10;
constexpr uint64_t kTrianglesPerGeometry = kTriangles / kGeometries;

// One corner list for a geometry: a wavy grid, so that the data are not
// trivially compressible.
tmslist<tmxglpatch_corner> MakeCorners(uint64_t triangles, uint64_t seed) {
  tmslist<tmxglpatch_corner> corners;
  // Three corners per triangle, so 300,000 per geometry, reserved up front so PushBack does not
  // regrow the list.
  corners.Reserve(triangles * 3);
  // The seed is scaled by an odd constant and offset by 1. Seed 0 starts at state 1, and distinct
  // seeds start at distinct states, since multiplying by an odd number is one-to-one modulo 2^64.
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (uint64_t i = 0; i < triangles * 3; ++i) {
    // This is a linear congruential step. It wraps modulo 2^64 through unsigned overflow.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    tmxglpatch_corner c;
    // There are 1000 columns 0.25 apart, so x runs 0 to 249.75. y rises by 0.25 every 1000
    // corners, reaching 74.75 over 300,000 corners.
    const double x = static_cast<double>(i % 1000) * 0.25;
    const double y = static_cast<double>(i / 1000) * 0.25;
    c.slot[0][0] = x;
    c.slot[0][1] = y;
    // The top 24 bits of the state, times 1e-6, give a z between 0 and about 16.78. This is the
    // noise that keeps the grid from compressing trivially.
    c.slot[0][2] = static_cast<double>(state >> 40) * 1e-6;
    c.slot[1][2] = 1.0;
    // slot 4 gets x and y scaled by 1/250. x then spans 0 to 0.999, and y reaches 0.299 by the
    // last row of a geometry.
    c.slot[4][0] = x / 250.0;
    c.slot[4][1] = y / 250.0;
    corners.PushBack(c);
  }
  return corners;
}

void BuildScene(tmxglscene_impexp& scene, tmxglmaterial_impexp& material,
                const tmslist<tmxglpatch_corner>* corner_sets) {
  // This runs on every build, before any patch is made, so the builder always starts from the same
  // rules.
  tmmodels_startup::For3dsMax();  // the patch builder follows the host's rules
  // BuildFromCorners receives these counters, and they are shared across all ten geometries;
  // nothing here reads them afterwards.
  size_t faces = 0;
  size_t vertices = 0;
  // The scene holds a pointer to the caller's material, so the material must outlive the scene and
  // its Clear.
  scene.material_list.PushBack(&material);
  for (uint64_t g = 0; g < kGeometries; ++g) {
    tmxglgeometry_impexp geometry;
    geometry.id = static_cast<int32_t>(g);
    geometry.name = tmstring("part");
    tmxglpatch_impexp patch;
    // No index list is passed, so BuildFromCorners receives an empty one.
    tmxglpatch_impexp::BuildFromCorners(patch, corner_sets[g], tmslist<uint32_t>(), &material, true, 1, 0, 0,
                                        faces, vertices);
    // Moving the patch into the geometry, and the geometry into the scene, avoids copying 100,000
    // triangles twice.
    geometry.AppendPatch(std::move(patch));
    scene.AppendGeometry(std::move(geometry));
  }
}

void BM_BuildPatches(benchmark::State& state) {
  tmlog::SetFileName(tmstring());
  tmslist<tmxglpatch_corner> corner_sets[kGeometries];
  // The corner sets are made before the timed loop, so only patch building and interleaving are
  // measured.
  for (uint64_t g = 0; g < kGeometries; ++g) corner_sets[g] = MakeCorners(kTrianglesPerGeometry, g);
  tmxglmaterial_impexp material(tmstring("mat"));
  for (auto _ : state) {
    tmxglscene_impexp scene;
    BuildScene(scene, material, corner_sets);
    benchmark::DoNotOptimize(scene.geometry_list.Data());
    // The scene is cleared inside the loop, so each iteration frees its patches before the next
    // build.
    scene.Clear();
  }
  state.counters["triangles"] = static_cast<double>(kTriangles);
  // The peak is never reset here, so it covers the whole process so far, including the corner sets
  // and earlier benchmarks.
  state.counters["peak_rss_MiB"] = orvex_bench::PeakResidentMiB();
}
BENCHMARK(BM_BuildPatches)->Unit(benchmark::kMillisecond)->Iterations(3);

// The uncompressed binary record alone, to tell its cost from the compressor's.
void BM_BinaryRecord(benchmark::State& state) {
  tmlog::SetFileName(tmstring());
  tmslist<tmxglpatch_corner> corner_sets[kGeometries];
  for (uint64_t g = 0; g < kGeometries; ++g) corner_sets[g] = MakeCorners(kTrianglesPerGeometry, g);
  tmxglmaterial_impexp material(tmstring("mat"));
  tmxglscene_impexp scene;
  BuildScene(scene, material, corner_sets);
  uint64_t bytes = 0;
  for (auto _ : state) {
    tmslist<uint8_t> record;
    // Each iteration writes into a fresh list, so no capacity carries over from the previous
    // record. bytes keeps the last record's size.
    bytes = tm2file::WriteBinary(record, tm2typeinfo<tmxglscene_impexp>::Instance(), &scene);
    benchmark::DoNotOptimize(record.Data());
  }
  state.counters["record_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = orvex_bench::PeakResidentMiB();
}
BENCHMARK(BM_BinaryRecord)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildAndSave(benchmark::State& state) {
  tmlog::SetFileName(tmstring());
  tmslist<tmxglpatch_corner> corner_sets[kGeometries];
  for (uint64_t g = 0; g < kGeometries; ++g) corner_sets[g] = MakeCorners(kTrianglesPerGeometry, g);
  tmxglmaterial_impexp material(tmstring("mat"));
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder name that rmdir uses
  // later.
  char pattern[] = "/tmp/orvex_scene_bench_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(pattern) + "/scene.qgd";
  bool written = true;
  for (auto _ : state) {
    tmxglscene_impexp scene;
    BuildScene(scene, material, corner_sets);
    // Save is called before the &&, so it always runs. One failed save keeps written false for
    // good.
    written = scene.Save(tmstring(path.c_str()), tmstring()) && written;
    scene.Clear();
  }
  if (!written) state.SkipWithError("the geometry file was not written");
  // The size is read by seeking to the end of the last file saved.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f != nullptr) {
    std::fseek(f, 0, SEEK_END);
    state.counters["file_MiB"] = static_cast<double>(std::ftell(f)) / (1024.0 * 1024.0);
    std::fclose(f);
  }
  // The file is removed first, because rmdir only removes an empty folder.
  std::remove(path.c_str());
  ::rmdir(pattern);
  state.counters["triangles"] = static_cast<double>(kTriangles);
  state.counters["peak_rss_MiB"] = orvex_bench::PeakResidentMiB();
}
BENCHMARK(BM_BuildAndSave)->Unit(benchmark::kMillisecond)->Iterations(1);

// The geometry file write alone, with the compressor's helper thread off and then
// on in each iteration (both write the same bytes). Counters: the two times and
// "speedup" (off / on, goal >= 1.4); the uncompressed record and the most memory a
// write adds to the built scene, and "peak_over_record", that added peak against
// the record (goal <= 1.5: the write may hold about the record's size and a half).
void BM_GeometryFileWrite(benchmark::State& state) {
  tmlog::SetFileName(tmstring());
  tmxglmaterial_impexp material(tmstring("mat"));
  tmxglscene_impexp scene;
  {
    tmslist<tmxglpatch_corner> corner_sets[kGeometries];
    for (uint64_t g = 0; g < kGeometries; ++g) corner_sets[g] = MakeCorners(kTrianglesPerGeometry, g);
    BuildScene(scene, material, corner_sets);
  }
  char pattern[] = "/tmp/orvex_scene_bench_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(pattern) + "/scene.qgd";
  uint64_t record = 0;
  // The record's size is summed chunk by chunk as it streams, without holding the whole record at
  // once.
  tm2file::StreamBinaryObject(tm2typeinfo<tmxglscene_impexp>::Instance(), &scene,
                              [&](const uint8_t*, uint64_t size) { record += size; });
  double seconds[2] = {0, 0};
  double added_peak = 0;
  bool written = true;
  for (auto _ : state) {
    // Each iteration saves twice, helper off then on. The bool indexes seconds, so slot 0 holds
    // the off time and slot 1 the on time.
    for (const bool helper : {false, true}) {
      tmcompress::SetHelperThread(helper);
      // The resident size is sampled, then the peak is reset, so peak minus before is what the
      // save adds. If the reset fails, the peak covers the whole run and the figure comes out
      // larger.
      const double before = orvex_bench::ResidentMiB();
      orvex_bench::ResetPeakResident();
      const auto start = std::chrono::steady_clock::now();
      written = scene.Save(tmstring(path.c_str()), tmstring()) && written;
      seconds[helper] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      added_peak = std::max(added_peak, orvex_bench::PeakResidentMiB() - before);
    }
  }
  // The helper thread is switched back on, so later code runs with it on.
  tmcompress::SetHelperThread(true);
  std::remove(path.c_str());
  ::rmdir(pattern);
  scene.Clear();
  if (!written) state.SkipWithError("the geometry file was not written");
  const double runs = static_cast<double>(state.iterations());
  const double record_mib = static_cast<double>(record) / (1024.0 * 1024.0);
  state.counters["helper_off_s"] = seconds[0] / runs;
  state.counters["helper_on_s"] = seconds[1] / runs;
  // For example, 3.0 s off against 2.0 s on gives a speedup of 1.5. Likewise, a 270 MiB added peak
  // over a 200 MiB record gives 1.35.
  state.counters["speedup"] = seconds[0] / seconds[1];
  state.counters["record_MiB"] = record_mib;
  state.counters["added_peak_MiB"] = added_peak;
  state.counters["peak_over_record"] = added_peak / record_mib;
}
BENCHMARK(BM_GeometryFileWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
