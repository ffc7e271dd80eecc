/*
 * Makes the whole process ignore SIGXFSZ.
 */
#include "hosts/common/host_signals.h"

#include <csignal>

namespace host_common {

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace host_common
