/*
 * Checks the scenery place builder from end to end. Each test writes geometry and cultivation
 * files into a fresh temporary folder, passes a list of named helper objects to BuildSceneryPlace,
 * and compares the file name, error and generated text byte for byte with an expected text. The
 * fixture owns that folder and the three output strings, and Build clears the outputs before each
 * call. Expected texts are built from Banner sections in the order the writer emits them. Across
 * the airport tests, the objects and helipads lists appear even when empty, while parking, view
 * and cultivation sections appear only when they have entries. The last test calls
 * WriteSceneryText directly to check how it handles a NaN and a very large number.
 */
#include "models/tmsimulator_place.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tmlog.h"
#include "tests/support/helper_objects.h"
#include "tests/support/orvex_test_support.h"

namespace {

using orvex_test::Obj;
using orvex_test::Utf8;

// Rebuilds the header the writer puts before each section: a rule of 78 slashes, then "//", "// "
// plus the title, and "//" on their own lines, then the rule again, each line ending in a newline.
// The expected texts join these headers so that only the section bodies need to be spelled out.
std::string Banner(const char* title) {
  const std::string rule(78, '/');
  return rule + "\n//\n// " + title + "\n//\n" + rule + "\n";
}

// Copies the braced list into a tmslist with PushBack and keeps the given order. Order matters
// where the builder numbers entries as they come, as with the default names View 1 and Parking
// Position #1, #2.
tmslist<tmsimulator_helper_object> Objects(std::initializer_list<tmsimulator_helper_object> list) {
  tmslist<tmsimulator_helper_object> objects;
  for (const tmsimulator_helper_object& o : list) objects.PushBack(o);
  return objects;
}

// Each test builds in a scratch folder of its own, so that the geometry and
// cultivation files of one test are not seen by another.
class place_test : public testing::Test {
 protected:
  // Creates a unique directory under the gtest temp folder. mkdtemp needs a writable,
  // NUL-terminated buffer whose last six characters are XXXXXX and replaces them in place, so the
  // pattern is copied into a vector instead of passing the string's own storage.
  void SetUp() override {
    std::string pattern = testing::TempDir() + "orvex_place_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp returns nullptr on failure. The ASSERT then ends SetUp, and gtest skips the test
    // body rather than running it with an empty folder_.
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    // folder_ keeps a trailing slash so that File, Folder and Build can append plain names, and
    // BuildSceneryPlace gets a path that already ends in a separator.
    folder_ = buffer.data();
    folder_ += "/";
  }
  // Deletes the folder with every file and subfolder the test made, so nothing carries over into
  // the next test.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes content into the scratch folder in binary mode, so no newline translation happens. The
  // stream is a temporary, closed and flushed at the end of the statement, before Build scans the
  // folder. Empty content still creates a zero-length file.
  void File(const std::string& name, const std::string& content) {
    std::ofstream(folder_ + name, std::ios::binary) << content;
  }
  // Makes a subdirectory, which lets a test give a folder a name that would otherwise match a
  // geometry or cultivation file.
  void Folder(const std::string& name) { std::filesystem::create_directory(folder_ + name); }

  // Resets the three outputs first, so a stale file name, text or error from an earlier call
  // cannot satisfy an expectation. It then runs the builder on the scratch folder and returns its
  // success flag.
  bool Build(const tmslist<tmsimulator_helper_object>& objects) {
    file_name_ = tmstring();
    text_ = tmstring();
    error_ = tmstring();
    return tmsimulator_place::BuildSceneryPlace(objects, file_name_, text_, error_,
                                                tmstring(folder_.c_str()));
  }
  // Converts the outputs to UTF-8 std::string, so EXPECT_EQ can compare them with literals and
  // print readable diffs.
  std::string Text() const { return Utf8(text_); }
  std::string Error() const { return Utf8(error_); }

  // Path of the scratch directory, ending in a slash. Set by SetUp and removed by TearDown.
  std::string folder_;
  // Outputs of the last Build call: the place file name, the generated text, and the message
  // reported when Build fails.
  tmstring file_name_;
  tmstring text_;
  tmstring error_;
};

// ---------------------------------------------------------------------------
// Complete airports, one per frame. Expected texts are composed from the file
// layout; the numbers were worked out separately from the projection formulas.

TEST_F(place_test, WebMercatorAirport) {
  // Geometry files are found by the name given in gname_, lszh_ here. The expected objects list
  // has lszh_rwy as element 0 and lszh_obj as element 2, with no element 1. So an entry's index
  // follows its file kind, not a running count.
  File("lszh_rwy.qgd", "0123456789");
  File("lszh_decal.qgd", "");  // empty: counts as missing
  File("lszh_obj.qgd", "abc");
  // The expected cultivation list turns forest.toc and A.toc into forest and A, and turns
  // crops.toc.bak into crops.toc. notes.txt and the dir.toc folder are absent. Entries come out in
  // byte order: A, then crops.toc, then forest.
  File("forest.toc", "x");
  File("A.toc", "x");
  File("crops.toc.bak", "x");
  File("notes.txt", "x");
  File("bad]name.toc", "x");  // cannot be written: left out with a notice
  Folder("dir.toc");
  Folder("lszh_atc.qgd");  // a folder is no geometry file
  // h is one component of a 45-degree unit vector. parkpos_b ends in (h, h) and is expected with
  // heading 135, beside 90 for (0, 1) on parkpos_a and 180 for (1, 0) on the helipad.
  const double h = std::sqrt(0.5);
  // gname_ gives the file name lszh.qsd, and icao_lszh is written as LSZH. height_ft_1416 becomes
  // 1416 × 0.3048 = 431.5968 m, and papi1_LEFT and reil2_Yes come out lowercase. Fields not given
  // fall back to std, right or none. No coordinate_system_ object is given, and the expected
  // system is web_mercator. towerview sets the tower position and height but does not join the
  // view list. view_ with an empty name becomes View 1.
  const auto objects = Objects({
      Obj("gname_lszh"),
      Obj("tilename_TILE_45788_x68648"),
      Obj("sname_Zurich"),
      Obj("lname_Zurich_Kloten"),
      Obj("icao_lszh"),
      Obj("country_CH"),
      Obj("height_ft_1416"),
      Obj("runway"),
      Obj("endpoint1_14", -1000, 500),
      Obj("endpoint2_32", 1000, -500),
      Obj("threshold1", -900, 450),
      Obj("threshold2", 900, -450),
      Obj("width_60"),
      Obj("papi1_LEFT"),
      Obj("appltsys1_ALSF2"),
      Obj("reil2_Yes"),
      Obj("runway_b"),
      Obj("endpoint1_10", -1500, -800),
      Obj("endpoint2_28", 500, -800),
      Obj("parkpos_a", 100, 200, 0, 0, 1),
      Obj("parkpos_b", 120, 200, 0, h, h),
      Obj("view_", 10, 20, 5.5),
      Obj("view_Tower", 30, 40, 25),
      Obj("towerview", 50, 60, 30.25),
      Obj("helipad__h12__nH1__tsquare__r15", -200, 300, 0, 1, 0),
      Obj("Box01"),
      Obj("object_center_position", 5, 5),
  });
  // The streamed Error() adds the builder's message to the failure report if Build returns false.
  ASSERT_TRUE(Build(objects)) << Error();
  EXPECT_EQ(Utf8(file_name_), "lszh.qsd");
  EXPECT_EQ(Error(), "");

  // The place position equals the first runway's threshold1, rounded to eight decimals. Runway
  // coordinates carry twelve decimals, and the tower position is printed with up to fifteen
  // significant digits. runway_b has no threshold or width objects, so its two thresholds coincide
  // and its width is the default 45.72. Both geometry objects sit at the same tile position, and
  // the helipad keeps the name H1, type square and radius 15 taken from its n, t and r fields.
  const std::string expected = "<[file][][]\n<[tmsimulator_scenery_place][][]\n\n\n" +
                               Banner("general information") +
                               "<[string8]   [type]          [airport]>\n"
                               "<[string8]   [sname]         [Zurich]>\n"
                               "<[string8]   [lname]         [Zurich_Kloten]>\n"
                               "<[string8]   [icao]          [LSZH]>\n"
                               "<[string8]   [country]      [CH]>\n"
                               "<[tmvector2d][position]      [8.53540412 47.46927849]>\n"
                               "<[float64]   [height]        [431.59680000]>\n"
                               "<[float64]   [size]          [5000]>\n"
                               "<[tmvector2d][tower_position][8.54802767885338 47.4657752107908]>\n"
                               "<[float64]   [tower_height]  [30.25000000]>\n"
                               "<[bool]      [autoheight]    [true]>\n"
                               "<[string8]   [coordinate_system][web_mercator]>\n"
                               "\n\n" +
                               Banner("objects") +
                               "<[tmsimulator_scenery_objecttmslist][objects][]\n"
                               "  <[tmsimulator_scenery_object][element][0]\n"
                               "    <[string8][type][ground]>\n"
                               "    <[string8][geometry][lszh_rwy]>\n"
                               "    <[tmvector3d][position][68648.00000000 45852.00000000 0]>\n"
                               "  >\n"
                               "  <[tmsimulator_scenery_object][element][2]\n"
                               "    <[string8][type][object]>\n"
                               "    <[string8][geometry][lszh_obj]>\n"
                               "    <[tmvector3d][position][68648.00000000 45852.00000000 0]>\n"
                               "  >\n"
                               ">\n\n\n" +
                               Banner("runways") +
                               "<[tmsimulator_runwaytmslist][runways][]\n"
                               "  <[tmsimulator_runway][element][0]\n"
                               "    <[string8][name1][14]>\n"
                               "    <[tmvector2d][threshold1][8.535404124389 47.469278487728]>\n"
                               "    <[tmvector2d][endpoint1][8.534075329182 47.469727608910]>\n"
                               "    <[string8]   [appltsys1][ALSF2]>\n"
                               "    <[string8]   [papi1][left]>\n"
                               "    <[string8]   [reil1][none]>\n"
                               "    <[string8][name2][32]>\n"
                               "    <[tmvector2d][threshold2][8.559322438111 47.461193650170]>\n"
                               "    <[tmvector2d][endpoint2][8.560651233318 47.460744456067]>\n"
                               "    <[string8]   [appltsys2][std]>\n"
                               "    <[string8]   [papi2][right]>\n"
                               "    <[string8]   [reil2][yes]>\n"
                               "    <[float64][width][60.00]>\n"
                               "  >\n"
                               "  <[tmsimulator_runway][element][1]\n"
                               "    <[string8][name1][10]>\n"
                               "    <[tmvector2d][threshold1][8.547363281250 47.465236224384]>\n"
                               "    <[tmvector2d][endpoint1][8.527431353148 47.458049210856]>\n"
                               "    <[string8]   [appltsys1][std]>\n"
                               "    <[string8]   [papi1][right]>\n"
                               "    <[string8]   [reil1][none]>\n"
                               "    <[string8][name2][28]>\n"
                               "    <[tmvector2d][threshold2][8.547363281250 47.465236224384]>\n"
                               "    <[tmvector2d][endpoint2][8.554007257284 47.458049210856]>\n"
                               "    <[string8]   [appltsys2][std]>\n"
                               "    <[string8]   [papi2][right]>\n"
                               "    <[string8]   [reil2][none]>\n"
                               "    <[float64][width][45.72]>\n"
                               "  >\n"
                               ">\n\n\n" +
                               Banner("helipads") +
                               "<[tmsimulator_helipadstmslist][helipads][]\n"
                               "  <[tmsimulator_helipad][element][0]\n"
                               "    <[string8][name][H1]>\n"
                               "    <[string8][type_name][square]>\n"
                               "    <[tmvector2d][position][8.544705690836 47.467931101154]>\n"
                               "    <[float64][radius][15.00]>\n"
                               "    <[float64][heading][180.00]>\n"
                               "  >\n"
                               ">\n\n\n" +
                               Banner("parking positions") +
                               "<[tmsimulator_parking_positiontmslist][parking_positions][]\n"
                               "  <[tmsimulator_parking_position][element][0]\n"
                               "    <[tmvector2d][position][8.548692076457 47.467032824249]>\n"
                               "    <[float64][heading][90.00]>\n"
                               "    <[string8][name][Parking Position #1]>\n"
                               "  >\n"
                               "  <[tmsimulator_parking_position][element][1]\n"
                               "    <[tmvector2d][position][8.548957835498 47.467032824249]>\n"
                               "    <[float64][heading][135.00]>\n"
                               "    <[string8][name][Parking Position #2]>\n"
                               "  >\n"
                               ">\n\n\n" +
                               Banner("fixed view positions") +
                               "<[tmsimulator_view_positiontmslist][view_positions][]\n"
                               "  <[tmsimulator_view_position][element][0]\n"
                               "    <[tmvector2d][position][8.547496160771 47.465415887133]>\n"
                               "    <[float64][height][5.50]>\n"
                               "    <[string8][name][View 1]>\n"
                               "  >\n"
                               "  <[tmsimulator_view_position][element][1]\n"
                               "    <[tmvector2d][position][8.547761919812 47.465595549269]>\n"
                               "    <[float64][height][25.00]>\n"
                               "    <[string8][name][Tower]>\n"
                               "  >\n"
                               ">\n\n\n" +
                               Banner("cultivation files") +
                               "<[list_tmsimulator_scenery_cultivation][cultivation_files][]\n"
                               "  <[tmsimulator_scenery_cultivation][element][0]\n"
                               "    <[string8][filename][A]>\n"
                               "    <[string8][building_textures_folder][]>\n"
                               "    <[bool][auto_height][true]>\n"
                               "  >\n"
                               "  <[tmsimulator_scenery_cultivation][element][1]\n"
                               "    <[string8][filename][crops.toc]>\n"
                               "    <[string8][building_textures_folder][]>\n"
                               "    <[bool][auto_height][true]>\n"
                               "  >\n"
                               "  <[tmsimulator_scenery_cultivation][element][2]\n"
                               "    <[string8][filename][forest]>\n"
                               "    <[string8][building_textures_folder][]>\n"
                               "    <[bool][auto_height][true]>\n"
                               "  >\n"
                               ">\n\n\n"
                               ">\n"
                               ">\n\n\n";
  // Compares the whole text, so any change in field order, spacing, precision or section order
  // fails here.
  EXPECT_EQ(Text(), expected);
  // The cultivation file whose name cannot be written is reported through the log history instead
  // of failing the build, and the error output stays empty, as checked above.
  EXPECT_NE(Utf8(tmlog::GetHistory())
                .find("cultivation file 'bad]name' skipped: its name cannot be written to the place file\n"),
            std::string::npos);
}

// The folder holds no geometry or cultivation files, so the objects list is written empty and no
// cultivation section appears.
TEST_F(place_test, LonLatAirport) {
  // No coordinate system object: the "lonlat_" tile also names the system,
  // so that the object positions (in degrees) are read in degrees.
  const auto objects = Objects({
      Obj("tilename_lonlat_8.5_47.25"),
      Obj("gname_grenchen"),
      Obj("sname_Grenchen"),
      Obj("object_center_position", 250, -100),
      Obj("runway"),
      Obj("endpoint1_07", -600, 0),
      Obj("endpoint2_25", 600, 0),
      Obj("parkpos", 30, -40, 0, -1, 0),
      Obj("autoheight_no"),
  });
  // gname_grenchen alone decides the file name; sname_ only fills the sname field.
  ASSERT_TRUE(Build(objects)) << Error();
  EXPECT_EQ(Utf8(file_name_), "grenchen.qsd");
  // The runway has no threshold objects, so threshold1 falls on the tile corner, 8.5 47.25, and
  // the place position equals it. The endpoints at -600 and 600 land symmetrically about it, at
  // 8.49206 and 8.50794, with the latitude unchanged because their second number is 0. With no
  // lname, country, height, icao or towerview objects, those fields are empty or zero, or the line
  // is absent. autoheight_no gives false, and the view section is left out while the empty helipad
  // list is still written.
  const std::string expected = "<[file][][]\n<[tmsimulator_scenery_place][][]\n\n\n" +
                               Banner("general information") +
                               "<[string8]   [type]          [airport]>\n"
                               "<[string8]   [sname]         [Grenchen]>\n"
                               "<[string8]   [lname]         []>\n"
                               "<[string8]   [country]      []>\n"
                               "<[tmvector2d][position]      [8.50000000 47.25000000]>\n"
                               "<[float64]   [height]        [0.00000000]>\n"
                               "<[float64]   [size]          [5000]>\n"
                               "<[tmvector2d][tower_position][8.50000000000001 47.25]>\n"
                               "<[float64]   [tower_height]  [0.00000000]>\n"
                               "<[bool]      [autoheight]    [false]>\n"
                               "<[string8]   [coordinate_system][lonlat]>\n"
                               "\n\n" +
                               Banner("objects") +
                               "<[tmsimulator_scenery_objecttmslist][objects][]\n"
                               ">\n\n\n" +
                               Banner("runways") +
                               "<[tmsimulator_runwaytmslist][runways][]\n"
                               "  <[tmsimulator_runway][element][0]\n"
                               "    <[string8][name1][07]>\n"
                               "    <[tmvector2d][threshold1][8.500000000000 47.250000000000]>\n"
                               "    <[tmvector2d][endpoint1][8.492059685055 47.250000000000]>\n"
                               "    <[string8]   [appltsys1][std]>\n"
                               "    <[string8]   [papi1][right]>\n"
                               "    <[string8]   [reil1][none]>\n"
                               "    <[string8][name2][25]>\n"
                               "    <[tmvector2d][threshold2][8.500000000000 47.250000000000]>\n"
                               "    <[tmvector2d][endpoint2][8.507940314945 47.250000000000]>\n"
                               "    <[string8]   [appltsys2][std]>\n"
                               "    <[string8]   [papi2][right]>\n"
                               "    <[string8]   [reil2][none]>\n"
                               "    <[float64][width][45.72]>\n"
                               "  >\n"
                               ">\n\n\n" +
                               Banner("helipads") +
                               "<[tmsimulator_helipadstmslist][helipads][]\n"
                               ">\n\n\n" +
                               Banner("parking positions") +
                               "<[tmsimulator_parking_positiontmslist][parking_positions][]\n"
                               "  <[tmsimulator_parking_position][element][0]\n"
                               "    <[tmvector2d][position][8.500397015747 47.249640672667]>\n"
                               "    <[float64][heading][0.00]>\n"
                               "    <[string8][name][Parking Position #1]>\n"
                               "  >\n"
                               ">\n\n\n"
                               ">\n"
                               ">\n\n\n";
  // The single parking position ends in (-1, 0) and is expected with heading 0. All headings in
  // these tests fit 180 degrees minus the angle of that last pair: for example, (0, -1) gives 180
  // + 90 = 270.
  EXPECT_EQ(Text(), expected);
}

// Both the tile name and the coordinate_system_ object name the swiss system, and the geometry
// objects sit at the tile's grid coordinates, 683000 247000.
TEST_F(place_test, SwissAirport) {
  // bern_grd and bern_atc are expected as elements 0 and 3, with types ground_mesh and
  // object_transparent_atc, again indexed by file kind.
  File("bern_grd.qgd", "g");
  File("bern_atc.qgd", "a");
  // The helipad comes first in the list yet is written in its own section after the runways, and
  // threshold objects come before their endpoints. height_m_510 is taken as 510 metres, and
  // width_30.5 and r8.5 keep their decimals.
  const auto objects = Objects({
      Obj("helipad__h3__nREGA__tcircle__r8.5", 10, -20, 0, 0, -1),
      Obj("gname_bern"),
      Obj("sname_Bern"),
      Obj("type_airport"),
      Obj("tilename_swiss_683000_247000"),
      Obj("coordinate_system_swiss"),
      Obj("towerview", -50, 80, 12.5),
      Obj("runway"),
      Obj("threshold1", -700, -300),
      Obj("endpoint1_14", -800, -350),
      Obj("threshold2", 700, 300),
      Obj("endpoint2_32", 800, 350),
      Obj("width_30.5"),
      Obj("view_Apron", 5, 6, 8),
      Obj("height_m_510"),
  });
  ASSERT_TRUE(Build(objects)) << Error();
  // Both thresholds are given explicitly, so the endpoints lie beyond them and the place position
  // again equals threshold1. With no parkpos objects there is no parking section, and the helipad
  // ending in (0, -1) gets heading 270.
  const std::string expected = "<[file][][]\n<[tmsimulator_scenery_place][][]\n\n\n" +
                               Banner("general information") +
                               "<[string8]   [type]          [airport]>\n"
                               "<[string8]   [sname]         [Bern]>\n"
                               "<[string8]   [lname]         []>\n"
                               "<[string8]   [country]      []>\n"
                               "<[tmvector2d][position]      [8.52818265 47.36600003]>\n"
                               "<[float64]   [height]        [510.00000000]>\n"
                               "<[float64]   [size]          [5000]>\n"
                               "<[tmvector2d][tower_position][8.53685709896417 47.3693360615252]>\n"
                               "<[float64]   [tower_height]  [12.50000000]>\n"
                               "<[bool]      [autoheight]    [true]>\n"
                               "<[string8]   [coordinate_system][swiss]>\n"
                               "\n\n" +
                               Banner("objects") +
                               "<[tmsimulator_scenery_objecttmslist][objects][]\n"
                               "  <[tmsimulator_scenery_object][element][0]\n"
                               "    <[string8][type][ground_mesh]>\n"
                               "    <[string8][geometry][bern_grd]>\n"
                               "    <[tmvector3d][position][683000.00000000 247000.00000000 0]>\n"
                               "  >\n"
                               "  <[tmsimulator_scenery_object][element][3]\n"
                               "    <[string8][type][object_transparent_atc]>\n"
                               "    <[string8][geometry][bern_atc]>\n"
                               "    <[tmvector3d][position][683000.00000000 247000.00000000 0]>\n"
                               "  >\n"
                               ">\n\n\n" +
                               Banner("runways") +
                               "<[tmsimulator_runwaytmslist][runways][]\n"
                               "  <[tmsimulator_runway][element][0]\n"
                               "    <[string8][name1][14]>\n"
                               "    <[tmvector2d][threshold1][8.528182646372 47.366000031921]>\n"
                               "    <[tmvector2d][endpoint1][8.526849764338 47.365562836930]>\n"
                               "    <[string8]   [appltsys1][std]>\n"
                               "    <[string8]   [papi1][right]>\n"
                               "    <[string8]   [reil1][none]>\n"
                               "    <[string8][name2][32]>\n"
                               "    <[tmvector2d][threshold2][8.546826602154 47.371219800367]>\n"
                               "    <[tmvector2d][endpoint2][8.548159789671 47.371656764094]>\n"
                               "    <[string8]   [appltsys2][std]>\n"
                               "    <[string8]   [papi2][right]>\n"
                               "    <[string8]   [reil2][none]>\n"
                               "    <[float64][width][30.50]>\n"
                               "  >\n"
                               ">\n\n\n" +
                               Banner("helipads") +
                               "<[tmsimulator_helipadstmslist][helipads][]\n"
                               "  <[tmsimulator_helipad][element][0]\n"
                               "    <[string8][name][REGA]>\n"
                               "    <[string8][type_name][circle]>\n"
                               "    <[tmvector2d][position][8.537632837725 47.368429165479]>\n"
                               "    <[float64][radius][8.50]>\n"
                               "    <[float64][heading][270.00]>\n"
                               "  >\n"
                               ">\n\n\n" +
                               Banner("fixed view positions") +
                               "<[tmsimulator_view_positiontmslist][view_positions][]\n"
                               "  <[tmsimulator_view_position][element][0]\n"
                               "    <[tmvector2d][position][8.537571467866 47.368663624231]>\n"
                               "    <[float64][height][8.00]>\n"
                               "    <[string8][name][Apron]>\n"
                               "  >\n"
                               ">\n\n\n"
                               ">\n"
                               ">\n\n\n";
  EXPECT_EQ(Text(), expected);
}

// For a type other than airport, only the general fields and the objects list are written. Runway,
// parking, view and helipad objects are ignored, forest.toc produces no cultivation section, and
// no icao or tower lines appear even though icao_ and towerview objects are given.
TEST_F(place_test, OtherPlaceTypesHaveOnlyGeneralDataAndObjects) {
  File("tv_obj.qgd", "o");
  File("forest.toc", "x");
  // The lowercase tile_ prefix gives the same object position, 68648 45852, as TILE_ in the first
  // test. With no sname_ object, the field reads (none).
  const auto objects = Objects({
      Obj("type_tv_tower"),
      Obj("gname_tv"),
      Obj("tilename_tile_45788_x68648"),
      Obj("icao_lsza"),
      Obj("towerview", 50, 60, 30),
      Obj("runway"),
      Obj("endpoint1_09", 10, 10),
      Obj("parkpos"),
      Obj("view_"),
      Obj("helipad__h1__na__tb__r1"),
  });
  ASSERT_TRUE(Build(objects)) << Error();
  // With no runway, the position is the tile position itself. It matches the shared threshold of
  // runway_b in the first test, which had no threshold objects.
  const std::string expected = "<[file][][]\n<[tmsimulator_scenery_place][][]\n\n\n" +
                               Banner("general information") +
                               "<[string8]   [type]          [tv_tower]>\n"
                               "<[string8]   [sname]         [(none)]>\n"
                               "<[string8]   [lname]         []>\n"
                               "<[string8]   [country]      []>\n"
                               "<[tmvector2d][position]      [8.54736328 47.46523622]>\n"
                               "<[float64]   [height]        [0.00000000]>\n"
                               "<[float64]   [size]          [5000]>\n"
                               "<[bool]      [autoheight]    [true]>\n"
                               "<[string8]   [coordinate_system][web_mercator]>\n"
                               "\n\n" +
                               Banner("objects") +
                               "<[tmsimulator_scenery_objecttmslist][objects][]\n"
                               "  <[tmsimulator_scenery_object][element][2]\n"
                               "    <[string8][type][object]>\n"
                               "    <[string8][geometry][tv_obj]>\n"
                               "    <[tmvector3d][position][68648.00000000 45852.00000000 0]>\n"
                               "  >\n"
                               ">\n\n\n"
                               ">\n"
                               ">\n\n\n";
  EXPECT_EQ(Text(), expected);
}

// Calls the writer directly with a hand-built place, bypassing object parsing, to check its
// handling of a NaN width and a very large height.
TEST_F(place_test, WriterRefusesNumbersThatCannotBeReadBack) {
  tmsimulator_scenery_place place;
  place.type = tmstring("airport");
  tmsimulator_runway runway;
  // std::nan("") yields a quiet NaN. The expected result is a false return with a message that
  // names the runway width.
  runway.width = std::nan("");
  place.runways.PushBack(runway);
  // text starts non-empty so the test can see whether a failed write touches it.
  tmstring text("keep"), error;
  EXPECT_FALSE(tmsimulator_place::WriteSceneryText(place, tmstring("apt"), {0, 0}, tmstring(folder_.c_str()),
                                                   text, error));
  // A failed write leaves the text output exactly as it was.
  EXPECT_EQ(Utf8(text), "keep");
  EXPECT_EQ(Utf8(error), "a runway width is not a finite number");

  // Restores a finite width so the height is the only unusual value left. The same text and error
  // strings from the failed call are reused.
  place.runways[0].width = 45.72;
  place.height = 1e300;  // large but finite: written in full, never as an empty field
  // The writer returns true for a finite height, however large.
  ASSERT_TRUE(tmsimulator_place::WriteSceneryText(place, tmstring("apt"), {0, 0}, tmstring(folder_.c_str()),
                                                  text, error));
  // The expected digits are the exact value of the double nearest 1e300, in fixed notation with
  // the eight decimals that the height field uses elsewhere, not in exponent form.
  EXPECT_NE(Utf8(text).find("[height]        ["
                            "10000000000000000525047602552044202487044685811081591549158541155118024579889081"
                            "95786371375080447864"
                            "04370444383288387817694252323536043057564479218478670698284838720092657580373783"
                            "02337947880900593689"
                            "53234970799945081119038967640880074652742780142494579258788820056842838115669472"
                            "19638686545940054016"
                            "0.00000000"
                            "]>\n"),
            std::string::npos);
}

}  // namespace
