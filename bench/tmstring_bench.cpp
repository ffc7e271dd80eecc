// Appends, copies and UTF-8 output of strings, and list appends: the work the
// text writers and readers do per value.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/tmslist.h"
#include "core/tmstring.h"

namespace {

void AppendChars(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    tmstring s;
    // The characters cycle a to z, and each string starts empty, so growth is timed too.
    for (int64_t i = 0; i < n; ++i) s.AppendChar(static_cast<char>('a' + i % 26));
    benchmark::DoNotOptimize(s.Data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// The two runs are a name-length string of 40 characters and a long 32768-character one.
BENCHMARK(AppendChars)->Arg(40)->Arg(32768);

void CopyShortString(benchmark::State& state) {
  const tmstring name("tmxglgeometry_reference_impexp");
  for (auto _ : state) {
    tmstring copy(name);
    benchmark::DoNotOptimize(copy.Data());
  }
}
BENCHMARK(CopyShortString);

void HashName(benchmark::State& state) {
  const tmstring name("vertex_format");
  for (auto _ : state) benchmark::DoNotOptimize(name.Hash());
}
BENCHMARK(HashName);

void ToUtf8(benchmark::State& state) {
  tmstring text;
  // Every seventh character is U+00E9, which takes two UTF-8 bytes. That makes 4682 of them, so
  // the output is 32768 + 4682 = 37450 bytes.
  for (int i = 0; i < 32768; ++i) text.AppendWideChar(i % 7 == 0 ? char16_t(0xE9) : char16_t(u'a' + i % 26));
  for (auto _ : state) {
    tmslist<uint8_t> out;
    text.ToUtf8(out);
    benchmark::DoNotOptimize(out.Data());
  }
  // Throughput counts two input bytes per UTF-16 unit, not the UTF-8 bytes written.
  state.SetBytesProcessed(state.iterations() * 32768 * 2);
}
BENCHMARK(ToUtf8);

void PushBackStrings(benchmark::State& state) {
  const tmstring value("element");
  for (auto _ : state) {
    tmslist<tmstring> list;
    // Each PushBack copies the same value into a list that starts empty each iteration.
    for (int i = 0; i < 1000; ++i) list.PushBack(value);
    benchmark::DoNotOptimize(list.Data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(PushBackStrings);

}  // namespace
