#pragma once
// The export driver's view of the summary: the process-wide list of host
// strings (orvexexp_summary_list) that the conversion steps fill during one
// export and dialog 104 shows at its end.

#include <cstdint>

#include "core/tmstring.h"

struct orvexexp_summary {
  // Units a summary line keeps.
  static constexpr uint64_t kLineUnits = 255;

  // Destroys every line and empties the list.
  static void Clear();
  // The lines as texts, for inspection.
  static uint64_t Count();
  static tmstring Line(uint64_t index);

  // True when the last 4 units of name are exactly ".qsd".
  static bool IsSceneryPlaceTarget(const tmstring& name);
};
