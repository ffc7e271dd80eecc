// The scene text reader's scaling in what it resolves when a document is
// complete: N objects, each linking another object and a shader, holding a
// texture tag of a material of its own, and selected. Prints the cost of one
// object: it stays flat when the reader is linear. The same document without
// links, tag materials and selects gives the cost of building it alone, which
// grows somewhat with the document's memory (about 3 KB an object) too.
#include <benchmark/benchmark.h>

#include <string>

#include "hosts/c4d/c4d_scene_text.h"

namespace {

std::string SceneText(int n, bool resolved) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    // Links point anywhere in the document, also forward.
    const std::string linked = std::to_string((static_cast<long long>(i) * 7919) % n);
    text += "material M" + k + "\n";
    text += "shader S" + k + " 1000=file:s" + k + ".png\n";
    if (resolved) {
      text += "object O" + k + " 5100 1001=link:O" + linked + " 1002=link:S" + k + "\n";
      text += "  tag 5616 T material=M" + k + "\n";
      text += "select O" + k + "\n";
    } else {
      text += "object O" + k + " 5100 1001=0 1002=0\n";
      text += "  tag 5616 T\n";
    }
  }
  return text;
}

void ReadScene(benchmark::State& state, bool resolved) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = SceneText(n, resolved);
  for (auto _ : state) {
    c4dstandin::document doc;
    std::string error;
    if (!c4dstandin::ReadSceneText(text, doc, nullptr, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(doc.selection.size());
  }
  state.counters["time_per_item"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["items"] = static_cast<double>(n);
}

void BM_ReadSceneTextLinksAndSelects(benchmark::State& state) { ReadScene(state, true); }
void BM_ReadSceneTextNothingToResolve(benchmark::State& state) { ReadScene(state, false); }

// Several rounds also of the largest document, so that its first round's
// fresh memory does not count as reading.
BENCHMARK(BM_ReadSceneTextLinksAndSelects)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSceneTextNothingToResolve)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
