#pragma once
// How a face of float corners is cut into triangles, the part that both the
// stand-in hosts' polygon cover (hosts/common/polygon_cover.h) and the
// Cinema 4D plug-in's quad split (project_plugin_cinema4d/source/
// c4d_orvex_polygon.cpp) use, so that their tolerances are one: which of a
// quad's two diagonals it is split along, and when a triangle turns against
// its face by more than the rounding of float coordinates explains.
//
// Header only: the Cinema 4D plug-in links the core, the stand-in hosts do not.
#include <cmath>

namespace tmface_split {

// How far rounding to float moves a coordinate whose magnitude is at most
// `largest`: half the spacing of float values there (0 for 0). A face's
// tolerances follow the rounding of its own corners' coordinates and its own
// lengths, never the distance from the origin alone.
inline double FloatRounding(double largest) {
  if (!(largest > 0.0)) return 0.0;
  if (!std::isfinite(largest)) return largest;
  int exponent = 0;
  std::frexp(largest, &exponent);  // largest = m 2^exponent, 0.5 <= m < 1
  // Floats of that exponent lie 2^(exponent - 24) apart, subnormal ones 2^-149.
  return std::ldexp(1.0, exponent < -125 ? -150 : exponent - 25);
}

// How many roundings a corner may lie off the line through two others and
// still count as on it. Rounding moves each corner by at most sqrt(3)
// roundings (sqrt(2) in the plane of two coordinates), so three corners on one
// line lie at most 2 sqrt(3) < 4 roundings off it after it.
constexpr double kReach = 4.0;

// Whether a triangle turns against its face beyond rounding: `twice_area` is
// twice its area seen along the face's normal (negative when it turns against
// the face), `longest_squared` the square of its longest side and `rounding`
// the rounding of its corners' coordinates (FloatRounding). It does when its
// corner across the longest side lies more than kReach roundings on the wrong
// side of that side.
inline bool TurnsAgainst(double twice_area, double longest_squared, double rounding) {
  if (!(twice_area < 0.0)) return false;
  const double reach = kReach * rounding;
  return twice_area * twice_area > reach * reach * longest_squared;
}

// Whether the quad a, b, c, d (corners[0] ... corners[3], x, y, z each) is to
// be split along b-d, into (a, b, d) and (b, c, d), rather than along a-c,
// into (a, b, c) and (a, c, d): when a triangle of the a-c split turns against
// the quad's normal (Newell's, (c - a) x (d - b)) beyond rounding and neither
// triangle of the b-d split does. Where both splits or neither leave a
// triangle turned against the normal (a quad that crosses itself or is folded
// far out of its plane), and for quads without a plane, it is a-c. In a plane
// that is a-c for convex quads and those whose notch is a or c, b-d for those
// whose notch is b or d; a quad folded out of its plane is split along the
// diagonal that leaves no triangle facing back where only one does.
inline bool SplitAcross(const double* const corners[4]) {
  // Corners relative to a: differences of nearby floats are exact in double,
  // so the signs below hold far from the origin as near it.
  double at[4][3];
  double largest = 0.0;
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) {
      at[k][i] = corners[k][i] - corners[0][i];
      largest = std::fmax(largest, std::fabs(corners[k][i]));
    }
  }
  const double rounding = FloatRounding(largest);
  const double ac[3] = {at[2][0], at[2][1], at[2][2]};
  const double bd[3] = {at[3][0] - at[1][0], at[3][1] - at[1][1], at[3][2] - at[1][2]};
  const double normal[3] = {ac[1] * bd[2] - ac[2] * bd[1], ac[2] * bd[0] - ac[0] * bd[2],
                            ac[0] * bd[1] - ac[1] * bd[0]};
  const double normal_squared = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
  // Triangle (p, q, r) of the quad's corners: twice its area along the normal
  // is its cross product along the normal over the normal's length; compared
  // squared, times the normal's length squared.
  const auto against = [&](int p, int q, int r) {
    double side[3][3];
    double longest = 0.0;
    const int from[3] = {p, q, r};
    const int to[3] = {q, r, p};
    for (int s = 0; s < 3; ++s) {
      double length = 0.0;
      for (int i = 0; i < 3; ++i) {
        side[s][i] = at[to[s]][i] - at[from[s]][i];
        length += side[s][i] * side[s][i];
      }
      longest = std::fmax(longest, length);
    }
    const double* u = side[0];
    const double w[3] = {-side[2][0], -side[2][1], -side[2][2]};  // p to r
    const double cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double along = cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2];
    return TurnsAgainst(along, longest * normal_squared, rounding);
  };
  if (!against(0, 1, 2) && !against(0, 2, 3)) return false;
  return !against(0, 1, 3) && !against(1, 2, 3);
}

}  // namespace tmface_split
