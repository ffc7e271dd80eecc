// The exporter's own work against the file writes it drives, on a scene of
// 1,000,000 triangles: 1,000 mesh nodes (999 of 1,000 triangles, instances of
// four objects, and one skinned mesh of 10,000 vertices), four materials, two
// uv channels, 30 animated bones over 100 frames. The log stays in memory, so
// the figures hold the conversion and the geometry and animation files only.
//
//   convert: walk, material conversion, mesh conversion, animation sampling
//   write:   geometry file and animation files of the converted scene
//   export:  both, as one geometry export runs them
// The process's peak resident memory is reported as peak_rss_mb.
//
// Scaling of the scene walk, 10^3 to 10^5 nodes (s_per_node stays flat when the
// walk is linear):
//   walk_instances: that many nodes showing one mesh object
//   walk_deep_chain: a chain of that many nested nodes, world transforms
//                    computed anew each run

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "hosts/max/max_scene.h"
#include "max/orvexexp.h"
#include "max/orvexexp_export.h"
#include "max/orvexexp_material.h"
#include "max/orvexexp_names.h"
#include "max/orvexexp_walk.h"
#include "tests/support/orvex_test_support.h"

namespace {

// Builds one large synthetic scene lazily and shared by the three export benchmarks, then times
// either the conversion steps, the file writes of one converted scene, or the whole geometry
// export over it. Convert mirrors the order of a geometry export: materials are converted and
// merged before the node walk, because mesh conversion reads the merged records, and animation
// tracks are gathered on the exporter for Write to save. The walk benchmarks build their own small
// scenes per size and install each only for the length of Walk. 999 instanced mesh nodes plus the
// skinned mesh give 999 × 1,000 + 1,000 = 1,000,000 triangles.
constexpr int kMeshNodes = 999;
constexpr int kTrianglesPerMesh = 1000;
constexpr int kSkinVertices = 10000;
constexpr int kSkinTriangles = 1000;
constexpr int kBones = 30;
// 100 frames of 160 ticks each, 16,000 ticks in all.
constexpr int kEndTick = 100 * 160;

// Lays vertices on a grid 100 wide: vertex 250 sits at (50, 2, sin 5) with uv (0.5, 0.02).
// Triangle t uses vertices 3t to 3t+2, modulo the vertex count. With 3,000 vertices and 1,000
// triangles every vertex is used once, while the 10,000-vertex skin mesh uses only its first
// 3,000.
void FillMesh(max_mesh_data& mesh, int vertices, int triangles) {
  for (int i = 0; i < vertices; ++i) {
    const float x = static_cast<float>(i % 100);
    const float y = static_cast<float>(i / 100);
    mesh.vertices.push_back({x, y, std::sin(x * 0.1f)});
    mesh.normals.push_back({0, 0, 1});
    mesh.tex_vertices.push_back({x / 100.0f, y / 100.0f});
  }
  mesh.AddChannel(1);
  mesh.AddChannel(2);  // may move the first channel
  // References are taken only after both channels exist, since adding channel 2 may move channel
  // 1.
  max_map_channel& one = *mesh.Channel(1);
  max_map_channel& two = *mesh.Channel(2);
  for (int i = 0; i < vertices; ++i) {
    one.vertices.push_back({mesh.tex_vertices[i].x, mesh.tex_vertices[i].y, 0});
    // Channel 2 holds the same coordinates as channel 1 with u and v swapped, so the two channels
    // differ.
    two.vertices.push_back({mesh.tex_vertices[i].y, mesh.tex_vertices[i].x, 0});
  }
  for (int t = 0; t < triangles; ++t) {
    igame_face face;
    for (int j = 0; j < 3; ++j) {
      const uint32_t v = static_cast<uint32_t>((t * 3 + j) % vertices);
      face.vert[j] = face.norm[j] = face.tex_coord[j] = v;
    }
    // Material ids alternate between 0 and 1, one for each of the two sub-materials in every
    // multi-material.
    face.material_id = t % 2;
    mesh.faces.push_back(face);
    one.faces.push_back({face.vert[0], face.vert[1], face.vert[2]});
    two.faces.push_back({face.vert[0], face.vert[1], face.vert[2]});
  }
}

// Owns the benchmark scene together with its installation. Because Scene keeps it in a
// function-local static, the scene stays installed for the rest of the process.
struct bench_scene {
  max_scene scene;
  std::unique_ptr<max_scene_installation> installation;

  bench_scene() {
    scene.SetRange(0, kEndTick);
    max_scene_material* materials[4];
    for (int m = 0; m < 4; ++m) {
      materials[m] = scene.AddMaterial(u"material " + std::u16string(1, static_cast<char16_t>(u'a' + m)));
      materials[m]->AddTextureMap(igame_slot_diffuse).SetBitmap(u"maps\\tex" + std::u16string(1, u'0' + m) + u".png");
    }
    max_scene_material* multi[2];
    // Multi 0 holds materials a and b, multi 1 holds c and d. Only these two multi-materials are
    // added as root materials.
    for (int m = 0; m < 2; ++m) {
      multi[m] = scene.AddMaterial(u"multi", u"Multi/Sub-Object");
      multi[m]->SetMulti(true);
      multi[m]->AddSubMaterial(materials[2 * m]).AddSubMaterial(materials[2 * m + 1]);
      scene.AddRootMaterial(multi[m]);
    }
    max_scene_object* objects[4];
    for (max_scene_object*& object : objects) {
      object = scene.AddObject(igame_kind_mesh);
      FillMesh(object->Mesh(), 3 * kTrianglesPerMesh, kTrianglesPerMesh);
    }
    max_scene_object* bone_object = scene.AddObject(igame_kind_bone);
    max_scene_node* parent = nullptr;
    std::vector<max_scene_node*> bones;
    // Each bone is the parent of the next, so the bones form one chain of 30.
    for (int b = 0; b < kBones; ++b) {
      parent = scene.AddNode(u"bone " + std::u16string(1, static_cast<char16_t>(u'A' + b)), parent, bone_object);
      const float phase = static_cast<float>(b);
      parent->SetLocalFunction([phase](int tick) {
        // Bone b turns about z by 0.0001 × tick + 0.01 × b radians, passed as a half-angle
        // quaternion. For example, bone 0 reaches 1.6 radians at tick 16,000.
        const float angle = 0.0001f * static_cast<float>(tick) + phase * 0.01f;
        return GMatrix::Compose({0, 1, 0}, Quat(0, 0, std::sin(angle / 2), std::cos(angle / 2)), {1, 1, 1});
      });
      bones.push_back(parent);
    }
    for (int n = 0; n < kMeshNodes; ++n) {
      // Node n shows object n % 4 with multi-material n % 2 and sits at x = n. This gives four
      // objects shared among 999 nodes.
      max_scene_node* node = scene.AddNode(u"part " + max_text::FromUtf8(std::to_string(n)), nullptr, objects[n % 4]);
      node->SetMaterial(multi[n % 2]);
      node->SetLocalTM(GMatrix::Compose({static_cast<float>(n), 0, 0}, Quat(), {1, 1, 1}));
    }
    max_scene_object* skinned = scene.AddObject(igame_kind_mesh);
    FillMesh(skinned->Mesh(), kSkinVertices, kSkinTriangles);
    max_scene_skin& skin = skinned->AddSkin();
    for (max_scene_node* bone : bones) skin.AddBone(bone);
    for (int v = 0; v < kSkinVertices; ++v) {
      // Vertex v is weighted 0.7 to bone v % 30 and 0.3 to the next bone, wrapping around. Vertex
      // 59, for instance, is split between bone 29 and bone 0.
      const int b = v % kBones;
      skin.SetVertex(v, {{bones[b]->GetNodeId(), 0.7f}, {bones[(b + 1) % kBones]->GetNodeId(), 0.3f}});
    }
    scene.AddNode(u"skin", nullptr, skinned)->SetMaterial(multi[0]);
    // The installation is made only after every material, object and node has been added.
    installation = std::make_unique<max_scene_installation>(&scene);
  }
};

// The scene is built on the first call. Each benchmark calls this before its timed loop, so
// construction is never timed.
bench_scene& Scene() {
  static bench_scene scene;
  return scene;
}

std::string Folder() {
  // mkdtemp runs once and fills in the XXXXXX of the pattern. Every later call returns that same
  // folder.
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "max_export_benchXXXXXX").string();
    return std::string(::mkdtemp(pattern.data()));
  }();
  return folder;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is taken as kilobytes, as Linux reports it, so dividing by 1024 gives megabytes.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The conversion steps of a geometry export, into `exchange`.
void Convert(orvexexp& exporter, orvexexp_material_records& records, tmxglscene_impexp& exchange) {
  IGameScene* scene = GetIGameInterface();
  scene->Initialise(false);
  scene->SetStaticFrame(0);
  exporter.start_tick = scene->GetStartTick();
  exporter.end_tick = scene->GetEndTick();
  // With ticks 0 to 16,000 the duration is 16,000 / 4,800 ≈ 3.33.
  exporter.duration = static_cast<double>(static_cast<float>(exporter.end_tick - exporter.start_tick) / 4800.0f);
  for (int i = 0; i < scene->GetRootMaterialCount(); ++i) exporter.ConvertMaterialByClass(scene->GetRootMaterial(i), records);
  // Records are merged before any mesh is converted, because ConvertMesh takes the merged records.
  records.Merge();
  tmslist<orvexexp_node> nodes;
  for (int i = 0; i < scene->GetTopLevelNodeCount(); ++i) exporter.WalkNode(scene, scene->GetTopLevelNode(i), nodes, 0);
  for (orvexexp_node& record : nodes) {
    IGameObject* object = record.node->GetIGameObject();
    if (object == nullptr || object->GetKind() != igame_kind_mesh) continue;
    tmxglgeometry_impexp geometry = exporter.ConvertMesh(static_cast<igame_mesh*>(object), record.name, records);
    // Geometry with no patches is dropped, and neither it nor its track reaches the exchange.
    if (geometry.patch_list.IsEmpty()) continue;
    const bool skinned = geometry.skinned;
    // The skinned flag and the name are copied before the geometry is moved into the exchange,
    // which leaves the moved-from object unusable for them.
    const tmstring name = geometry.name;
    exchange.AppendGeometry(static_cast<tmxglgeometry_impexp&&>(geometry));
    // Only non-skinned geometry gets a node animation track sampled over the whole tick range.
    if (!skinned) {
      tmxgl_animation_sequence track;
      track.geometry_name_list.PushBack(name);
      track.geometry_name = name;
      exporter.SampleNodeAnimation(track, exporter.start_tick, exporter.end_tick, exporter.UnitFactor(), record.node);
      exporter.track_list.PushBackMove(static_cast<tmxgl_animation_sequence&&>(track));
    }
  }
  // Runs after every mesh has been converted, so the material list reflects all meshes.
  records.ListInUse(exchange.material_list);
}

void Write(orvexexp& exporter, tmxglscene_impexp& exchange) {
  const tmstring path((Folder() + "/bench.qgd").c_str());
  exchange.Save(path, tmstring());
  // Animation files are written next to the geometry file, using the bone and track lists gathered
  // by Convert.
  tmxgl_animation::ExportFiles(0, path, exporter.duration, exporter.bone_list, exporter.track_list);
}

void BM_convert(benchmark::State& state) {
  orvex_test::KeepLogInMemory();
  Scene();
  uint64_t triangles = 0;
  for (auto _ : state) {
    orvexexp exporter;
    orvexexp_material_records records;
    tmxglscene_impexp exchange;
    Convert(exporter, records, exchange);
    // Holds the count from the last of the three iterations, each of which starts from a fresh
    // exporter.
    triangles = exporter.polygons;
    state.PauseTiming();
    // The exchange and the shared summary are cleared with the timer paused, so the next run
    // starts empty and cleanup is not timed.
    exchange.Clear();
    orvexexp_summary::Clear();
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_convert)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_write(benchmark::State& state) {
  orvex_test::KeepLogInMemory();
  Scene();
  orvexexp exporter;
  orvexexp_material_records records;
  tmxglscene_impexp exchange;
  // Conversion runs once outside the loop, and each iteration rewrites the same files from the
  // same converted scene.
  Convert(exporter, records, exchange);
  orvexexp_summary::Clear();
  for (auto _ : state) Write(exporter, exchange);
  state.counters["peak_rss_mb"] = PeakRssMb();
  // The exchange is cleared only after the peak memory has been read, so the figure includes the
  // converted scene.
  exchange.Clear();
}
BENCHMARK(BM_write)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_export(benchmark::State& state) {
  orvex_test::KeepLogInMemory();
  Scene();
  const tmstring path((Folder() + "/export.qgd").c_str());
  for (auto _ : state) {
    orvexexp exporter;
    uint64_t materials = 0;
    // The material count written back by ExportGeometry is not read here.
    exporter.ExportGeometry(false, path, tmstring(), materials);
    state.PauseTiming();
    orvexexp_summary::Clear();
    state.ResumeTiming();
  }
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_export)->Unit(benchmark::kMillisecond)->Iterations(3);

// The walk of an object export over the installed scene, as ExportGeometry
// starts it.
void Walk(benchmark::State& state, max_scene& scene, int nodes) {
  max_scene_installation installation(&scene);
  for (auto _ : state) {
    state.PauseTiming();
    // Resetting is paused work, so each timed walk recomputes world transforms from scratch.
    scene.Changed();  // no world transform kept from the last run
    orvexexp exporter;
    exporter.working_export_type = orvexexp_type_object;
    tmslist<orvexexp_node> records;
    state.ResumeTiming();
    scene.Initialise(false);
    for (int i = 0; i < scene.GetTopLevelNodeCount(); ++i) exporter.WalkNode(&scene, scene.GetTopLevelNode(i), records, 0);
    for (orvexexp_node& record : records) {
      // Asking each record's object for its transform forces the world transform to be computed
      // inside the timed part.
      if (IGameObject* object = record.node->GetIGameObject()) benchmark::DoNotOptimize(object->GetIGameObjectTM());
    }
    benchmark::DoNotOptimize(records.Count());
  }
  // Seconds per node of one walk: flat from 10^3 to 10^5 when the walk is linear.
  state.counters["s_per_node"] = benchmark::Counter(
      static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_walk_instances(benchmark::State& state) {
  orvex_test::KeepLogInMemory();
  const int n = static_cast<int>(state.range(0));
  max_scene scene;
  max_scene_object* object = scene.AddObject(igame_kind_mesh);
  FillMesh(object->Mesh(), 3, 1);
  // All n nodes are top-level and share the one 3-vertex object, so sizes 1,000, 10,000 and
  // 100,000 differ only in node count.
  for (int i = 0; i < n; ++i) scene.AddNode(u"copy " + max_text::FromUtf8(std::to_string(i)), nullptr, object);
  Walk(state, scene, n);
}
BENCHMARK(BM_walk_instances)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

void BM_walk_deep_chain(benchmark::State& state) {
  orvex_test::KeepLogInMemory();
  const int n = static_cast<int>(state.range(0));
  max_scene scene;
  max_scene_object* helper = scene.AddObject(igame_kind_helper);
  max_scene_node* parent = nullptr;
  // n − 1 helper levels each move 1 along z under the one before, and the mesh leaf makes the
  // total n nodes. The scene has a single top-level node with the leaf at depth n − 1.
  for (int i = 0; i + 1 < n; ++i) {
    parent = scene.AddNode(u"level", parent, helper);
    parent->SetLocalTM(GMatrix::Compose({0, 0, 1}, Quat(), {1, 1, 1}));
  }
  max_scene_object* mesh = scene.AddObject(igame_kind_mesh);
  FillMesh(mesh->Mesh(), 3, 1);
  scene.AddNode(u"leaf", parent, mesh);
  Walk(state, scene, n);
}
BENCHMARK(BM_walk_deep_chain)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
