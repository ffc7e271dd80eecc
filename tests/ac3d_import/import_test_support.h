// Helpers of the AC3D importer tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/tmlog.h"
#include "tests/support/orvex_gtest_support.h"

namespace orvex_ac3d_import_test {

// Where the lines of the current test start in the log history (all tests of
// an executable share one history when it is run directly).
inline size_t& LogMarkPosition() {
  static size_t position = 0;
  return position;
}
inline void MarkLog() { LogMarkPosition() = orvex_test::HistoryNarrow().size(); }

// Log text as lines "<tag>|<message>", the time and the blanks of the prefix
// removed; <tag> is empty when the prefix carries none.
inline std::vector<std::string> ParseLogLines(const std::string& history) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < history.size()) {
    size_t end = history.find('\n', start);
    if (end == std::string::npos) end = history.size();
    std::string line = history.substr(start, end - start);
    start = end + 1;
    std::string tag;
    size_t colon = line.find(':', 12);
    if (line.size() > 12 && line[12] == '-') tag = line.substr(13, colon - 13);
    size_t body = colon == std::string::npos ? line.size() : colon + 1;
    if (body < 32) body = std::min<size_t>(32, line.size());
    lines.push_back(tag + "|" + line.substr(body));
  }
  return lines;
}

// The log history since the mark.
inline std::vector<std::string> LogLines() {
  const std::string all = orvex_test::HistoryNarrow();
  return ParseLogLines(LogMarkPosition() <= all.size() ? all.substr(LogMarkPosition()) : all);
}

inline bool HasLine(const std::string& wanted) {
  for (const std::string& line : LogLines()) {
    if (line == wanted) return true;
  }
  return false;
}

inline std::string LogDump() {
  std::string all;
  for (const std::string& line : LogLines()) all += line + "\n";
  return all;
}

// A scratch folder that is also the current folder while the test runs: the
// importer looks texture descriptors up relative to the current folder.
class scratch_cwd_test : public orvex_test::temp_folder_test {
 protected:
  scratch_cwd_test() : temp_folder_test("orvex_ac3d_import_") {}
  void SetUp() override {
    temp_folder_test::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    orvex_test::KeepLogInMemory();
    MarkLog();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    temp_folder_test::TearDown();
  }

 private:
  std::filesystem::path previous_;
};

}  // namespace orvex_ac3d_import_test
