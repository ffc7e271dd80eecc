// Helpers of the Cinema 4D plug-in tests: every test that starts the plug-in
// runs it in a child process with a working folder of its own.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/c4d/c4d_standin_host.h"
#include "tests/support/orvex_gtest_support.h"

namespace c4d_test {

using configure_fn = std::function<void(c4dstandin::host_options&)>;
using body_fn = std::function<std::string(c4dstandin::host&)>;

class c4d_plugin_test : public orvex_test::temp_folder_test {
 protected:
  c4d_plugin_test() : temp_folder_test("c4d_plugin_") {}

  void SetUp() override {
    temp_folder_test::SetUp();
    std::filesystem::create_directories(dir_ / "plugins");
    plugin_dir_ = (dir_ / "plugins").string();
  }

  // Loads the release's deliverable into a fresh host in a child process working
  // in `work` (under the test's folder), runs body and answers what it returned,
  // then "--\n" and the host's report.
  std::string Run(int release, const configure_fn& configure, const body_fn& body,
                  const std::string& work = "work") {
    const std::string plugin = c4dstandin::PluginPath(ORVEX_PLUGIN_DIR, release);
    const std::string plugin_dir = plugin_dir_;
    return c4dstandin::RunIsolated(In(work), [&]() {
      c4dstandin::host_options options;
      options.api_version = release == 17 ? 17039 : (release == 18 ? 18000 : 19024);
      options.plugin_dir = c4dstandin::FromUtf8(plugin_dir);
      if (configure) configure(options);
      c4dstandin::host host(options);
      if (!host.Load(plugin)) return std::string("LOAD FAILED\n");
      std::string text = body(host);
      return text + "--\n" + host.Report();
    });
  }

  std::string Log(const std::string& work = "work") const {
    return orvex_test::ReadText(dir_ / work / "tm-c4d.log");
  }
  std::string Stdout(const std::string& work = "work") const {
    return orvex_test::ReadText(dir_ / work / "stdout.txt");
  }

  std::string plugin_dir_;
};

// The lines of a text, each without its first `mask` characters (the log's time).
inline std::vector<std::string> MaskedLines(const std::string& text, size_t mask = 12) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line.size() >= mask ? line.substr(mask) : line);
  return lines;
}

// The report's lines that start with `prefix`.
inline std::vector<std::string> ReportLines(const std::string& report, const std::string& prefix) {
  std::vector<std::string> lines;
  const size_t start = report.find("--\n");
  std::istringstream in(start == std::string::npos ? report : report.substr(start + 3));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

}  // namespace c4d_test
