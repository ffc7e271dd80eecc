/*
 * Writes a host's report text to a named file, replacing what it held, or to standard error when
 * no file is named.
 */
#include "hosts/common/host_report.h"

#include <fstream>
#include <iostream>

namespace host_common {

bool WriteReport(const char* program, const std::string& path, const std::string& text) {
  if (path.empty()) {
    std::cerr << text;
    return true;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // A file that failed to open also fails here, so one check covers opening and writing.
  if (!file.flush()) {
    std::cerr << program << ": cannot write the report '" << path << "'\n";
    return false;
  }
  return true;
}

}  // namespace host_common
