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

// Cuts the face over and over; reports the time over its corner count squared.
void CutFace(benchmark::State& state, const std::vector<polygon_cover::point>& face) {
  const double corners = static_cast<double>(face.size());
  polygon_cover cover;
  std::vector<polygon_cover::triangle> triangles;
  for (auto _ : state) {
    cover.Cut(face, triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
  if (triangles.size() + 2 != face.size()) state.SkipWithError("not every triangle");
  state.counters["time_per_corner_squared"] =
      benchmark::Counter(corners * corners * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CutSpiralFace(benchmark::State& state) {
  const unsigned corners = static_cast<unsigned>(state.range(0));
  // 40 corners a turn: a larger face winds more often.
  CutFace(state, orvex_test::SpiralPolygon(corners, corners / 40.0));
}

BENCHMARK(BM_CutSpiralFace)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A face whose outline touches itself everywhere: N / 5 thin triangular
// petals round the origin, all meeting there, each with a zero-width spike
// out of its outer corner. Every ear watches all the corners at the origin.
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
  CutFace(state, flower);
}

BENCHMARK(BM_CutFlowerFace)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
