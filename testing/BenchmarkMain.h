#pragma once
// The main program of every benchmark: Google Benchmark's, except that a
// benchmark that reports an error (State::SkipWithError: the phone did not
// answer, a read failed) makes the program end with status 1, so that a
// script or CI run that runs it fails instead of printing and going on.
// Sound goes to the recording null device unless NUV_WAVE_DEVICE names one,
// as in the test programs.
//
//   NUV_BENCHMARK_MAIN();   // in place of BENCHMARK_MAIN()
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace nuvtest {

class ErrorCountingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) ++errors;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  int errors = 0;
};

inline int RunBenchmarks(int argc, char** argv) {
  setenv("NUV_WAVE_DEVICE", "null", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ErrorCountingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.errors == 0) return 0;
  std::fprintf(stderr, "%d benchmark(s) failed\n", reporter.errors);
  return 1;
}

}  // namespace nuvtest

#define NUV_BENCHMARK_MAIN()                                                  \
  int main(int argc, char** argv) { return nuvtest::RunBenchmarks(argc, argv); } \
  static_assert(true, "takes the semicolon")
