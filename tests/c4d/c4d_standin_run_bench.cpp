// c4d-standin's cost per step in one long session, the program run whole:
// after every step the host looks at what the plug-in showed (the lines its
// log gained, its boxes, its summary) and keeps the error lines shown once
// each. Both stay flat per step when a look costs what the step added:
//   BM_ScriptOfSaves       a run script of N saves of one small scene
//   BM_ErroneousObjects    one save of a scene text of N objects with an
//                          erroneous polygon each (N distinct error lines,
//                          each shown twice: by the log and by the summary)
// Reported: `ms_per_save` and `us_per_object`, from the wall time of the run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char kTriangle[] = "object Tri 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,2\n";

// A scratch folder of its own, removed at the end.
struct scratch {
  scratch() {
    std::string pattern = (fs::temp_directory_path() / "c4d-standin-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
  }
  ~scratch() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
  std::string In(const std::string& name) const { return (folder / name).string(); }
  fs::path folder;
};

// Runs c4d-standin with `command` in the scratch folder, as often as the
// benchmark asks; each run's wall time is the iteration's time. False (the
// benchmark then stops with an error) when a run does not end with `status`.
bool RunProgram(benchmark::State& state, const scratch& s, const std::string& command, int status, double& seconds) {
  const std::string line = std::string("'") + ORVEX_BINARY_DIR + "/c4d-standin' --plugin '" + ORVEX_PLUGIN_DIR +
                           "/orvex-c4d-r19-to-qgd.cdl64' --cwd '" + s.folder.string() +
                           "' --report /dev/null " + command + " >/dev/null 2>&1";
  seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int result = std::system(line.c_str());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    if (!WIFEXITED(result) || WEXITSTATUS(result) != status) {
      state.SkipWithError(("c4d-standin " + command + " did not end with status " + std::to_string(status)).c_str());
      return false;
    }
  }
  return true;
}

void BM_ScriptOfSaves(benchmark::State& state) {
  const int saves = static_cast<int>(state.range(0));
  const scratch s;
  std::ofstream(s.In("tri.c4dscene")) << kTriangle;
  {
    std::ofstream script(s.In("script.txt"));
    script << "start\n";
    for (int i = 0; i < saves; ++i) script << "save 1002962 tri.c4dscene out" << i << "\n";
  }
  double seconds = 0;
  if (!RunProgram(state, s, "run '" + s.In("script.txt") + "'", 0, seconds)) return;
  state.counters["ms_per_save"] = seconds * 1e3 / (static_cast<double>(state.iterations()) * saves);
}
BENCHMARK(BM_ScriptOfSaves)->Arg(800)->Arg(3200)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_ErroneousObjects(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const scratch s;
  {
    std::ofstream scene(s.In("erroneous.c4dscene"));
    for (int i = 0; i < objects; ++i) scene << "object O" << i << " 5100\n  points 0,0,0 1,0,0 1,0,1\n  polygons 0,1,7\n";
  }
  double seconds = 0;
  // Every object's error is shown: the save ends with status 1.
  if (!RunProgram(state, s, "save 1002962 '" + s.In("erroneous.c4dscene") + "' out", 1, seconds)) return;
  state.counters["us_per_object"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * objects);
}
BENCHMARK(BM_ErroneousObjects)->Arg(20000)->Arg(80000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
