// The cost of cutting a spiral face of N corners into triangles, the hard case
// of ear clipping: nearly half its corners are reflex, and its ears lie far
// apart; and of a face of N corners whose outline touches itself at every
// turn. Prints the time over N squared, which stays flat when the cut costs
// at most the square of the corner count.
#include <benchmark/benchmark.h>

#include <cmath>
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

// A face whose outline touches itself everywhere: N / 5 thin triangular
// petals round the origin, all meeting there, each with a zero-width spike
// out of its tip. Every corner at the origin is watched by every ear.
void BM_CutFlowerFace(benchmark::State& state) {
  const unsigned petals = static_cast<unsigned>(state.range(0)) / 5;
  std::vector<polygon_cover::point> flower;
  for (unsigned k = 0; k < petals; ++k) {
    const double a = 2 * M_PI * k / petals;
    const double b = 2 * M_PI * (k + 0.5) / petals;
    flower.push_back({0, 0, 0});
    flower.push_back({10 * std::cos(a), 10 * std::sin(a), 0});
    flower.push_back({12 * std::cos(a), 12 * std::sin(a), 0});
    flower.push_back({10 * std::cos(a), 10 * std::sin(a), 0});
    flower.push_back({10 * std::cos(b), 10 * std::sin(b), 0});
  }
  const unsigned corners = static_cast<unsigned>(flower.size());
  polygon_cover cover;
  std::vector<polygon_cover::triangle> triangles;
  for (auto _ : state) {
    cover.Cut(flower, triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
  if (triangles.size() + 2 != corners) state.SkipWithError("not every triangle");
  const double squared = static_cast<double>(corners) * static_cast<double>(corners);
  state.counters["time_per_corner_squared"] =
      benchmark::Counter(squared * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_CutFlowerFace)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
