/*
 * Turns paths from a host's command line into absolute, normalised ones, and finds a deliverable
 * in a plugins folder beside the running program, located through /proc/self/exe.
 */
#include "hosts/common/host_paths.h"

#include <filesystem>

namespace host_common {

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ignored;
  // On error, absolute yields an empty path, so the result is empty; otherwise "a/./b/../c"
  // becomes "<start folder>/a/c".
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

std::string DeliverableBesideProgram(const std::string& file_name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return (std::filesystem::path("plugins") / file_name).string();
  return (self.parent_path() / "plugins" / file_name).string();
}

std::string DeliverableFolder(const std::string& deliverable) {
  // Made absolute first, so a bare name such as "x.so" gets the start folder rather than an empty
  // parent.
  return std::filesystem::path(AbsolutePath(deliverable)).parent_path().string();
}

}  // namespace host_common
