#pragma once
// The triangles that cover a polygon, as a modeller hands them to a plug-in
// that takes triangles only: the AC3D host cuts its polygons with it, the
// Cinema 4D host the faces of more than four corners that a model file holds.
//
// A polygon of n corners (given in 3D, in its own turning order) becomes
// n - 2 triangles of its corners, each turning as the polygon turns:
// - a triangle stays itself, (0, 1, 2);
// - a convex polygon becomes the fan around its first corner, (0, k, k + 1)
//   for k = 1 ... n - 2. Convex here means that no corner turns against the
//   polygon nor back on itself: straight corners, repeated corners and
//   corners that bend back only by the rounding of float coordinates do not
//   count against it, the tip of a zero-width spike does;
// - any other polygon is cut by ear clipping in its plane (the plane of its
//   Newell normal, seen along that normal's largest axis), so that its
//   triangles cover it, notches included, and no more. That holds too where
//   the outline touches itself: zero-width spikes and slits (their triangles
//   have no area), corners where two loops meet, the two sides of a cut that
//   joins a hole to the outline. A polygon that crosses itself has no single
//   area; it still gets n - 2 triangles, some of which may overlap or face
//   backwards;
// - a polygon without a plane (all its corners on one line) becomes the fan
//   too: every cover of it is empty.
// The cost is at most proportional to the square of the corner count.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

class polygon_cover {
 public:
  using point = std::array<double, 3>;
  // Corner places (0 ... n - 1) of one triangle.
  using triangle = std::array<unsigned, 3>;

  // The triangles that cover the polygon whose corners lie at `corners`, in
  // the order they are to be used; none for fewer than three corners. The
  // object keeps its working memory from one polygon to the next.
  void Cut(std::span<const point> corners, std::vector<triangle>& out);

 private:
  using flat = std::array<double, 2>;

  bool Convex();
  void ClipEars(std::vector<triangle>& out);
  void FindShared();
  double Turns(unsigned a, unsigned b, unsigned c) const;
  bool TurnsBack(unsigned a, unsigned b, unsigned c) const;
  bool Degenerate(unsigned k) const;
  bool Enters(unsigned w, unsigned from, unsigned to) const;
  bool Holds(unsigned k, unsigned w) const;
  void Count(unsigned k);
  void Recount(unsigned w, bool joins, unsigned a, unsigned c);

  double turn_ = 1.0;   // +1 when the polygon turns counter-clockwise in the plane seen, else -1
  double slack_ = 0.0;  // how far off a line a corner still counts as on it
  std::vector<flat> at_;
  std::vector<unsigned> prev_;
  std::vector<unsigned> next_;
  std::vector<char> reflex_;
  std::vector<char> shared_;   // another corner lies at the same position
  std::vector<char> watched_;  // in watch_
  std::vector<char> gone_;     // clipped
  std::vector<int> inside_;    // watched corners that stop a convex corner's ear
  std::vector<unsigned> watch_;     // the remaining corners that may stop an ear: reflex ones and shared ones
  std::vector<unsigned> watch_at_;  // each one's place in watch_
  std::vector<unsigned> pending_;   // corners that may make a triangle of no area on the outline
  std::vector<unsigned> ring_;
};
