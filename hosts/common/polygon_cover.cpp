#include "hosts/common/polygon_cover.h"

#include <algorithm>
#include <cmath>

#include "core/tmface_split.h"

void polygon_cover::Cut(std::span<const point> corners, std::vector<triangle>& out) {
  out.clear();
  const size_t size = corners.size();
  if (size < 3) return;
  const unsigned count = static_cast<unsigned>(size);
  const auto fan = [&] {
    for (unsigned k = 1; k + 1 < count; ++k) out.push_back({0, k, k + 1});
  };
  if (count == 3) return fan();
  if (count == 4) {
    // The quad rule the Cinema 4D plug-in splits its quads by.
    const double* const quad[4] = {corners[0].data(), corners[1].data(), corners[2].data(),
                                   corners[3].data()};
    if (!tmface_split::SplitAcross(quad)) return fan();
    out.push_back({1, 2, 3});
    out.push_back({1, 3, 0});
    return;
  }
  // Everything is measured from the first corner: differences of nearby
  // floats are exact in double, so the signs below hold far from the origin
  // as near it. Newell's normal is the sum of the fan's cross products: its
  // direction is the plane's, its sign the turning order.
  const point& first = corners[0];
  double normal[3] = {0.0, 0.0, 0.0};
  for (unsigned k = 1; k + 1 < count; ++k) {
    const point& p = corners[k];
    const point& q = corners[k + 1];
    const double d[3] = {p[0] - first[0], p[1] - first[1], p[2] - first[2]};
    const double e[3] = {q[0] - first[0], q[1] - first[1], q[2] - first[2]};
    normal[0] += d[1] * e[2] - d[2] * e[1];
    normal[1] += d[2] * e[0] - d[0] * e[2];
    normal[2] += d[0] * e[1] - d[1] * e[0];
  }
  int drop = 0;
  for (int axis = 1; axis < 3; ++axis) {
    if (std::fabs(normal[axis]) > std::fabs(normal[drop])) drop = axis;
  }
  if (!(std::fabs(normal[drop]) > 0.0)) return fan();
  // Seen along the normal's largest axis, with the two other axes in cyclic
  // order, the polygon turns counter-clockwise when that component is positive.
  turn_ = normal[drop] > 0.0 ? 1.0 : -1.0;
  const size_t u = static_cast<size_t>((drop + 1) % 3);
  const size_t v = static_cast<size_t>((drop + 2) % 3);
  at_.resize(count);
  double largest = 0.0;
  for (unsigned k = 0; k < count; ++k) {
    at_[k] = {corners[k][u] - first[u], corners[k][v] - first[v]};
    largest = std::max({largest, std::fabs(corners[k][u]), std::fabs(corners[k][v])});
  }
  // The outline seen is made of the two coordinates kept: their rounding
  // is what can bend a straight corner.
  rounding_ = tmface_split::FloatRounding(largest);
  slack_ = tmface_split::kReach * rounding_;
  if (Convex() && FanCovers()) return fan();
  ClipEars(out);
}

// Positive when a, b, c turn the polygon's way.
double polygon_cover::Turns(unsigned a, unsigned b, unsigned c) const {
  return turn_ * ((at_[b][0] - at_[a][0]) * (at_[c][1] - at_[a][1]) -
                  (at_[b][1] - at_[a][1]) * (at_[c][0] - at_[a][0]));
}

// The square of the longest side of the triangle a, b, c in the plane seen.
double polygon_cover::Longest(unsigned a, unsigned b, unsigned c) const {
  const auto squared = [&](unsigned p, unsigned q) {
    const double dx = at_[q][0] - at_[p][0];
    const double dy = at_[q][1] - at_[p][1];
    return dx * dx + dy * dy;
  };
  return std::max({squared(a, b), squared(b, c), squared(c, a)});
}

// Whether no corner turns against the polygon beyond rounding, and none is
// the tip of a zero-width spike. Each corner is taken between the nearest
// corners at other positions, so that a repeated corner can hide no notch.
bool polygon_cover::Convex() {
  const unsigned count = static_cast<unsigned>(at_.size());
  std::vector<unsigned>& ring = ring_;
  ring.clear();
  for (unsigned k = 0; k < count; ++k) {
    if (ring.empty() || at_[k] != at_[ring.back()]) ring.push_back(k);
  }
  while (ring.size() > 1 && at_[ring.back()] == at_[ring.front()]) ring.pop_back();
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned a = ring[(i + n - 1) % n];
    const unsigned b = ring[i];
    const unsigned c = ring[(i + 1) % n];
    // The tip of a zero-width spike turns the outline back on itself.
    if (TurnsBack(a, b, c)) return false;
    if (tmface_split::TurnsAgainst(Turns(a, b, c), Longest(a, b, c), rounding_)) return false;
  }
  return true;
}

// Whether the fan around the first corner covers the polygon: none of its
// triangles turns against the polygon beyond rounding. Their signed areas
// add up to the polygon's own area whatever the outline, so then their own
// areas do too. Corners that each bend back only by rounding can still make
// a notch together (a finely divided curve), which only the fan's triangles
// show.
bool polygon_cover::FanCovers() const {
  const unsigned count = static_cast<unsigned>(at_.size());
  for (unsigned k = 1; k + 1 < count; ++k) {
    if (tmface_split::TurnsAgainst(Turns(0, k, k + 1), Longest(0, k, k + 1), rounding_)) return false;
  }
  return true;
}

// Whether the outline runs back on itself at corner b: b lies on the line
// through a and c (up to the rounding of float coordinates, measured across
// the triangle's longest side), and the edge from b leaves towards where the
// edge into b came from.
bool polygon_cover::TurnsBack(unsigned a, unsigned b, unsigned c) const {
  const double in[2] = {at_[b][0] - at_[a][0], at_[b][1] - at_[a][1]};
  const double out[2] = {at_[c][0] - at_[b][0], at_[c][1] - at_[b][1]};
  if (!(in[0] * out[0] + in[1] * out[1] < 0.0)) return false;
  const double t = Turns(a, b, c);
  // On the way back, the longest side is the longer of the two edges.
  const double longest = std::max(in[0] * in[0] + in[1] * in[1], out[0] * out[0] + out[1] * out[1]);
  return t * t <= slack_ * slack_ * longest;
}

// Whether remaining corner k makes a triangle of no area with its neighbours
// that lies on the outline: it repeats a neighbour's position, or it is the
// tip of a zero-width spike. Clipping it leaves the polygon's area as it is.
// A tip whose triangle has some area (rounding bent the spike, or clips left
// a sliver thinner than rounding) is one only while no other corner lies in
// that triangle, edges included: clipped past such a corner, or along a new
// edge through one, the outline would cross itself.
bool polygon_cover::Degenerate(unsigned k) const {
  const unsigned a = prev_[k];
  const unsigned c = next_[k];
  return at_[k] == at_[a] || at_[k] == at_[c] || (TurnsBack(a, k, c) && !Encloses(a, k, c));
}

// Whether a remaining corner other than a, k and c lies in the triangle
// a, k, c, which may turn either way, edges included. A corner at the
// position of a, k or c does when one of its edges leaves into the triangle,
// as in Holds.
bool polygon_cover::Encloses(unsigned a, unsigned k, unsigned c) const {
  const double sense = Turns(a, k, c) > 0.0 ? 1.0 : -1.0;
  if (!(sense * Turns(a, k, c) > 0.0)) return false;
  const std::span<const unsigned> near = Near(a, k, c);
  for (unsigned w : near) {
    if (gone_[w] != 0 || w == a || w == k || w == c) continue;
    if (shared_[w] != 0) {
      // Enters takes its two directions in the polygon's turning order.
      const auto enters = [&](unsigned from, unsigned to) {
        return sense > 0.0 ? Enters(w, from, to) : Enters(w, to, from);
      };
      if (at_[w] == at_[k]) {
        if (enters(c, a)) return true;
        continue;
      }
      if (at_[w] == at_[a]) {
        if (enters(k, c)) return true;
        continue;
      }
      if (at_[w] == at_[c]) {
        if (enters(a, k)) return true;
        continue;
      }
    }
    if (sense * Turns(a, k, w) >= 0.0 && sense * Turns(k, c, w) >= 0.0 && sense * Turns(c, a, w) >= 0.0) {
      return true;
    }
  }
  return false;
}

// The corners (gone ones included) within the bounds of the triangle a, k, c
// along the axis of the plane seen where they are fewest, widened far beyond
// the rounding of the tests: only they can lie in it or at its corners.
std::span<const unsigned> polygon_cover::Near(unsigned a, unsigned k, unsigned c) const {
  double low[2];
  double high[2];
  for (int i = 0; i < 2; ++i) {
    low[i] = std::min({at_[a][i], at_[k][i], at_[c][i]});
    high[i] = std::max({at_[a][i], at_[k][i], at_[c][i]});
  }
  const double margin = 0x1p-30 * ((high[0] - low[0]) + (high[1] - low[1]));
  std::span<const unsigned> fewest;
  for (int i = 0; i < 2; ++i) {
    const std::vector<unsigned>& sorted = sorted_[i];
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), low[i] - margin,
                                        [&](unsigned w, double x) { return at_[w][i] < x; });
    const auto last = std::upper_bound(first, sorted.end(), high[i] + margin,
                                       [&](double x, unsigned w) { return x < at_[w][i]; });
    const std::span<const unsigned> near(sorted.data() + (first - sorted.begin()),
                                         static_cast<size_t>(last - first));
    if (i == 0 || near.size() < fewest.size()) fewest = near;
  }
  return fewest;
}

// Whether an edge of corner w leaves its position strictly between the
// directions towards corners `from` and `to` (less than half a turn apart,
// turning the polygon's way from one to the other).
bool polygon_cover::Enters(unsigned w, unsigned from, unsigned to) const {
  for (unsigned x : {prev_[w], next_[w]}) {
    if (Turns(w, from, x) > 0.0 && Turns(w, x, to) > 0.0) return true;
  }
  return false;
}

// How watched corner w bears on corner k's ear, the triangle of k with its
// two neighbours a and c. A corner at the position of a, k or c stops it when
// one of its edges leaves into the triangle: the two sides of a cut that
// joins a hole to the outline, or two loops that meet at one corner, do not
// stop each other's ears, but a corner whose edges reach across the ear does.
// Any other corner stops it when it lies inside the triangle or on the edge
// from c to a that clipping k would make: the outline would run through it.
// One on the side from a to k or from k to c (a corner of the other side of a
// cut subdivided otherwise, or of a loop that touches the outline there)
// stops it only when one of its edges leaves into the triangle, which
// depends on its neighbours: OnSide says so, and Enters decides when the
// ear is taken.
polygon_cover::bearing polygon_cover::Holds(unsigned k, unsigned w) const {
  const unsigned a = prev_[k];
  const unsigned c = next_[k];
  if (w == a || w == k || w == c) return bearing::clear;
  if (shared_[w] != 0) {
    if (at_[w] == at_[k]) return Enters(w, c, a) ? bearing::stops : bearing::clear;
    if (at_[w] == at_[a]) return Enters(w, k, c) ? bearing::stops : bearing::clear;
    if (at_[w] == at_[c]) return Enters(w, a, k) ? bearing::stops : bearing::clear;
  }
  // Most corners lie outside: the first side that says so ends the test.
  const double first = Turns(a, k, w);
  if (!(first >= 0.0)) return bearing::clear;
  const double second = Turns(k, c, w);
  if (!(second >= 0.0)) return bearing::clear;
  const double third = Turns(c, a, w);
  if (!(third >= 0.0)) return bearing::clear;
  // Off the corners' positions at most one side passes through w.
  return first > 0.0 && second > 0.0 ? bearing::stops : bearing::on_side;
}

// Whether a watched corner on the side from a to k or from k to c of corner
// k's ear (Holds: on_side) has an edge that leaves into the triangle.
bool polygon_cover::EntersFromSide(unsigned k) const {
  const unsigned a = prev_[k];
  const unsigned c = next_[k];
  for (unsigned w : Near(a, k, c)) {
    if (watched_[w] == 0 || Holds(k, w) != bearing::on_side) continue;
    const bool on_first = Turns(a, k, w) == 0.0;
    for (unsigned x : {prev_[w], next_[w]}) {
      if (on_first ? Turns(a, k, x) > 0.0 : Turns(k, c, x) > 0.0) return true;
    }
  }
  return false;
}

// The tests of an ear again, allowing for rounding: they decide only where
// the exact ones find no ear. Rounding to float moves a corner that lay on
// an edge of the other side of a cut (or on its own line, where the cut's
// two sides are divided otherwise) off it by a hair, into the ear or out of
// it, and bends the directions of edges that ran together; taken exactly,
// the corners of such a cut stop every ear near it.

// Whether a corner lies farther than rounding (kReach roundings) from the
// line through p and q, `turns` being Turns(p, q, corner).
bool polygon_cover::Beyond(double turns, unsigned p, unsigned q) const {
  const double dx = at_[q][0] - at_[p][0];
  const double dy = at_[q][1] - at_[p][1];
  return turns * turns > slack_ * slack_ * (dx * dx + dy * dy);
}

// Whether corner w lies within rounding of the side from p to q, between its
// ends, `turns` being Turns(p, q, w).
bool polygon_cover::OnSide(unsigned p, unsigned q, unsigned w, double turns) const {
  if (Beyond(turns, p, q)) return false;
  const double dx = at_[q][0] - at_[p][0];
  const double dy = at_[q][1] - at_[p][1];
  return (at_[w][0] - at_[p][0]) * dx + (at_[w][1] - at_[p][1]) * dy > 0.0 &&
         (at_[q][0] - at_[w][0]) * dx + (at_[q][1] - at_[w][1]) * dy > 0.0;
}

// Whether a, b, c turn the polygon's way beyond rounding: c lies off the line
// through a and b by more than rounding, measured across the triangle's
// longest side as in TurnsBack (so that directions are compared over the
// shorter of two edges).
bool polygon_cover::Clearly(unsigned a, unsigned b, unsigned c) const {
  const double t = Turns(a, b, c);
  return t > 0.0 && t * t > slack_ * slack_ * Longest(a, b, c);
}

// Enters, beyond rounding: an edge that runs along `from` or `to` only as far
// as rounding bends it does not enter.
bool polygon_cover::LooselyEnters(unsigned w, unsigned from, unsigned to) const {
  for (unsigned x : {prev_[w], next_[w]}) {
    if (Clearly(w, from, x) && Clearly(w, x, to)) return true;
  }
  return false;
}

// Whether watched corner w stops corner k's ear, allowing for rounding. A
// corner within rounding of the side from a to k or from k to c, between its
// ends, counts as on it whichever way it lies off it, and stops the ear only
// when an edge of it leaves into the triangle beyond rounding; one within
// rounding of the edge from c to a that clipping k would make stops it. Off
// a side by a hair, a corner counts so only while it lies inside the two
// others beyond rounding: near the triangle's corners, where a sharp
// corner's sides run within rounding of corners that lie outside it, the
// exact test decides.
bool polygon_cover::LooselyHolds(unsigned k, unsigned w) const {
  const unsigned a = prev_[k];
  const unsigned c = next_[k];
  if (w == a || w == k || w == c) return false;
  if (shared_[w] != 0) {
    if (at_[w] == at_[k]) return LooselyEnters(w, c, a);
    if (at_[w] == at_[a]) return LooselyEnters(w, k, c);
    if (at_[w] == at_[c]) return LooselyEnters(w, a, k);
  }
  const double first = Turns(a, k, w);
  if (first < 0.0 && Beyond(first, a, k)) return false;
  const double second = Turns(k, c, w);
  if (second < 0.0 && Beyond(second, k, c)) return false;
  const double third = Turns(c, a, w);
  if (third < 0.0 && Beyond(third, c, a)) return false;
  const auto inside = [&](double t, unsigned p, unsigned q) { return t > 0.0 && Beyond(t, p, q); };
  // An edge of w that leaves beyond rounding into the side of the line p-q
  // the triangle lies on.
  const auto edge_into = [&](unsigned p, unsigned q) {
    for (unsigned x : {prev_[w], next_[w]}) {
      const double t = Turns(p, q, x);
      if (t > 0.0 && Beyond(t, p, q)) return true;
    }
    return false;
  };
  const bool on_first = OnSide(a, k, w, first);
  const bool on_second = OnSide(k, c, w, second);
  if (first < 0.0) return inside(second, k, c) && inside(third, c, a) && on_first && edge_into(a, k);
  if (second < 0.0) return inside(first, a, k) && inside(third, c, a) && on_second && edge_into(k, c);
  if (third < 0.0) return inside(first, a, k) && inside(second, k, c) && OnSide(c, a, w, third);
  if (!on_first && !on_second) return true;
  // Near k on both sides: an edge stops the ear when it enters past both.
  for (unsigned x : {prev_[w], next_[w]}) {
    const double t1 = Turns(a, k, x);
    const double t2 = Turns(k, c, x);
    if ((!on_first || (t1 > 0.0 && Beyond(t1, a, k))) && (!on_second || (t2 > 0.0 && Beyond(t2, k, c)))) {
      return true;
    }
  }
  return false;
}

// Whether convex corner k is an ear allowing for rounding (LooselyHolds).
// Each corner looked at, and each look-up of the near ones, is paid from
// `budget`; once it is spent, no corner is one.
bool polygon_cover::LooseEar(unsigned k, long long& budget) const {
  const std::span<const unsigned> near = Near(prev_[k], k, next_[k]);
  budget -= kLookUpCost;
  for (unsigned w : near) {
    if (--budget < 0) return false;
    if (gone_[w] == 0 && watched_[w] != 0 && LooselyHolds(k, w)) return false;
  }
  return budget >= 0;
}

// Counts the watched corners that stop corner k's ear, and those on its
// sides, afresh: of the watched corners and of the corners near its triangle
// (Near), the fewer are tried; the counts are the same. Near ones are few for
// the small ears of a finely divided outline.
void polygon_cover::Count(unsigned k) {
  const std::span<const unsigned> near = Near(prev_[k], k, next_[k]);
  int counts[3] = {0, 0, 0};
  if (near.size() < watch_.size()) {
    for (unsigned w : near) {
      if (watched_[w] != 0) ++counts[static_cast<int>(Holds(k, w))];
    }
  } else {
    for (unsigned w : watch_) ++counts[static_cast<int>(Holds(k, w))];
  }
  inside_[k] = counts[static_cast<int>(bearing::stops)];
  on_side_[k] = counts[static_cast<int>(bearing::on_side)];
}

// Corner w joins (joins true) or leaves the watched corners: the triangles it
// stops or lies on the side of change their counts, except those of the
// clipped ear's neighbours a and c, which the caller counts afresh.
void polygon_cover::Recount(unsigned w, bool joins, unsigned a, unsigned c) {
  const int change = joins ? 1 : -1;
  unsigned k = c;
  do {
    if (reflex_[k] == 0 && k != a && k != c) {
      const bearing b = Holds(k, w);
      if (b == bearing::stops) inside_[k] += change;
      if (b == bearing::on_side) on_side_[k] += change;
    }
    k = next_[k];
  } while (k != c);
  watched_[w] = joins ? 1 : 0;
  if (joins) {
    watch_at_[w] = static_cast<unsigned>(watch_.size());
    watch_.push_back(w);
  } else {
    const unsigned last = watch_.back();
    watch_[watch_at_[w]] = last;
    watch_at_[last] = watch_at_[w];
    watch_.pop_back();
  }
}

// Sorts the corners along each axis and marks those whose position another
// corner shares.
void polygon_cover::FindShared() {
  const unsigned count = static_cast<unsigned>(at_.size());
  shared_.assign(count, 0);
  for (int i = 0; i < 2; ++i) {
    std::vector<unsigned>& sorted = sorted_[i];
    sorted.resize(count);
    for (unsigned k = 0; k < count; ++k) sorted[k] = k;
    const int j = 1 - i;
    std::sort(sorted.begin(), sorted.end(), [&](unsigned p, unsigned q) {
      return at_[p][i] < at_[q][i] || (at_[p][i] == at_[q][i] && at_[p][j] < at_[q][j]);
    });
  }
  const std::vector<unsigned>& sorted = sorted_[0];
  for (unsigned i = 1; i < count; ++i) {
    if (at_[sorted[i]] == at_[sorted[i - 1]]) shared_[sorted[i]] = shared_[sorted[i - 1]] = 1;
  }
}

// Ear clipping: an ear is a corner that turns the polygon's way, whose
// triangle with its two neighbours holds no other remaining corner. A
// triangle that holds a corner of the polygon also holds a reflex one, so
// only those are watched, and the corners that share a position with another,
// whose edges decide whether they reach into an ear at that position. Each
// convex corner keeps the count of the watched corners that stop its ear,
// and of those on its sides, whose edges are looked at when it is taken; a
// clip changes only its neighbours' triangles (counted afresh), which corners
// are reflex (a reflex corner turns convex only as a neighbour) and the
// edges of its neighbours, so it costs no more than a few walks round the
// polygon: one for each corner that joins or leaves the watched ones.
//
// Corners that make a triangle of no area on the outline (a repeated corner,
// the tip of a zero-width spike) are clipped first, as soon as they appear:
// that leaves the polygon's area as it is, and a spike left standing would
// reach across the ears at its foot.
void polygon_cover::ClipEars(std::vector<triangle>& out) {
  const unsigned count = static_cast<unsigned>(at_.size());
  FindShared();
  prev_.resize(count);
  next_.resize(count);
  reflex_.assign(count, 0);
  watched_.assign(count, 0);
  gone_.assign(count, 0);
  inside_.assign(count, 0);
  on_side_.assign(count, 0);
  watch_at_.assign(count, 0);
  watch_.clear();
  pending_.clear();
  loose_budget_ = kLooseSearch + static_cast<long long>(count) * count / 4;
  for (unsigned k = 0; k < count; ++k) {
    prev_[k] = (k + count - 1) % count;
    next_[k] = (k + 1) % count;
  }
  for (unsigned k = 0; k < count; ++k) {
    reflex_[k] = Turns(prev_[k], k, next_[k]) > 0.0 ? 0 : 1;
    if (reflex_[k] == 0 && shared_[k] == 0) continue;
    watched_[k] = 1;
    watch_at_[k] = static_cast<unsigned>(watch_.size());
    watch_.push_back(k);
  }
  for (unsigned k = count; k-- > 0;) {
    if (reflex_[k] == 0) Count(k);
    if (Degenerate(k)) pending_.push_back(k);
  }
  const auto is_ear = [&](unsigned k) {
    return reflex_[k] == 0 && inside_[k] == 0 && (on_side_[k] == 0 || !EntersFromSide(k));
  };

  unsigned remaining = count;
  unsigned e = 1;
  while (remaining > 3) {
    bool degenerate = false;
    while (!pending_.empty() && !degenerate) {
      const unsigned k = pending_.back();
      pending_.pop_back();
      if (gone_[k] == 0 && Degenerate(k)) {
        e = k;
        degenerate = true;
      }
    }
    if (!degenerate) {
      // The first ear from e on, going round once.
      unsigned tried = 0;
      while (tried < remaining && !is_ear(e)) {
        e = next_[e];
        ++tried;
      }
      if (tried == remaining) {
        // No ear left: rounding hid the ear, or the polygon crosses itself.
        // Take the first ear allowing for rounding; failing that, clip a
        // corner that turns the polygon's way (any corner when none does),
        // so that the cover still has every triangle. All the searches of a
        // polygon together look at no more corners than a quarter of the
        // square of its corner count (past a fixed allowance), so that one
        // that crosses itself everywhere still costs no more than that.
        long long& budget = loose_budget_;
        tried = 0;
        while (tried < remaining && budget >= 0 && (reflex_[e] != 0 || !LooseEar(e, budget))) {
          e = next_[e];
          ++tried;
        }
        const bool found = tried < remaining && budget >= 0;
        for (unsigned k = 0; !found && k < remaining && reflex_[e] != 0; ++k) e = next_[e];
      }
    }
    const unsigned a = prev_[e];
    const unsigned c = next_[e];
    out.push_back({a, e, c});
    // The clipped corner leaves the watched ones, and so, for a while, do
    // its neighbours when their edges decide what they stop.
    if (watched_[e] != 0) Recount(e, false, a, c);
    for (unsigned w : {a, c}) {
      if (shared_[w] != 0 && watched_[w] != 0) Recount(w, false, a, c);
    }
    next_[a] = c;
    prev_[c] = a;
    gone_[e] = 1;
    --remaining;
    if (remaining == 3) {
      e = c;
      break;
    }
    for (unsigned w : {a, c}) {
      reflex_[w] = Turns(prev_[w], w, next_[w]) > 0.0 ? 0 : 1;
      const bool watch = reflex_[w] != 0 || shared_[w] != 0;
      if (watch != (watched_[w] != 0)) Recount(w, watch, a, c);
    }
    Count(a);
    Count(c);
    for (unsigned w : {c, a}) {
      if (Degenerate(w)) pending_.push_back(w);
    }
    e = c;
  }
  out.push_back({prev_[e], e, next_[e]});
}
