#pragma once
// Start-up of the shared models, one function per deliverable. Each sets the
// host profile and then, in this order: sets up the texture registry, registers
// the model types (texture, runtime scene, animation and, except for AC3D,
// the simulator scenery types) and registers the exchange scene types.
//
// The logger and module_tmsystimer, which come between the model types and the
// exchange types at a real library load, are made on first use by the core and
// need no step here. Calling a start-up function again does nothing new: every
// registration is a once-only static.

#include "models/tmprofile.h"

struct tmmodels_startup {
  static void For3dsMax();
  static void ForCinema4D();
  static void ForAC3D();

  // The steps, for a deliverable that needs them one by one.
  static void SetupTextureRegistry();
  // Texture, runtime scene and animation types; the scenery types too when
  // with_scenery is set.
  static void RegisterModelTypes(bool with_scenery);
  static void RegisterExchangeTypes();

 private:
  static void Run(tmhost_profile profile);
};
