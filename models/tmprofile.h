#pragma once
// The host build that the shared models serve. The exporters differ in a few
// small rules inside the models (the patch builder's vertex format, one texture
// constructor argument, the list of registered types); instead of compiling the
// models once per host, each plug-in sets its profile first thing at load, and
// one test binary can run all three.

#include <cstdint>

enum class tmhost_profile : int32_t {
  max = 0,   // 3ds Max exporter (also the default)
  c4d = 1,   // Cinema 4D exporter
  ac3d = 2,  // AC3D exporter and importer
};

struct tmprofile {
  static void Set(tmhost_profile profile);
  static tmhost_profile Get();
};
