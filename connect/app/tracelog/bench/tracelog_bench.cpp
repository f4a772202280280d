// How fast the trace log takes lines: trace calls per second from four
// threads into one sink (with the lines the writer actually got into the file
// and those the bounded queue dropped), the cost of a trace call while the
// sink is off or there is no channel at all (callers trace everywhere, so
// that must be next to nothing), and the port dumps.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "connect/app/tracelog/LogClient.h"
#include "testing/BenchmarkMain.h"

namespace {

// A folder of its own for the benchmark's log files, removed at exit.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nuvlog-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The connection manager's setup: rotated into one backup at 2 MB, so the
// benchmark's disk use stays bounded however long it runs.
nuvgprs::CLogSink& SharedSink() {
  static BenchFolder folder;
  static const std::unique_ptr<nuvgprs::CLogSink> sink =
      nuvgprs::CLogSink::Start(nuvgprs::kRotatedLogFlags, folder.path() / "bench.rlg", {},
                               nuvgprs::kRotatedLogUnits, [](std::string_view) {});
  return *sink;
}

void BM_TraceFromFourThreads(benchmark::State& state) {
  nuvgprs::CLogSink& sink = SharedSink();
  nuvgprs::CLogClient channel(0x100 + static_cast<std::uint32_t>(state.thread_index()), &sink);
  const nuvgprs::LogStatistics before = sink.Statistics();
  std::uint32_t i = 0;
  for (auto _ : state) {
    nuvgprs::LogTrace(&channel, 'T', 2, "Mobile : GSM DTE Speed  = %lu bps (line %lu)", 115200u, ++i);
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    sink.Flush();
    const nuvgprs::LogStatistics after = sink.Statistics();
    const double posted = after.posted - before.posted;
    const double dropped = after.dropped - before.dropped;
    state.counters["written"] = benchmark::Counter(posted - dropped, benchmark::Counter::kIsRate);
    state.counters["dropped%"] = posted > 0 ? 100.0 * dropped / posted : 0.0;
  }
}
BENCHMARK(BM_TraceFromFourThreads)->Threads(4)->UseRealTime();

void BM_TraceFromOneThread(benchmark::State& state) {
  nuvgprs::CLogClient channel(0x200, &SharedSink());
  std::uint32_t i = 0;
  for (auto _ : state) nuvgprs::LogTrace(&channel, 'T', 2, "Mobile : GSM DTE Speed  = %lu bps (line %lu)", 115200u, ++i);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceFromOneThread);

void BM_TraceCallSinkOff(benchmark::State& state) {
  const auto off = nuvgprs::CLogSink::Start(0, {}, {}, 0, [](std::string_view) {});
  nuvgprs::CLogClient channel(0, off.get());
  const std::string port = "COM3";
  std::uint32_t i = 0;
  for (auto _ : state) {
    nuvgprs::LogTrace(&channel, 'D', 2, "Port %s speed %lu (line %lu)", port, 115200u, ++i);
    benchmark::DoNotOptimize(i);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceCallSinkOff);

void BM_TraceCallWithoutChannel(benchmark::State& state) {
  nuvgprs::CLogClient* none = nullptr;
  benchmark::DoNotOptimize(none);
  std::uint32_t i = 0;
  for (auto _ : state) {
    nuvgprs::LogTraceRes(none, 'D', 2, 10034u, "GSMInfo_Generic", ++i);
    benchmark::DoNotOptimize(i);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceCallWithoutChannel);

void BM_DumpAnswer(benchmark::State& state) {
  nuvgprs::CLogClient channel(0x300, &SharedSink());
  const std::string answer = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n";
  for (auto _ : state) channel.DumpText(answer, false, true);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DumpAnswer);

}  // namespace

NUV_BENCHMARK_MAIN();
