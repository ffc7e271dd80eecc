// Cost of one log message: formatting, the history append with its prefix, and
// (in the second case) the open, append and close of the log file per message.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "core/tmlog.h"

namespace {

void WriteNotices(benchmark::State& state) {
  static const double position[3] = {1.5, -2.25, 1000.0};
  int64_t n = 0;
  for (auto _ : state) {
    tmlog_argument_list args;
    args.AddText("geometry").AddInt64(n++).AddVector3(position);
    tmlog::Write(false, "export", "(%s,%d) at %.3f\n", args);
  }
}

void BM_LogToHistory(benchmark::State& state) {
  tmlog::SetFileName(tmstring());
  tmlog::Prepare();
  WriteNotices(state);
}
BENCHMARK(BM_LogToHistory);

void BM_LogToFile(benchmark::State& state) {
  char folder[] = "/tmp/orvex-log-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string path = std::string(folder) + "/tm.log";
  tmlog::SetFileName(tmstring(path.c_str()));
  WriteNotices(state);
  tmlog::SetFileName(tmstring());
  unlink(path.c_str());
  rmdir(folder);
}
BENCHMARK(BM_LogToFile);

}  // namespace
