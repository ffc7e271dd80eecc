// The material merge and the material indices of the geometry file at 10^3 to
// 10^5 materials, every second one equal to the one before it: alone, on an
// exchange scene of one patch a material, and in a whole save of as many quads,
// each with a material of its own. Each prints the cost of one material: it
// stays flat when both are linear (comparing every pair was quadratic).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosts/c4d/c4d_standin_host.h"
#include "models/tmmodels_startup.h"
#include "models/tmtexturevalue.h"
#include "models/tmxglscene_impexp.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_merge.h"
#include "tests/support/orvex_test_support.h"

namespace {

std::u16string U(const std::string& text) { return c4dstandin::Latin1(text); }

void PerMaterial(benchmark::State& state, uint64_t materials) {
  state.counters["time_per_material"] =
      benchmark::Counter(static_cast<double>(materials) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["materials"] = static_cast<double>(materials);
}

// N exchange materials with one texture each; materials 2k and 2k + 1 differ
// only in their names.
struct material_set {
  std::vector<std::unique_ptr<tmxglmaterial_impexp>> materials;

  explicit material_set(int n) {
    for (int i = 0; i < n; ++i) {
      auto m = std::make_unique<tmxglmaterial_impexp>(tmstring(("m" + std::to_string(i)).c_str()));
      m->shader_hint = tmstring("wall_t1");
      const tmstring name(("t" + std::to_string(i / 2) + ".png").c_str());
      tmtexturevalue value(1, 0, 0, 1.0f, 0, 1.0f, name, name);
      tmtexture_ref texture = tmtexturevalue::CreateShared(value);
      tmxglmaterial_impexp::AppendTexture(m->texture_list, tmstring("diffuse"), texture);
      materials.push_back(std::move(m));
    }
  }

  // A scene of one geometry with one patch a material.
  void Fill(tmxglscene_impexp& scene) const {
    tmxglgeometry_impexp* geometry = scene.geometry_list.PushBackDefault();
    for (const auto& m : materials) {
      scene.material_list.PushBack(m.get());
      geometry->patch_list.PushBackDefault()->material = m.get();
    }
  }
};

void BM_MergeAndIndexMaterials(benchmark::State& state) {
  orvex_test::KeepLogInMemory();
  tmmodels_startup::ForCinema4D();
  const int n = static_cast<int>(state.range(0));
  const material_set set(n);
  for (auto _ : state) {
    state.PauseTiming();
    tmxglscene_impexp scene;
    set.Fill(scene);
    state.ResumeTiming();
    c4d_orvex_export::MergeEqualMaterials(scene);
    scene.ResolveMaterialIds();
    benchmark::DoNotOptimize(scene.material_list.Count());
    state.PauseTiming();
    scene.Clear();
    state.ResumeTiming();
  }
  PerMaterial(state, static_cast<uint64_t>(n));
}

// A document of N quads, each with a host material of its own, materials 2k
// and 2k + 1 with one shader, saved through the geometry driver: materials,
// walk, conversion, merge and the geometry file. (Shaders rather than
// textures: the process-wide texture registry scans its list at every last
// release, which would be measured here too.)
void BM_SaveManyMaterials(benchmark::State& state) {
  orvex_test::KeepLogInMemory();
  tmmodels_startup::ForCinema4D();
  std::string pattern = (std::filesystem::temp_directory_path() / "c4d_merge_bench_XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data()) != nullptr
                                           ? std::filesystem::path(pattern)
                                           : std::filesystem::temp_directory_path();
  {
    c4dstandin::host host;
    c4d_framework::KeepTable(host.Table());
    c4dstandin::document& doc = host.NewDocument();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
      c4dstandin::material& mat = doc.AddMaterial(U("Mat" + std::to_string(i)));
      c4dstandin::param shader;
      shader.type = 130;
      shader.text = U("shader" + std::to_string(i / 2));
      mat.AddUser(1, u"shader", shader);
      c4dstandin::object& o = doc.AddObject(U("Quad" + std::to_string(i)), C4DHOST_OBJECT_POLYGON);
      o.SetOffset(2.0 * (i % 300), 0, 2.0 * (i / 300));
      o.points = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
      o.polygons = {0, 1, 2, 3};
      o.AddTag(5671, u"UVW").uvw = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}};
      o.AddTag(5616, u"Texture").texture_material = &mat;
    }
    const std::string path = (folder / "many.qgd").string();
    const c4dhost_document handle = host.DocumentHandle(doc);
    for (auto _ : state) {
      c4d_orvex_export_context context;
      const c4d_host_filename name = c4d_host_filename::FromString(c4d_host_string::FromText8(path.c_str()));
      benchmark::DoNotOptimize(c4d_orvex_export::ExportGeometry(context, name.Get(), handle, 1, 1.0));
    }
    PerMaterial(state, static_cast<uint64_t>(n));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

BENCHMARK(BM_MergeAndIndexMaterials)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveManyMaterials)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
