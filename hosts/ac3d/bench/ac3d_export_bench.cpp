// The plug-in's export of a large model against the geometry file write it
// drives. The model has 1,000 objects of 500 quads each (1,000,000 triangles
// once the host triangulates them), ten textures with companion-free names and
// ten material data texts, as a big scenery model would.
//
//   BM_ExportThroughStandin  the whole export callback: walk, conversion,
//                            de-duplication and the geometry file write
//   BM_GeometryFileWrite     the same scene read back and written again alone
// The plug-in's own work is the difference. Counters, in MB: the resident
// memory with the host's model loaded before the export, the peak during the
// export, and the uncompressed size of the geometry (the binary object record
// the writer compresses); "peak_over_geometry" is what the export adds to the
// host's model against that size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_memory.h"
#include "core/tm2file.h"
#include "hosts/ac3d/ac3d_standin.h"
#include "models/tmmodels_startup.h"
#include "models/tmxglscene_impexp.h"
#include "tests/support/orvex_test_support.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kQuadsPerObject = 500;

std::string GenerateModel() {
  std::string text = "AC3Db\n";
  for (int m = 0; m < 10; ++m) text += "MATERIAL \"m" + std::to_string(m) + "\" rgb 1 1 1\n";
  text += "OBJECT world\nkids " + std::to_string(kObjects) + "\n";
  char line[128];
  for (int o = 0; o < kObjects; ++o) {
    text += "OBJECT poly\nname \"part" + std::to_string(o) + "\"\n";
    text += "texture \"tex/surface" + std::to_string(o % 10) + ".png\"\n";
    std::snprintf(line, sizeof line, "loc %d 0 %d\n", o % 40, o / 40);
    text += line;
    // A strip of quads: two rows of kQuadsPerObject + 1 vertices.
    text += "numvert " + std::to_string(2 * (kQuadsPerObject + 1)) + "\n";
    for (int i = 0; i <= kQuadsPerObject; ++i) {
      std::snprintf(line, sizeof line, "%g 0 0\n%g 0.5 %g\n", i * 0.01, i * 0.01, 0.001 * (i % 7));
      text += line;
    }
    text += "numsurf " + std::to_string(kQuadsPerObject) + "\n";
    for (int q = 0; q < kQuadsPerObject; ++q) {
      const int a = 2 * q;
      std::snprintf(line, sizeof line, "SURF 0x10\nmat %d\nrefs 4\n%d 0 0\n%d 1 0\n%d 1 1\n%d 0 1\n", o % 10, a,
                    a + 2, a + 3, a + 1);
      text += line;
    }
    text += "kids 0\n";
  }
  return text;
}

struct bench_setup {
  ac3d_standin::plugin plugin;
  std::string folder;

  bench_setup() {
    char pattern[] = "/tmp/orvex-ac3d-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    if (::chdir(folder.c_str()) != 0) std::abort();
    ac3d_standin::ac_read_result read = ac3d_standin::ReadAc(GenerateModel());
    if (!read.document) std::abort();
    ac3d_standin::standin().SetDocument(std::move(read.document));
    for (int m = 0; m < 10; ++m) {
      ac3d_standin::standin().document->palette[m]->data =
          "<[shader][hint][surface" + std::to_string(m) + "]>\n<[map][normal][surface_n]>";
    }
    ac3d_standin::SelectAll();
    std::string error;
    if (!plugin.Load(ORVEX_AC3D_PLUGIN, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
  }
  ~bench_setup() {
    plugin.Unload();
    std::remove((folder + "/bench.qgd").c_str());
    std::remove((folder + "/again.qgd").c_str());
    std::remove((folder + "/tm_ac3d.log").c_str());
    std::remove((folder + "/tm.log").c_str());
    ::rmdir(folder.c_str());
  }
};

bench_setup& Setup() {
  static bench_setup setup;
  return setup;
}

// Uncompressed size of the geometry in the file at path (the binary object record
// the writer compresses), in MB; 0 when the file cannot be read.
double UncompressedMegabytes(const char* path) {
  tmxglscene_impexp scene;
  tm2file file;
  if (!file.LoadFile(tmstring(path), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene}, tmstring())) return 0;
  uint64_t bytes = 0;
  tm2file::StreamBinaryObject(tm2typeinfo<tmxglscene_impexp>::Instance(), &scene,
                              [&](const uint8_t*, uint64_t size) { bytes += size; });
  for (tmxglmaterial_impexp* material : scene.material_list) delete material;
  scene.Clear();
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_ExportThroughStandin(benchmark::State& state) {
  bench_setup& setup = Setup();
  const double host_model = orvex_bench::ResidentMiB();
  state.counters["host_model_mb"] = host_model;
  // The peak of the export, not of making the host's model.
  orvex_bench::ResetPeakResident();
  // The plug-in echoes its log to standard output; keep the benchmark's own.
  std::fflush(stdout);
  const int saved = ::dup(1);
  std::FILE* sink = std::fopen("/dev/null", "w");
  ::dup2(::fileno(sink), 1);
  for (auto _ : state) {
    int result = 0;
    setup.plugin.Export("bench.qgd", result);
    benchmark::DoNotOptimize(result);
  }
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::fclose(sink);
  const double peak = orvex_bench::PeakResidentMiB();
  state.counters["peak_mb"] = peak;
  // What the export holds beyond the host's model, against the uncompressed
  // geometry: goal <= 1.5.
  orvex_test::KeepLogInMemory();
  tmmodels_startup::ForAC3D();
  const double uncompressed = UncompressedMegabytes("bench.qgd");
  state.counters["uncompressed_mb"] = uncompressed;
  if (uncompressed > 0) state.counters["peak_over_geometry"] = (peak - host_model) / uncompressed;
}
BENCHMARK(BM_ExportThroughStandin)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GeometryFileWrite(benchmark::State& state) {
  Setup();
  orvex_test::KeepLogInMemory();
  tmmodels_startup::ForAC3D();
  tmxglscene_impexp scene;
  tm2file file;
  if (!file.LoadFile(tmstring("bench.qgd"), {&tm2typeinfo<tmxglscene_impexp>::Instance(), &scene}, tmstring())) {
    state.SkipWithError("bench.qgd not written");
    return;
  }
  scene.BindPatchMaterials();
  for (auto _ : state) benchmark::DoNotOptimize(scene.Save(tmstring("again.qgd"), tmstring()));
  for (tmxglmaterial_impexp* material : scene.material_list) delete material;
  scene.Clear();
}
BENCHMARK(BM_GeometryFileWrite)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
