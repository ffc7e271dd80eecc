#include "models/tmmodels_startup.h"

#include "core/tm2typeinfo.h"
#include "models/tmsimulator.h"
#include "models/tmtexturevalue.h"
#include "models/tmxgl_animation.h"
#include "models/tmxglscene.h"
#include "models/tmxglscene_impexp.h"

void tmmodels_startup::For3dsMax() { Run(tmhost_profile::max); }

void tmmodels_startup::ForCinema4D() { Run(tmhost_profile::c4d); }

void tmmodels_startup::ForAC3D() { Run(tmhost_profile::ac3d); }

void tmmodels_startup::Run(tmhost_profile profile) {
  tmprofile::Set(profile);
  SetupTextureRegistry();
  RegisterModelTypes(profile != tmhost_profile::ac3d);
  RegisterExchangeTypes();
}

void tmmodels_startup::SetupTextureRegistry() { tmtexture_registry::Startup(); }

void tmmodels_startup::RegisterModelTypes(bool with_scenery) {
  // 1. the texture description
  tm2typeinfo<tmtexturevalue>::Instance();
  // 2-10. runtime scene: tmxglscene, tmxglmaterial, tm_tmtexture_index_pair,
  //       tm_shader_fixed_uniform, tmxglmesh, tmxglpatch, tmxglgeometry,
  //       tmxglgeometry_reference, tmxglgeometry_virtual
  tmxglscene_register_types();
  // 11-14. animation: tmxgl_animation_frame, tmxgl_animation_bone,
  //        tmxgl_animation_sequence, tmxgl_animation
  tmxgl_animation_register_types();
  if (!with_scenery) return;
  // 15-23. simulator scenery
  tm2typeinfo<tmsimulator_runway>::Instance();
  tm2typeinfo<tmsimulator_helipad>::Instance();
  tm2typeinfo<tmsimulator_parking_position>::Instance();
  tm2typeinfo<tmsimulator_view_position>::Instance();
  tm2typeinfo<tmsimulator_startposition>::Instance();
  tm2typeinfo<tmsimulator_scenery_object>::Instance();
  tm2typeinfo<tmsimulator_scenery_object_animated>::Instance();
  tm2typeinfo<tmsimulator_scenery_cultivation>::Instance();
  tm2typeinfo<tmsimulator_scenery_place>::Instance();
}

void tmmodels_startup::RegisterExchangeTypes() { tmxglscene_impexp_register_types(); }

namespace {

// At library load the registry's shutdown is registered and the types that
// every deliverable has are registered; the plug-in's own start-up function
// then sets its profile and completes the list.
struct models_at_load {
  models_at_load() {
    tmmodels_startup::SetupTextureRegistry();
    tmmodels_startup::RegisterModelTypes(false);
    tmmodels_startup::RegisterExchangeTypes();
  }
};
const models_at_load g_models_at_load;

}  // namespace
