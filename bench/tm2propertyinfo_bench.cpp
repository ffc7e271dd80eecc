// Cost of moving large scalar lists through the property descriptors: the
// vertex and index lists of a geometry dominate both file forms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/tm2propertyinfo.h"

namespace {

struct mesh {
  static constexpr tmliteral kTypeName{"bench_mesh"};
  tmslist<float> vertices;
  tmslist<uint32_t> indices;
  static void RegisterMembers(tm2typeinfo<mesh>& type) {
    type.AddListMember("vertices", &mesh::vertices);
    type.AddListMember("indices", &mesh::indices);
  }
};

mesh MakeMesh(int64_t n) {
  mesh m;
  for (int64_t i = 0; i < n; ++i) {
    // Indices are i × 7, at most 7,340,025 for 2^20 items, which fits in uint32_t.
    m.vertices.PushBack(static_cast<float>(i) * 0.37f - 1000.0f);
    m.indices.PushBack(static_cast<uint32_t>(i * 7));
  }
  return m;
}

const tm2propertyinfo& Vertices() {
  // The lookup is dereferenced directly, so "vertices" must match the name registered above.
  return *tm2typeinfo<mesh>::Instance().FindProperty(tmliteral("vertices").hash);
}

void BM_FloatListWriteText(benchmark::State& state) {
  mesh m = MakeMesh(state.range(0));
  for (auto _ : state) {
    tmstring text;
    Vertices().WriteText(text, &m);
    benchmark::DoNotOptimize(text.Length());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloatListWriteText)->Arg(1 << 16);

void BM_FloatListReadText(benchmark::State& state) {
  mesh m = MakeMesh(state.range(0));
  tmstring text;
  Vertices().WriteText(text, &m);
  for (auto _ : state) {
    // The text is read back into the mesh it came from, so the list is replaced each time rather
    // than built from empty.
    Vertices().ReadText(&m, text);
    benchmark::DoNotOptimize(m.vertices.Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloatListReadText)->Arg(1 << 16);

void BM_FloatListBinaryRoundTrip(benchmark::State& state) {
  mesh m = MakeMesh(state.range(0));
  for (auto _ : state) {
    tmslist<uint8_t> out;
    Vertices().WriteBinary(out, &m);
    // The read starts at offset 0 and covers the whole buffer that was just written.
    Vertices().ReadBinary(0, out, out.Count(), &m);
    benchmark::DoNotOptimize(m.vertices.Count());
  }
  // Four bytes per float, so 2^20 items make 4 MiB per iteration.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 4);
}
BENCHMARK(BM_FloatListBinaryRoundTrip)->Arg(1 << 20);

}  // namespace
