#pragma once
// A peer program timed beside ours in a benchmark: each iteration runs it
// once (it prints the seconds its own work took on its first output line),
// the iteration's time is that figure, and the median of the runs is kept
// so that our run beside it can report the ratio. Benchmarks with manual time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/OracleProcess.h"

namespace nuvtest {

inline double MedianSeconds(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0 : times[times.size() / 2];
}

// The peer's median, 0 when it failed (the state then carries the error).
inline double TimeOracleRuns(benchmark::State& state, const std::vector<std::string>& argv,
                             const std::filesystem::path& scratch, const char* failure) {
  std::vector<double> times;
  for (auto _ : state) {
    const OracleRun run = RunOracle(argv, scratch);
    if (run.exitCode != 0) {
      state.SkipWithError(failure);
      return 0;
    }
    const double seconds = std::stod(run.out);
    state.SetIterationTime(seconds);
    times.push_back(seconds);
  }
  return MedianSeconds(times);
}

}  // namespace nuvtest
