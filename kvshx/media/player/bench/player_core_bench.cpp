// The player panel's playback core on a 3-minute MP3 (ffmpeg-made, 128 kb/s):
// the file shown and ready to play (OpenMedia: open in the probe, duration,
// rewind, displays; target under 100 ms), and one position update as the
// 500 ms timer makes it while the sound plays ("core_percent": the share of
// one core that two updates a second take; target under 1 %).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "kvshx/media/player/PlayerCore.h"
#include "platform/clock/VirtualClock.h"
#include "platform/messages/Messages.h"
#include "testing/BenchmarkMain.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

const std::filesystem::path& PlayerBenchMp3() {
  static nuvtest::TempDir dir("player-bench");
  static const std::filesystem::path mp3 = [] {
    const auto path = dir / "three-minutes.mp3";
    const auto run = nuvtest::RunOracle({NUV_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=180", "-ac", "2", "-c:a", "libmp3lame", "-b:a",
                                         "128k", path.string()},
                                        dir.path());
    return run.exitCode == 0 ? path : std::filesystem::path();
  }();
  return mp3;
}

class BenchPlayerFace : public kvshx::IPlayerFace {
 public:
  void SetPositionText(std::string_view text) override { position = text; }
  [[nodiscard]] std::string PositionText() const override { return position; }
  void SetLengthText(std::string_view text) override { length = text; }
  [[nodiscard]] std::string LengthText() const override { return length; }
  void EnableBar(bool) override {}
  void SetBarRange(int, int) override {}
  void SetThumb(int) override {}
  [[nodiscard]] bool MarkersActive() const override { return false; }
  void SetMarkersActive(bool) override {}
  [[nodiscard]] int StartMarker() const override { return 0; }
  void SetMarkers(int, int) override {}
  void ShowPlayImages(bool) override {}
  void EnablePlay(bool) override {}
  [[nodiscard]] bool PlayEnabled() const override { return true; }
  void EnableStop(bool) override {}
  void ShowMessage(std::uint32_t) override {}
  void MarkModified() override {}
  void SetSelectionMode(bool, int) override {}
  void SetHintText(std::uint32_t) override {}
  std::string position, length;
};

std::u16string PlayerBenchPath() {
  const std::string s = PlayerBenchMp3().string();
  return std::u16string(s.begin(), s.end());
}

void BM_Mp3ShownAndReadyToPlay(benchmark::State& state) {
  if (PlayerBenchMp3().empty()) return state.SkipWithError("ffmpeg could not make the MP3");
  plat::VirtualClock clock{plat::VirtualClock::Options{}};
  kvshx::CDSSysDevEnum snapshot(nullptr);
  (void)plat::RegisterClass(plat::WindowClass{"PlayerBenchPanel", {}, false});
  const plat::WindowHandle panel = plat::CreateWindow("PlayerBenchPanel");
  for (auto _ : state) {
    kvshx::CMediaProbe probe(&snapshot, nullptr);
    BenchPlayerFace face;
    kvshx::CPlayerCore core(&probe, panel, face);
    core.SetFileToPlay(PlayerBenchPath());
    if (!core.OpenMedia(false) || core.Duration() < 179 * 10'000'000LL) state.SkipWithError("not ready");
  }
  (void)plat::DestroyWindow(panel);
}
BENCHMARK(BM_Mp3ShownAndReadyToPlay)->Unit(benchmark::kMillisecond);

void BM_PositionUpdateWhilePlaying(benchmark::State& state) {
  if (PlayerBenchMp3().empty()) return state.SkipWithError("ffmpeg could not make the MP3");
  plat::VirtualClock clock{plat::VirtualClock::Options{}};
  kvshx::CDSSysDevEnum snapshot(nullptr);
  (void)plat::RegisterClass(plat::WindowClass{"PlayerBenchPanel", {}, false});
  const plat::WindowHandle panel = plat::CreateWindow("PlayerBenchPanel");
  kvshx::CMediaProbe probe(&snapshot, nullptr);
  BenchPlayerFace face;
  {
    kvshx::CPlayerCore core(&probe, panel, face);
    core.SetFileToPlay(PlayerBenchPath());
    if (!core.OpenMedia(false)) return state.SkipWithError("not opened");
    core.TogglePlayPause();
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) core.UpdatePosition(false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Two updates a second: the share of one core they take.
    state.counters["core_percent"] = seconds / double(std::max<std::int64_t>(state.iterations(), 1)) * 2.0 * 100.0;
  }
  (void)plat::DestroyWindow(panel);
}
BENCHMARK(BM_PositionUpdateWhilePlaying)->Unit(benchmark::kMicrosecond);

}  // namespace

NUV_BENCHMARK_MAIN();
