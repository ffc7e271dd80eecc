#pragma once
// The triangles that cover a polygon, as a modeller hands them to a plug-in
// that takes triangles only. All three stand-in hosts cut with it: the AC3D
// host (hosts/ac3d/ac3d_standin_host.cpp) the polygons of its objects, the
// 3ds Max host (hosts/max/max_assimp_loader.cpp) every face of more than
// three corners of a model file, and the Cinema 4D host
// (hosts/c4d/c4d_assimp_loader.cpp) those of more than four, both through
// hosts/common/assimp_face_cover.h; the Cinema 4D host hands quads to the
// plug-in whole, which splits them by the same quad rule.
//
// A polygon of n corners (given in 3D, in its own turning order) becomes
// n - 2 triangles of its corners, each turning as the polygon turns:
// - a triangle stays itself, (0, 1, 2);
// - a quad is split along one diagonal by the rule of core/tmface_split.h,
//   the one the Cinema 4D plug-in splits its quads by: along a-c, as (0, 1, 2)
//   and (0, 2, 3), unless a triangle of that split turns against the quad's
//   normal and neither of the b-d split does, then as (1, 2, 3) and (1, 3, 0).
//   In a plane that is a-c for a convex quad and one whose notch is a or c,
//   b-d for one whose notch is b or d;
// - a convex polygon becomes the fan around its first corner, (0, k, k + 1)
//   for k = 1 ... n - 2, when that fan covers it. Convex here means that no
//   corner turns against the polygon nor back on itself; covered, that no
//   triangle of the fan turns against the polygon, so that the triangles'
//   areas add up to the polygon's own (Newell) area. Both are judged beyond
//   the rounding of the corners' float coordinates only: a corner counts as
//   on the longest side of its triangle when it lies within
//   tmface_split::kReach roundings of it, the rounding being that of the
//   polygon's largest coordinate in the plane seen (tmface_split::
//   FloatRounding), never a share of it. So straight corners, repeated corners and
//   corners that bend back only by rounding do not count against the fan, the
//   tip of a zero-width spike does, and so does a long run of shallow reflex
//   corners (a finely divided curve) that bends back only by rounding at
//   each corner but whose fan reaches over the notch it makes;
// - any other polygon is cut by ear clipping in its plane (the plane of its
//   Newell normal, seen along that normal's largest axis), so that its
//   triangles cover it, notches included, and no more. That holds too where
//   the outline touches itself: zero-width spikes and slits (their triangles
//   have no area), corners where two loops meet, the two sides of a cut that
//   joins a hole to the outline, also where the two sides of a spike, slit or
//   cut are divided at different corners, each lying exactly on an edge of
//   the other side (a corner on an ear's side stops it only when an edge of
//   it leaves into the ear; one on the edge that clipping the ear makes
//   always does, so that the outline never runs through it). The tip of a
//   spike that rounding (or a clip) left thinner than rounding is clipped
//   first as one of no area, unless another corner lies in its triangle,
//   edges included (or, at one of its corners, has an edge into it): the
//   edge the clip makes never runs through a corner, so the outline never
//   crosses itself. Where the exact tests find no ear, because rounding to
//   float moved such corners off the edges they lay on by a hair (a cut
//   divided otherwise on each side, in a plane not along the axes), the
//   tests are made again allowing for rounding: a corner within kReach
//   roundings of an ear's side counts as on it, and edges that run together
//   within rounding do not enter one another's corners. A polygon that
//   crosses itself has no single area; it still gets n - 2 triangles, some
//   of which may overlap or face backwards;
// - a polygon without a plane (all its corners on one line) becomes the fan
//   too: every cover of it is empty.
// Every test is made in coordinates relative to the first corner, where
// differences of float coordinates are exact, so a face far from the origin
// is cut as it is near it, up to the rounding of its corners.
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
  bool FanCovers() const;
  double Longest(unsigned a, unsigned b, unsigned c) const;
  void ClipEars(std::vector<triangle>& out);
  void FindShared();
  double Turns(unsigned a, unsigned b, unsigned c) const;
  bool TurnsBack(unsigned a, unsigned b, unsigned c) const;
  bool Degenerate(unsigned k) const;
  bool Encloses(unsigned a, unsigned k, unsigned c) const;
  std::span<const unsigned> Near(unsigned a, unsigned k, unsigned c) const;
  bool Enters(unsigned w, unsigned from, unsigned to) const;
  enum class bearing { clear, stops, on_side };
  bearing Holds(unsigned k, unsigned w) const;
  bool EntersFromSide(unsigned k) const;
  bool Beyond(double turns, unsigned p, unsigned q) const;
  bool OnSide(unsigned p, unsigned q, unsigned w, double turns) const;
  bool Clearly(unsigned a, unsigned b, unsigned c) const;
  bool LooselyEnters(unsigned w, unsigned from, unsigned to) const;
  bool LooselyHolds(unsigned k, unsigned w) const;
  bool LooseEar(unsigned k, long long& budget) const;
  // What the searches for an ear allowing for rounding may cost in all, past
  // a quarter of the square of the corner count, counted in corners looked
  // at, and what a look-up of the corners near a triangle counts as.
  static constexpr long long kLooseSearch = 1 << 16;
  static constexpr long long kLookUpCost = 32;
  void Count(unsigned k);
  void Recount(unsigned w, bool joins, unsigned a, unsigned c);

  double turn_ = 1.0;      // +1 when the polygon turns counter-clockwise in the plane seen, else -1
  double rounding_ = 0.0;  // how far rounding to float moves the coordinates seen
  double slack_ = 0.0;     // how far off a line a corner still counts as on it
  std::vector<flat> at_;
  std::vector<unsigned> prev_;
  std::vector<unsigned> next_;
  std::vector<char> reflex_;
  std::vector<char> shared_;        // another corner lies at the same position
  std::vector<char> watched_;       // in watch_
  std::vector<char> gone_;          // clipped
  std::vector<int> inside_;         // watched corners that stop a convex corner's ear
  std::vector<int> on_side_;        // watched corners on the sides of its ear that it shares with the outline
  std::vector<unsigned> watch_;     // the remaining corners that may stop an ear: reflex ones and shared ones
  std::vector<unsigned> watch_at_;  // each one's place in watch_
  std::vector<unsigned> pending_;   // corners that may make a triangle of no area on the outline
  std::vector<unsigned> ring_;
  long long loose_budget_ = 0;       // what the searches for an ear allowing for rounding may still cost
  std::vector<unsigned> sorted_[2];  // the corners along each axis of the plane seen
};
