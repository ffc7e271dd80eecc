// Reading a place from helper-object names: the name grammar, headings, the
// required names, refusals of names that cannot become a file, and the log.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tmlog.h"
#include "models/tmgeo.h"
#include "models/tmsimulator_place.h"
#include "tests/support/helper_objects.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Obj;
using orvex_test::Utf8;

// Builds from the UTF-16 code units with an explicit length, so control and non-ASCII units reach
// the name exactly as given.
tmstring Units(const std::u16string& text) { return tmstring(text.data(), text.size()); }

// A name with a 0 unit inside, as a host may hand it over.
tmstring WithNul(const char* before, const char* after) {
  tmstring text(before);
  // Appended as a unit, since a C string would end at the 0.
  text.AppendWideChar(0);
  text.AppendLiteral(after);
  return text;
}

// The three names every place needs, followed by the objects under test.
tmslist<tmsimulator_helper_object> Place(std::initializer_list<tmsimulator_helper_object> list) {
  // The required names come first, so later objects in the list can override them, as a later
  // tilename does.
  tmslist<tmsimulator_helper_object> objects;
  objects.PushBack(Obj("gname_apt"));
  objects.PushBack(Obj("sname_Apt"));
  objects.PushBack(Obj("tilename_tile_45788_x68648"));
  for (const tmsimulator_helper_object& o : list) objects.PushBack(o);
  return objects;
}

// Holds everything BuildPlace returns: the place, the group from gname, the origin read from the
// tile name, and the error as UTF-8.
struct built {
  bool ok = false;
  tmsimulator_scenery_place place;
  tmstring group;
  tmvector2t<double> origin;
  std::string error;
};

// The error is converted to UTF-8 so failures print readably in gtest messages.
built Read(const tmslist<tmsimulator_helper_object>& objects) {
  built b;
  tmstring error;
  b.ok = tmsimulator_place::BuildPlace(objects, b.place, b.group, b.origin, error);
  b.error = Utf8(error);
  return b;
}

class builder_test : public testing::Test {
 protected:
  void SetUp() override { tmlog::SetFileName(tmstring()); }
};

TEST_F(builder_test, PlaceData) {
  // height_ft_1000 becomes 1000 × 0.3048 = 304.8 metres. size and coordinate_system keep their
  // defaults because no object names them.
  built b = Read(Place({Obj("type_heliport"), Obj("lname_Long Name"), Obj("icao_lsza"), Obj("country_CH"),
                        Obj("height_ft_1000"), Obj("autoheight_nothing")}));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(Utf8(b.place.type), "heliport");
  EXPECT_EQ(Utf8(b.place.sname), "Apt");
  EXPECT_EQ(Utf8(b.place.lname), "Long Name");
  EXPECT_EQ(Utf8(b.place.icao), "lsza");
  EXPECT_EQ(Utf8(b.place.country), "CH");
  EXPECT_EQ(Utf8(b.group), "apt");
  EXPECT_DOUBLE_EQ(b.place.height, 304.8);
  EXPECT_FALSE(b.place.autoheight);  // any name starting "autoheight_no"
  EXPECT_EQ(b.place.size, 5000.0);
  EXPECT_EQ(Utf8(b.place.coordinate_system), "web_mercator");

  // The later height object wins, whatever its unit.
  b = Read(Place({Obj("height_ft_1000"), Obj("height_m_12.5")}));
  EXPECT_DOUBLE_EQ(b.place.height, 12.5);
  b = Read(Place({Obj("height_m_12.5"), Obj("height_ft_1000"), Obj("autoheight_false")}));
  EXPECT_DOUBLE_EQ(b.place.height, 304.8);
  EXPECT_FALSE(b.place.autoheight);
  b = Read(Place({Obj("height_m_abc")}));  // no number reads as 0
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.place.height, 0.0);
}

TEST_F(builder_test, PrefixesAreCaseSensitiveAndFirstRowWins) {
  // Prefixes match only in lower case and need their '_'. "GNAME_other", "Sname_x", "Runway",
  // "endpoint1" and "helipad_h1" are all ignored, so the Place values stand and no runway or
  // helipad is made.
  built b =
      Read(Place({Obj("GNAME_other"), Obj("Runway"), Obj("Sname_x"), Obj("endpoint1"), Obj("helipad_h1")}));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(Utf8(b.group), "apt");
  EXPECT_EQ(Utf8(b.place.sname), "Apt");
  EXPECT_EQ(b.place.runways.Count(), 0u);
  EXPECT_EQ(b.place.helipads.Count(), 0u);
}

TEST_F(builder_test, Runways) {
  // Data before the first "runway" object belongs to the first runway; a
  // "runway" object closes the open runway and starts a default one.
  built b = Read(
      Place({Obj("width_60"), Obj("runway_main"), Obj("endpoint1_09", -1000, 0), Obj("endpoint2_27", 1000, 0),
             Obj("threshold1_a", -900, 0), Obj("threshold2", 900, 0), Obj("papi1_LEFT"), Obj("papi2_Right"),
             Obj("appltsys1_ALSF2"), Obj("appltsys2_none"), Obj("reil1_YES"), Obj("reil2_No"), Obj("runway"),
             Obj("endpoint1_18", 0, 1000), Obj("endpoint2_36", 0, -1000)}));
  ASSERT_TRUE(b.ok) << b.error;
  // width_60 comes before runway_main yet lands on the first runway.
  ASSERT_EQ(b.place.runways.Count(), 2u);
  const tmsimulator_runway& r0 = b.place.runways[0];
  EXPECT_EQ(r0.width, 60.0);
  EXPECT_EQ(Utf8(r0.name1), "09");
  EXPECT_EQ(Utf8(r0.name2), "27");
  // papi and reil values are lower-cased; appltsys values are not.
  EXPECT_EQ(Utf8(r0.papi1), "left");
  EXPECT_EQ(Utf8(r0.papi2), "right");
  EXPECT_EQ(Utf8(r0.appltsys1), "ALSF2");  // keeps its capitals
  EXPECT_EQ(Utf8(r0.appltsys2), "none");
  EXPECT_EQ(Utf8(r0.reil1), "yes");
  EXPECT_EQ(Utf8(r0.reil2), "no");
  // West end lies west of the east end; thresholds inside the ends.
  EXPECT_LT(r0.endpoint1.x, r0.threshold1.x);
  EXPECT_LT(r0.threshold1.x, r0.threshold2.x);
  EXPECT_LT(r0.threshold2.x, r0.endpoint2.x);
  const tmsimulator_runway& r1 = b.place.runways[1];
  // The second runway never got a width object, so it keeps the default width, and its papi1
  // defaults to "right".
  EXPECT_EQ(r1.width, 45.72);
  EXPECT_EQ(Utf8(r1.papi1), "right");
  EXPECT_EQ(Utf8(r1.name1), "18");
  // Unset thresholds are (0, 0) local, converted like any point: the origin.
  const tmvector2t<double> origin =
      tmgeo::LocalToLonLat({0, 0}, tmstring("web_mercator"), tmstring("tile_45788_x68648"));
  EXPECT_EQ(r1.threshold1.x, origin.x);
  EXPECT_EQ(r1.threshold2.y, origin.y);
  EXPECT_GT(r1.endpoint1.y, r1.endpoint2.y);  // 18 is the north end
  // The place stands at the first runway's threshold1.
  EXPECT_EQ(b.place.position.x, r0.threshold1.x);
  EXPECT_EQ(b.place.position.y, r0.threshold1.y);

  // Runway data without any "runway" object makes no runway, with a notice.
  b = Read(Place({Obj("endpoint1_09", 5, 5), Obj("object_center_position", 100, 0), Obj("width_30")}));
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.place.runways.Count(), 0u);
  EXPECT_NE(Utf8(tmlog::GetHistory()).find("2 runway data objects ignored: no object is named \"runway\"\n"),
            std::string::npos);
  EXPECT_GT(b.place.position.x, origin.x);  // the centre, without a runway
}

TEST_F(builder_test, HeadingsOfParkingPositionsAndHelipads) {
  struct heading_case {
    double ax, ay, heading;
  };
  // The table fits heading = 180 − atan2(ay, ax) in degrees. (0, 1) gives 180 − 90 = 90, and (−h,
  // −h) gives 180 + 135 = 315. The zero vector is the exception: it gives 90, not the 180 the
  // formula would.
  const double h = std::sqrt(0.5);
  const heading_case cases[] = {
      {0, 1, 90}, {1, 0, 180}, {-1, 0, 0}, {0, -1, 270}, {h, h, 135}, {-h, -h, 315}, {0, 0, 90},
  };
  for (const heading_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ax << ", " << c.ay);
    // The same direction goes to a parking position and to a helipad, so both must follow one
    // heading rule.
    const built b = Read(
        Place({Obj("parkpos", 0, 0, 0, c.ax, c.ay), Obj("helipad__h0__nH__tt__r1", 0, 0, 0, c.ax, c.ay)}));
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_NEAR(b.place.parking_positions[0].heading, c.heading, 1e-9);
    EXPECT_NEAR(b.place.helipads[0].heading, c.heading, 1e-9);
  }
}

TEST_F(builder_test, ParkingAndViewPositions) {
  // Parking positions are named by their index whatever follows "parkpos". Views with an empty
  // name get "View n" by their index in the view list, so the third view is "View 3" even though
  // the second had a name.
  const built b = Read(Place({Obj("parkpos_whatever", 10, 20, 3), Obj("parkpos", 30, 40),
                              Obj("view_", 1, 2, 7.5), Obj("view_Tower", 3, 4, 30), Obj("view_")}));
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(b.place.parking_positions.Count(), 2u);
  EXPECT_EQ(Utf8(b.place.parking_positions[0].name), "Parking Position #1");
  EXPECT_EQ(Utf8(b.place.parking_positions[1].name), "Parking Position #2");
  ASSERT_EQ(b.place.view_positions.Count(), 3u);
  EXPECT_EQ(Utf8(b.place.view_positions[0].name), "View 1");
  EXPECT_EQ(b.place.view_positions[0].height, 7.5);  // world z, not converted
  EXPECT_EQ(Utf8(b.place.view_positions[1].name), "Tower");
  EXPECT_EQ(Utf8(b.place.view_positions[2].name), "View 3");
}

TEST_F(builder_test, TowerAndCentre) {
  // The tower's z becomes tower_height unchanged, while its x and y go through the same conversion
  // as any point.
  const built b = Read(Place({Obj("towerview", 100, 200, 42.5), Obj("object_center_position", -100, 0)}));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(b.place.tower_height, 42.5);
  const tmstring cs("web_mercator"), tile("tile_45788_x68648");
  const tmvector2t<double> tower = tmgeo::LocalToLonLat({100, 200}, cs, tile);
  const tmvector2t<double> centre = tmgeo::LocalToLonLat({-100, 0}, cs, tile);
  EXPECT_EQ(b.place.tower_position.x, tower.x);
  EXPECT_EQ(b.place.tower_position.y, tower.y);
  EXPECT_EQ(b.place.position.x, centre.x);
  EXPECT_EQ(b.place.position.y, centre.y);
}

TEST_F(builder_test, Helipads) {
  // Helipad tokens are split on "__" and read by their first letter (h height, n name, t type, r
  // radius) in any order. The third object lacks t and r.
  built b = Read(Place({Obj("helipad__h12__nH1__tsquare__r15"), Obj("helipad__r7.5__tround__nPad_2__h3"),
                        Obj("helipad__h12__nH1")}));
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(b.place.helipads.Count(), 2u);  // the third lacks tokens and is left out
  EXPECT_EQ(Utf8(b.place.helipads[0].name), "H1");
  EXPECT_EQ(Utf8(b.place.helipads[0].type_name), "square");
  EXPECT_EQ(b.place.helipads[0].radius, 15.0);
  EXPECT_EQ(b.place.helipads[0].height, 12.0);
  // "nPad_2" keeps its single '_' because only "__" separates tokens.
  EXPECT_EQ(Utf8(b.place.helipads[1].name), "Pad_2");
  EXPECT_EQ(Utf8(b.place.helipads[1].type_name), "round");
  EXPECT_EQ(b.place.helipads[1].radius, 7.5);
  EXPECT_EQ(b.place.helipads[1].height, 3.0);
}

TEST_F(builder_test, TileNamesAndCoordinateSystems) {
  // The later tile name names the origin, whatever its case.
  built b = Read(Place({Obj("tilename_SWISS_600000_200000")}));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(b.origin.x, 600000.0);
  EXPECT_EQ(b.origin.y, 200000.0);
  EXPECT_EQ(Utf8(b.place.coordinate_system), "swiss");  // the swiss frame names its system
  // These are the degrees of the swiss formula origin 600000, 200000, as in the tmgeo tests.
  EXPECT_NEAR(b.place.position.x, 7.4386372222, 1e-9);
  EXPECT_NEAR(b.place.position.y, 46.9510811111, 1e-9);

  // A "lonlat_" tile names the lonlat system, unless an object names one.
  b = Read(Place({Obj("tilename_lonlat_8.5_47.25")}));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(Utf8(b.place.coordinate_system), "lonlat");
  EXPECT_EQ(b.origin.x, 8.5);
  EXPECT_EQ(b.origin.y, 47.25);
  b = Read(Place({Obj("tilename_lonlat_8.5_47.25"), Obj("coordinate_system_web_mercator")}));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(Utf8(b.place.coordinate_system), "web_mercator");
  EXPECT_NEAR(b.place.position.x, 8.5, 1e-9);  // the frame is still lonlat

  // A coordinate system object acts on the positions converted after it:
  // the helipad before it stays in web mercator, everything else is swiss.
  b = Read(Place({Obj("helipad__h0__nA__tt__r1"), Obj("tilename_tile_00600_x00200"),
                  Obj("coordinate_system_swiss"), Obj("helipad__h0__nB__tt__r1")}));
  ASSERT_TRUE(b.ok) << b.error;
  // Helipad A precedes both the tile name and the system object, yet it matches the web mercator
  // point of the later tile. So the last tile name applies to all positions, while the system
  // applies only from its own object on.
  const tmvector2t<double> web =
      tmgeo::LocalToLonLat({0, 0}, tmstring("web_mercator"), tmstring("tile_00600_x00200"));
  EXPECT_EQ(b.place.helipads[0].position.x, web.x);
  EXPECT_EQ(b.place.helipads[0].position.y, web.y);
  EXPECT_NE(b.place.helipads[1].position.x, web.x);
  EXPECT_EQ(Utf8(b.place.coordinate_system), "swiss");
  // "swiss" reads characters 6-11 and 13-18 of any tile name.
  EXPECT_EQ(b.origin.x, 600.0);
  EXPECT_EQ(b.origin.y, 200.0);
}

TEST_F(builder_test, RequiredNames) {
  // Every failure gives this same fixed message. A missing sname is tolerated, but an empty value
  // after any required prefix is not.
  const char* const kError = "gname, sname, tilename, height_ft_, no runway or no ALS specified";
  struct required_case {
    std::vector<const char*> names;
    bool ok;
  };
  const required_case cases[] = {
      {{"gname_apt", "tilename_tile_45788_x68648"}, true},  // sname stays "(none)"
      {{"tilename_tile_45788_x68648", "sname_a"}, false},
      {{"gname_apt", "sname_a"}, false},
      {{"gname_apt", "sname_", "tilename_tile_45788_x68648"}, false},  // emptied short name
      {{"gname_", "sname_a", "tilename_tile_45788_x68648"}, false},
      {{"gname_apt", "sname_a", "tilename_"}, false},
      {{}, false},
  };
  for (const required_case& c : cases) {
    tmslist<tmsimulator_helper_object> objects;
    std::string trace;
    for (const char* name : c.names) {
      objects.PushBack(Obj(name));
      trace += std::string(name) + " ";
    }
    SCOPED_TRACE(trace);
    // Seeded with "keep" to show that a refused build writes neither output.
    tmstring file_name("keep"), text("keep"), error;
    // BuildSceneryPlace builds the place and also renders the file name and text, which BuildPlace
    // does not.
    const bool ok = tmsimulator_place::BuildSceneryPlace(objects, file_name, text, error);
    EXPECT_EQ(ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(Utf8(error), kError);
      EXPECT_EQ(Utf8(file_name), "keep");
      EXPECT_EQ(Utf8(text), "keep");
    }
  }
}

// Names that would escape the folder, break the record syntax or put a
// number into the file that does not read back: refused, naming the object.
TEST_F(builder_test, HostileNamesAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct hostile_case {
    tmsimulator_helper_object object;
    const char* reason;
  };
  // "gname_" plus 201 'a', and 100 'é' plus 'x', both give a 201-byte UTF-8 value, so the length
  // limit counts bytes, not units. "." and ".." are refused only as the whole value; "my..airport"
  // passes later on.
  const hostile_case cases[] = {
      {Obj("gname_../x"), "plain file name"},
      {Obj("gname_/etc/x"), "plain file name"},
      {Obj("gname_a\\b"), "plain file name"},
      {Obj("gname_C:x"), "plain file name"},
      {Obj("gname_.."), "plain file name"},
      {Obj("gname_."), "plain file name"},
      {Obj(Units(u"gname_a\u0001b")), "plain file name"},
      {Obj(WithNul("gname_a", "b")), "plain file name"},
      {Obj(tmstring(("gname_" + std::string(201, 'a')).c_str())), "plain file name"},
      {Obj(Units(u"gname_" + std::u16string(100, u'\u00e9') + u"x")), "plain file name"},  // 201 bytes
      {Obj("gname_a]b"), "cannot carry"},
      {Obj(WithNul("sname_a", "]")), "cannot carry"},
      {Obj(WithNul("view_a", "b")), "cannot carry"},
      {Obj("sname_a]b"), "cannot carry"},
      {Obj("lname_x//y"), "cannot carry"},
      {Obj("type_<x"), "cannot carry"},
      {Obj("icao_a>"), "cannot carry"},
      {Obj("country_a[b"), "cannot carry"},
      {Obj("coordinate_system_x]"), "cannot carry"},
      {Obj(Units(u"lname_a\nb")), "cannot carry"},
      {Obj(Units(u"lname_a\tb")), "cannot carry"},
      {Obj("endpoint1_0]9"), "cannot carry"},
      {Obj("appltsys2_a//b"), "cannot carry"},
      {Obj("papi1_]"), "cannot carry"},
      {Obj("reil2_<"), "cannot carry"},
      {Obj("view_a]b"), "cannot carry"},
      {Obj("helipad__h1__nA]__tt__r1"), "cannot carry"},
      {Obj("helipad__h1__nA__t<__r1"), "cannot carry"},
      {Obj("height_m_nan"), "not finite"},
      {Obj("height_ft_inf"), "not finite"},
      {Obj("width_1e999"), "not finite"},
      {Obj("helipad__h1__nA__tt__rnan"), "not finite"},
      {Obj("parkpos", nan, 0), "not finite"},
      {Obj("view_", 0, 0, inf), "not finite"},
      {Obj("towerview", inf, 0), "not finite"},
      {Obj("threshold1", 0, nan), "not finite"},
      {Obj("parkpos", 0, 0, 0, nan, 1), "not finite"},
      {Obj("helipad__h1__nA__tt__r1", 0, 0, 0, nan, 0), "not finite"},
  };
  for (const hostile_case& c : cases) {
    const std::string name = Utf8(c.object.name);
    SCOPED_TRACE(name);
    tmslist<tmsimulator_helper_object> objects = Place({c.object});
    objects.PushBack(Obj("runway"));
    tmstring file_name, text("keep"), error;
    EXPECT_FALSE(tmsimulator_place::BuildSceneryPlace(objects, file_name, text, error));
    const std::string message = Utf8(error);
    // The message quotes the whole object name, so the row's full name is searched as "object
    // '<name>'".
    EXPECT_NE(message.find("object '" + name + "'"), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(Utf8(text), "keep");
    EXPECT_EQ(Utf8(file_name), "");
  }
}

TEST_F(builder_test, TileNamesWithoutAnOriginAreRefused) {
  // gname plus tilename is enough for a build (see RequiredNames), so each failure here comes from
  // the tile name alone.
  const char* const names[] = {
      "tilename_abc",               // web mercator, no digits at all
      "tilename_tile_45788",        // no x number
      "tilename_swiss_east_north",  // swiss without digits
      "tilename_lonlat_8.5",        // lonlat without its second '_'
      "tilename_lonlat__47",        // lonlat without a longitude
      "tilename_lonlat_8.5_95",     // latitude beyond the pole
      "tilename_lonlat_nan_47",     // not finite
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    tmslist<tmsimulator_helper_object> objects;
    objects.PushBack(Obj("gname_apt"));
    objects.PushBack(Obj(name));
    tmstring file_name, text, error;
    EXPECT_FALSE(tmsimulator_place::BuildSceneryPlace(objects, file_name, text, error));
    EXPECT_NE(Utf8(error).find("object '" + std::string(name) + "'"), std::string::npos) << Utf8(error);
    // The refused build leaves the empty text untouched.
    EXPECT_EQ(Utf8(text), "");
  }
}

TEST_F(builder_test, OrdinaryUnusualNamesAreAccepted) {
  // Non-ASCII text, single slashes and blanks are plain values.
  const built b = Read(Place({Obj(Units(u"lname_Z\u00fcrich / Kloten (LSZH)")), Obj("gname_my..airport"),
                              Obj(Units(u"gname_\u00e9t\u00e9")), Obj("width_1e30"), Obj("runway")}));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(Utf8(b.place.lname), "Z\u00fcrich / Kloten (LSZH)");
  // Of the two gname objects the later wins: "my..airport" is accepted and then replaced by "été".
  // A width of 1e30 is large but finite, so it is kept.
  EXPECT_EQ(Utf8(b.group), "\u00e9t\u00e9");
  EXPECT_EQ(b.place.runways[0].width, 1e30);
}

// Every log line of a build, without the time and tag prefix.
std::vector<std::string> LogLines() {
  const std::string history = Utf8(tmlog::GetHistory());
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline ends the loop without adding an empty line. Text after the last newline is
  // still kept as a line.
  while (start < history.size()) {
    size_t end = history.find('\n', start);
    if (end == std::string::npos) end = history.size();
    lines.push_back(history.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST_F(builder_test, LogLines) {
  tmslist<tmsimulator_helper_object> objects;
  // "helipad__h1__nA" lacks its t and r tokens. It logs an error under the file-properties tag and
  // adds no helipad, yet the build still succeeds.
  for (const char* name : {"gname_apt", "tilename_lonlat_8.5_47.25", "runway", "papi1_LEFT", "reil2_Yes",
                           "appltsys1_ALSF2", "helipad__h1__nA", "helipad__h1__nA__tt__r1", "sname_S"}) {
    objects.PushBack(Obj(name));
  }
  tmstring file_name, text, error;
  ASSERT_TRUE(tmsimulator_place::BuildSceneryPlace(objects, file_name, text, error)) << Utf8(error);
  const std::vector<std::string> lines = LogLines();
  // Every line carries a 32-unit prefix of the time, the tag and ':'.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"-tmsimulator_place:", "  object   0:  name='gname_apt'"},
      {"-tmsimulator_place:", "  object   1:  name='tilename_lonlat_8.5_47.25'"},
      {"-tmsimulator_place:", "  object   2:  name='runway'"},
      {"-tmmodule:", "runway"},
      {"-tmsimulator_place:", "  object   3:  name='papi1_LEFT'"},
      {"-tmsimulator_place:", "papi1=left"},
      {"-tmsimulator_place:", "  object   4:  name='reil2_Yes'"},
      {"-tmsimulator_place:", "reil2=yes"},
      {"-tmsimulator_place:", "  object   5:  name='appltsys1_ALSF2'"},
      {"-tmsimulator_place:", "appltsys1=ALSF2"},
      {"-tmsimulator_place:", "  object   6:  name='helipad__h1__nA'"},
      {"-tmfile_properties:", "ERROR:  (invalid helipad name 'helipad__h1__nA'"},
      {"-tmsimulator_place:", "  object   7:  name='helipad__h1__nA__tt__r1'"},
      {"-tmsimulator_place:", "lonlat coordinates -> '8.5' 8.500000  '47.25' 47.250000"},
      {"-tmsimulator_place:", "  object   8:  name='sname_S'"},
      {"-tmsimulator_place:", "lonlat coordinates -> '8.5' 8.500000  '47.25' 47.250000"},
  };
  ASSERT_EQ(lines.size(), expected.size()) << Utf8(tmlog::GetHistory());
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_GE(lines[i].size(), 32u);
    // The tag is matched as a substring of the first 32 units because the time varies; the rest of
    // the line must match exactly.
    EXPECT_NE(lines[i].substr(0, 32).find(expected[i].first), std::string::npos) << lines[i];
    EXPECT_EQ(lines[i].substr(32), expected[i].second);
  }
}

// The place file is read back by the generic text reader into the same
// types, so its values must survive the record syntax.
TEST_F(builder_test, PlaceFileReadsBack) {
  // Includes a long name with '/' and non-ASCII text and a helipad name with a blank, all of which
  // the record syntax must carry.
  const tmslist<tmsimulator_helper_object> objects = Place({
      Obj(Units(u"lname_Z\u00fcrich / Kloten (LSZH)")),
      Obj("icao_lszh"),
      Obj("runway"),
      Obj("endpoint1_14", -1000, 500),
      Obj("endpoint2_32", 1000, -500),
      Obj("papi1_LEFT"),
      Obj("helipad__h1__nH 1__tsquare__r15"),
      Obj("view_Tower", 3, 4, 30),
      Obj("parkpos", 10, 10),
  });
  built b = Read(objects);
  ASSERT_TRUE(b.ok) << b.error;
  tmstring file_name, text, error;
  // The text is built separately from Read on the same objects, so the values read back can be
  // compared with the built place.
  ASSERT_TRUE(tmsimulator_place::BuildSceneryPlace(objects, file_name, text, error)) << Utf8(error);
  tmslist<uint8_t> bytes;
  // LoadText takes UTF-8 bytes.
  text.ToUtf8(bytes);

  tmsimulator_scenery_place read;
  tm2link_context links;
  ASSERT_TRUE(tm2file::LoadText(bytes.Data(), bytes.Count(),
                                tm2typed_pointer{&tm2typeinfo<tmsimulator_scenery_place>::Instance(), &read},
                                links));
  EXPECT_EQ(Utf8(read.lname), Utf8(b.place.lname));
  // icao was given as "lszh" and reads back upper-cased.
  EXPECT_EQ(Utf8(read.icao), "LSZH");
  EXPECT_EQ(Utf8(read.coordinate_system), "web_mercator");
  // Positions pass through text, so they are compared within a tolerance rather than exactly.
  EXPECT_NEAR(read.position.x, b.place.position.x, 1e-8);
  ASSERT_EQ(read.runways.Count(), 1u);
  EXPECT_EQ(Utf8(read.runways[0].papi1), "left");
  EXPECT_NEAR(read.runways[0].endpoint2.y, b.place.runways[0].endpoint2.y, 1e-12);
  ASSERT_EQ(read.helipads.Count(), 1u);
  EXPECT_EQ(Utf8(read.helipads[0].name), "H 1");
  ASSERT_EQ(read.view_positions.Count(), 1u);
  EXPECT_EQ(Utf8(read.view_positions[0].name), "Tower");
  ASSERT_EQ(read.parking_positions.Count(), 1u);
  EXPECT_EQ(Utf8(read.parking_positions[0].name), "Parking Position #1");
}

}  // namespace
