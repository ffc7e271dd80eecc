#pragma once
// Map projections of the scenery place: from the local frame in which the
// helper objects stand (metres, x east, y north) to WGS84 longitude/latitude.
//
// Tile units are the web mercator plane at zoom 17: 2^17 units for the full
// turn of longitude, x = 0 at -180 degrees, y = 65536 at the equator and
// growing towards the south.

#include "core/tmmath.h"
#include "core/tmstring.h"

struct tmgeo {
  // Primitive conversions; angles in radians, longitude first.
  static tmvector2t<double> SwissToLonLat(const tmvector2t<double>& lv03);
  static tmvector2t<double> TileUnitsToLonLat(const tmvector2t<double>& tile);
  static tmvector2t<double> LonLatToTileUnits(const tmvector2t<double>& lonlat);
  // Tile units per metre at the latitude of tile.y: (sx, sy = -sx, 1).
  static tmvector3t<double> MercatorScale(const tmvector2t<double>& tile);

  enum class frame_kind { swiss, lonlat, web_mercator };

  // The local frame of one place. The named origin is the origin as the tile
  // name gives it, in the coordinate system's own units (LV03 metres, degrees
  // or tile units); local offsets are added to the working origin.
  struct local_frame {
    frame_kind kind = frame_kind::web_mercator;
    tmvector2t<double> named_origin{};
    tmvector2t<double> working_origin{};
    tmvector3t<double> scale{};
    // Whether the tile name's text for the origin's x and y actually held a
    // number. A frame with an unreadable origin still converts (to the
    // corner of the map); the place builder refuses it.
    bool origin_x_read = false;
    bool origin_y_read = false;
  };

  // Picks the frame from the coordinate system text and the (lower-cased)
  // tile name. Logs the lonlat notice when the lonlat frame is chosen.
  static local_frame SelectFrame(const tmstring& coordinate_system, const tmstring& tile_name);
  // One local point (metres) to (longitude, latitude) in degrees.
  static tmvector2t<double> Convert(const local_frame& frame, double x, double y);

  // SelectFrame + Convert for a single point.
  static tmvector2t<double> LocalToLonLat(const tmvector2t<double>& local, const tmstring& coordinate_system,
                                          const tmstring& tile_name);
};
