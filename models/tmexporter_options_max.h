#pragma once
// The 3ds Max exporter's persistent option record, declared once for the
// exporter and for the tools that read its configuration file.

#include <cstdint>

#include "core/tm2typeinfo.h"
#include "core/tmliteral.h"

// The option record. Its registered name and member order are the file format.
// The type's default object is all zeros; a new exporter sets the defaults
// (0, 100, true, true, false), and those are what a missing file leaves.
struct orvexexp_config_stuff {
  static constexpr tmliteral kTypeName{"orvexexp"};
  static void RegisterMembers(tm2typeinfo<orvexexp_config_stuff>& type);

  int32_t export_type = 0;  // 0 aircraft model, 1 object, 2 scenery place
  int32_t scale = 0;        // unit factor x 10000, 1 to 10000000
  bool check_open_edges = false;
  bool check_degenerate_faces = false;
  bool write_text_format_qgd = false;
};
