// The graph helper on a 3-minute 44.1 kHz stereo WAVE file through the null
// sound device: building the graph, running it to its end and erasing it,
// with the real-time factor as a counter ("realtime": seconds of sound per
// second of work; the graph runs on a virtual clock, so the renderer's
// waits for each buffer's time cost nothing). The second benchmark makes
// and erases the graph 1000 times and reports how much the resident size
// grew ("rss_growth_kib"); under the sanitizer build LeakSanitizer checks
// the same loop for leaks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "kvshx/media/graph/DSGraphHelper.h"
#include "platform/clock/VirtualClock.h"
#include "platform/sound/WaveOut.h"
#include "testing/BenchmarkMain.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

constexpr double kGraphBenchSeconds = 180.0;

const std::filesystem::path& GraphBenchWave() {
  static nuvtest::TempDir dir("graph-bench");
  static const std::filesystem::path wave = [] {
    const auto path = dir / "three-minutes.wav";
    const auto run = nuvtest::RunOracle({NUV_SOX, "-n", "-D", "-r", "44100", "-b", "16", "-c", "2", path.string(),
                                         "synth", "180", "pinknoise", "vol", "0.3"},
                                        dir.path());
    return run.exitCode == 0 ? path : std::filesystem::path();
  }();
  return wave;
}

std::u16string GraphBenchPath() {
  const std::string s = GraphBenchWave().string();
  return std::u16string(s.begin(), s.end());
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

void BM_PlayThreeMinutesToTheEnd(benchmark::State& state) {
  if (GraphBenchWave().empty()) {
    state.SkipWithError("sox could not make the sound");
    return;
  }
  const std::u16string path = GraphBenchPath();
  double worked = 0;
  for (auto _ : state) {
    plat::VirtualClock clock(plat::VirtualClock::Options{});
    const auto start = std::chrono::steady_clock::now();
    kvshx::CDSGraphHelper helper(nullptr);
    std::int32_t code = 0;
    if (helper.RenderFile(path.c_str()) != plat::S_OK || helper.Run() != plat::S_OK ||
        helper.WaitForCompletion(-1, &code) != plat::S_OK || code != plat::EC_COMPLETE) {
      state.SkipWithError("the graph did not play the file to its end");
      return;
    }
    if (helper.EraseGraph() != plat::S_OK) {
      state.SkipWithError("the graph could not be erased");
      return;
    }
    worked += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    plat::ClearNullWaveOutHistory();
  }
  state.counters["realtime"] = kGraphBenchSeconds * static_cast<double>(state.iterations()) / worked;
}
BENCHMARK(BM_PlayThreeMinutesToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThousandBuildEraseCycles(benchmark::State& state) {
  if (GraphBenchWave().empty()) {
    state.SkipWithError("sox could not make the sound");
    return;
  }
  const std::u16string path = GraphBenchPath();
  kvshx::CDSGraphHelper helper(nullptr);
  (void)helper.RenderFile(path.c_str());  // first use: the libraries' one-time state
  (void)helper.EraseGraph();
  const long before = ResidentKiB();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      if (helper.RenderFile(path.c_str()) != plat::S_OK || helper.EraseGraph() != plat::S_OK) {
        state.SkipWithError("a build/erase cycle failed");
        return;
      }
    }
  }
  state.counters["rss_growth_kib"] = static_cast<double>(ResidentKiB() - before);
}
BENCHMARK(BM_ThousandBuildEraseCycles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

NUV_BENCHMARK_MAIN();
