// Helpers for tests that load a deliverable as its host does and check that it
// exports only its entry points and leaves the process on unload.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/orvex_test_support.h"

namespace orvex_test {

// Standard output of a shell command; empty when it cannot run.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// True while a file of that path is mapped into this process.
inline bool MappedInProcess(const std::string& path) {
  return ReadText("/proc/self/maps").find(path) != std::string::npos;
}

// The dynamic symbols of a shared object as nm lists them (`which` is
// "--defined-only" or "--undefined-only"), without their version suffix.
inline std::vector<std::string> DynamicSymbols(const std::string& path, const char* which = "--defined-only") {
  std::vector<std::string> names;
  const std::string listing = CommandOutput("nm -D " + std::string(which) + " '" + path + "'");
  size_t at = 0;
  while (at < listing.size()) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string text = listing.substr(at, end - at);
    at = end + 1;
    while (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    const size_t blank = text.rfind(' ');
    std::string name = blank == std::string::npos ? text : text.substr(blank + 1);
    const size_t version = name.find('@');
    names.push_back(version == std::string::npos ? name : name.substr(0, version));
  }
  return names;
}

}  // namespace orvex_test
