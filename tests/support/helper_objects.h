// Helper objects as a host hands them to the scenery place builder.
#pragma once

#include "core/tmstring.h"
#include "models/tmsimulator_place.h"

namespace orvex_test {

// A helper object at (x, y, z) whose local +Y axis points along (ax, ay).
inline tmsimulator_helper_object Obj(const tmstring& name, double x = 0, double y = 0, double z = 0,
                                     double ax = 0, double ay = 1) {
  tmsimulator_helper_object object;
  object.name = name;
  double* m = object.world_transform.m;
  m[0] = ay;
  m[1] = -ax;
  m[4] = ax;
  m[5] = ay;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return object;
}

inline tmsimulator_helper_object Obj(const char* name, double x = 0, double y = 0, double z = 0,
                                     double ax = 0, double ay = 1) {
  return Obj(tmstring(name), x, y, z, ax, ay);
}

}  // namespace orvex_test
