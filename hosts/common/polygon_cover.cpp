#include "hosts/common/polygon_cover.h"

#include <algorithm>
#include <cmath>

namespace {

// How far a corner may lie on the wrong side of the line through its
// neighbours and still count as straight, as a share of the polygon's largest
// coordinate: about eight times the rounding of a coordinate stored as float.
constexpr double kStraightShare = 1.0 / (1 << 21);

}  // namespace

void polygon_cover::Cut(std::span<const point> corners, std::vector<triangle>& out) {
  out.clear();
  const size_t size = corners.size();
  if (size < 3) return;
  const unsigned count = static_cast<unsigned>(size);
  const auto fan = [&] {
    for (unsigned k = 1; k + 1 < count; ++k) out.push_back({0, k, k + 1});
  };
  if (count == 3) return fan();
  // Newell's normal: its direction is the plane's, its sign the turning order.
  double normal[3] = {0.0, 0.0, 0.0};
  for (unsigned k = 0; k < count; ++k) {
    const point& p = corners[k];
    const point& q = corners[(k + 1) % count];
    normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
    normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
    normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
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
  for (unsigned k = 0; k < count; ++k) at_[k] = {corners[k][u], corners[k][v]};
  if (Convex()) return fan();
  ClipEars(out);
}

// Positive when a, b, c turn the polygon's way.
double polygon_cover::Turns(unsigned a, unsigned b, unsigned c) const {
  return turn_ * ((at_[b][0] - at_[a][0]) * (at_[c][1] - at_[a][1]) -
                  (at_[b][1] - at_[a][1]) * (at_[c][0] - at_[a][0]));
}

// Whether no corner turns against the polygon. Each corner is taken between
// the nearest corners at other positions, so that a repeated corner can hide
// no notch.
bool polygon_cover::Convex() {
  const unsigned count = static_cast<unsigned>(at_.size());
  double largest = 0.0;
  for (const flat& p : at_) largest = std::max({largest, std::fabs(p[0]), std::fabs(p[1])});
  const double slack = kStraightShare * largest;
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
    const double t = Turns(a, b, c);
    if (!(t < 0.0)) continue;
    // t is twice the triangle's area: the corner's distance from the line
    // through its neighbours times their distance.
    const double dx = at_[c][0] - at_[a][0];
    const double dy = at_[c][1] - at_[a][1];
    if (t * t > slack * slack * (dx * dx + dy * dy)) return false;
  }
  return true;
}

// Whether remaining reflex corner w lies in corner k's triangle with its two
// neighbours, edges included, and counts there: not one of the triangle's
// corners, nor at the position of one.
bool polygon_cover::Holds(unsigned k, unsigned w) const {
  const unsigned a = prev_[k];
  const unsigned c = next_[k];
  if (!(Turns(a, k, w) >= 0.0 && Turns(k, c, w) >= 0.0 && Turns(c, a, w) >= 0.0)) return false;
  if (w == a || w == k || w == c) return false;
  return at_[w] != at_[a] && at_[w] != at_[k] && at_[w] != at_[c];
}

// Counts the remaining reflex corners in corner k's triangle afresh.
void polygon_cover::Count(unsigned k) {
  int n = 0;
  for (unsigned w : reflex_list_) n += Holds(k, w) ? 1 : 0;
  inside_[k] = n;
}

// Reflex corner w joins (joins true) or leaves the remaining reflex corners:
// the triangles that hold it change their count, except those of the clipped
// ear's neighbours a and c, which the caller counts afresh.
void polygon_cover::Recount(unsigned w, bool joins, unsigned a, unsigned c) {
  unsigned k = c;
  do {
    if (reflex_[k] == 0 && k != a && k != c && Holds(k, w)) inside_[k] += joins ? 1 : -1;
    k = next_[k];
  } while (k != c);
  if (joins) {
    reflex_at_[w] = static_cast<unsigned>(reflex_list_.size());
    reflex_list_.push_back(w);
  } else {
    const unsigned last = reflex_list_.back();
    reflex_list_[reflex_at_[w]] = last;
    reflex_at_[last] = reflex_at_[w];
    reflex_list_.pop_back();
  }
}

// Whether corner k, a neighbour of the ear just clipped between a and c,
// turns the polygon's way between its remaining neighbours (straight corners
// count as reflex).
void polygon_cover::Classify(unsigned k, unsigned a, unsigned c) {
  const char now = Turns(prev_[k], k, next_[k]) > 0.0 ? 0 : 1;
  if (now == reflex_[k]) return;
  reflex_[k] = now;
  Recount(k, now != 0, a, c);
}

// Ear clipping: an ear is a corner that turns the polygon's way, whose
// triangle with its two neighbours holds no other remaining corner. A
// triangle that holds a corner of the polygon also holds a reflex one, so
// only those are counted. Each convex corner keeps the count of its triangle;
// a clip changes only its neighbours' triangles (counted afresh, as is a
// reflex corner when it turns convex, which only a neighbour can) and which
// corners are reflex (each change one walk round the polygon), so a clip
// costs no more than a few walks.
void polygon_cover::ClipEars(std::vector<triangle>& out) {
  const unsigned count = static_cast<unsigned>(at_.size());
  prev_.resize(count);
  next_.resize(count);
  reflex_.assign(count, 0);
  inside_.assign(count, 0);
  reflex_at_.assign(count, 0);
  reflex_list_.clear();
  for (unsigned k = 0; k < count; ++k) {
    prev_[k] = (k + count - 1) % count;
    next_[k] = (k + 1) % count;
  }
  for (unsigned k = 0; k < count; ++k) {
    if (Turns(prev_[k], k, next_[k]) > 0.0) continue;
    reflex_[k] = 1;
    reflex_at_[k] = static_cast<unsigned>(reflex_list_.size());
    reflex_list_.push_back(k);
  }
  for (unsigned k = 0; k < count; ++k) {
    if (reflex_[k] == 0) Count(k);
  }
  const auto is_ear = [&](unsigned k) { return reflex_[k] == 0 && inside_[k] == 0; };

  unsigned remaining = count;
  unsigned e = 1;
  while (remaining > 3) {
    // The first ear from e on, going round once.
    unsigned tried = 0;
    while (tried < remaining && !is_ear(e)) {
      e = next_[e];
      ++tried;
    }
    if (tried == remaining) {
      // No ear left: the polygon crosses itself, or rounding hid the ear.
      // Clip a corner that turns the polygon's way (any corner when none
      // does), so that the cover still has every triangle.
      for (unsigned k = 0; k < remaining && reflex_[e] != 0; ++k) e = next_[e];
    }
    const unsigned a = prev_[e];
    const unsigned c = next_[e];
    out.push_back({a, e, c});
    next_[a] = c;
    prev_[c] = a;
    --remaining;
    if (remaining == 3) {
      e = c;
      break;
    }
    // A reflex corner clipped for want of an ear leaves the others' triangles.
    if (reflex_[e] != 0) {
      reflex_[e] = 0;
      Recount(e, false, a, c);
    }
    Classify(a, a, c);
    Classify(c, a, c);
    Count(a);
    Count(c);
    e = c;
  }
  out.push_back({prev_[e], e, next_[e]});
}
