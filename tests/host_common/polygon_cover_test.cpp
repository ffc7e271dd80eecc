// The one triangulation of the hosts: what it gives for polygons an artist
// makes, flat or tilted in space, convex or not.
#include "hosts/common/polygon_cover.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
