/*
 * Checks the geographic conversions between Swiss grid values, tile units and radians of longitude
 * and latitude, and the metre-to-tile-unit scale. It also checks how a local frame is chosen from
 * a coordinate-system text and a tile name. The full local-point-to-degrees path is built on these
 * parts. Frame selection and point conversion are driven by tables whose rows give the inputs and
 * the expected results.
 */
#include "models/tmgeo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
// Degrees per radian, 180 divided by pi.
constexpr double kRadToDeg = 57.29577951308232;

tmstring S(const char* text) { return tmstring(text); }

// SwissToLonLat returns radians, so the result is scaled to degrees before it is compared with the
// formula's constant terms.
TEST(tmgeo, SwissOriginIsTheFormulaConstants) {
  const tmvector2t<double> r = tmgeo::SwissToLonLat({600000.0, 200000.0});
  EXPECT_NEAR(r.x * kRadToDeg, 2.6779094 * 100.0 / 36.0, 1e-12);   // 7.4386372 degrees
  EXPECT_NEAR(r.y * kRadToDeg, 16.9023892 * 100.0 / 36.0, 1e-12);  // 46.9510811 degrees
}

// 65536 tile units is the centre (0, 0 radians) and 0 is longitude -pi, so one tile unit is
// pi/65536 of longitude. Worked: 8.5492 degrees is 8.5492/180 × 65536 = 3112.67 units past the
// centre, giving 68648.67.
TEST(tmgeo, TileUnitsAndLonLatAreInverse) {
  tmvector2t<double> r = tmgeo::TileUnitsToLonLat({65536.0, 65536.0});
  EXPECT_DOUBLE_EQ(r.x, 0.0);
  EXPECT_DOUBLE_EQ(r.y, 0.0);
  r = tmgeo::TileUnitsToLonLat({0.0, 65536.0});
  EXPECT_DOUBLE_EQ(r.x, -kPi);
  EXPECT_DOUBLE_EQ(r.y, 0.0);
  const tmvector2t<double> back = tmgeo::LonLatToTileUnits(r);
  EXPECT_NEAR(back.x, 0.0, 1e-9);
  EXPECT_NEAR(back.y, 65536.0, 1e-9);

  // Away from the equator: tile y grows towards the south.
  const tmvector2t<double> zurich = tmgeo::LonLatToTileUnits({8.5492 / kRadToDeg, 47.4647 / kRadToDeg});
  EXPECT_NEAR(zurich.x, 68648.6687288889, 1e-6);
  EXPECT_NEAR(zurich.y, 45852.28878925677, 1e-6);
  const tmvector2t<double> again = tmgeo::TileUnitsToLonLat(zurich);
  EXPECT_NEAR(again.x * kRadToDeg, 8.5492, 1e-10);
  EXPECT_NEAR(again.y * kRadToDeg, 47.4647, 1e-10);
}

TEST(tmgeo, MercatorScale) {
  tmvector3t<double> s = tmgeo::MercatorScale({65536.0, 65536.0});
  // y is negated because tile y grows southwards while local y grows north.
  EXPECT_DOUBLE_EQ(s.x, 1.0 / 305.748113140705);
  EXPECT_DOUBLE_EQ(s.y, -1.0 / 305.748113140705);
  EXPECT_EQ(s.z, 1.0);
  // At 47.47 degrees north a metre is more tile units than at the equator.
  s = tmgeo::MercatorScale({68648.0, 45852.0});
  // This value is about 1.479 times the equator value, which matches 1/cos(47.47 degrees).
  EXPECT_NEAR(s.x, 0.0048379957039956945, 1e-15);
  EXPECT_NEAR(s.y, -0.0048379957039956945, 1e-15);
}

// One row of the selection table. named_x and named_y are the origin parsed from the tile name,
// and x_read and y_read tell whether each part parsed.
struct frame_case {
  const char* coordinate_system;
  const char* tile_name;
  tmgeo::frame_kind kind;
  double named_x, named_y;
  bool x_read, y_read;
};

TEST(tmgeo, FrameSelection) {
  using K = tmgeo::frame_kind;
  // Positions count from 0. swiss reads six characters from index 6 and from index 13; web
  // mercator reads five from 5, then adds 64, and five from 12. lonlat reads the text between the
  // first and second '_'. Worked: swiss on "lonlat_8.5_47.25" sees "_8.5_4" (no number) and ".25"
  // from index 13, hence 0.25.
  const frame_case cases[] = {
      // swiss wins over everything, by tile name or by the exact system text
      {"web_mercator", "swiss_600000_200000", K::swiss, 600000, 200000, true, true},
      {"lonlat", "swiss_683000_247000", K::swiss, 683000, 247000, true, true},
      {"swiss", "tile_45788_x68648", K::swiss, 5788, 8648, true, true},  // characters 6-11, 13-18
      {"swiss", "lonlat_8.5_47.25", K::swiss, 0, 0.25, false, true},
      {"swiss", "", K::swiss, 0, 0, false, false},
      // lonlat next
      {"web_mercator", "lonlat_8.5_47.25", K::lonlat, 8.5, 47.25, true, true},
      {"lonlat", "lonlat_-3.25_-12", K::lonlat, -3.25, -12, true, true},
      {"lonlat", "tile_45788_x68648", K::lonlat, 45788, 0, true, false},  // "x68648" holds no number
      {"web_mercator", "lonlat_8.5", K::lonlat, 8.5, 0, true, false},     // no second '_'
      {"web_mercator", "lonlat__47", K::lonlat, 0, 47, false, true},      // empty longitude
      {"lonlat", "8.5", K::lonlat, 8.5, 0, true, false},                  // no '_' at all
      // web mercator otherwise: y in characters 5-9 (+64), x in 12-16
      {"web_mercator", "tile_45788_x68648", K::web_mercator, 68648, 45852, true, true},
      {"web_mercator", "tile_457881268648999", K::web_mercator, 68648, 45852, true, true},
      {"Swiss", "tile_45788_x68648", K::web_mercator, 68648, 45852, true, true},
      {"LONLAT", "tile_45788_x68648", K::web_mercator, 68648, 45852, true, true},
      {"web_mercator", "abc", K::web_mercator, 0, 64, false, false},  // shorter than 6
      {"web_mercator", "tile_45788", K::web_mercator, 0, 45852, false, true},
      {"", "", K::web_mercator, 0, 64, false, false},
  };
  for (const frame_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.coordinate_system << " / " << c.tile_name);
    // Only lower-case "swiss" and "lonlat" select their frame by system text; "Swiss" and "LONLAT"
    // fall back to web mercator.
    const tmgeo::local_frame f = tmgeo::SelectFrame(S(c.coordinate_system), S(c.tile_name));
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_DOUBLE_EQ(f.named_origin.x, c.named_x);
    EXPECT_DOUBLE_EQ(f.named_origin.y, c.named_y);
    EXPECT_EQ(f.origin_x_read, c.x_read);
    EXPECT_EQ(f.origin_y_read, c.y_read);
    // A lonlat frame keeps its working origin in tile units rather than the named degrees, so it
    // is checked in the next test instead.
    if (c.kind != K::lonlat) {
      EXPECT_DOUBLE_EQ(f.working_origin.x, c.named_x);
      EXPECT_DOUBLE_EQ(f.working_origin.y, c.named_y);
    }
  }
}

// A lonlat frame converts its degree origin to tile units and takes the Mercator scale at that
// point.
TEST(tmgeo, LonLatFrameWorksInTileUnits) {
  const tmgeo::local_frame f = tmgeo::SelectFrame(S("web_mercator"), S("lonlat_8.5_47.25"));
  const tmvector2t<double> w = tmgeo::LonLatToTileUnits({8.5 / kRadToDeg, 47.25 / kRadToDeg});
  EXPECT_DOUBLE_EQ(f.working_origin.x, w.x);
  EXPECT_DOUBLE_EQ(f.working_origin.y, w.y);
  const tmvector3t<double> s = tmgeo::MercatorScale(w);
  EXPECT_DOUBLE_EQ(f.scale.x, s.x);
  EXPECT_DOUBLE_EQ(f.scale.y, s.y);
}

struct point_case {
  const char* coordinate_system;
  const char* tile_name;
  double x, y;
  double lon, lat;
};

// Each row maps a local point in metres (x east, y north) to degrees. In the swiss row, 83000 and
// 47000 move the origin 600000, 200000 to 683000, 247000.
TEST(tmgeo, LocalToLonLat) {
  const point_case cases[] = {
      {"web_mercator", "swiss_600000_200000", 0, 0, 7.438637222222221, 46.951081111111108},
      {"web_mercator", "lonlat_8.5_47.25", 0, 0, 8.5, 47.25},
      {"web_mercator", "tile_45788_x68648", 0, 0, 8.547363281249996, 47.46523622438362},
      // 1000 m east and 500 m south of the tile origin
      {"web_mercator", "tile_45788_x68648", 1000, -500, 8.560651233317865, 47.46074445606723},
      // the swiss frame adds metres to LV03 one to one
      {"swiss", "swiss_600000_200000", 83000, 47000, 8.537504167469, 47.368610293289},
  };
  for (const point_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.coordinate_system << " / " << c.tile_name);
    const tmvector2t<double> r = tmgeo::LocalToLonLat({c.x, c.y}, S(c.coordinate_system), S(c.tile_name));
    EXPECT_NEAR(r.x, c.lon, 1e-9);
    EXPECT_NEAR(r.y, c.lat, 1e-9);
  }
}

// An origin x of 0 tile units is longitude -pi, that is -180 degrees, the same corner seen in
// TileUnitsAndLonLatAreInverse.
TEST(tmgeo, ShortOrUnreadableNamesStillConvert) {
  // An unreadable origin is not the projection's error: it converts to the
  // corner of the map (the place builder refuses such a tile name).
  const tmvector2t<double> r = tmgeo::LocalToLonLat({0, 0}, S("web_mercator"), S("abc"));
  EXPECT_DOUBLE_EQ(r.x, -180.0);
  EXPECT_TRUE(std::isfinite(r.y));
}

}  // namespace
