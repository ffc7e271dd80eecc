// The plug-in's one export. Nothing thrown inside reaches the host.
#include <cstdint>

#include "core/tmboundary.h"
#include "core/tmentry.h"
#include "project_plugin_cinema4d/source/c4d_orvex_plugin.h"

ORVEX_ENTRY_POINT int32_t c4d_main(int32_t action, void* a1, void* a2, void* a3) {
  const int32_t failure = action == 2 ? 0 : -1;
  return tmboundary::Call("c4d_main", failure, [&]() { return c4d_orvex_plugin::Main(action, a1, a2, a3); });
}
