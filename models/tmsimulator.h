#pragma once
// The simulator scenery model: one scenery place (an airport or another place)
// with the geometries placed in it, runways, helipads, start, parking and view
// positions and cultivation files. Every type is registered with the
// reflection system under its own name; the member registration order is the
// order of the property-file forms and differs in places from the declaration
// order below.

#include <cstdint>

#include "core/tm2typeinfo.h"
#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"

struct tmsimulator_runway {
  static constexpr tmliteral kTypeName{"tmsimulator_runway"};
  static void RegisterMembers(tm2typeinfo<tmsimulator_runway>& type);

  tmvector2t<double> endpoint1{};
  tmvector2t<double> endpoint2{};
  tmvector2t<double> threshold1{};
  tmvector2t<double> threshold2{};
  double width = 45.72;
  tmstring name1;
  tmstring name2;
  tmstring appltsys1{"std"};
  tmstring appltsys2{"std"};
  tmstring papi1{"right"};
  tmstring papi2{"right"};
  bool papi1_has_custom_position = false;
  bool papi2_has_custom_position = false;
  double papi1_glide_slope = 3.0;
  double papi2_glide_slope = 3.0;
  tmvector2t<double> papi1_custom_position{};
  tmvector2t<double> papi2_custom_position{};
  double papi1_spacing = 6.0;
  double papi2_spacing = 6.0;
  tmstring reil1{"none"};
  tmstring reil2{"none"};
};

struct tmsimulator_helipad {
  static constexpr tmliteral kTypeName{"tmsimulator_helipad"};
  static void RegisterMembers(tm2typeinfo<tmsimulator_helipad>& type);

  tmvector2t<double> position{};
  double radius = 10.0;
  double heading = 0.0;
  double height = 0.0;
  tmstring name{"none"};
  tmstring type_name{"none"};
};

// Parking and view positions share a layout but are two distinct registered
// types: an alias would give them one descriptor and one member list.
struct tmsimulator_parking_position {
  static constexpr tmliteral kTypeName{"tmsimulator_parking_position"};
  static void RegisterMembers(tm2typeinfo<tmsimulator_parking_position>& type);

  tmvector2t<double> position{};
  double heading = 0.0;
  tmstring name;
};

struct tmsimulator_view_position {
  static constexpr tmliteral kTypeName{"tmsimulator_view_position"};
  static void RegisterMembers(tm2typeinfo<tmsimulator_view_position>& type);

  tmvector2t<double> position{};
  double height = 0.0;
  tmstring name;
};

struct tmsimulator_startposition {
  static constexpr tmliteral kTypeName{"tmsimulator_startposition"};
  static void RegisterMembers(tm2typeinfo<tmsimulator_startposition>& type);

  tmvector2t<double> aircraft{};
  double heading = 0.0;
  tmstring runway;
};

struct tmsimulator_scenery_object {
  static constexpr tmliteral kTypeName{"tmsimulator_scenery_object"};
  static void RegisterMembers(tm2typeinfo<tmsimulator_scenery_object>& type);

  tmstring type;
  tmstring geometry;
  tmvector3t<double> position{};
  double orientation = 0.0;
  int32_t autoheight_override = -1;
};

struct tmsimulator_scenery_object_animated {
  static constexpr tmliteral kTypeName{"tmsimulator_scenery_object_animated"};
  static void RegisterMembers(tm2typeinfo<tmsimulator_scenery_object_animated>& type);

  tmstring geometry;
  tmstring animation;
  tmvector3t<double> position{};
  double rot_in_degree = 0.0;
  double duration = 0.0;
  double time_scale = 1.0;
  bool autoheight = false;
};

struct tmsimulator_scenery_cultivation {
  static constexpr tmliteral kTypeName{"tmsimulator_scenery_cultivation"};
  static void RegisterMembers(tm2typeinfo<tmsimulator_scenery_cultivation>& type);

  tmstring filename;
  tmstring building_textures_folder;
  bool auto_height = true;
};

struct tmsimulator_scenery_place {
  static constexpr tmliteral kTypeName{"tmsimulator_scenery_place"};
  static void RegisterMembers(tm2typeinfo<tmsimulator_scenery_place>& type);

  tmstring type;
  tmstring sname{"(none)"};
  tmstring lname;
  tmstring icao;
  tmstring country;
  tmstring coordinate_system;
  tmvector2t<double> position{};
  tmvector2t<double> tower_position{};
  double tower_height = 0.0;
  double height = 0.0;
  double size = 0.0;
  bool autoheight = true;
  tmstring autoheight_method;
  tmslist<tmsimulator_scenery_object> objects;
  tmslist<tmsimulator_scenery_object_animated> objects_animated;
  tmslist<tmsimulator_runway> runways;
  tmslist<tmsimulator_helipad> helipads;
  tmslist<tmsimulator_parking_position> parking_positions;
  tmslist<tmsimulator_view_position> view_positions;
  tmslist<tmsimulator_startposition> start_positions;
  tmslist<tmsimulator_scenery_cultivation> cultivation_files;
};
