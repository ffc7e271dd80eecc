// The options every stand-in host program takes, read the same way by each:
// --plugin <file>, --cwd <folder>, --report <file> and --help.
#pragma once

#include <string>

namespace host_common {

struct common_options {
  std::string plugin;  // the deliverable to load
  std::string cwd;     // the folder the plug-in runs in
  std::string report;  // the host's report; empty: standard error
};

enum class option_read {
  other,          // not one of the common options: the program reads it
  taken,          // read into the options
  help,           // --help or -h
  missing_value,  // the option is the last word and needs a value
};

// Reads argv[i] (and its value, moving i past it) when it is a common option.
option_read ReadCommonOption(int argc, char** argv, int& i, common_options& options);

// The value after option argv[i], moving i past it; false when there is none.
bool OptionValue(int argc, char** argv, int& i, std::string& into);

// A file name of the command line as the plug-in is to get it. Every name on
// the command line is taken from the folder the program started in: a
// relative one stays as typed when the plug-in works in that folder too
// (`working_folder` empty or the same), else it is made absolute.
std::string CommandLinePath(const std::string& path, const std::string& working_folder);

// Makes the paths absolute against the starting folder (the plug-in, when not
// given, is `default_plugin` in plugins/ beside the program), then creates and
// enters the working folder. False, said on standard error with the program's
// name, when the folder cannot be entered.
bool SettleCommonOptions(const char* program, const char* default_plugin, common_options& options);

}  // namespace host_common
