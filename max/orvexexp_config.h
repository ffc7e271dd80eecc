#pragma once
// The exporter's persistent options, kept in the configuration file as one
// object of the registered type "orvexexp".

#include <cstdint>

#include "core/tm2typeinfo.h"

struct orvexexp_config_stuff {
  static constexpr tmliteral kTypeName{"orvexexp"};
  static void RegisterMembers(tm2typeinfo<orvexexp_config_stuff>& type);

  // The type's default object is all zeros; a new exporter sets its own defaults.
  int32_t export_type = 0;  // 0 aircraft model, 1 object, 2 scenery place
  int32_t scale = 0;        // unit factor x 10000; 1 to 10000000
  bool check_open_edges = false;
  bool check_degenerate_faces = false;
  bool write_text_format_qgd = false;  // also write the geometry file's text twin
};
