// The frame every stand-in host program shares: its exit statuses, its
// report (or journal) and how it names itself in messages.
#pragma once

#include <string>

namespace host_common {

// Exit statuses of every stand-in host program.
enum standin_exit : int {
  kExitDone = 0,           // every step ran and the plug-in answered success
  kExitPluginFailed = 1,   // the plug-in answered failure (or a step it ran failed)
  kExitUsage = 2,          // bad command line or a model that cannot be read
  kExitNotDriven = 3,      // the plug-in could not be loaded or driven
};

// The host's report: written to `path`, or to standard error when no path
// is given. A file that cannot be written is said on standard error with the
// program's name; false then.
bool WriteReport(const char* program, const std::string& path, const std::string& text);

}  // namespace host_common
