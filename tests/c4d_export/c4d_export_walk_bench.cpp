// The object walk's scaling: a flat document whose every object is selected,
// a chain of reference files each holding a deep chain of objects, and
// instances of instances whose copies double with each level. Each prints the
// cost of one object (or copy): it stays flat when the walk is linear.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "hosts/c4d/c4d_standin_host.h"
#include "models/tmmodels_startup.h"
#include "tests/c4d_export/c4d_export_walk_support.h"
#include "tests/support/orvex_test_support.h"

namespace {

using c4dstandin::document;
using c4dstandin::object;

constexpr int32_t kNull = C4DHOST_OBJECT_NULL;
constexpr int32_t kInstance = C4DHOST_OBJECT_INSTANCE;
constexpr int32_t kReference = C4DHOST_OBJECT_REFERENCE;
constexpr int kLevelsPerFile = 199;

std::u16string U(const std::string& text) { return c4dstandin::Latin1(text); }

struct walk_host {
  std::unique_ptr<c4dstandin::host> host;
  document* doc = nullptr;

  walk_host() {
    orvex_test::KeepLogInMemory();
    tmmodels_startup::ForCinema4D();
    host = std::make_unique<c4dstandin::host>();
    c4d_framework::KeepTable(host->Table());
    doc = &host->NewDocument();
  }

  // The walk as a driver runs it; answers the nodes it made.
  uint64_t Walk(bool with_selection) {
    c4d_orvex_export_context context;
    c4d_orvex_node root(tmstring("top"), nullptr, tmmatrix4d());
    orvex_test::WalkDocument(context, host->DocumentHandle(*doc), with_selection, root);
    return context.nodes.Count();
  }
};

void PerItem(benchmark::State& state, uint64_t items) {
  state.counters["time_per_item"] =
      benchmark::Counter(static_cast<double>(items) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["items"] = static_cast<double>(items);
}

// N objects side by side, every one of them selected.
void BM_WalkSelectedObjects(benchmark::State& state) {
  walk_host h;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) h.doc->selection.push_back(&h.doc->AddObject(U("O" + std::to_string(i)), kNull));
  for (auto _ : state) {
    benchmark::DoNotOptimize(h.Walk(true));
  }
  PerItem(state, static_cast<uint64_t>(n));
}

// Reference files of 199 nested levels each, each file's deepest object
// referencing the next file: N levels in all.
void BM_WalkReferenceChain(benchmark::State& state) {
  walk_host h;
  const int levels = static_cast<int>(state.range(0));
  const int files = (levels + kLevelsPerFile - 1) / kLevelsPerFile;
  for (int f = 0; f < files; ++f) {
    const bool last = f + 1 == files;
    const std::u16string next = U("chain" + std::to_string(f + 1) + ".c4d");
    auto build = [f, last, next](document& d) {
      object* o = &d.AddObject(U("F" + std::to_string(f) + "_0"), kNull);
      for (int k = 1; k < kLevelsPerFile; ++k) o = &o->AddChild(U("F" + std::to_string(f) + "_" + std::to_string(k)), kNull);
      if (!last) o->AddChild(u"Ref", kReference).data.SetFilename(1000, next);
    };
    if (f == 0) {
      build(*h.doc);
    } else {
      h.host->RegisterFile(U("chain" + std::to_string(f) + ".c4d"), build);
    }
  }
  uint64_t nodes = 0;
  for (auto _ : state) {
    nodes = h.Walk(false);
    benchmark::DoNotOptimize(nodes);
  }
  PerItem(state, nodes);
}

// Levels of two instances of the level below: about 2^(levels + 1) copies.
void BM_ExpandInstancesOfInstances(benchmark::State& state) {
  walk_host h;
  object* below = &h.doc->AddObject(u"L0", kNull);
  for (int k = 1; k <= state.range(0); ++k) {
    object& level = h.doc->AddObject(U("L" + std::to_string(k)), kNull);
    level.AddChild(U("A" + std::to_string(k)), kInstance).data.SetLink(1001, below);
    level.AddChild(U("B" + std::to_string(k)), kInstance).data.SetLink(1001, below);
    below = &level;
  }
  uint64_t nodes = 0;
  for (auto _ : state) {
    nodes = h.Walk(false);
    benchmark::DoNotOptimize(nodes);
  }
  PerItem(state, nodes);
}

BENCHMARK(BM_WalkSelectedObjects)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The plug-in loads reference files 32 deep: 6,368 levels at most.
BENCHMARK(BM_WalkReferenceChain)->Arg(1000)->Arg(3000)->Arg(6368)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandInstancesOfInstances)->Arg(9)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace
