/*
 * Samples the animation range every 0.1 s and turns each sampled transform into a key of time,
 * scaled position and orientation quaternion; the finiteness checks let callers reject keys before
 * writing.
 */
#include "max/orvexexp_sampling.h"

#include <cmath>

tmslist<int32_t> orvexexp_sampling::Ticks(int32_t start, int32_t end) {
  tmslist<int32_t> ticks;
  // 64-bit steps: a range near the end of the tick range must not wrap.
  for (int64_t t = start; t < end; t += kStepTicks) ticks.PushBack(static_cast<int32_t>(t));
  ticks.PushBack(end);
  return ticks;
}

double orvexexp_sampling::KeyTime(int32_t tick, int32_t start) {
  // The difference is taken in 64 bits and only then rounded to float; for example, tick 2400 from
  // start 0 gives 0.5.
  const float ticks = static_cast<float>(static_cast<int64_t>(tick) - static_cast<int64_t>(start));
  return static_cast<double>(ticks / static_cast<float>(kTicksPerSecond));
}

tmxgl_animation_frame orvexexp_sampling::Key(const tmmatrix4t<double>& r, double unit_factor, double time) {
  tmmatrix3t<double> n = r.GetMatrix3();
  const double det = n.n[0] * (n.n[4] * n.n[8] - n.n[5] * n.n[7]) - n.n[1] * (n.n[3] * n.n[8] - n.n[5] * n.n[6]) +
                     n.n[2] * (n.n[3] * n.n[7] - n.n[4] * n.n[6]);
  // Negating the third row of a mirrored matrix turns a determinant of -1 into +1, so the
  // quaternion is built from a proper rotation.
  if (det < -0.5) {
    n.n[6] = -n.n[6];
    n.n[7] = -n.n[7];
    n.n[8] = -n.n[8];
  }
  tmxgl_animation_frame key;
  key.time = time;
  key.position = tmvector3t<double>{r.m[12] * unit_factor, r.m[13] * unit_factor, r.m[14] * unit_factor};
  key.orientation = tmquaternion<double>::FromRotationMatrix(n);
  return key;
}

void orvexexp_sampling::AppendKey(tmslist<tmxgl_animation_frame>& keys, const tmxgl_animation_frame& key) {
  if (keys.Count() == keys.Capacity()) keys.Reserve(keys.Capacity() + keys.Capacity() / 2 + 4);
  keys.PushBack(key);
}

bool orvexexp_sampling::IsFinite(const tmxgl_animation_frame& key) {
  const double values[8] = {key.time,          key.position.x,      key.position.y,      key.position.z,
                            key.orientation.w, key.orientation.x, key.orientation.y, key.orientation.z};
  for (double value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

bool orvexexp_sampling::IsFinite(const tmslist<tmxgl_animation_frame>& keys) {
  for (const tmxgl_animation_frame& key : keys) {
    if (!IsFinite(key)) return false;
  }
  return true;
}
