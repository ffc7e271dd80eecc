/*
 * Registers the members of the simulator scenery records with their type info. AddMember handles
 * each single field, and for the scenery place AddListMember handles its lists. The quoted name in
 * each call is the member's key in the files, and the call order is its position in the
 * property-file form. Each of these functions is therefore a description of the file format as
 * much as code.
 */
#include "models/tmsimulator.h"

// Registration order is the order of every property-file form; member names
// are hashed into the binary form. Neither may change.

void tmsimulator_runway::RegisterMembers(tm2typeinfo<tmsimulator_runway>& type) {
  using T = tmsimulator_runway;
  // Per-end fields come in pairs ending in 1 and 2, registered side by side with 1 first;
  // inserting a member anywhere shifts every member after it in the property-file order.
  type.AddMember("endpoint1", &T::endpoint1);
  type.AddMember("endpoint2", &T::endpoint2);
  type.AddMember("threshold1", &T::threshold1);
  type.AddMember("threshold2", &T::threshold2);
  type.AddMember("width", &T::width);
  type.AddMember("name1", &T::name1);
  type.AddMember("name2", &T::name2);
  type.AddMember("appltsys1", &T::appltsys1);
  type.AddMember("appltsys2", &T::appltsys2);
  type.AddMember("papi1", &T::papi1);
  type.AddMember("papi2", &T::papi2);
  // Each flag is registered before the custom position it goes with, for both ends.
  type.AddMember("papi1_has_custom_position", &T::papi1_has_custom_position);
  type.AddMember("papi2_has_custom_position", &T::papi2_has_custom_position);
  type.AddMember("papi1_custom_position", &T::papi1_custom_position);
  type.AddMember("papi2_custom_position", &T::papi2_custom_position);
  type.AddMember("papi1_glide_slope", &T::papi1_glide_slope);
  type.AddMember("papi2_glide_slope", &T::papi2_glide_slope);
  type.AddMember("papi1_spacing", &T::papi1_spacing);
  type.AddMember("papi2_spacing", &T::papi2_spacing);
  type.AddMember("reil1", &T::reil1);
  type.AddMember("reil2", &T::reil2);
}

void tmsimulator_helipad::RegisterMembers(tm2typeinfo<tmsimulator_helipad>& type) {
  using T = tmsimulator_helipad;
  type.AddMember("name", &T::name);
  type.AddMember("type_name", &T::type_name);
  type.AddMember("position", &T::position);
  type.AddMember("radius", &T::radius);
  type.AddMember("heading", &T::heading);
  type.AddMember("height", &T::height);
}

void tmsimulator_parking_position::RegisterMembers(tm2typeinfo<tmsimulator_parking_position>& type) {
  using T = tmsimulator_parking_position;
  // Position comes first here and in the view position, but third in the helipad; each record
  // keeps its own order, and the records must not be aligned with one another.
  type.AddMember("position", &T::position);
  type.AddMember("heading", &T::heading);
  type.AddMember("name", &T::name);
}

void tmsimulator_view_position::RegisterMembers(tm2typeinfo<tmsimulator_view_position>& type) {
  using T = tmsimulator_view_position;
  type.AddMember("position", &T::position);
  type.AddMember("height", &T::height);
  type.AddMember("name", &T::name);
}

void tmsimulator_startposition::RegisterMembers(tm2typeinfo<tmsimulator_startposition>& type) {
  using T = tmsimulator_startposition;
  type.AddMember("runway", &T::runway);
  type.AddMember("aircraft", &T::aircraft);
  type.AddMember("heading", &T::heading);
}

void tmsimulator_scenery_object::RegisterMembers(tm2typeinfo<tmsimulator_scenery_object>& type) {
  using T = tmsimulator_scenery_object;
  // The static object starts with type, while the animated one starts with geometry. The two
  // records share some keys but not their order.
  type.AddMember("type", &T::type);
  type.AddMember("geometry", &T::geometry);
  type.AddMember("position", &T::position);
  type.AddMember("orientation", &T::orientation);
  type.AddMember("autoheight_override", &T::autoheight_override);
}

void tmsimulator_scenery_object_animated::RegisterMembers(
    tm2typeinfo<tmsimulator_scenery_object_animated>& type) {
  using T = tmsimulator_scenery_object_animated;
  type.AddMember("geometry", &T::geometry);
  type.AddMember("animation", &T::animation);
  type.AddMember("position", &T::position);
  type.AddMember("rot_in_degree", &T::rot_in_degree);
  type.AddMember("duration", &T::duration);
  type.AddMember("time_scale", &T::time_scale);
  // This key is autoheight, the static object's is autoheight_override and the cultivation's is
  // auto_height. Each spelling is a different key in the files.
  type.AddMember("autoheight", &T::autoheight);
}

void tmsimulator_scenery_cultivation::RegisterMembers(tm2typeinfo<tmsimulator_scenery_cultivation>& type) {
  using T = tmsimulator_scenery_cultivation;
  type.AddMember("filename", &T::filename);
  type.AddMember("building_textures_folder", &T::building_textures_folder);
  type.AddMember("auto_height", &T::auto_height);
}

void tmsimulator_scenery_place::RegisterMembers(tm2typeinfo<tmsimulator_scenery_place>& type) {
  using T = tmsimulator_scenery_place;
  // The place registers all its single members first and its eight lists last.
  type.AddMember("type", &T::type);
  type.AddMember("sname", &T::sname);
  type.AddMember("lname", &T::lname);
  type.AddMember("icao", &T::icao);
  type.AddMember("country", &T::country);
  type.AddMember("coordinate_system", &T::coordinate_system);
  type.AddMember("position", &T::position);
  type.AddMember("height", &T::height);
  type.AddMember("size", &T::size);
  type.AddMember("tower_position", &T::tower_position);
  type.AddMember("tower_height", &T::tower_height);
  type.AddMember("autoheight", &T::autoheight);
  type.AddMember("autoheight_method", &T::autoheight_method);
  // From here on, AddListMember registers the lists. Their order fixes their place in the
  // property-file form just as for the single members.
  type.AddListMember("objects", &T::objects);
  type.AddListMember("objects_animated", &T::objects_animated);
  type.AddListMember("runways", &T::runways);
  type.AddListMember("helipads", &T::helipads);
  type.AddListMember("start_positions", &T::start_positions);
  type.AddListMember("parking_positions", &T::parking_positions);
  type.AddListMember("view_positions", &T::view_positions);
  type.AddListMember("cultivation_files", &T::cultivation_files);
}
