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
      // The corners of one side lie on the edges of the other: they stop no
      // ear on that side.
      {"spike divided otherwise on each side", {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {5, 2, 0}, {6, 2, 0}, {8, 2, 0},
                                                {7, 2, 0}, {5, 2, 0}, {4, 2, 0}, {4, 4, 0}, {0, 4, 0}}, 16},
      {"hole joined by a cut divided otherwise on each side",
       {{0, 0, 0}, {12, 0, 0}, {12, 6, 0}, {11, 6, 0}, {9, 6, 0}, {8, 6, 0}, {8, 3, 0}, {3, 3, 0}, {3, 9, 0},
        {8, 9, 0}, {8, 6, 0}, {10, 6, 0}, {12, 6, 0}, {12, 12, 0}, {0, 12, 0}}, 114},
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

// The property the hosts stand on, wherever a face lies and however finely it
// is divided: a table of faces (C faces of 8 to 8192 segments on each arc,
// combs, stars, slivers, weakly simple faces) is placed in random planes in
// space at 0, 10^3, 10^5 and 10^6 from the origin, its corners rounded to
// float, and cut turning either way from many starting corners. Each time the
// triangles' own areas add up to the face's (Newell) area and none faces
// against the face, both up to what the rounding of its corners explains.
//
// Rounding: with r half the spacing of floats at the face's largest
// coordinate, a triangle that faces back has its corner across its longest
// side (of length L) at most 8 r beyond that side: the cover takes corners
// within 4 r of a line, in its plane seen along an axis, as on it, which in
// the face's own plane is at most 4 sqrt(3) r < 8 r. The areas may exceed the
// face's area only by such triangles: by at most twice the area of each
// triangle thinner than 8 r. In the plane the cover sees the face in (along
// the normal's largest axis), where it judges corners, no triangle turns
// back across its longest side by more than the cover's 4 r.
//
// Far out, rounding to float moves corners by up to 1/32 m (10^6) and
// 1/256 m (10^5): a face divided more finely than that is no longer the
// face. There each face is scaled up by a power of two until its finest
// detail (a C face's segment, a sliver's width) spans at least 16 float
// steps; the 256-segment C face 10^3 out and the 1 m stars 10^5 out keep
// their size, as artists draw them. Faces of up to 5000 corners are also
// scaled down to a detail of 8 to 16, 4 to 8 and 2 to 4 float steps, where
// rounding has bent every corner by a good part of the detail, and random
// faces only a few float steps across are cut as well
// (FacesOfAFewFloatStepsAreCoveredExactly).
//
// Every starting corner is tried for faces of up to 64 corners, in two
// planes at each distance. A cut costs up to the square of the corner count,
// so larger faces are started from corners spread over the outline: 16 for
// up to 1200 corners, 4 for up to 5000, and the 16386 corners of the
// 8192-segment C face from one corner in one plane at each distance (its
// first corner of the outer arc, or of the inner arc, in turn), each cut
// turning both ways. That keeps the run to seconds in the normal build. The
// sanitizer build (no optimisation) and the 32-bit build (run by qemu-i386)
// run some 40 times slower: there larger faces are started from 4 corners
// (1 above 1200), the 8192-segment C face is cut once, at the origin from
// its first corner, 100 of the 400 random stars are cut, faces of more than
// 600 corners are not scaled down, and 2000 of the 20000 faces of a few
// float steps are cut.
namespace cover_property {

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__) || defined(__i386__)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

// The float steps of detail below 16 tried away from the origin, for faces
// of up to kFewStepsCorners corners.
constexpr double kFewSteps[] = {2, 4, 8};
constexpr size_t kFewStepsCorners = kSlowBuild ? 600 : 5000;

using flat = std::array<double, 2>;

struct face_shape {
  std::string name;
  std::vector<flat> outline;  // counter-clockwise, exact
  double detail;              // its finest length: what rounding must not blur
};

// A "C": the ring between radii 1 and 0.9 from 30 to 330 degrees, `segments`
// straight segments along each arc; 2 segments + 2 corners.
face_shape CFace(unsigned segments) {
  face_shape f{"C face of " + std::to_string(segments) + " segments", {}, 0};
  const double from = M_PI / 6;
  const double sweep = 5 * M_PI / 3;
  for (unsigned k = 0; k <= segments; ++k) {
    const double a = from + sweep * k / segments;
    f.outline.push_back({std::cos(a), std::sin(a)});
  }
  for (unsigned k = segments + 1; k-- > 0;) {
    const double a = from + sweep * k / segments;
    f.outline.push_back({0.9 * std::cos(a), 0.9 * std::sin(a)});
  }
  f.detail = 0.9 * sweep / segments;
  return f;
}

face_shape FromPolygon(const std::string& name, const polygon& p, double detail) {
  face_shape f{name, {}, detail};
  for (const point& q : p) f.outline.push_back({q[0], q[1]});
  return f;
}

// A thin bar of 10 by 0.01 whose long sides are divided into `pieces` each
// (convex, with straight corners), and a thin ring piece of 90 degrees
// between radii 1 and 0.99 with `pieces` segments on each arc (concave).
face_shape Bar(unsigned pieces) {
  face_shape f{"sliver bar of " + std::to_string(pieces) + " pieces", {}, 0.01};
  for (unsigned k = 0; k < pieces; ++k) f.outline.push_back({10.0 * k / pieces, 0});
  for (unsigned k = 0; k < pieces; ++k) f.outline.push_back({10.0 - 10.0 * k / pieces, 0.01});
  return f;
}

face_shape Arc(unsigned pieces) {
  face_shape f{"sliver arc of " + std::to_string(pieces) + " pieces", {}, 0.01};
  for (unsigned k = 0; k <= pieces; ++k) {
    const double a = M_PI / 2 * k / pieces;
    f.outline.push_back({std::cos(a), std::sin(a)});
  }
  for (unsigned k = pieces + 1; k-- > 0;) {
    const double a = M_PI / 2 * k / pieces;
    f.outline.push_back({0.99 * std::cos(a), 0.99 * std::sin(a)});
  }
  f.detail = std::min(0.01, 0.99 * M_PI / 2 / pieces);
  return f;
}

// Finely divided, notched, thin and touching faces.
std::vector<face_shape> Shapes(const std::string& family) {
  std::vector<face_shape> shapes;
  if (family == "c") {
    for (unsigned segments : {8u, 64u, 256u, 1024u, 8192u}) shapes.push_back(CFace(segments));
  } else if (family == "comb_star") {
    shapes.push_back(FromPolygon("comb of 6 teeth", Comb(6), 1));
    shapes.push_back(FromPolygon("comb of 200 teeth", Comb(200), 1));
    shapes.push_back(FromPolygon("star of 5 points", Star(5), 0.5));
    // Stars of 1 m: 5 to 24 corners 0.2 to 1 m from
    // their centre.
    std::mt19937 random(39);
    for (int k = 0; k < (kSlowBuild ? 100 : 400); ++k) {
      const unsigned corners = 5 + static_cast<unsigned>(random() % 20);
      face_shape f = FromPolygon("random star " + std::to_string(k),
                                 RandomStar(random, corners, {0, 0, 0}, 0.2, 1, 0), 0.2);
      shapes.push_back(f);
    }
  } else if (family == "sliver") {
    for (unsigned pieces : {1u, 20u, 500u}) shapes.push_back(Bar(pieces));
    for (unsigned pieces : {16u, 512u}) shapes.push_back(Arc(pieces));
  } else {
    // Those of WeaklySimplePolygonsAreCoveredExactly, and a square with a
    // hole joined to the outline by a cut. Rounded in a random plane, the
    // corners of a cut divided otherwise on each side fall off the other
    // side's edges by a hair: the hole joined by such a cut came out at
    // about twice its area, triangles facing backwards.
    const std::pair<const char*, polygon> weak[] = {
        {"spike from a corner", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 3, 0}, {2, 2, 0}, {0, 2, 0}}},
        {"spike from an edge",
         {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 0}, {2, 1, 0}, {2, 2, 0}, {0, 2, 0}}},
        {"spike back along an edge", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 2, 0}, {0, 2, 0}}},
        {"slit into an edge",
         {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {0, 2, 0}}},
        {"bent slit",
         {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 4, 0}, {2, 2, 0}, {1, 1, 0}, {2, 2, 0}, {2, 4, 0},
          {0, 4, 0}}},
        {"loops touching at a corner", {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}}},
        {"loops touching by a handle",
         {{0, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, {3, 0.5, 0}, {3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0},
          {3, 0.5, 0}, {1, 0.5, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"spike divided otherwise on each side",
         {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {5, 2, 0}, {6, 2, 0}, {8, 2, 0}, {7, 2, 0}, {5, 2, 0}, {4, 2, 0},
          {4, 4, 0}, {0, 4, 0}}},
        {"hole joined by a cut divided otherwise on each side",
         {{0, 0, 0}, {12, 0, 0}, {12, 6, 0}, {11, 6, 0}, {9, 6, 0}, {8, 6, 0}, {8, 3, 0}, {3, 3, 0},
          {3, 9, 0}, {8, 9, 0}, {8, 6, 0}, {10, 6, 0}, {12, 6, 0}, {12, 12, 0}, {0, 12, 0}}},
        {"square with a hole",
         {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}, {1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0},
          {1, 1, 0}}},
    };
    for (const auto& [name, corners] : weak) shapes.push_back(FromPolygon(name, corners, 0.5));
  }
  return shapes;
}

// Half the spacing of floats at `largest`.
double Rounding(double largest) { return largest > 0 ? std::ldexp(1.0, std::ilogb(largest) - 24) : 0.0; }

// A random plane: two orthonormal axes in space.
void RandomAxes(std::mt19937& random, point& e1, point& e2) {
  std::normal_distribution<double> normal;
  point a, b;
  do {
    a = {normal(random), normal(random), normal(random)};
    b = {normal(random), normal(random), normal(random)};
    const double a_length = std::sqrt(Dot(a, a));
    for (double& x : a) x /= a_length;
    const double along = Dot(a, b);
    for (int i = 0; i < 3; ++i) b[i] -= along * a[i];
  } while (!(Dot(b, b) > 1e-6));
  const double b_length = std::sqrt(Dot(b, b));
  for (double& x : b) x /= b_length;
  e1 = a;
  e2 = b;
}

// What is wrong with the cut of `p` (float corners): empty when nothing.
std::string CoverFault(const polygon& p, const std::vector<triangle>& cut) {
  std::ostringstream fault;
  if (cut.size() != p.size() - 2) return "the cut has " + std::to_string(cut.size()) + " triangles";
  const auto rel = [&](unsigned k) { return point{p[k][0] - p[0][0], p[k][1] - p[0][1], p[k][2] - p[0][2]}; };
  point normal = {0, 0, 0};
  double largest = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    for (double x : p[k]) largest = std::max(largest, std::fabs(x));
    if (k == 0 || k + 1 == p.size()) continue;
    const point t = Cross(rel(0), rel(static_cast<unsigned>(k)), rel(static_cast<unsigned>(k + 1)));
    for (int i = 0; i < 3; ++i) normal[i] += t[i];
  }
  const double twice_area = std::sqrt(Dot(normal, normal));
  const double reach = 8 * Rounding(largest);
  // The plane the cover sees the face in, along the largest axis of the same
  // normal, where it judges corners: there no triangle turns against the face
  // by more than kReach (4) roundings across its longest side (the rounding
  // of all three coordinates, at least the cover's of the two it sees).
  int drop = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (std::fabs(normal[axis]) > std::fabs(normal[drop])) drop = axis;
  }
  const int u = (drop + 1) % 3;
  const int v = (drop + 2) % 3;
  const double sense = normal[drop] < 0 ? -1.0 : 1.0;
  double sum = 0;
  double allowed = 1e-9 * twice_area;
  int backwards = 0;
  double worst = 0;
  int seen_backwards = 0;
  double seen_worst = 0;
  for (const triangle& t : cut) {
    for (unsigned k : t) {
      if (k >= p.size()) return "a triangle names corner " + std::to_string(k);
    }
    const point a = rel(t[0]), b = rel(t[1]), c = rel(t[2]);
    const double seen = sense * ((b[u] - a[u]) * (c[v] - a[v]) - (b[v] - a[v]) * (c[u] - a[u]));
    double seen_longest = 0;
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
      seen_longest = std::max(seen_longest, std::hypot(y[u] - x[u], y[v] - x[v]));
    }
    if (seen < -4 * Rounding(largest) * seen_longest) {
      ++seen_backwards;
      seen_worst = std::max(seen_worst, -seen / seen_longest / Rounding(largest));
    }
    const point n = Cross(a, b, c);
    const double own = std::sqrt(Dot(n, n));
    const double along = twice_area > 0 ? Dot(n, normal) / twice_area : 0.0;
    double longest = 0;
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
      const point d = {y[0] - x[0], y[1] - x[1], y[2] - x[2]};
      longest = std::max(longest, std::sqrt(Dot(d, d)));
    }
    sum += own;
    allowed += 2 * std::min(own, reach * longest);
    if (along < -reach * longest) {
      ++backwards;
      worst = std::max(worst, -along / 2);
    }
  }
  if (backwards > 0) fault << backwards << " triangles face back, the largest of area " << worst << "; ";
  if (seen_backwards > 0) {
    fault << seen_backwards << " triangles turn back in the plane seen, up to " << seen_worst
          << " roundings beyond their longest side; ";
  }
  if (sum - twice_area > allowed) {
    fault << "the triangles' areas add up to " << sum / 2 << " for a face of " << twice_area / 2 << "; ";
  }
  return fault.str();
}

// Cuts `placed` from every corner, turning either way, counting the cuts and
// the faulty covers; the first ten faults are reported with the corners cut.
void CutEveryWay(polygon_cover& cover, const polygon& placed, const std::string& what, int& cuts, int& faults) {
  std::vector<triangle> cut;
  for (size_t start = 0; start < placed.size(); ++start) {
    for (bool reversed : {false, true}) {
      const polygon p = reversed ? Reversed(Shifted(placed, start)) : Shifted(placed, start);
      cover.Cut(p, cut);
      ++cuts;
      const std::string fault = CoverFault(p, cut);
      if (fault.empty()) continue;
      if (++faults <= 10) {
        std::ostringstream text;
        text.precision(9);
        for (const point& q : p) text << "{" << q[0] << ", " << q[1] << ", " << q[2] << "}, ";
        ADD_FAILURE() << what << ": " << fault << text.str();
      }
    }
  }
}

// Cuts every face of a family everywhere; counts and names the faults.
void CheckFamily(const std::string& family) {
  std::mt19937 random(20260139);
  polygon_cover cover;
  std::vector<triangle> cut;
  int cuts = 0;
  int faults = 0;
  // The planes of the faces whose detail is a few float steps, apart, so
  // that the other faces keep theirs.
  std::mt19937 fine_random(20261214);
  for (const face_shape& shape : Shapes(family)) {
    const double offsets[] = {0.0, 1e3, 1e5, 1e6};
    for (int offset_index = 0; offset_index < 4; ++offset_index) {
      const double offset = offsets[offset_index];
      // The finest detail at least 16 float steps long; away from the
      // origin also 8 to 16, 4 to 8 and 2 to 4 steps (2 steps being the
      // cover's kReach roundings), where rounding bends every corner.
      std::vector<double> scales = {1};
      const double step = 2 * Rounding(offset + 10);
      while (shape.detail * scales[0] < 16 * step) scales[0] *= 2;
      if (offset > 0 && shape.outline.size() <= kFewStepsCorners) {
        for (double steps : kFewSteps) {
          double scale = scales[0];
          while (shape.detail * scale >= 2 * steps * step) scale /= 2;
          if (scale != scales[0]) scales.push_back(scale);
        }
      }
      // Two planes at each scale.
      for (size_t pass = 0; pass < 2 * scales.size(); ++pass) {
        const double scale = scales[pass / 2];
        const int plane = static_cast<int>(pass % 2);
        std::mt19937& random_plane = pass < 2 ? random : fine_random;
        point e1, e2;
        RandomAxes(random_plane, e1, e2);
        point centre = {0, 0, 0};
        if (offset > 0) {
          point direction, unused;
          RandomAxes(random_plane, direction, unused);
          for (int i = 0; i < 3; ++i) centre[i] = offset * direction[i];
        }
        polygon placed;
        for (const flat& q : shape.outline) {
          point r;
          for (int i = 0; i < 3; ++i) {
            r[i] = static_cast<float>(centre[i] + scale * (q[0] * e1[i] + q[1] * e2[i]));
          }
          placed.push_back(r);
        }
        // Starting corners, each cut turning both ways: all of them up to
        // 64 corners, else spread over the outline, fewer the larger the
        // face (a cut costs up to the square of its corners); a C face is
        // started from its first corner of each arc in turn.
        const size_t n = placed.size();
        std::vector<size_t> starts;
        if (n <= 64) {
          for (size_t k = 0; k < n; ++k) starts.push_back(k);
        } else {
          const size_t spread = kSlowBuild ? (n <= 1200 ? 4 : 1) : n <= 1200 ? 16 : n <= 5000 ? 4 : 1;
          for (size_t k = 0; k < spread; ++k) starts.push_back((k * n) / spread + k % 3);
          if (family == "c") starts[0] = (plane + offset_index) % 2 == 0 ? 0 : n / 2;
        }
        if (n > 5000 && (plane > 0 || (kSlowBuild && offset > 0))) continue;
        for (size_t start : starts) {
          for (bool reversed : {false, true}) {
            if (n > 5000 && kSlowBuild && reversed) continue;
            const polygon p = reversed ? Reversed(Shifted(placed, start)) : Shifted(placed, start);
            cover.Cut(p, cut);
            ++cuts;
            const std::string fault = CoverFault(p, cut);
            if (fault.empty()) continue;
            if (++faults <= 10) {
              ADD_FAILURE() << shape.name << " at " << offset << " (scaled " << scale << "), plane " << plane
                            << ", from corner " << start << (reversed ? ", clockwise" : "") << ": " << fault;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(faults, 0) << "of " << cuts << " cuts";
}

// Whether the outline of `p` (float corners) crosses or touches itself, or
// repeats a corner, in the plane the cover sees it in: along the largest
// axis of its Newell normal, relative to its first corner, where the tests
// are exact for corners a few float steps apart.
bool TouchesItself(const polygon& p) {
  const size_t n = p.size();
  point normal = {0, 0, 0};
  std::vector<point> rel;
  for (const point& q : p) rel.push_back({q[0] - p[0][0], q[1] - p[0][1], q[2] - p[0][2]});
  for (size_t k = 1; k + 1 < n; ++k) {
    const point t = Cross(rel[0], rel[k], rel[k + 1]);
    for (int i = 0; i < 3; ++i) normal[i] += t[i];
  }
  int drop = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (std::fabs(normal[axis]) > std::fabs(normal[drop])) drop = axis;
  }
  const int u = (drop + 1) % 3;
  const int v = (drop + 2) % 3;
  const auto side = [&](size_t a, size_t b, size_t c) {
    const double s =
        (rel[b][u] - rel[a][u]) * (rel[c][v] - rel[a][v]) - (rel[b][v] - rel[a][v]) * (rel[c][u] - rel[a][u]);
    return (s > 0) - (s < 0);
  };
  // Whether c, on the line through a and b, lies within their bounds.
  const auto within = [&](size_t a, size_t b, size_t c) {
    return std::min(rel[a][u], rel[b][u]) <= rel[c][u] && rel[c][u] <= std::max(rel[a][u], rel[b][u]) &&
           std::min(rel[a][v], rel[b][v]) <= rel[c][v] && rel[c][v] <= std::max(rel[a][v], rel[b][v]);
  };
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (rel[i][u] == rel[j][u] && rel[i][v] == rel[j][v]) return true;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t a = i, b = (i + 1) % n;
    for (size_t j = i + 1; j < n; ++j) {
      const size_t c = j, d = (j + 1) % n;
      if (c == b || d == a) {
        // Neighbouring edges meet at one corner; they touch elsewhere only
        // when the far corner of one lies on the other.
        const size_t shared = c == b ? b : a;
        const size_t far_one = shared == b ? a : b;
        const size_t far_other = shared == b ? d : c;
        if (side(far_one, shared, far_other) == 0 &&
            (within(far_one, shared, far_other) || within(shared, far_other, far_one))) {
          return true;
        }
        continue;
      }
      const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
      if (s1 * s2 < 0 && s3 * s4 < 0) return true;
      if ((s1 == 0 && within(a, b, c)) || (s2 == 0 && within(a, b, d)) || (s3 == 0 && within(c, d, a)) ||
          (s4 == 0 && within(c, d, b))) {
        return true;
      }
    }
  }
  return false;
}

// A random sliver (in the plane z = 0, exact): `corners` corners along a line
// `length` long, each up to `jitter` to its left, but for its ends, the first
// corner at 0 and the second last at `length`; the last, up to `jitter` to
// its right, lies up to half the length behind the first, so that the
// outline runs out in small steps and back in one long edge that passes
// close by the first.
polygon JitteredSliver(std::mt19937& random, unsigned corners, double length, double jitter) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> along = {0};
  for (unsigned k = 2; k < corners - 1; ++k) along.push_back(length * unit(random));
  std::sort(along.begin() + 1, along.end());
  along.push_back(length);
  along.push_back(-0.5 * length * unit(random));
  polygon p;
  for (size_t k = 0; k + 1 < along.size(); ++k) {
    const bool end = k == 0 || k + 2 == along.size();
    p.push_back({along[k], end ? 0.0 : jitter * unit(random), 0});
  }
  p.push_back({along.back(), -jitter * unit(random), 0});
  return p;
}

// Random faces whose corners lie only a few float steps apart, far from the
// origin (300 to 10^6): slivers that run out in small steps off a line and
// back in one edge (JitteredSliver: 5 to 12 corners, 16 to 128 float steps
// long, off the line by up to 1, 2 or 4 steps), and stars of 5 to 12 corners
// 8 to 128 steps across, as wide or thinned to a tenth. Half lie on the float
// grid of a plane along the axes, where corners meet lines and one another
// exactly; half in random planes, their corners rounded to float. Rounding
// bends them at every corner, and leaves many touching or crossing
// themselves: each face whose outline stays simple in the plane the cover
// sees it in is cut from every corner, turning either way, and covered
// exactly. A corner on the edge that clipping a sliver's tip made let the
// outline cross itself, from one cut in a few hundred.
void CheckFewStepFaces(int faces) {
  std::mt19937 random(44);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  polygon_cover cover;
  int cuts = 0;
  int faults = 0;
  const double offsets[] = {300, 1e3, 1e5, 1e6};
  for (int face = 0; face < faces; ++face) {
    const double offset = offsets[face % 4];
    const double step = 2 * Rounding(offset);
    const bool sliver = (face / 4) % 2 == 0;
    const bool grid = (face / 8) % 2 == 0;
    const unsigned corners = 5 + static_cast<unsigned>(random() % 8);
    const double length = std::ldexp(8.0 + 8.0 * unit(random), static_cast<int>(random() % 4));
    const double jitter = std::ldexp(1.0, static_cast<int>(random() % 3));
    const polygon shape =
        sliver ? JitteredSliver(random, corners, std::max(16.0, length), jitter)
               : RandomStar(random, corners, {0, 0, 0}, 0.1 * length, 0.5 * length, 2 * M_PI * unit(random));
    const double thin = sliver || random() % 2 == 0 ? 1.0 : 0.1;
    point e1, e2, direction, unused;
    RandomAxes(random, e1, e2);
    RandomAxes(random, direction, unused);
    const int axis = static_cast<int>(random() % 3);
    const double turn = 2 * M_PI * unit(random);
    polygon placed;
    for (const point& q : shape) {
      // Thinned and turned in its plane.
      const double x = q[0] * std::cos(turn) - thin * q[1] * std::sin(turn);
      const double y = q[0] * std::sin(turn) + thin * q[1] * std::cos(turn);
      point r;
      if (grid) {
        r[axis] = static_cast<float>(offset + step * std::round(x));
        r[(axis + 1) % 3] = static_cast<float>(offset + step * std::round(y));
        r[(axis + 2) % 3] = static_cast<float>(offset);
      } else {
        for (int i = 0; i < 3; ++i) {
          r[i] = static_cast<float>(offset * direction[i] + step * (x * e1[i] + y * e2[i]));
        }
      }
      placed.push_back(r);
    }
    if (TouchesItself(placed)) continue;
    CutEveryWay(cover, placed, "face " + std::to_string(face) + " at " + std::to_string(offset), cuts, faults);
  }
  EXPECT_EQ(faults, 0) << "of " << cuts << " cuts";
}

}  // namespace cover_property

TEST(polygon_cover_property, CFacesAreCoveredExactlyEverywhere) { cover_property::CheckFamily("c"); }
TEST(polygon_cover_property, CombsAndStarsAreCoveredExactlyEverywhere) {
  cover_property::CheckFamily("comb_star");
}
TEST(polygon_cover_property, SliversAreCoveredExactlyEverywhere) { cover_property::CheckFamily("sliver"); }
TEST(polygon_cover_property, FacesOfAFewFloatStepsAreCoveredExactly) {
  cover_property::CheckFewStepFaces(cover_property::kSlowBuild ? 2000 : 20000);
}
// Thin faces whose outline, once the tip of the sliver is clipped as a
// zero-width spike, runs through another corner (corners counted from 0): a
// face 300 m out of 7 float corners a few float steps across, whose corner 1
// lies exactly on the edge from corner 4 to corner 6 that clipping corner 5
// makes; and one on the float grid at 1024 (in steps of 2^-13 m), whose
// corner 3 lies on the edge from corner 5 to corner 0 that clipping corner 6
// makes. That clip let the outline cross itself: from their first corners
// the triangles came to 2.4 and 1.4 times the faces' areas, one turning back
// across its longest side by 29 and 4.8 roundings in the plane seen, where
// the cover allows 4. Both are now covered from every corner, turning either
// way: in the plane the cover sees them in, no triangle turns back and their
// areas add up to the face's.
TEST(polygon_cover_property, ThinFacesWithACornerOnAClippedEdgeAreCoveredExactly) {
  const double step = std::ldexp(1.0, -13);
  const auto grid = [&](double x, double y) { return point{1024 + x * step, 1024 + y * step, 1024}; };
  const struct {
    std::string name;
    polygon corners;
    int u, v;  // the axes of the plane the cover sees it in
  } cases[] = {
      {"sliver 300 m out",
       {{-302.962219f, -263.063965f, -41.6039238f},
        {-302.962097f, -263.064148f, -41.6028709f},
        {-302.962036f, -263.065155f, -41.6023483f},
        {-302.962006f, -263.065155f, -41.6021996f},
        {-302.962006f, -263.065186f, -41.6021233f},
        {-302.962006f, -263.065186f, -41.602047f},
        {-302.962219f, -263.06311f, -41.6036186f}},
       1, 2},
      {"sliver on the float grid",
       {grid(0, 0), grid(-4, 11), grid(-12, 29), grid(-14, 42), grid(-20, 52), grid(-19, 57), grid(3, -7)},
       0, 1},
  };
  for (const auto& c : cases) {
    for (size_t start = 0; start < c.corners.size(); ++start) {
      for (bool reversed : {false, true}) {
        SCOPED_TRACE(c.name + ", from corner " + std::to_string(start) + (reversed ? ", clockwise" : ""));
        const polygon p = reversed ? Reversed(Shifted(c.corners, start)) : Shifted(c.corners, start);
        const std::vector<triangle> cut = Cut(p);
        EXPECT_EQ(cover_property::CoverFault(p, cut), "");
        const int u = c.u, v = c.v;
        const auto seen = [&](unsigned a, unsigned b, unsigned d) {
          return (p[b][u] - p[a][u]) * (p[d][v] - p[a][v]) - (p[b][v] - p[a][v]) * (p[d][u] - p[a][u]);
        };
        double face = 0;
        for (unsigned k = 1; k + 1 < p.size(); ++k) face += seen(0, k, k + 1);
        double sum = 0;
        for (const triangle& t : cut) {
          EXPECT_GE(seen(t[0], t[1], t[2]) * face, 0) << t[0] << " " << t[1] << " " << t[2];
          sum += std::fabs(seen(t[0], t[1], t[2]));
        }
        EXPECT_NEAR(sum, std::fabs(face), 1e-12 * std::fabs(face));
      }
    }
  }
}

TEST(polygon_cover_property, WeaklySimpleFacesAreCoveredExactlyEverywhere) {
  cover_property::CheckFamily("weakly_simple");
}

// A square of 12 with a hole of 5 by 6 joined to its side by a cut 4 long,
// each side of the cut divided at up to three random half-steps of its own,
// placed in a random plane from the origin to 10^6 out, its finest division
// 2 to 16 float steps long, and rounded to float: the corners of each side
// lie on the other side's edges only up to rounding. Cut from every corner,
// turning either way, it is covered exactly. Taken exactly, the cut's
// corners stopped every ear near it, and the clip taken instead faced
// backwards: about one cut in twelve came out at up to twice the face's area.
TEST(polygon_cover_property, CutsDividedOtherwiseAreCoveredExactlyInAnyPlane) {
  using namespace cover_property;
  std::mt19937 random(4414);
  polygon_cover cover;
  int cuts = 0;
  int faults = 0;
  for (int face = 0; face < (kSlowBuild ? 100 : 1000); ++face) {
    std::vector<double> sides[2];
    for (std::vector<double>& side : sides) {
      for (unsigned k = random() % 4; k > 0; --k) {
        side.push_back(8.5 + 0.5 * static_cast<double>(random() % 7));
      }
      std::sort(side.begin(), side.end());
      side.erase(std::unique(side.begin(), side.end()), side.end());
    }
    polygon flat = {{0, 0, 0}, {12, 0, 0}, {12, 6, 0}};
    for (auto x = sides[0].rbegin(); x != sides[0].rend(); ++x) flat.push_back({*x, 6, 0});
    for (const point& q : polygon{{8, 6, 0}, {8, 3, 0}, {3, 3, 0}, {3, 9, 0}, {8, 9, 0}, {8, 6, 0}}) {
      flat.push_back(q);
    }
    for (double x : sides[1]) flat.push_back({x, 6, 0});
    for (const point& q : polygon{{12, 6, 0}, {12, 12, 0}, {0, 12, 0}}) flat.push_back(q);
    const double offset = face % 4 == 0 ? 0.0 : std::pow(10.0, static_cast<double>(random() % 7));
    const double step = 2 * Rounding(offset + 12);
    const double steps = 2 + static_cast<double>(random() % 15);
    double scale = 0x1p-20;
    while (0.5 * scale < steps * step) scale *= 2;
    point e1, e2, direction, unused;
    RandomAxes(random, e1, e2);
    RandomAxes(random, direction, unused);
    polygon placed;
    for (const point& q : flat) {
      point r;
      for (int i = 0; i < 3; ++i) {
        r[i] = static_cast<float>(offset * direction[i] + scale * (q[0] * e1[i] + q[1] * e2[i]));
      }
      placed.push_back(r);
    }
    CutEveryWay(cover, placed, "face " + std::to_string(face) + " at " + std::to_string(offset), cuts, faults);
  }
  EXPECT_EQ(faults, 0) << "of " << cuts << " cuts";
}

// Quads in a plane keep the split they always had, tilted in space and far
// out alike: a convex quad and one whose notch is its first or third corner
// the fan (a-c), one whose notch is its second or fourth corner the other
// diagonal (b-d), as (1, 2, 3), (1, 3, 0); so does the Cinema 4D plug-in
// (core/tmface_split.h).
TEST(polygon_cover, PlanarQuadsKeepTheirSplit) {
  const std::vector<triangle> across = {{1, 2, 3}, {1, 3, 0}};
  const struct {
    std::string name;
    polygon corners;
    bool split_across;
  } cases[] = {
      {"square", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, false},
      {"kite", {{0, 0, 0}, {4, 2, 0}, {0, 4, 0}, {-1, 2, 0}}, false},
      {"straight corner", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 2, 0}}, false},
      {"arrow notched at a", {{1, 2, 0}, {0, 0, 0}, {4, 2, 0}, {0, 4, 0}}, false},
      {"arrow notched at b", {{0, 4, 0}, {1, 2, 0}, {0, 0, 0}, {4, 2, 0}}, true},
      {"arrow notched at c", {{4, 2, 0}, {0, 4, 0}, {1, 2, 0}, {0, 0, 0}}, false},
      {"arrow notched at d", {{0, 0, 0}, {4, 2, 0}, {0, 4, 0}, {1, 2, 0}}, true},
  };
  for (const auto& c : cases) {
    for (double offset : {0.0, 1e3, 1e5}) {
      for (bool reversed : {false, true}) {
        SCOPED_TRACE(c.name + " at " + std::to_string(offset) + (reversed ? ", clockwise" : ""));
        polygon p = c.corners;
        if (reversed) {
          // The same quad turning the other way from the same corner: b and d
          // change places, and with them the split they ask for.
          std::swap(p[1], p[3]);
        }
        polygon placed = Tilted(p);
        for (point& q : placed) {
          for (double& x : q) x = static_cast<float>(x + offset);
        }
        EXPECT_EQ(Cut(placed), c.split_across ? across : Fan(4));
      }
    }
  }
}

// A quad folded out of its plane is split along a diagonal that leaves no
// triangle facing against the quad's (Newell) normal wherever one does, and
// along a-c wherever that one does. Random quads whose corners lie up to
// 20 % of their size out of their plane: the cover, which judged them in the
// plane it saw them in, left such a triangle in 19 of these 5000 where the
// other diagonal left none, and split 56 along b-d where a-c left none.
TEST(polygon_cover, FoldedQuadsAreSplitSoThatNoTriangleFacesBack) {
  std::mt19937 random(25);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const std::vector<triangle> across = {{1, 2, 3}, {1, 3, 0}};
  int chose_across = 0;
  for (int round = 0; round < 5000; ++round) {
    // Corners within a quarter turn of their place on the unit circle, 0.1
    // to 1 from the centre, each lifted by up to 0.2 out of the plane.
    polygon p;
    for (int k = 0; k < 4; ++k) {
      const double angle = M_PI / 2 * (k + 0.9 * (unit(random) - 0.5));
      const double r = 0.1 + 0.9 * unit(random);
      p.push_back({r * std::cos(angle), r * std::sin(angle), 0.2 * (2 * unit(random) - 1)});
    }
    const point ac = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const point bd = {p[3][0] - p[1][0], p[3][1] - p[1][1], p[3][2] - p[1][2]};
    const point n = {ac[1] * bd[2] - ac[2] * bd[1], ac[2] * bd[0] - ac[0] * bd[2],
                     ac[0] * bd[1] - ac[1] * bd[0]};
    const auto back = [&](const std::vector<triangle>& split) {
      for (const triangle& t : split) {
        if (Dot(Cross(p[t[0]], p[t[1]], p[t[2]]), n) < 0) return true;
      }
      return false;
    };
    const std::vector<triangle> cut = Cut(p);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(cut == Fan(4) || cut == across);
    if (!back(Fan(4)) || !back(across)) {
      EXPECT_FALSE(back(cut));
    }
    if (!back(Fan(4))) {
      EXPECT_EQ(cut, Fan(4));
    }
    chose_across += cut == across ? 1 : 0;
  }
  // Some are notched at b or d, others folded so that a triangle of a-c
  // faces back: about one in 20 in all.
  EXPECT_GT(chose_across, 150);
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
