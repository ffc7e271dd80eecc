#pragma once
// Sampling arithmetic of the animation export: which ticks are sampled, the
// key time of a tick and the key of a transform.

#include <cstdint>

#include "core/tmmath.h"
#include "core/tmslist.h"
#include "models/tmxgl_animation.h"

struct orvexexp_sampling {
  static constexpr int32_t kTicksPerSecond = 4800;
  static constexpr int32_t kStepTicks = 480;  // 0.1 s

  // start, start + 480, ... while below end, then end itself (the last step is
  // shortened); a range whose end equals its start gives the one tick.
  static tmslist<int32_t> Ticks(int32_t start, int32_t end);

  // (tick - start) / 4800 in single precision.
  static double KeyTime(int32_t tick, int32_t start);

  // The scene's duration in seconds, computed like a key time.
  static double Duration(int32_t start, int32_t end) { return KeyTime(end, start); }

  // The key of a row-major transform: position = translation x unit factor,
  // orientation from the upper 3 x 3, whose third row is negated first when its
  // determinant is below -0.5 (a mirrored transform).
  static tmxgl_animation_frame Key(const tmmatrix4t<double>& r, double unit_factor, double time);

  // Key lists grow by capacity x 3/2 + 4 keys.
  static void AppendKey(tmslist<tmxgl_animation_frame>& keys, const tmxgl_animation_frame& key);

  // Whether every number of the key (time, position, orientation) is finite.
  static bool IsFinite(const tmxgl_animation_frame& key);
  static bool IsFinite(const tmslist<tmxgl_animation_frame>& keys);
};
