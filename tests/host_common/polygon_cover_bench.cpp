// The cost of cutting a spiral face of N corners into triangles, the hard case
// of ear clipping: nearly half its corners are reflex, and its ears lie far
// apart. Prints the time over N squared, which stays flat when the cut costs
// at most the square of the corner count.
#include <benchmark/benchmark.h>

#include <vector>

#include "hosts/common/polygon_cover.h"
#include "tests/support/spiral_polygon.h"

namespace {

void BM_CutSpiralFace(benchmark::State& state) {
  const unsigned corners = static_cast<unsigned>(state.range(0));
  // 40 corners a turn: a larger face winds more often.
  const std::vector<polygon_cover::point> spiral = orvex_test::SpiralPolygon(corners, corners / 40.0);
  polygon_cover cover;
  std::vector<polygon_cover::triangle> triangles;
  for (auto _ : state) {
    cover.Cut(spiral, triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
  if (triangles.size() + 2 != corners) state.SkipWithError("not every triangle");
  const double squared = static_cast<double>(corners) * static_cast<double>(corners);
  state.counters["time_per_corner_squared"] =
      benchmark::Counter(squared * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CutSpiralFace)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
