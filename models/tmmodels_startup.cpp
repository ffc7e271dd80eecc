#include "models/tmmodels_startup.h"

#include "core/tm2typeinfo.h"
#include "models/tmtexturevalue.h"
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
  // 11-14. animation: tmxgl_animation_frame, tmxgl_animation_bone,
  //        tmxgl_animation_sequence, tmxgl_animation
  if (!with_scenery) return;
  // 15-23. simulator scenery: tmsimulator_runway, tmsimulator_helipad,
  //        tmsimulator_parking_position, tmsimulator_view_position,
  //        tmsimulator_startposition, tmsimulator_scenery_object,
  //        tmsimulator_scenery_object_animated, tmsimulator_scenery_cultivation,
  //        tmsimulator_scenery_place
}

void tmmodels_startup::RegisterExchangeTypes() { tmxglscene_impexp_register_types(); }
