/*
 * Turns the host's named helper objects into a scenery place and hands it to the text writer.
 * BuildPlace makes two passes over the objects. The first pass only finds the tile name. The
 * second feeds each object to builder::Apply, whose name-prefix tests fill the place, the runway
 * being built and the lists of source object names. Positions stay in local metres until
 * builder::Convert runs once all objects are read and the required names are present; it then
 * turns them into the place's coordinate system in one sweep. Each check stops the build at its
 * first failure, leaving the message in builder::error and in the log.
 */
#include "models/tmsimulator_place.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/tmlog.h"
#include "core/tmmodule.h"
#include "models/tmgeo.h"

namespace {

// 180 divided by pi: turns the radians from tmmath::GetAngle into the degrees the place file
// holds.
constexpr double kRadToDeg = 57.29577951308232;

const tmliteral kPlaceTag("tmsimulator_place");
const tmliteral kMissingNames("gname, sname, tilename, height_ft_, no runway or no ALS specified");

// Longest group name, in UTF-8 bytes, so that every file name made from it
// (the longest is group + "_decal.qgd") stays well inside the file system's
// name limit.
constexpr uint64_t kMaxGroupBytes = 200;

// Parses from unit 0 with ParseFloat64 and discards the end position it reports; callers catch
// results that are not finite with CheckNumber.
double ValueOf(const tmstring& text) {
  uint64_t pos = 0;
  return text.ParseFloat64(pos);
}

// An upper bound on the UTF-8 size of a UTF-16 text, taking 1, 2 or 3 bytes per unit by its value.
// A surrogate pair therefore counts 3 + 3 = 6 against its 4 real bytes, which only makes the
// 200-byte limit stricter. Example: "Zürich" gives 5·1 + 2 = 7.
uint64_t Utf8Length(const tmstring& text) {
  uint64_t bytes = 0;
  for (uint64_t i = 0; i < text.Length(); ++i) {
    const char16_t u = text[i];
    bytes += u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
  }
  return bytes;
}

// A group name becomes a file name in the place's folder: nothing that could
// name another folder, a device or a cut path is accepted.
bool IsPlainFileName(const tmstring& text) {
  // An empty text, or one over kMaxGroupBytes by Utf8Length, is refused first. The next line
  // refuses "." and "..", which would name the folder itself or its parent.
  if (text.IsEmpty() || Utf8Length(text) > kMaxGroupBytes) return false;
  if (text.EqualsLiteral(".") || text.EqualsLiteral("..")) return false;
  for (uint64_t i = 0; i < text.Length(); ++i) {
    const char16_t u = text[i];
    // Control units, DEL, both path separators and ':' (a drive or device prefix) each reject the
    // whole name.
    if (u < 0x20 || u == 0x7F || u == '/' || u == '\\' || u == ':') return false;
  }
  return true;
}

bool IsFinite2(const tmvector2t<double>& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Formats each builder failure as "object 'NAME': WHAT", so the user can find the helper object in
// the host by its name.
tmstring ObjectError(const tmstring& object_name, const tmliteral& what) {
  tmstring text("object '", 8);
  text.Append(object_name);
  text.AppendLiteral("': ");
  text.AppendLiteral(what);
  return text;
}

// Carries the state of one build across Apply calls: the place under construction, the runway
// being filled, and, for each point that Convert will convert, the name of the object that set it.
// The source lists run parallel to the place's lists. CloseRunway pushes a runway and its sources
// together, and Apply pushes each parking and view position together with its name.
struct builder {
  tmsimulator_scenery_place place;
  tmstring group_name;
  tmstring tile_name;
  tmstring tile_object;  // the object that named the tile, for messages
  // Set when a coordinate_system_ object is seen; Convert then keeps the user's system for a
  // lon/lat frame instead of writing "lonlat".
  bool coordinate_system_named = false;

  tmsimulator_runway runway;
  // Becomes true at the first "runway" object. Data objects seen before then still fill runway, so
  // they end up in the first runway.
  bool runway_open = false;
  // Counts objects whose name starts with a runway data prefix. It is used only to report them
  // when no runway is ever opened.
  uint64_t runway_data_objects = 0;
  // Names of the objects that set a runway's endpoint1, endpoint2,
  // threshold1 and threshold2, for messages about their converted values.
  std::array<tmstring, 4> runway_sources;
  // One entry per closed runway, at the same index as in place.runways.
  std::vector<std::array<tmstring, 4>> runway_source_list;
  std::vector<tmstring> parking_sources;
  std::vector<tmstring> view_sources;

  // These stay zero when no object_center_position or towerview object exists; Convert then
  // converts the point (0, 0) with an empty source name.
  tmvector3t<double> centre{};
  tmvector3t<double> tower{};
  tmstring centre_object;
  tmstring tower_object;

  // Holds the message of the failure that stopped the build: each check returns false through
  // Fail, and the callers stop at the first false.
  tmstring error;

  // Returns false so callers can write return Fail(...); the same message is also written to the
  // log.
  bool Fail(const tmstring& object_name, const tmliteral& what) {
    error = ObjectError(object_name, what);
    tmlog_argument_list arguments;
    arguments.AddString(&error);
    tmlog::Write(true, kPlaceTag, "%s\n", arguments);
    return false;
  }

  // Goes through Fail when value cannot stand in the place file; object_name only labels the
  // message.
  bool CheckText(const tmstring& object_name, const tmstring& value) {
    if (tmsimulator_place::FitsRecordSyntax(value)) return true;
    return Fail(object_name,
                "the name holds a character that the place file cannot carry "
                "('[', ']', '<', '>', \"//\" or a control character)");
  }

  bool CheckNumber(const tmstring& object_name, double value) {
    if (std::isfinite(value)) return true;
    return Fail(object_name, "a number is not finite");
  }

  // The translation row of the row-vector transform.
  static tmvector3t<double> WorldPosition(const tmsimulator_helper_object& object) {
    const double* m = object.world_transform.m;
    return {m[12], m[13], m[14]};
  }

  // Heading in [0, 360) degrees from the direction of the object's local +Y
  // axis: world +y gives 90, +x 180, -x 0, -y 270. Not a number when the
  // axis is not finite, which the angle alone would not show.
  static double Heading(const tmsimulator_helper_object& object) {
    // Transforming local +Y by the rotation part alone gives the object's forward axis in world
    // space; only its x and y are used.
    const tmvector3t<double> axis =
        object.world_transform.GetMatrix3().Transform(tmvector3t<double>{0.0, 1.0, 0.0});
    if (!std::isfinite(axis.x) || !std::isfinite(axis.y)) return std::nan("");
    // Subtracting 180 lines the angle up with the mapping described above; a negative result is
    // lifted by one full turn.
    double heading = tmmath::GetAngle(axis.x, -axis.y) * kRadToDeg - 180.0;
    if (heading < 0.0) heading += 360.0;
    return heading;
  }

  // Checks z as well, although parking and runway points keep only x and y.
  bool CheckPosition(const tmsimulator_helper_object& object) {
    const tmvector3t<double> p = WorldPosition(object);
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) return true;
    return Fail(object.name, "the object's position is not finite");
  }

  bool CheckHeading(const tmsimulator_helper_object& object, double heading) {
    if (std::isfinite(heading)) return true;
    return Fail(object.name, "the object's orientation is not finite");
  }

  // Pushes the current runway and its source names together, which keeps runway_source_list
  // index-aligned with place.runways for Convert.
  void CloseRunway() {
    place.runways.PushBack(runway);
    runway_source_list.push_back(runway_sources);
  }

  bool Apply(const tmsimulator_helper_object& object, uint64_t index);
  bool AddHelipad(const tmsimulator_helper_object& object);
  bool Convert(tmvector2t<double>& named_origin);
};

// The text after the first occurrence of token, up to the next "__" after it
// (to the end when there is none).
tmstring TokenText(const tmstring& name, const tmstring& token) {
  // Callers first make sure token occurs. Example: for "helipad__nA__tB__r10__h0", token "__t"
  // gives "B".
  const int64_t at = name.Find(token);
  tmstring rest = name.Tail(static_cast<uint64_t>(at) + token.Length());
  const int64_t end = rest.Find(tmstring("__", 2));
  if (end >= 0) rest.Resize(static_cast<uint64_t>(end));
  return rest;
}

bool builder::AddHelipad(const tmsimulator_helper_object& object) {
  const tmstring& name = object.name;
  const double heading = Heading(object);
  const tmvector3t<double> world = WorldPosition(object);
  const tmstring h("__h", 3), n("__n", 3), t("__t", 3), r("__r", 3);
  if (name.Find(h) < 0 || name.Find(n) < 0 || name.Find(t) < 0 || name.Find(r) < 0) {
    // A helipad object missing any of the four tokens is only logged and skipped; returning true
    // keeps the build going.
    tmfile_properties::LogErrorString("(invalid helipad name '%s'\n", name);
    return true;
  }
  // The whole name is checked once, because the helipad's name and type are both cut from it.
  if (!CheckText(name, name)) return false;
  tmsimulator_helipad helipad;
  helipad.name = TokenText(name, n);
  helipad.type_name = TokenText(name, t);
  if (!CheckPosition(object) || !CheckHeading(object, heading)) return false;
  // Converted here at once, unlike the other points, which wait for Convert; pass 1 has already
  // lowercased tile_name.
  helipad.position =
      tmgeo::LocalToLonLat(tmvector2t<double>{world.x, world.y}, place.coordinate_system, tile_name);
  // Both tokens are 3 units long, so each number is read from the unit right after its token.
  helipad.radius = ValueOf(name.Tail(static_cast<uint64_t>(name.Find(r)) + 3));
  helipad.height = ValueOf(name.Tail(static_cast<uint64_t>(name.Find(h)) + 3));
  helipad.heading = heading;
  if (!CheckNumber(name, helipad.radius)) return false;
  if (!IsFinite2(helipad.position))
    return Fail(name, "the position cannot be converted to longitude and latitude");
  place.helipads.PushBack(helipad);
  return true;
}

// Handles one object by its name prefix. The first matching test decides, so a prefix must come
// before any shorter prefix it starts with. Returns false only after Fail; a name that matches no
// prefix is accepted and ignored.
bool builder::Apply(const tmsimulator_helper_object& object, uint64_t index) {
  const tmstring& name = object.name;
  tmsimulator_place::LogUIntString("  object %3u:  name='%s'\n", index, name);
  // Texts taken from the name stop at a 0 unit; check the whole name so
  // that a cut value (a cut file name above all) is never used.
  auto whole_name_fits = [&](const tmliteral& prefix) {
    // Checks only the value after the prefix. If that fails, CheckText on the whole name fails
    // too, since no prefix holds a forbidden character, and that call records the message.
    if (tmsimulator_place::FitsRecordSyntax(name, prefix.length)) return true;
    return CheckText(name, name);
  };

  // Prefix tests in table order; the first that matches decides.
  auto starts = [&name](const tmliteral& prefix) { return name.StartsWithLiteral(prefix); };
  auto rest = [&name](const tmliteral& prefix) { return name.Tail(prefix.length); };
  // Copies the rest of the name into target once whole_name_fits passes. No other check applies,
  // so an empty value is stored as empty.
  auto set_text = [&](tmstring& target, const tmliteral& prefix) {
    if (!whole_name_fits(prefix)) return false;
    tmstring value = rest(prefix);
    target = value;
    return true;
  };

  if (starts("type_")) return set_text(place.type, "type_");
  if (starts("sname_")) return set_text(place.sname, "sname_");
  if (starts("lname_")) return set_text(place.lname, "lname_");
  if (starts("gname_")) {
    tmstring value = rest("gname_");
    // Refuses a value shorter than the name minus its 6-unit prefix (a cut value), and anything
    // IsPlainFileName rejects. A bare "gname_" skips this test and leaves group_name empty;
    // BuildPlace then reports it as a missing name.
    if (name.Length() > 6 && (value.Length() != name.Length() - 6 || !IsPlainFileName(value))) {
      return Fail(name,
                  "the group name must be a plain file name (no folder, no \"..\", no ':', "
                  "no control character, at most 200 bytes)");
    }
    if (!CheckText(name, value)) return false;
    group_name = value;
    return true;
  }
  if (starts("height_m_")) {
    place.height = ValueOf(rest("height_m_"));
    return CheckNumber(name, place.height);
  }
  if (starts("height_ft_")) {
    // Converts feet to metres: height_ft_1000 gives 304.8. When both height prefixes occur, the
    // later object wins.
    place.height = ValueOf(rest("height_ft_")) * 0.3048;
    return CheckNumber(name, place.height);
  }
  if (starts("icao_")) return set_text(place.icao, "icao_");
  if (starts("country_")) return set_text(place.country, "country_");
  if (starts("coordinate_system_")) {
    coordinate_system_named = true;
    return set_text(place.coordinate_system, "coordinate_system_");
  }
  // Only these two prefixes turn autoheight off. Nothing turns it back on, and BuildPlace starts
  // with it on.
  if (starts("autoheight_no") || starts("autoheight_false")) {
    place.autoheight = false;
    return true;
  }
  if (starts("object_center_position")) {
    if (!CheckPosition(object)) return false;
    centre = WorldPosition(object);
    centre_object = name;
    return true;
  }
  if (starts("towerview")) {
    if (!CheckPosition(object)) return false;
    tower = WorldPosition(object);
    tower_object = name;
    return true;
  }
  // Parking positions are numbered in order of appearance, so the third parkpos object gets
  // "Parking Position #3". The host name goes to parking_sources only for messages.
  if (starts("parkpos")) {
    const double heading = Heading(object);
    if (!CheckPosition(object) || !CheckHeading(object, heading)) return false;
    const tmvector3t<double> world = WorldPosition(object);
    tmsimulator_parking_position parking;
    parking.position = {world.x, world.y};
    parking.heading = heading;
    parking.name = tmstring("Parking Position #", 18);
    parking.name.Append(tmstring::FromUInt64(place.parking_positions.Count() + 1));
    place.parking_positions.PushBack(parking);
    parking_sources.push_back(name);
    return true;
  }
  if (starts("view_")) {
    if (!CheckPosition(object)) return false;
    const tmvector3t<double> world = WorldPosition(object);
    tmsimulator_view_position view;
    view.position = {world.x, world.y};
    view.height = world.z;
    // A bare "view_" falls back to "View N", where N counts views from 1.
    if (name.Length() > 5) {
      if (!whole_name_fits("view_")) return false;
      view.name = rest("view_");
    } else {
      view.name = tmstring("View ", 5);
      view.name.Append(tmstring::FromUInt64(place.view_positions.Count() + 1));
    }
    place.view_positions.PushBack(view);
    view_sources.push_back(name);
    return true;
  }
  // Counts the object as runway data before the branches below act on it; the count matters only
  // if no runway is ever opened.
  for (const tmliteral& prefix :
       {tmliteral("endpoint1_"), tmliteral("endpoint2_"), tmliteral("threshold1"), tmliteral("threshold2"),
        tmliteral("appltsys1_"), tmliteral("appltsys2_"), tmliteral("papi1_"), tmliteral("papi2_"),
        tmliteral("reil1_"), tmliteral("reil2_"), tmliteral("width_")}) {
    if (starts(prefix)) {
      ++runway_data_objects;
      break;
    }
  }
  // An endpoint object gives both the end's name and its x and y, while z is dropped. Example:
  // "endpoint1_09" names end 1 "09".
  if (starts("endpoint1_") || starts("endpoint2_")) {
    const bool first = starts("endpoint1_");
    if (!CheckPosition(object)) return false;
    const tmvector3t<double> world = WorldPosition(object);
    if (first) {
      if (!set_text(runway.name1, "endpoint1_")) return false;
      runway.endpoint1 = {world.x, world.y};
      runway_sources[0] = name;
    } else {
      if (!set_text(runway.name2, "endpoint2_")) return false;
      runway.endpoint2 = {world.x, world.y};
      runway_sources[1] = name;
    }
    return true;
  }
  if (starts("threshold1") || starts("threshold2")) {
    const bool first = starts("threshold1");
    if (!CheckPosition(object)) return false;
    const tmvector3t<double> world = WorldPosition(object);
    (first ? runway.threshold1 : runway.threshold2) = {world.x, world.y};
    // Slots 2 and 3 of runway_sources match threshold1 and threshold2, which is the order Convert
    // reads them in.
    runway_sources[first ? 2 : 3] = name;
    return true;
  }
  if (starts("appltsys1_") || starts("appltsys2_")) {
    const bool first = starts("appltsys1_");
    tmstring& target = first ? runway.appltsys1 : runway.appltsys2;
    if (!set_text(target, first ? "appltsys1_" : "appltsys2_")) return false;
    tmsimulator_place::LogString(first ? tmliteral("appltsys1=%s\n") : tmliteral("appltsys2=%s\n"), target);
    return true;
  }
  // Rows for the runway texts that are stored lowercased. The member pointer picks the field of
  // runway, so one loop serves all four.
  struct lower_case_row {
    tmliteral prefix;
    tmliteral notice;
    tmstring tmsimulator_runway::*member;
  };
  static const lower_case_row kLowerCaseRows[] = {
      {"papi1_", "papi1=%s\n", &tmsimulator_runway::papi1},
      {"papi2_", "papi2=%s\n", &tmsimulator_runway::papi2},
      {"reil1_", "reil1=%s\n", &tmsimulator_runway::reil1},
      {"reil2_", "reil2=%s\n", &tmsimulator_runway::reil2},
  };
  for (const lower_case_row& row : kLowerCaseRows) {
    if (!starts(row.prefix)) continue;
    if (!whole_name_fits(row.prefix)) return false;
    tmstring value = rest(row.prefix);
    // Example: "papi1_LEFT" stores "left"; appltsys values above keep their case.
    value.ToLower();
    runway.*row.member = value;
    tmsimulator_place::LogString(row.notice, value);
    return true;
  }
  if (starts("width_")) {
    runway.width = ValueOf(rest("width_"));
    return CheckNumber(name, runway.width);
  }
  // Any name starting with "runway" closes the open runway and starts a new one. Example: the
  // order endpoint1_09, runway, endpoint2_27, runway, endpoint1_18 gives a runway 09/27 and a
  // second one whose end 1 is "18".
  if (starts("runway")) {
    tmmodule::Log("runway\n");
    if (runway_open) {
      CloseRunway();
      runway = tmsimulator_runway();
      runway_sources = {};
    }
    runway_open = true;
    return true;
  }
  // This prefix is checked last; AddHelipad also needs the tokens __h, __n, __t and __r later in
  // the name.
  if (starts("helipad__")) return AddHelipad(object);
  return true;
}

// Runs once, after all objects are read. It selects the local frame from the coordinate system and
// tile name, and refuses a tile name with no origin or a frame that is not finite. It then
// converts each collected point in place. On success it sets named_origin and gives the place its
// final position and size.
bool builder::Convert(tmvector2t<double>& named_origin) {
  tile_name.ToLower();
  const tmgeo::local_frame frame = tmgeo::SelectFrame(place.coordinate_system, tile_name);
  if (!frame.origin_x_read || !frame.origin_y_read) {
    return Fail(tile_object, "the tile name holds no number for the origin of the place");
  }
  if (!IsFinite2(frame.named_origin) || !IsFinite2(frame.working_origin) || !std::isfinite(frame.scale.x) ||
      !std::isfinite(frame.scale.y)) {
    return Fail(tile_object, "the origin of the tile name lies outside the map");
  }
  // A Swiss frame forces "swiss". A lon/lat frame writes "lonlat" only when no coordinate_system_
  // object named a system. Any other frame keeps the current name, which is "web_mercator" unless
  // an object renamed it.
  if (frame.kind == tmgeo::frame_kind::swiss) {
    place.coordinate_system = tmstring("swiss", 5);
  } else if (frame.kind == tmgeo::frame_kind::lonlat && !coordinate_system_named) {
    // Object positions are written in the origin's units, degrees here.
    place.coordinate_system = tmstring("lonlat", 6);
  }

  bool converted = true;
  // After the first failure the remaining conversions are skipped. The error therefore names the
  // first failing object in the order runways, parking, views, tower, centre.
  auto convert = [&](tmvector2t<double>& point, const tmstring& source) {
    if (!converted) return;
    point = tmgeo::Convert(frame, point.x, point.y);
    if (!IsFinite2(point)) {
      converted = Fail(source, "the position cannot be converted to longitude and latitude");
    }
  };
  // runway_source_list[i] exists for every runway, because CloseRunway is the only code that
  // pushes to either list.
  for (uint64_t i = 0; i < place.runways.Count(); ++i) {
    tmsimulator_runway& r = place.runways[i];
    const std::array<tmstring, 4>& sources = runway_source_list[i];
    convert(r.endpoint1, sources[0]);
    convert(r.endpoint2, sources[1]);
    convert(r.threshold1, sources[2]);
    convert(r.threshold2, sources[3]);
  }
  for (uint64_t i = 0; i < place.parking_positions.Count(); ++i) {
    convert(place.parking_positions[i].position, parking_sources[i]);
  }
  for (uint64_t i = 0; i < place.view_positions.Count(); ++i) {
    convert(place.view_positions[i].position, view_sources[i]);
  }
  // The tower keeps its world z as its height; only x and y are converted.
  place.tower_position = {tower.x, tower.y};
  convert(place.tower_position, tower_object);
  place.tower_height = tower.z;
  place.position = {centre.x, centre.y};
  convert(place.position, centre_object);
  if (!converted) return false;

  // When there is any runway, the first runway's converted threshold1 replaces the centre object's
  // point as the place position.
  if (place.runways.Count() > 0) place.position = place.runways[0].threshold1;
  place.size = 5000.0;
  named_origin = frame.named_origin;
  return true;
}

}  // namespace

bool tmsimulator_place::BuildSceneryPlace(const tmslist<tmsimulator_helper_object>& objects,
                                          tmstring& file_name, tmstring& text, tmstring& error_text) {
  return BuildSceneryPlace(objects, file_name, text, error_text, tmstring("./", 2));
}

bool tmsimulator_place::BuildPlace(const tmslist<tmsimulator_helper_object>& objects,
                                   tmsimulator_scenery_place& place, tmstring& group_name,
                                   tmvector2t<double>& named_origin, tmstring& error_text) {
  builder b;
  // These defaults are set before any object is read; type_ and coordinate_system_ objects may
  // replace the first two, and autoheight_no or autoheight_false turns off the third.
  b.place.type = tmstring("airport", 7);
  b.place.coordinate_system = tmstring("web_mercator", 12);
  b.place.autoheight = true;

  // Pass 1: the tile name, which every position depends on; the last wins.
  for (uint64_t i = 0; i < objects.Count(); ++i) {
    const tmstring& name = objects[i].name;
    if (name.StartsWithLiteral("tilename_")) {
      // 9 is the length of "tilename_". The value is lowercased before SelectFrame and
      // LocalToLonLat use it, and tile_object keeps the full name for messages.
      b.tile_name = name.Tail(9);
      b.tile_name.ToLower();
      b.tile_object = name;
    }
  }

  // Pass 2: everything else, in list order.
  for (uint64_t i = 0; i < objects.Count(); ++i) {
    // The object's index is used only in the log line.
    if (!b.Apply(objects[i], i)) {
      error_text = b.error;
      return false;
    }
  }
  // A runway still open at the end holds the data that came after the last "runway" object, and it
  // is closed here.
  if (b.runway_open) {
    b.CloseRunway();
  } else if (b.runway_data_objects > 0) {
    // Runway data only counts once a "runway" object opened a runway; say
    // so rather than dropping the user's objects without a word.
    tmlog_argument_list arguments;
    arguments.AddUInt64(b.runway_data_objects);
    tmlog::Write(false, kPlaceTag, "%u runway data objects ignored: no object is named \"runway\"\n",
                 arguments);
  }

  // Checked after all objects, so the order of the name objects does not matter. sname starts as
  // "(none)" and becomes empty only through an empty sname_ value.
  if (b.group_name.IsEmpty() || b.place.sname.IsEmpty() || b.tile_name.IsEmpty()) {
    error_text = tmstring(kMissingNames);
    tmlog_argument_list arguments;
    arguments.AddString(&error_text);
    tmlog::Write(true, kPlaceTag, "%s\n", arguments);
    return false;
  }
  if (!b.Convert(named_origin)) {
    error_text = b.error;
    return false;
  }
  // The place is moved out only on success, so place and group_name stay untouched on every
  // failure path.
  place = static_cast<tmsimulator_scenery_place&&>(b.place);
  group_name = b.group_name;
  return true;
}

// Builds, then writes. file_name is set only after both steps succeed, and WriteSceneryText
// appends to text only on success.
bool tmsimulator_place::BuildSceneryPlace(const tmslist<tmsimulator_helper_object>& objects,
                                          tmstring& file_name, tmstring& text, tmstring& error_text,
                                          const tmstring& base_folder) {
  tmsimulator_scenery_place place;
  tmstring group_name;
  tmvector2t<double> named_origin;
  if (!BuildPlace(objects, place, group_name, named_origin, error_text)) return false;
  if (!WriteSceneryText(place, group_name, named_origin, base_folder, text, error_text)) return false;
  file_name = group_name;
  file_name.AppendLiteral(".qsd");
  return true;
}

// Whether text can stand as a value of the place file's record syntax: a ']'
// or '[' would end or open a field, '<' and '>' open or close records, "//"
// starts a comment that swallows the rest of the line, and control characters
// break the line layout.
bool tmsimulator_place::FitsRecordSyntax(const tmstring& text, uint64_t from) {
  // from lets Apply skip the name's prefix. A single '/' passes and only a pair fails: "a/b" fits,
  // "a//b" does not.
  for (uint64_t i = from; i < text.Length(); ++i) {
    const char16_t u = text[i];
    if (u < 0x20 || u == 0x7F || u == '[' || u == ']' || u == '<' || u == '>') return false;
    if (u == '/' && i + 1 < text.Length() && text[i + 1] == '/') return false;
  }
  return true;
}
