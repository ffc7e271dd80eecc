// Speed of the AC3D importer: the triangle mesh clean-up at growing sizes
// (linear expected time), and a 1,000,000-triangle geometry file imported
// through the stand-in modeller next to the bare file load it drives.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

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

void BM_CleanTriangleMesh(benchmark::State& state) {
  tmslist<vertex_record> vertices, merged;
  tmslist<triangle> faces, kept;
  GridCorners(static_cast<uint64_t>(state.range(0)), vertices, faces);
  for (auto _ : state) {
    orvex_ac3d_to_qgd::CleanTriangleMesh(vertices, faces, merged, kept);
    benchmark::DoNotOptimize(kept.Data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
  state.counters["vertices_out"] = static_cast<double>(merged.Count());
}
BENCHMARK(BM_CleanTriangleMesh)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// --- a 1,000,000-triangle geometry file -------------------------------------

constexpr int kGeometries = 10;
constexpr uint64_t kTrianglesPerGeometry = 100000;

struct big_file {
  std::string folder;
  std::string path;
  big_file() {
    orvex_test::KeepLogInMemory();
    folder = (std::filesystem::temp_directory_path() / "orvex_ac3d_import_bench_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    path = folder + "/big.qgd";

    tmxglscene_impexp scene;
    auto* material = new tmxglmaterial_impexp(tmstring("m"));
    scene.material_list.PushBack(material);
    for (int g = 0; g < kGeometries; ++g) {
      tmslist<vertex_record> vertices;
      tmslist<triangle> faces;
      GridCorners(kTrianglesPerGeometry, vertices, faces);
      tmxglpatch_impexp patch;
      // Position, normal and texture coordinates, as the exporter writes them.
      patch.vertex_format_size = 8;
      for (int s = 0; s < 8; ++s) patch.vertex_attrib_offset[s] = -1;
      patch.vertex_attrib_size[0] = 3;
      patch.vertex_attrib_offset[0] = 0;
      patch.vertex_attrib_size[1] = 3;
      patch.vertex_attrib_offset[1] = 3;
      patch.vertex_attrib_size[4] = 2;
      patch.vertex_attrib_offset[4] = 6;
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
      patch.material_id = 0;
      tmxglgeometry_impexp geometry;
      geometry.name = tmstring(("part" + std::to_string(g)).c_str());
      geometry.AppendPatch(std::move(patch));
      scene.AppendGeometry(std::move(geometry));
    }
    // The plain binary form: writing it compressed would take longer than the
    // whole benchmark, and the loader reads every form.
    tm2file file;
    if (!file.SaveBinary(tmstring(path.c_str()), tm2typeinfo<tmxglscene_impexp>::Instance(), &scene, false,
                         tmstring()))
      std::abort();
    delete material;
    scene.Clear();
  }
  ~big_file() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const big_file& BigFile() {
  static big_file file;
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

}  // namespace
