// Loading a geometry file of 1,000,000 triangles (3,000,000 corners, as the
// exporters write them) through tm2file::LoadFile: the file read, the
// decompression into the binary record and the record read into the scene.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/tm2file.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/patterned_scene.h"

namespace {

constexpr uint64_t kTriangles = 1000000;
constexpr uint64_t kRecordBytes = kTriangles * 3 * orvex_test::kPatternedBytesPerVertex;

void BM_LoadGeometryFile(benchmark::State& state) {
  tmlog::SetFileName(tmstring());
  const uint64_t ratio = uint64_t(state.range(0));
  const std::string path = "/tmp/orvex_scene_load_bench_" + std::to_string(::getpid()) + ".qgd";
  {
    tmxglscene_impexp scene;
    tmxglmaterial_impexp material(tmstring("mat"));
    orvex_test::MakePatternedScene(scene, material, kRecordBytes, ratio);
    if (!scene.Save(tmstring(path.c_str()), tmstring())) {
      state.SkipWithError("the geometry file was not written");
      return;
    }
    scene.Clear();
  }
  uint64_t faces = 0;
  for (auto _ : state) {
    tmxglscene_impexp scene;
    tm2file file;
    if (!file.LoadFile(tmstring(path.c_str()), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene}, tmstring())) {
      state.SkipWithError("load failed");
      break;
    }
    faces = 0;
    for (const tmxglgeometry_impexp& g : scene.geometry_list)
      for (const tmxglpatch_impexp& p : g.patch_list) faces += p.index_list.Count() / 3;
    benchmark::DoNotOptimize(scene.geometry_list.Data());
  }
  const double file_bytes = double(tmsysfile::GetSize(tmstring(path.c_str())));
  std::remove(path.c_str());
  state.counters["triangles"] = double(faces);
  state.counters["file_MiB"] = file_bytes / (1024.0 * 1024.0);
  state.counters["record_MiB"] = double(kRecordBytes) / (1024.0 * 1024.0);
  // Uncompressed record bytes made ready a second: the figure to compare
  // between builds.
  state.counters["record_rate"] = benchmark::Counter(double(kRecordBytes), benchmark::Counter::kIsIterationInvariantRate);
}
// A ratio of 8 is typical of real meshes.
BENCHMARK(BM_LoadGeometryFile)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
