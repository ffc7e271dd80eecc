// The one triangulation of the hosts: what it gives for polygons an artist
// makes, flat or tilted in space, convex or not.
#include "hosts/common/polygon_cover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spiral_polygon.h"

namespace {

using point = polygon_cover::point;
using triangle = polygon_cover::triangle;
using polygon = std::vector<point>;

point Cross(const point& a, const point& b, const point& c) {
  const point u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const point v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

double Dot(const point& a, const point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Twice the polygon's area as a vector along its normal (Newell).
point AreaVector(const polygon& p) {
  point n = {0, 0, 0};
  for (size_t k = 1; k + 1 < p.size(); ++k) {
    const point t = Cross(p[0], p[k], p[k + 1]);
    for (int i = 0; i < 3; ++i) n[i] += t[i];
  }
  return n;
}

// The plane z = 0 turned about (1, 1, 1) and moved away from the origin, so
// that the cut must work in the polygon's own plane.
polygon Tilted(const polygon& flat) {
  polygon out;
  const double s = 1.0 / std::sqrt(3.0);
  for (const point& p : flat) {
    // An orthonormal frame whose third axis is (1, 1, 1) / sqrt(3).
    const point e1 = {1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0};
    const point e2 = {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), -2 / std::sqrt(6.0)};
    out.push_back({10 + p[0] * e1[0] + p[1] * e2[0] + p[2] * s, -3 + p[0] * e1[1] + p[1] * e2[1] + p[2] * s,
                   7 + p[0] * e1[2] + p[1] * e2[2] + p[2] * s});
  }
  return out;
}

polygon Reversed(polygon p) { return polygon(p.rbegin(), p.rend()); }

polygon Star(unsigned points) {
  polygon p;
  for (unsigned k = 0; k < 2 * points; ++k) {
    const double r = k % 2 == 0 ? 2.0 : 0.5;
    p.push_back({r * std::cos(k * M_PI / points), r * std::sin(k * M_PI / points), 0});
  }
  return p;
}

// A bar 1 high with `teeth` teeth standing on it, each 1 wide and 3 high,
// 1 apart, the outer ones flush with the bar's ends.
polygon Comb(unsigned teeth) {
  const double width = 2.0 * teeth - 1;
  polygon p = {{0, 0, 0}, {width, 0, 0}};
  for (unsigned t = teeth; t-- > 0;) {
    const double right = 2.0 * t + 1;
    if (t + 1 != teeth) p.push_back({right, 1, 0});
    p.push_back({right, 4, 0});
    p.push_back({right - 1, 4, 0});
    if (t != 0) p.push_back({right - 1, 1, 0});
  }
  return p;
}

std::vector<triangle> Cut(const polygon& p) {
  polygon_cover cover;
  std::vector<triangle> out;
  cover.Cut(p, out);
  return out;
}

std::vector<triangle> Fan(size_t corners) {
  std::vector<triangle> fan;
  for (unsigned k = 1; k + 1 < corners; ++k) fan.push_back({0, k, k + 1});
  return fan;
}

// Concave polygons come as n - 2 triangles of their corners, none facing
// backwards, covering exactly the polygon's area: a fan would reach over the
// notches and count them twice.
TEST(polygon_cover, ConcavePolygonsAreCoveredExactly) {
  const polygon l_shape = {{2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}};
  // A square with a square hole, joined to the outline by a cut whose two
  // sides repeat a corner of each.
  const polygon holed = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0},
                         {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}, {1, 1, 0}};
  const struct {
    std::string name;
    polygon corners;
    double area;
  } cases[] = {
      {"L next to its notch", l_shape, 3},
      {"L tilted in space", Tilted(l_shape), 3},
      {"L turning clockwise", Reversed(l_shape), 3},
      {"star", Star(5), 10 * 0.5 * 2 * 0.5 * std::sin(M_PI / 5)},
      {"comb of 6 teeth", Comb(6), 11 + 6 * 3},
      {"square with a hole", holed, 12},
      {"spiral of 600 corners, tilted", Tilted(orvex_test::SpiralPolygon(600, 5)), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<triangle> cut = Cut(c.corners);
    ASSERT_EQ(cut.size(), c.corners.size() - 2);
    const point normal = AreaVector(c.corners);
    const double twice_area = std::sqrt(Dot(normal, normal));
    if (c.area > 0) {
      EXPECT_NEAR(twice_area / 2, c.area, 1e-9 * c.area);
    }
    double sum = 0;
    for (const triangle& t : cut) {
      for (unsigned k : t) ASSERT_LT(k, c.corners.size());
      const point n = Cross(c.corners[t[0]], c.corners[t[1]], c.corners[t[2]]);
      const double along = Dot(n, normal) / twice_area;
      EXPECT_GE(along, -1e-9 * twice_area) << t[0] << " " << t[1] << " " << t[2];
      sum += std::sqrt(Dot(n, n));
    }
    EXPECT_NEAR(sum, twice_area, 1e-9 * twice_area);
  }
}

// Triangles and convex polygons come as the fan around their first corner,
// in 3D and turning either way, also with corners that are straight, repeated
// or bent back only by the rounding of their float coordinates.
TEST(polygon_cover, ConvexPolygonsKeepTheFan) {
  polygon hexagon;
  for (int k = 0; k < 6; ++k) hexagon.push_back({std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 0});
  // A square tilted in space, as float coordinates: the two straight corners
  // of its first side lie off the side by the rounding of a float, one of
  // them to the outside.
  const polygon rounded = {{10.0f, -3.0f, 7.0f},
                           {10.1414213f, -3.14142132f, 7.0f},
                           {10.2828426f, -3.28284264f, 7.0f},
                           {10.7071066f, -3.70710683f, 7.0f},
                           {11.1153555f, -3.2988584f, 6.18350363f},
                           {10.4082479f, -2.59175181f, 6.18350363f}};
  const struct {
    std::string name;
    polygon corners;
  } cases[] = {
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"empty triangle", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
      {"quad", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}},
      {"hexagon tilted", Tilted(hexagon)},
      {"hexagon clockwise", Reversed(hexagon)},
      {"straight corner next to the first", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}},
      {"repeated corner", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
      {"first corner repeated last", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}},
      {"straight corners in float", rounded},
      {"corners on one line", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}, {5, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cut(c.corners), Fan(c.corners.size()));
  }
}

// Twice the signed area of the polygon's outline in the plane z = 0
// (the shoelace formula).
double Shoelace(const polygon& p) {
  double twice = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    const point& a = p[k];
    const point& b = p[(k + 1) % p.size()];
    twice += a[0] * b[1] - b[0] * a[1];
  }
  return twice;
}

// How often the outline in the plane z = 0 winds round (x, y), which lies on
// none of its edges.
int Winding(const polygon& p, double x, double y) {
  int winding = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    const point& a = p[k];
    const point& b = p[(k + 1) % p.size()];
    const double side = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    if (a[1] <= y && b[1] > y && side > 0) ++winding;
    if (a[1] > y && b[1] <= y && side < 0) --winding;
  }
  return winding;
}

// Checks that the cut of a polygon in the plane z = 0 covers it exactly:
// n - 2 triangles of its corners, none turning against it, each of some area
// inside it, their areas adding up to its own.
void ExpectExactCover(const polygon& p, const std::vector<triangle>& cut) {
  ASSERT_EQ(cut.size(), p.size() - 2);
  const double twice_area = Shoelace(p);
  const double sense = twice_area < 0 ? -1.0 : 1.0;
  const double scale = std::max(std::fabs(twice_area), 1.0);
  double sum = 0;
  for (const triangle& t : cut) {
    for (unsigned k : t) ASSERT_LT(k, p.size());
    const point& a = p[t[0]];
    const point& b = p[t[1]];
    const point& c = p[t[2]];
    const double twice = sense * Cross(a, b, c)[2];
    EXPECT_GE(twice, -1e-9 * scale) << "backwards: " << t[0] << " " << t[1] << " " << t[2];
    sum += std::fabs(twice);
    if (twice > 1e-6 * scale) {
      EXPECT_NE(Winding(p, (a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3), 0)
          << "outside: " << t[0] << " " << t[1] << " " << t[2];
    }
  }
  EXPECT_NEAR(sum, std::fabs(twice_area), 1e-9 * scale);
}

polygon Shifted(const polygon& p, size_t by) {
  polygon out;
  for (size_t k = 0; k < p.size(); ++k) out.push_back(p[(k + by) % p.size()]);
  return out;
}

// Weakly simple polygons, whose outline touches itself: a zero-width spike
// out of a corner or an edge, a slit into the polygon, two loops meeting at a
// corner. Each is covered exactly from every starting corner and in either
// turning sense; a fan, or ears clipped past the touching corners, reach out
// of the polygon.
TEST(polygon_cover, WeaklySimplePolygonsAreCoveredExactly) {
  const struct {
    std::string name;
    polygon corners;
    double area;
  } cases[] = {
      {"spike from a corner", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 3, 0}, {2, 2, 0}, {0, 2, 0}}, 4},
      {"spike from an edge", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}, {2, 1, 0}, {2, 2, 0}, {0, 2, 0}}, 4},
      {"spike back along an edge", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 2, 0}, {0, 2, 0}}, 4},
      {"slit into an edge", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {0, 2, 0}}, 4},
      {"bent slit", {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 4, 0}, {2, 2, 0}, {1, 1, 0}, {2, 2, 0}, {2, 4, 0},
                     {0, 4, 0}}, 16},
      {"loops touching at a corner", {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}}, 2},
      {"loops touching by a handle", {{0, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, {3, 0.5, 0}, {3, 0, 0}, {4, 0, 0},
                                      {4, 1, 0}, {3, 1, 0}, {3, 0.5, 0}, {1, 0.5, 0}, {1, 1, 0}, {0, 1, 0}}, 2},
  };
  for (const auto& c : cases) {
    for (size_t start = 0; start < c.corners.size(); ++start) {
      for (bool reversed : {false, true}) {
        SCOPED_TRACE(c.name + ", from corner " + std::to_string(start) + (reversed ? ", clockwise" : ""));
        const polygon p = reversed ? Reversed(Shifted(c.corners, start)) : Shifted(c.corners, start);
        EXPECT_NEAR(std::fabs(Shoelace(p)) / 2, c.area, 1e-12);
        ExpectExactCover(p, Cut(p));
      }
    }
  }
}

// A polygon that crosses itself has no cover; it still comes as n - 2
// triangles of its corners. Fewer than three corners make none.
TEST(polygon_cover, OddPolygonsStillGiveTheirTriangleCount) {
  const polygon cases[] = {
      {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}},
      {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {1, 1, 0}, {1, -1, 0}, {3, -1, 0}, {3, 2, 0}, {0, 2, 0}},
      {{0, 0, 0}, {1, 0, 0}},
      {},
  };
  for (const polygon& p : cases) {
    SCOPED_TRACE(p.size());
    const std::vector<triangle> cut = Cut(p);
    EXPECT_EQ(cut.size(), p.size() < 3 ? 0 : p.size() - 2);
    for (const triangle& t : cut) {
      for (unsigned k : t) EXPECT_LT(k, p.size());
    }
  }
}

// A random polygon star-shaped round `centre`: `corners` corners
// counter-clockwise, each within a fifth of its share of the turn from even
// spacing (so that the centre lies inside), between `inner` and `outer` from
// the centre; the first at angle `first`, on the outer radius.
polygon RandomStar(std::mt19937& random, unsigned corners, point centre, double inner, double outer, double first) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  polygon p;
  for (unsigned k = 0; k < corners; ++k) {
    const double angle = first + 2 * M_PI * (k == 0 ? 0.0 : k + 0.4 * (unit(random) - 0.5)) / corners;
    const double r = k == 0 ? outer : inner + (outer - inner) * unit(random);
    p.push_back({centre[0] + r * std::cos(angle), centre[1] + r * std::sin(angle), 0});
  }
  return p;
}

// Random simple polygons, and weakly simple ones made from them: with
// zero-width spikes out of and into corners and edges, with a hole joined to
// the outline by a cut, and two loops meeting at one corner. Each covers its
// shoelace area exactly, with no triangle outside it or facing backwards.
TEST(polygon_cover, RandomWeaklySimplePolygonsAreCoveredExactly) {
  std::mt19937 random(20261214);
  std::uniform_int_distribution<unsigned> corners(3, 14);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Zero-width spikes along the rays from `centre` through corners or edge
  // midpoints of a polygon star-shaped round it: inwards they stay inside
  // the polygon, outwards outside it.
  const auto add_spikes = [&](polygon& p, point centre, int spikes, bool inwards, bool outwards) {
    for (; spikes > 0; --spikes) {
      const size_t at = random() % p.size();
      point base = p[at];
      size_t insert = at + 1;
      if (random() % 2 == 0) {
        // From an edge's midpoint, which becomes a corner.
        const point& next = p[(at + 1) % p.size()];
        base = {(base[0] + next[0]) / 2, (base[1] + next[1]) / 2, 0};
        p.insert(p.begin() + static_cast<std::ptrdiff_t>(insert++), base);
      }
      const bool in = inwards && (!outwards || unit(random) < 0.5);
      const double reach = in ? 0.2 + 0.7 * unit(random) : 1.2 + unit(random);
      const point tip = {centre[0] + (base[0] - centre[0]) * reach, centre[1] + (base[1] - centre[1]) * reach, 0};
      p.insert(p.begin() + static_cast<std::ptrdiff_t>(insert), {tip, base});
    }
  };
  for (int round = 0; round < 3000; ++round) {
    const int kind = round % 4;
    const int spikes = round % 8 < 4 ? 0 : 1 + round % 3;
    polygon p;
    if (kind == 0 || kind == 1) {
      p = RandomStar(random, corners(random), {0, 0, 0}, 1, 2, 0);
      add_spikes(p, {0, 0, 0}, kind == 0 ? 0 : 1 + round % 3, true, true);
    } else if (kind == 2) {
      // A hole turning the other way, joined by a radial cut. Six corners or
      // more keep the outline's edges more than 1 from the centre.
      polygon outer = RandomStar(random, 3 + corners(random), {0, 0, 0}, 2, 3, 0);
      polygon hole = RandomStar(random, corners(random), {0, 0, 0}, 0.5, 1, 0);
      add_spikes(outer, {0, 0, 0}, spikes, false, true);
      add_spikes(hole, {0, 0, 0}, spikes, true, false);
      p = outer;
      p.push_back(outer[0]);
      p.push_back(hole[0]);
      for (size_t k = hole.size(); k-- > 1;) p.push_back(hole[k]);
      p.push_back(hole[0]);
    } else {
      // Two loops within touching circles, meeting where the circles do.
      polygon left = RandomStar(random, corners(random), {0, 0, 0}, 1, 2, 0);
      polygon right = RandomStar(random, corners(random), {4, 0, 0}, 1, 2, M_PI);
      right[0] = left[0];  // the same position to the bit
      add_spikes(left, {0, 0, 0}, spikes, true, false);
      add_spikes(right, {4, 0, 0}, spikes, true, false);
      p = left;
      p.insert(p.end(), right.begin(), right.end());
    }
    p = Shifted(p, random() % p.size());
    if (round % 16 >= 8) p = Reversed(p);
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectExactCover(p, Cut(p));
    if (testing::Test::HasFailure()) {
      std::ostringstream corners_text;
      corners_text.precision(17);
      for (const point& q : p) corners_text << "{" << q[0] << ", " << q[1] << ", 0}, ";
      FAIL() << corners_text.str();
    }
  }
}

// Random polygons with their corners on a small grid: they cross themselves,
// repeat corners and run back along their own edges. None has a single area,
// but each comes as n - 2 triangles of its corners, and the cut ends.
TEST(polygon_cover, RandomTangledPolygonsStillGiveTheirTriangleCount) {
  std::mt19937 random(7);
  std::uniform_int_distribution<unsigned> corners(3, 16);
  std::uniform_int_distribution<int> grid(0, 3);
  polygon_cover cover;
  std::vector<triangle> cut;
  for (int round = 0; round < 5000; ++round) {
    polygon p(corners(random));
    for (point& q : p) q = {static_cast<double>(grid(random)), static_cast<double>(grid(random)), 0};
    cover.Cut(p, cut);
    ASSERT_EQ(cut.size(), p.size() - 2) << "round " << round;
    for (const triangle& t : cut) {
      for (unsigned k : t) ASSERT_LT(k, p.size()) << "round " << round;
    }
  }
}

}  // namespace
