// Scenes and log reading shared by the exporter's in-process tests.
#pragma once

#include <string>
#include <vector>

#include "core/tmlog.h"
#include "hosts/max/max_scene.h"
#include "tests/support/orvex_test_support.h"

namespace max_export_test {

// A transform from translation, rotation and scale (scale first).
inline GMatrix Transform(Point3 translation, Point3 scale = {1, 1, 1}, Quat rotation = Quat()) {
  return GMatrix::Compose(translation, rotation, scale);
}

// The log history with every line's 12 time characters masked as "T".
inline std::string MaskedHistory() {
  const std::string history = orvex_test::HistoryUtf8();
  std::string out;
  size_t start = 0;
  while (start < history.size()) {
    size_t end = history.find('\n', start);
    if (end == std::string::npos) end = history.size() - 1;
    std::string line = history.substr(start, end - start + 1);
    for (size_t i = 0; i < 12 && i < line.size(); ++i) line[i] = 'T';
    out += line;
    start = end + 1;
  }
  return out;
}

// One log line as the logger writes it: masked time, "-", tag, ":", blanks up
// to 32 units, then the text.
inline std::string Line(const std::string& tag, const std::string& text) {
  std::string prefix = std::string(12, 'T') + "-" + tag + ":";
  if (prefix.size() < 32) prefix += std::string(32 - prefix.size(), ' ');
  return prefix + text;
}

inline bool HistoryHas(const std::string& text) { return MaskedHistory().find(text) != std::string::npos; }

}  // namespace max_export_test
