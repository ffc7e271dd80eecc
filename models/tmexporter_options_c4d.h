#pragma once
// The Cinema 4D exporter's options file record, declared once for the
// exporter and for the tools that read its options file.

#include "core/tm2typeinfo.h"
#include "core/tmliteral.h"

// The options file's one record.
struct orvexexp_config {
  static constexpr tmliteral kTypeName{"orvexexp_config"};
  static void RegisterMembers(tm2typeinfo<orvexexp_config>& type);

  // Also write the geometry file's text twin.
  bool write_text_format_qgd = false;
};
