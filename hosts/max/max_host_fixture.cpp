/*
 * Implements the max_host_test fixture and its run records. SetUp makes a unique temp root with
 * mkdtemp, a config folder shared by the test's exports, and installs the 2017 stub with its
 * library. TearDown restores the starting folder and deletes the root. Export fills defaulted
 * options, clears the journal and runs max_host::Run inside a fresh work folder, then snapshots
 * the journal and the sorted file list. RunProgram forks and execs the program, sending its output
 * to a file under the root.
 */
#include "hosts/max/max_host_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sdk/max/maxheap.h"
#include "sdk/win/winstandin.h"

namespace fs = std::filesystem;

namespace {

// A missing file yields an empty string, because a failed stream gives no characters.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The year sits between a fixed prefix and suffix; the same name is used in the build folder and
// the plug-in folder.
std::string PluginName(int year, const char* extension) {
  return "orvex-3dsmax-" + std::to_string(year) + "-to-qgd-x64." + extension;
}

}  // namespace

std::string max_export_run::Read(const std::string& name) const { return ReadAll(work / name); }

// Returns the first record with that template id, or null. The pointer points into this run's own
// journal copy and is valid while the run lives.
const winstandin::dialog_record* max_export_run::Dialog(int template_id) const {
  for (const auto& d : journal.dialogs) {
    if (d.template_id == template_id) return &d;
  }
  return nullptr;
}

max_host_test::max_host_test() = default;

void max_host_test::SetUp() {
  started_in_ = fs::current_path();
  std::string pattern = (fs::temp_directory_path() / "orvex_maxhost_XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern becomes the created path. On failure ASSERT
  // returns from SetUp before root is set.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root = pattern;
  config = NewFolder("config");
  default_stub_ = InstallPlugins(2017, true);
}

void max_host_test::TearDown() {
  std::error_code ignored;
  fs::current_path(started_in_, ignored);
  fs::remove_all(root, ignored);
}

fs::path max_host_test::NewFolder(const std::string& prefix) {
  // One counter numbers folders and RunProgram's files, so every name under root is unique. SetUp
  // alone yields config_1 and plugins2017_2.
  const fs::path folder = root / (prefix + "_" + std::to_string(++folders_));
  fs::create_directories(folder);
  return folder;
}

std::string max_host_test::InstallPlugins(int year, bool with_library) {
  const fs::path folder = NewFolder("plugins" + std::to_string(year));
  const fs::path built = ORVEX_MAXHOST_PLUGIN_DIR;
  std::error_code error;
  // Copy failures are expectations, not assertions: the test goes on, and the returned path may
  // name a missing file.
  fs::copy_file(built / PluginName(year, "dle"), folder / PluginName(year, "dle"), error);
  EXPECT_FALSE(error) << "no stub for " << year << " in " << built << ": " << error.message();
  if (with_library) {
    fs::copy_file(built / PluginName(year, "dll"), folder / PluginName(year, "dll"), error);
    EXPECT_FALSE(error) << "no library for " << year << " in " << built << ": " << error.message();
  }
  return (folder / PluginName(year, "dle")).string();
}

max_export_run max_host_test::Export(const std::string& file_name, max_host_options options) {
  max_export_run run;
  run.work = NewFolder("work");
  if (options.plugin.empty()) options.plugin = default_stub_;
  if (options.config_folder.empty()) options.config_folder = winstandin::Utf8ToUtf16(config.string());
  run.config = winstandin::Utf16ToUtf8(options.config_folder);
  // An empty name stays empty, meaning no export. A relative name is placed in the work folder; an
  // absolute one is used unchanged.
  options.file = file_name.empty() || fs::path(file_name).is_absolute() ? file_name : (run.work / file_name).string();

  // Cleared first, so the copy taken at 367 holds only this export's records.
  winstandin::ClearJournal();
  const fs::path before = fs::current_path();
  fs::current_path(run.work);
  run.outcome = max_host::Run(options, &scene);
  fs::current_path(before);
  run.journal = winstandin::Journal();

  // Lists only direct entries of the work folder, by file name.
  for (const auto& entry : fs::directory_iterator(run.work)) run.files.push_back(entry.path().filename().string());
  std::sort(run.files.begin(), run.files.end());
  return run;
}

void max_host_test::ExpectCleanRun(const max_export_run& run) {
  EXPECT_EQ(run.outcome.error, "");
  EXPECT_EQ(run.outcome.heap_live_after, run.outcome.heap_live_before) << "host-heap blocks left live";
  EXPECT_TRUE(run.outcome.left_process) << "a module stayed in the process";
  for (const auto& d : run.journal.dialogs) EXPECT_FALSE(d.stuck) << "dialog " << d.template_id << " got stuck";
  for (const auto& v : run.journal.violations) ADD_FAILURE() << "contract violation: " << v;
}

max_program_run max_host_test::RunProgram(const std::vector<std::string>& arguments, const fs::path& cwd) {
  max_program_run run;
  const fs::path folder = cwd.empty() ? NewFolder("program") : cwd;
  // Output and journal files live under root, not in the program's folder, so they never appear
  // among its files.
  const fs::path output = root / ("program_output_" + std::to_string(++folders_) + ".txt");
  const fs::path journal = root / ("program_journal_" + std::to_string(folders_) + ".jsonl");
  std::vector<std::string> args = {ORVEX_MAXHOST_PROGRAM, "--cwd", folder.string(), "--report", journal.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  // In the child, stdout and stderr share one file; if open fails, both stay inherited. Exit code
  // 127 signals a failed execv.
  if (child == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // status stays -1 when fork or wait fails or the child ends by a signal.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.output = ReadAll(output);
  run.journal = ReadAll(journal);
  return run;
}
