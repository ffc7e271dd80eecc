#include "models/tmgeo.h"

#include <cmath>

#include "models/tmsimulator_place.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTileK = 20860.756700940907;               // 2^17 / 2 pi
constexpr double kInvTiles = 7.62939453125e-06;             // 2^-17
constexpr double kTwoPiOverTiles = 4.7936899621426287e-05;  // 2 pi / 2^17
constexpr double kTileUnitMetres = 305.748113140705;        // at the equator
constexpr double kEarthRadius = 6378137.0;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

// The number at the start of text; 0 when none. read tells whether any
// character was taken as a number.
double ValueOf(const tmstring& text, bool& read) {
  uint64_t pos = 0;
  const double value = text.ParseFloat64(pos);
  read = pos > 0;
  return value;
}

// Characters first..last (inclusive) of name, cut at its end.
double SpanValue(const tmstring& name, uint64_t first, uint64_t last, bool& read) {
  return ValueOf(name.Mid(first, last), read);
}

// Index of the first '_' at or after from, or -1.
int64_t FindUnderscoreFrom(const tmstring& text, uint64_t from) {
  if (from >= text.Length()) return -1;
  const int64_t at = text.Tail(from).FindChar();
  return at < 0 ? -1 : at + static_cast<int64_t>(from);
}

}  // namespace

tmvector2t<double> tmgeo::SwissToLonLat(const tmvector2t<double>& lv03) {
  const double a = (lv03.x - 600000.0) / 1000000.0;
  const double b = (lv03.y - 200000.0) / 1000000.0;
  const double lon = 2.6779094 + 4.728982 * a + 0.791484 * a * b + 0.1306 * a * b * b - 0.0436 * a * a * a;
  const double lat = 16.9023892 + 3.238272 * b - 0.270978 * a * a - 0.002528 * b * b - 0.0447 * a * a * b -
                     0.014 * b * b * b;
  return {lon * kDegToRad * 100.0 / 36.0, lat * kDegToRad * 100.0 / 36.0};
}

tmvector2t<double> tmgeo::TileUnitsToLonLat(const tmvector2t<double>& tile) {
  const double lon = 2.0 * tile.x * kPi * kInvTiles - kPi;
  const double lat = 2.0 * (std::atan(std::exp((tile.y - 65536.0) * -kTwoPiOverTiles)) - kPi / 4.0);
  return {lon, lat};
}

tmvector2t<double> tmgeo::LonLatToTileUnits(const tmvector2t<double>& lonlat) {
  const double x = (lonlat.x + kPi) * kTileK;
  const double y = 65536.0 - std::log(std::tan(lonlat.y * 0.5 + kPi / 4.0)) * kTileK;
  return {x, y};
}

tmvector3t<double> tmgeo::MercatorScale(const tmvector2t<double>& tile) {
  const double a = std::exp((65536.0 - tile.y) * 2.0 * kPi * kInvTiles);
  const double latitude = 2.0 * (std::atan(a) - kPi / 4.0);
  const double sx = 1.0 / (std::cos(latitude) * kTileUnitMetres);
  const double sy = -1.0 / ((2.0 * a / (a * a + 1.0)) * kEarthRadius * 2.0 * kPi * kInvTiles);
  return {sx, sy, 1.0};
}

tmgeo::local_frame tmgeo::SelectFrame(const tmstring& coordinate_system, const tmstring& tile_name) {
  local_frame frame;
  if (coordinate_system.EqualsLiteral("swiss") || tile_name.StartsWithLiteral("swiss_")) {
    // "swiss_", six characters of easting, a separator, six of northing.
    frame.kind = frame_kind::swiss;
    frame.named_origin.x = SpanValue(tile_name, 6, 11, frame.origin_x_read);
    frame.named_origin.y = SpanValue(tile_name, 13, 18, frame.origin_y_read);
    frame.working_origin = frame.named_origin;
    frame.scale = {1.0, 1.0, 1.0};
    return frame;
  }
  if (coordinate_system.EqualsLiteral("lonlat") || tile_name.StartsWithLiteral("lonlat_")) {
    // "lonlat_", the longitude, "_", the latitude, in degrees. Without a
    // second '_' the latitude text is empty; without any '_' the whole
    // name is the longitude text.
    frame.kind = frame_kind::lonlat;
    tmstring lon_text;
    tmstring lat_text;
    const int64_t first = tile_name.FindChar();
    const uint64_t after_first = first < 0 ? 0 : static_cast<uint64_t>(first) + 1;
    const int64_t second = FindUnderscoreFrom(tile_name, after_first);
    if (second < 0) {
      lon_text = tile_name.Tail(after_first);
    } else {
      // Mid gives an empty text when the second '_' follows the first at once.
      lon_text = tile_name.Mid(after_first, static_cast<uint64_t>(second) - 1);
      lat_text = tile_name.Tail(static_cast<uint64_t>(second) + 1);
    }
    const double lon0 = ValueOf(lon_text, frame.origin_x_read);
    const double lat0 = ValueOf(lat_text, frame.origin_y_read);
    tmsimulator_place::LogStringDoubleStringDouble(tmliteral("lonlat coordinates -> '%s' %f  '%s' %f\n"),
                                                   lon_text, lon0, lat_text, lat0);
    frame.named_origin = {lon0, lat0};
    frame.working_origin = LonLatToTileUnits({lon0 * kDegToRad, lat0 * kDegToRad});
    frame.scale = MercatorScale(frame.working_origin);
    return frame;
  }
  // Web mercator: the y tile number in characters 5 to 9, the x number in
  // characters 12 to 16; y is moved by 64 tiles, x is not.
  frame.kind = frame_kind::web_mercator;
  frame.named_origin.x = SpanValue(tile_name, 12, 16, frame.origin_x_read);
  frame.named_origin.y = SpanValue(tile_name, 5, 9, frame.origin_y_read) + 64.0;
  frame.working_origin = frame.named_origin;
  frame.scale = MercatorScale(frame.working_origin);
  return frame;
}

tmvector2t<double> tmgeo::Convert(const local_frame& frame, double x, double y) {
  tmvector2t<double> lonlat;
  if (frame.kind == frame_kind::swiss) {
    lonlat = SwissToLonLat({frame.working_origin.x + x, frame.working_origin.y + y});
  } else {
    lonlat = TileUnitsToLonLat(
        {frame.working_origin.x + frame.scale.x * x, frame.working_origin.y + frame.scale.y * y});
  }
  return {lonlat.x * kRadToDeg, lonlat.y * kRadToDeg};
}

tmvector2t<double> tmgeo::LocalToLonLat(const tmvector2t<double>& local, const tmstring& coordinate_system,
                                        const tmstring& tile_name) {
  return Convert(SelectFrame(coordinate_system, tile_name), local.x, local.y);
}
