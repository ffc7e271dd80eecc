// Saving and loading a geometry-sized object (about 6 MiB of float and index lists) in
// each property file form: text, binary and compressed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"

namespace {

// RegisterMembers gives each member the name it carries in every file form. The order of the calls
// is the order the type's members are registered in.
struct bench_patch {
  static constexpr tmliteral kTypeName{"bench_patch"};
  uint32_t material = 0;
  tmslist<float> vertices;  // interleaved position, normal, uv
  tmslist<uint32_t> indices;
  static void RegisterMembers(tm2typeinfo<bench_patch>& type) {
    type.AddMember("material", &bench_patch::material);
    type.AddListMember("vertices", &bench_patch::vertices);
    type.AddListMember("indices", &bench_patch::indices);
  }
};

struct bench_geometry {
  static constexpr tmliteral kTypeName{"bench_geometry"};
  tmstring name;
  tmslist<bench_patch> patches;
  static void RegisterMembers(tm2typeinfo<bench_geometry>& type) {
    type.AddMember("name", &bench_geometry::name);
    type.AddListMember("patches", &bench_geometry::patches);
  }
};

// 16 patches of 8192 vertices (8 floats each) and 16384 triangles: a smooth surface,
// so neighbouring values are close as in a real model.
const bench_geometry& Geometry() {
  // The static lambda builds the geometry on the first call only. Every save then writes the same
  // object.
  static const bench_geometry geometry = [] {
    bench_geometry g;
    g.name = tmstring("fuselage");
    for (uint32_t p = 0; p < 16; ++p) {
      bench_patch* patch = g.patches.PushBackDefault();
      patch->material = p % 4;
      for (uint32_t v = 0; v < 8192; ++v) {
        // There are 128 columns and 64 rows, and u and w each run from 0 to 1. That gives 16 ×
        // 8192 × 8 floats × 4 bytes = 4 MiB of vertices, plus 16 × 16384 × 3 × 4 bytes = 3 MiB of
        // indices.
        const float u = float(v % 128) / 127.0f, w = float(v / 128) / 63.0f;
        const float values[8] = {u * 10.0f + float(p), w * 3.0f, u * w * 0.5f, 0.0f, 1.0f, 0.0f, u, w};
        for (float f : values) patch->vertices.PushBack(f);
      }
      for (uint32_t t = 0; t < 16384; ++t) {
        // base stops below 8000, so the largest index is 7999 + 128 = 8127, inside the 8192
        // vertices of a patch.
        const uint32_t base = (t / 2) % 8000;
        patch->indices.PushBack(base);
        patch->indices.PushBack(base + 1 + (t & 1) * 127);
        patch->indices.PushBack(base + 128);
      }
    }
    return g;
  }();
  return geometry;
}

tmstring BenchPath(const char* form) {
  const std::string path = "/tmp/tm2file_bench_" + std::to_string(::getpid()) + "." + form;
  return tmstring(path.c_str());
}

enum form { text_form, binary_form, compressed_form };

bool Save(form f, const tmstring& path) {
  // The save calls are handed a non-const pointer to the shared static geometry.
  bench_geometry& g = const_cast<bench_geometry&>(Geometry());
  const tm2typeinfobase& type = tm2typeinfo<bench_geometry>::Instance();
  // The text form uses the static SaveText. The other two go through a temporary tm2file, where
  // the bool chooses compression.
  if (f == text_form) return tm2file::SaveText(path, type, &g);
  return tm2file().SaveBinary(path, type, &g, f == compressed_form, tmstring());
}

// Each form gets its own extension, so the three variants never share a file.
const char* FormName(form f) { return f == text_form ? "txt" : f == binary_form ? "bin" : "qgd"; }

void BM_Save(benchmark::State& state) {
  tmlog::SetFileName(tmstring());
  const form f = form(state.range(0));
  const tmstring path = BenchPath(FormName(f));
  for (auto _ : state) {
    // Every iteration overwrites the same path, so only one file exists at a time.
    if (!Save(f, path)) state.SkipWithError("save failed");
  }
  state.counters["file_bytes"] = double(tmsysfile::GetSize(path));
  std::string native;
  // The path is converted to its native form so that std::remove gets a plain C string.
  tmsysfile::ToNativePath(path, native);
  std::remove(native.c_str());
}

void BM_Load(benchmark::State& state) {
  tmlog::SetFileName(tmstring());
  const form f = form(state.range(0));
  const tmstring path = BenchPath(FormName(f));
  // The file is written once, before timing, so only LoadFile and the patch check are measured.
  if (!Save(f, path)) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    bench_geometry g;
    tm2file file;
    // A load that returns true but yields other than 16 patches also counts as a failure.
    if (!file.LoadFile(path, {&tm2typeinfo<bench_geometry>::Instance(), &g}, tmstring()) ||
        g.patches.Count() != 16)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(g.patches.Data());
  }
  state.counters["file_bytes"] = double(tmsysfile::GetSize(path));
  std::string native;
  tmsysfile::ToNativePath(path, native);
  std::remove(native.c_str());
}

}  // namespace

// Each Arg passes the enum's value (0, 1 or 2) as range(0), which BM_Save casts back to form.
BENCHMARK(BM_Save)->Arg(text_form)->Arg(binary_form)->Arg(compressed_form)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(text_form)->Arg(binary_form)->Arg(compressed_form)->Unit(benchmark::kMillisecond);
