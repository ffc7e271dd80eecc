#include "core/tmboundary.h"

#include "core/tmlog.h"

void tmboundary::LogFailure(const char* what, const char* reason) noexcept {
  // The log itself may be what ran out of memory; a second failure here is dropped
  // rather than thrown into the host.
  try {
    tmlog_argument_list arguments;
    arguments.AddText(what).AddText(reason);
    tmlog::Write(true, "tmboundary", "'%s' failed: %s\n", arguments);
  } catch (...) {
  }
}
