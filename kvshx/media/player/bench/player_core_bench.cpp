// The player panel's playback core on a 3-minute MP3 (ffmpeg-made, 128 kb/s):
// the file shown and ready to play (OpenMedia: open in the probe, duration,
// rewind, displays; target under 100 ms), and one position update as the
// 500 ms timer makes it while the sound plays ("core_percent": the share of
// one core that two updates a second take; target under 1 %); and the sound
// pane saving 30 s of a 3-minute phone sound (8 kHz, 16 bits, mono WAV) into
// the cache — the part converted, the work and transfer files replaced, the
// record changed (target under 0.5 s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "kvshx/media/engine/MediaConverter.h"
#include "kvshx/media/engine/MediaTypeManagers.h"
#include "kvshx/media/picture/editor/tests/PaneHostFakes.h"
#include "kvshx/media/player/PlayerCore.h"
#include "kvshx/media/player/Videos.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ResourceModule.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Unicode.h"
#include "testing/DataRootFixture.h"
#include "platform/clock/VirtualClock.h"
#include "platform/messages/Messages.h"
#include "testing/BenchmarkMain.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

// Both player benchmarks share one MP3: the static initialiser runs ffmpeg on the first call and
// later calls return the stored path. A failed run is stored too, as an empty path, so ffmpeg is
// not tried again and callers must test for empty. The directory is declared before the path
// because the initialiser writes into it, and it lasts until the process ends.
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

// Keeps just the two texts, which the core can read back, and ignores the other updates, so the
// timings hold the core's work and no drawing. The fixed answers describe a panel with markers
// off, the start marker at 0 and play enabled.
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

// Widens the path byte by byte, which gives the right UTF-16 for ASCII paths.
std::u16string PlayerBenchPath() {
  const std::string s = PlayerBenchMp3().string();
  return std::u16string(s.begin(), s.end());
}

void BM_Mp3ShownAndReadyToPlay(benchmark::State& state) {
  // This call also makes the MP3 when needed, keeping ffmpeg's time out of the measured loop.
  if (PlayerBenchMp3().empty()) return state.SkipWithError("ffmpeg could not make the MP3");
  plat::VirtualClock clock{plat::VirtualClock::Options{}};
  kvshx::CDSSysDevEnum snapshot(nullptr);
  (void)plat::RegisterClass(plat::WindowClass{"PlayerBenchPanel", {}, false});
  const plat::WindowHandle panel = plat::CreateWindow("PlayerBenchPanel");
  for (auto _ : state) {
    // Probe, face and core are new in each pass, so every open starts from nothing and their
    // construction and destruction are timed too. The device snapshot is built once, outside the
    // timing.
    kvshx::CMediaProbe probe(&snapshot, nullptr);
    BenchPlayerFace face;
    kvshx::CPlayerCore core(&probe, panel, face);
    core.SetFileToPlay(PlayerBenchPath());
    // Media time counts 10,000,000 units a second, so the bound is 179 s, leaving one second of
    // slack below the 180 s asked of ffmpeg. Duration is read only if the open succeeded.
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
    // The inner block destroys the core before the panel window, while the probe and face it
    // points to are still alive.
    kvshx::CPlayerCore core(&probe, panel, face);
    core.SetFileToPlay(PlayerBenchPath());
    if (!core.OpenMedia(false)) return state.SkipWithError("not opened");
    // A newly opened core is stopped, so this toggle starts the sound.
    core.TogglePlayPause();
    const auto begin = std::chrono::steady_clock::now();
    // Updates are called back to back, without waiting for the timer, to get the cost of one call.
    for (auto _ : state) core.UpdatePosition(false);
    // The standard steady clock measures real time here, not the virtual clock's. Mean seconds per
    // update, times 2 a second, times 100 gives the percentage: 5 ms per update would be 1 %.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Two updates a second: the share of one core they take.
    state.counters["core_percent"] = seconds / double(std::max<std::int64_t>(state.iterations(), 1)) * 2.0 * 100.0;
  }
  (void)plat::DestroyWindow(panel);
}
BENCHMARK(BM_PositionUpdateWhilePlaying)->Unit(benchmark::kMicrosecond);

void BM_ThirtySecondsOfAPhoneSoundSavedIntoTheCache(benchmark::State& state) {
  nuvtest::ScopedDataRoot root;
  const std::filesystem::path cache = root.root() / "cache";
  // Both folders must exist beforehand, since copy_file does not create missing directories.
  std::filesystem::create_directories(cache / "temp");
  std::filesystem::create_directories(cache / "Sounds");
  // Kept outside the cache as the source from which each pass restores its files.
  const auto pristine = root.root() / "song.wav";
  const auto made = nuvtest::RunOracle({NUV_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=440:duration=180:sample_rate=8000", "-ac", "1", "-c:a",
                                        "pcm_s16le", pristine.string()},
                                       root.root());
  if (made.exitCode != 0) return state.SkipWithError("ffmpeg could not make the sound");
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kvshx::kMultimediaSettingsKey);
  (void)key.SetBinary(kvshx::kEnableDXCodecsValue, plat::RegBytes{1, 0, 0, 0});
  plat::VirtualClock clock{plat::VirtualClock::Options{}};
  // The application object gets a bare pointer to this module, and later one to the fake cache, so
  // both locals must outlive DeleteInstance at the end.
  auto own = kvshx::CResourceModule::LoadOwn();
  kvshx::CAppDatas* app = kvshx::CAppDatas::GetInstance();
  app->SetModuleInstance(own.get());
  kvshxtest::FakePictureCache fakeCache;
  fakeCache.tempFolder = cache / "temp";
  app->SetLibraries(nullptr, &fakeCache);
  {
    kvshx::CDSSysDevEnum snapshot(nullptr);
    kvshx::CMediaProbe probe(&snapshot, nullptr);
    kvshx::CMediaConverter converter(&snapshot, nullptr);
    kvshx::MediaConvertContext context;
    context.probe = &probe;
    context.converter = &converter;
    context.rangeEditing = true;
    (void)plat::RegisterClass(plat::WindowClass{"PlayerBenchView", {}, false});
    kvshxtest::FakeViewHost host;
    host.window = plat::CreateWindow("PlayerBenchView");
    const auto work = cache / "Sounds" / "Wsong.wav";
    const auto transfer = cache / "Sounds" / "Tsong.wav";
    kvshx::CViewNotification show;
    // The key s1 matches the record put into the fake cache before each notification.
    show.m_Texts = {plat::Utf8ToWide(work.string()), plat::Utf8ToWide(transfer.string()), u"", u"s1", u"My phone",
                    u"song.wav"};
    show.m_nCode = 2;
    show.m_nValue3 = 1;
    // Declared outside the loop so that the previous pane is destroyed while timing is paused.
    std::unique_ptr<kvshx::CVideos> pane;
    for (auto _ : state) {
      // A save changes both files and the record, so each pass restores them untimed. Otherwise
      // the second pass would start from the already shortened sound. The old pane goes first,
      // before its files are overwritten.
      state.PauseTiming();
      pane.reset();
      std::filesystem::copy_file(pristine, work, std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(pristine, transfer, std::filesystem::copy_options::overwrite_existing);
      fakeCache.objects[u"s1"] = kvshxtest::FakeCachedPicture{};
      fakeCache.objects[u"s1"].hasSoundProperties = true;
      pane = std::make_unique<kvshx::CVideos>(&host, kvshx::CVideos::kModeSound, context);
      pane->OnNotify(&host, show);
      // Selects 60 s to 90 s, which is 240,000 samples or 480,000 bytes of the source sound. It
      // follows OnNotify because the duration comes from the sound shown there.
      pane->Core().SetStoredSelection(60 * 10'000'000LL, 90 * 10'000'000LL, pane->Core().Duration());
      state.ResumeTiming();
      // Only this call is timed, and a result other than 1 counts as a failed save.
      if (pane->Save_AudioVideo(false, false, false) != 1) state.SkipWithError("not saved");
    }
    // The last pane must go before the window and host it was given.
    pane.reset();
    (void)plat::DestroyWindow(host.window);
  }
  // Runs after the block has ended the probe, converter and host, and before the module and fake
  // cache leave scope.
  kvshx::CAppDatas::DeleteInstance();
}
BENCHMARK(BM_ThirtySecondsOfAPhoneSoundSavedIntoTheCache)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
