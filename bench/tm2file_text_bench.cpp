// Writing and reading whole text property files: a text twin of a geometry
// file is a long list of objects, each with a few leaves and a large list.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tmlog.h"

namespace {

// This type is separate from tm2file_bench's bench_patch, since each lives in its own file's
// anonymous namespace.
struct bench_patch {
  static constexpr tmliteral kTypeName{"bench_patch"};
  tmstring name;
  int32_t material = 0;
  tmslist<float> vertices;
  static void RegisterMembers(tm2typeinfo<bench_patch>& type) {
    type.AddMember("name"_tml, &bench_patch::name);
    type.AddMember("material"_tml, &bench_patch::material);
    type.AddListMember("vertices"_tml, &bench_patch::vertices);
  }
};

struct bench_scene {
  static constexpr tmliteral kTypeName{"bench_scene"};
  tmslist<bench_patch> patches;
  static void RegisterMembers(tm2typeinfo<bench_scene>& type) {
    type.AddListMember("patches"_tml, &bench_scene::patches);
  }
};

void Fill(bench_scene& scene, int64_t patches) {
  for (int64_t p = 0; p < patches; ++p) {
    bench_patch* patch = scene.patches.PushBackDefault();
    patch->name = tmstring("patch");
    patch->material = static_cast<int32_t>(p);
    // Each patch gets 240 floats, from -10 up to 239 × 0.37 - 10 = 78.43.
    for (int i = 0; i < 240; ++i) patch->vertices.PushBack(static_cast<float>(i) * 0.37f - 10.0f);
  }
}

void BM_WriteText(benchmark::State& state) {
  bench_scene scene;
  Fill(scene, state.range(0));
  uint64_t bytes = 0;
  for (auto _ : state) {
    // A fresh buffer each iteration means the timing includes growing it from empty.
    tmslist<uint8_t> out;
    tm2file::WriteText(out, tm2typeinfo<bench_scene>::Instance(), &scene);
    // The text is the same length every iteration, so the last count serves for the throughput.
    bytes = out.Count();
    benchmark::DoNotOptimize(out.Data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_WriteText)->Arg(16)->Arg(256);

void BM_LoadText(benchmark::State& state) {
  tmlog::SetFileName(tmstring());
  bench_scene scene;
  Fill(scene, state.range(0));
  tmslist<uint8_t> file;
  // The text is written once, before timing. Each load then parses it into a fresh scene with a
  // fresh link context.
  tm2file::WriteText(file, tm2typeinfo<bench_scene>::Instance(), &scene);
  for (auto _ : state) {
    bench_scene back;
    tm2link_context links;
    tm2file::LoadText(file.Data(), file.Count(),
                      tm2typed_pointer{&tm2typeinfo<bench_scene>::Instance(), &back}, links);
    benchmark::DoNotOptimize(back.patches.Data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(file.Count() * state.iterations()));
}
// The runs use 16 and 256 patches, which show how the cost grows with the length of the list.
BENCHMARK(BM_LoadText)->Arg(16)->Arg(256);

}  // namespace
