#pragma once
// The exporter's persistent options: a small property file in the host's
// plug-in configuration folder, read at the start of every export and written
// back at its end, and the options dialog that edits them.

#include <cstdint>

#include "core/tmstring.h"
#include "models/tmexporter_options_max.h"

// Working export types.
enum : int32_t {
  orvexexp_type_aircraft = 0,
  orvexexp_type_object = 1,
  orvexexp_type_scenery = 2,
};

struct orvexexp_config {
  static constexpr int32_t kMinScale = 1;
  static constexpr int32_t kMaxScale = 10000000;
  // Units of the scale text that are read (the edit is read into 32 units).
  static constexpr uint64_t kScaleTextUnits = 31;

  // folder (without trailing separator) + "\orvex_qgd_export.cfg".
  static tmstring FileName(const tmstring& folder);

  // 1 and 2 are kept; anything else is an aircraft model.
  static int32_t WorkingTypeOf(int32_t export_type);

  // The scale typed into the options dialog: leading blanks and a sign, then
  // decimal digits up to the first other unit (no digits give 0). The value is
  // clamped to 1..10000000; the digits saturate while they are read, so no
  // length of text can wrap into range.
  static int32_t ParseScale(const char16_t* text, uint64_t n);

  // Reads the file (text, binary or compressed form) into options and derives
  // the working type. A missing or unreadable file keeps options as they were
  // (the reader logs why); the working type is derived either way.
  static bool Load(const tmstring& path, orvexexp_config_stuff& options, int32_t& working_type);

  // export_type := working type, then the text form to path. The result is
  // the write's.
  static bool Save(const tmstring& path, orvexexp_config_stuff& options, int32_t working_type);
};
