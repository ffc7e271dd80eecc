// A 1,000,000-polygon document (1,000 objects of 1,000 quads, 200 instances,
// 8 materials with reflection layers) saved through the stand-in host: the
// whole save, the plug-in's own work (materials, walk, polygon conversion) and
// the geometry file write it drives, measured apart.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "hosts/c4d/c4d_standin_host.h"
#include "models/tmmodels_startup.h"
#include "models/tmxglscene_impexp.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_material.h"
#include "project_plugin_cinema4d/source/c4d_orvex_polygon.h"
#include "project_plugin_cinema4d/source/c4d_orvex_walk.h"
#include "tests/support/orvex_test_support.h"

namespace {

using c4dstandin::document;
using c4dstandin::object;
using c4dstandin::tag;

constexpr int kObjects = 1000;
constexpr int kColumns = 40;  // 40 x 25 quads an object
constexpr int kRows = 25;
// Instance k links to object Obj(5k), so instances reach Obj0 to Obj995; kInstances·5 must stay
// within kObjects.
constexpr int kInstances = 200;
constexpr int kMaterials = 8;

std::u16string U(const std::string& text) { return c4dstandin::Latin1(text); }

// Owns the temporary folder for written files and the host that holds the document; doc points
// into host and is valid only while host lives.
struct bench_scene {
  std::filesystem::path folder;
  std::unique_ptr<c4dstandin::host> host;
  document* doc = nullptr;

  bench_scene() {
    std::string pattern = (std::filesystem::temp_directory_path() / "c4d_bench_XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so on success pattern names the created folder; on
    // failure the temp directory itself is used.
    folder = ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern)
                                                  : std::filesystem::temp_directory_path();
    orvex_test::KeepLogInMemory();
    tmmodels_startup::ForCinema4D();
    host = std::make_unique<c4dstandin::host>();
    // The host's table is handed over before NewDocument and Build use the host.
    c4d_framework::KeepTable(host->Table());
    doc = &host->NewDocument();
    Build();
  }
  // Removes the folder with every file the benchmarks wrote; the error code is swallowed so
  // teardown cannot throw.
  ~bench_scene() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  void Build() {
    std::array<c4dstandin::material*, kMaterials> materials{};
    for (int m = 0; m < kMaterials; ++m) {
      c4dstandin::material& mat = doc->AddMaterial(U("Mat" + std::to_string(m)));
      // Each material gets two enabled channels with texture paths, two layers and a shader linked
      // through its data, so the export has textures, layers and a link to follow.
      mat.AddChannel(0, true).data.SetText(1002, U("C:\\tex\\mat" + std::to_string(m) + ".png")).SetReal(1004, 1.5);
      mat.AddChannel(6, true).data.SetText(1002, U("C:\\tex\\mat" + std::to_string(m) + "_bump.png"));
      mat.layers.push_back({0, true, u"Specular"});
      mat.layers.push_back({1, true, u"Reflection"});
      mat.data.SetReal(524336, 0.2).SetReal(512 + 524336, 0.3);
      c4dstandin::shader& shader = doc->AddShader(U("Chrome" + std::to_string(m)));
      shader.data.SetFilename(1000, U("C:\\tex\\chrome" + std::to_string(m) + ".png"));
      mat.data.SetLink(512 + 524355, &shader);
      materials[static_cast<size_t>(m)] = &mat;
    }
    for (int i = 0; i < kObjects; ++i) {
      object& o = doc->AddObject(U("Obj" + std::to_string(i)), 5100);
      o.SetOffset(10.0 * (i % 40), 0, 10.0 * (i / 40));
      // Points form a (kRows+1)×(kColumns+1) = 26×41 grid, 1,066 points; the height 0.01·((r·c) %
      // 7) keeps the surface from being flat.
      for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) o.points.insert(o.points.end(), {c * 0.25, 0.01 * ((r * c) % 7), r * 0.25});
      }
      tag& uvw = o.AddTag(5671, u"UVW");
      for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
          // a is the point at row r, column c; a row is kColumns+1 = 41 points long. For r = 1, c
          // = 2: a = 43 and the quad is {43, 44, 85, 84}.
          const int a = r * (kColumns + 1) + c;
          o.polygons.insert(o.polygons.end(), {a, a + 1, a + kColumns + 2, a + kColumns + 1});
          const double u0 = c / double(kColumns), u1 = (c + 1) / double(kColumns);
          const double v0 = r / double(kRows), v1 = (r + 1) / double(kRows);
          // One UVW entry per polygon, its four corners in the same order as the quad's points.
          uvw.uvw.push_back({u0, v0, 0, u1, v0, 0, u1, v1, 0, u0, v1, 0});
        }
      }
      o.AddTag(5612, u"Phong");
      // half = 500, so the segment 0..499 covers the first 500 polygons, twelve and a half rows of
      // 40.
      const int half = kRows * kColumns / 2;
      o.AddTag(5673, u"Half").segments = {{0, half - 1}};
      tag& base = o.AddTag(5616, u"Texture");
      // Materials rotate: object i gets materials i % 8 and (i + 1) % 8, so object 9 gets Mat1 and
      // Mat2; the second tag carries the text "half", matching the tag named Half.
      base.texture_material = materials[static_cast<size_t>(i % kMaterials)];
      tag& second = o.AddTag(5616, u"Texture");
      second.texture_material = materials[static_cast<size_t>((i + 1) % kMaterials)];
      second.data.SetText(1006, u"half");
    }
    for (int k = 0; k < kInstances; ++k) {
      object& inst = doc->AddObject(U("Inst" + std::to_string(k)), 5126);
      inst.SetOffset(5.0 * k, 100, 0);
      inst.data.SetLink(1001, doc->FindObject(U("Obj" + std::to_string(k * 5))));
    }
  }

  c4dhost_document Handle() { return host->DocumentHandle(*doc); }
};

// Function-local static: the scene is built once, on first use, shared by all three benchmarks and
// torn down at exit.
bench_scene& Scene() {
  static bench_scene scene;
  return scene;
}

void BM_SaveDocument(benchmark::State& state) {
  bench_scene& scene = Scene();
  const std::string path = (scene.folder / "bench.qgd").string();
  for (auto _ : state) {
    // A fresh context each iteration, so no state from the previous save carries over; each save
    // overwrites the same file.
    c4d_orvex_export_context context;
    const c4d_host_filename name = c4d_host_filename::FromString(c4d_host_string::FromText8(path.c_str()));
    benchmark::DoNotOptimize(c4d_orvex_export::ExportGeometry(context, name.Get(), scene.Handle(), 1, 1.0));
  }
}

// Materials, walk and polygon conversion: everything the save does besides
// writing the file.
void Convert(bench_scene& scene, c4d_orvex_export_context& context, tmxglscene_impexp& out) {
  // Sets the context the way a driver does before converting: materials first, then the walk
  // building nodes under root, then polygon conversion into out.
  const c4dhost_document handle = scene.Handle();
  context.document = handle;
  context.documents.PushBack(handle);
  const c4d_document doc(handle);
  c4d_orvex_export::ConvertMaterial(context, doc.GetFirstMaterial(), doc);
  c4d_orvex_node root(tmstring("top"), nullptr, tmmatrix4d());
  c4d_orvex_export::WalkObjects(context, doc.GetFirstObject(), nullptr, &root, false, 0, c4d_object());
  c4d_orvex_export::ConvertPolygonObject(context, out, 1.0);
}

void BM_PluginWork(benchmark::State& state) {
  bench_scene& scene = Scene();
  for (auto _ : state) {
    c4d_orvex_export_context context;
    tmxglscene_impexp out;
    Convert(scene, context, out);
    benchmark::DoNotOptimize(out.geometry_list.Count());
    // Cleared so the next Convert fills an empty scene.
    out.Clear();
  }
}

void BM_FileWrite(benchmark::State& state) {
  bench_scene& scene = Scene();
  c4d_orvex_export_context context;
  tmxglscene_impexp out;
  // Conversion runs once, outside the timed loop, so only Save is measured.
  Convert(scene, context, out);
  const tmstring path((scene.folder / "write.qgd").string().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(out.Save(path, tmstring()));
  out.Clear();
}

// The scene is large, so each benchmark runs two iterations and reports milliseconds.
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PluginWork)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FileWrite)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
