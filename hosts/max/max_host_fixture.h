// GoogleTest fixture for exports through the 3ds Max stand-in host. A test
// builds `scene`, queues dialog scripts in its options and calls Export: the
// export stub and exporter library of one host year are copied into a plug-in
// folder of the test's own, and every export runs in a fresh working folder
// (the current folder while it runs) with its own configuration folder unless
// told otherwise. The stub is driven through its real entry points; the run
// gives back the result, the journal of that export, the files written and
// the host's checks (live host-heap blocks, modules gone from the process,
// scene contract violations).
//
// CTest runs each test in a process of its own, so the log, the current
// folder and the libraries' statics never leak between tests. RunProgram runs
// the program max-standin itself in a child process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/max/max_host.h"
#include "hosts/max/max_scene.h"
#include "sdk/win/winjournal.h"

struct max_export_run {
  max_host_outcome outcome;
  winstandin::journal journal;    // this export's records only
  std::filesystem::path work;     // the working folder it ran in
  std::filesystem::path config;   // the configuration folder it was given
  std::vector<std::string> files; // names of the files in `work` afterwards, sorted

  int Result() const { return outcome.result; }
  // The file's bytes (empty when missing).
  std::string Read(const std::string& name) const;
  const winstandin::dialog_record* Dialog(int template_id) const;
};

struct max_program_run {
  int status = -1;     // exit status; -1 when it did not end normally
  std::string output;  // standard output and standard error together
  std::string journal; // the journal it wrote (JSON lines)
};

class max_host_test : public testing::Test {
 protected:
  max_host_test();
  void SetUp() override;
  void TearDown() override;

  // Copies the stub of `year` and, unless told otherwise, its library into a
  // fresh plug-in folder; answers the stub's path.
  std::string InstallPlugins(int year = 2017, bool with_library = true);

  // One export of `file_name` (a relative name lands in the working folder)
  // with `scene` installed. `options.plugin` defaults to the stub installed
  // for 2017; `options.config_folder` to a folder kept for the whole test, so
  // that a second export sees the first one's configuration file.
  max_export_run Export(const std::string& file_name, max_host_options options = {});

  // The program max-standin with these arguments, run in `cwd` (default: a
  // fresh folder), with a journal written beside.
  max_program_run RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& cwd = {});

  // The checks every export must pass: no live host-heap block, every module
  // gone from the process, no stuck dialog, no contract violation of the
  // platform layer or the scene.
  static void ExpectCleanRun(const max_export_run& run);

  std::filesystem::path NewFolder(const std::string& prefix);

  max_scene scene;
  std::filesystem::path root;    // everything of this test lives below
  std::filesystem::path config;  // the configuration folder shared by its exports

 private:
  std::filesystem::path started_in_;
  std::string default_stub_;
  int folders_ = 0;
};
