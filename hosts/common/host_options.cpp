/*
 * Reads the options that every host shares, then makes their paths absolute and enters the working
 * folder. A host's argument loop calls ReadCommonOption on each argv[i], and that call moves i
 * past any value it takes. SettleCommonOptions runs after the loop.
 */
#include "hosts/common/host_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "hosts/common/host_paths.h"

namespace host_common {

bool OptionValue(int argc, char** argv, int& i, std::string& into) {
  // When argv[i] is the last word, i stays where it is.
  if (i + 1 >= argc) return false;
  into = argv[++i];
  return true;
}

option_read ReadCommonOption(int argc, char** argv, int& i, common_options& options) {
  const std::string arg = argv[i];
  if (arg == "--help" || arg == "-h") return option_read::help;
  std::string* into = arg == "--plugin" ? &options.plugin
                      : arg == "--cwd"  ? &options.cwd
                      : arg == "--report" ? &options.report
                                          : nullptr;
  if (into == nullptr) return option_read::other;
  return OptionValue(argc, argv, i, *into) ? option_read::taken : option_read::missing_value;
}

std::string CommandLinePath(const std::string& path, const std::string& working_folder) {
  // An absolute path, or a plug-in that runs in the starting folder, needs no change.
  if (path.empty() || path[0] == '/' || working_folder.empty()) return path;
  std::error_code error;
  // When equivalence cannot be decided, for example because the folder is missing, the path is
  // made absolute anyway.
  if (std::filesystem::equivalent(std::filesystem::current_path(), working_folder, error) && !error) return path;
  return AbsolutePath(path);
}

bool SettleCommonOptions(const char* program, const char* default_plugin, common_options& options) {
  if (options.plugin.empty()) options.plugin = DeliverableBesideProgram(default_plugin);
  // These paths are made absolute before the chdir below, which would otherwise shift what
  // relative names point at.
  options.plugin = AbsolutePath(options.plugin);
  options.report = AbsolutePath(options.report);
  options.cwd = AbsolutePath(options.cwd);
  if (options.cwd.empty()) return true;
  std::error_code ignored;
  // Creation errors are ignored, because a folder that is still missing makes chdir fail, and that
  // failure is reported.
  std::filesystem::create_directories(options.cwd, ignored);
  if (::chdir(options.cwd.c_str()) != 0) {
    std::cerr << program << ": cannot enter the working folder '" << options.cwd << "': " << std::strerror(errno)
              << "\n";
    return false;
  }
  return true;
}

}  // namespace host_common
