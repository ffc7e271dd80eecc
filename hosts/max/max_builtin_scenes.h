// Scenes the host builds by itself, for runs without a model file.
#pragma once

#include <string>

#include "hosts/max/max_scene.h"

#define ORVEX_MAX_BUILTIN_NAMES "empty, box"

struct max_builtin_scenes {
  // "empty": nothing; "box": a textured unit cube "Box" under a helper
  // "Aircraft", with a helper "Cockpit_virtual" beside it. False for an
  // unknown name.
  static bool Build(const std::string& name, max_scene& scene);
};
