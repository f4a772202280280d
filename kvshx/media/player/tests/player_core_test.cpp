// The player panel's playback core on virtual time, with the media probe
// playing sox-made sounds to the null wave device: the state table (play,
// pause, stop while paused, end of stream, the position passing the
// selection end, a marker released while playing, Run failing), a stored
// selection of 1 s to 2 s played and rewound to, the markers on a 60-second
// sound, and a panel destroyed while it plays. What reached the wave
// device is the oracle for what was played.
#include <gtest/gtest.h>

#include "kvshx/media/engine/MediaEngine.h"
#include "kvshx/media/engine/tests/MediaObjectFixtures.h"
#include "kvshx/media/graph/DSSysDevEnum.h"
#include "kvshx/media/player/PlayerCore.h"
#include "platform/messages/Messages.h"
#include "platform/sound/WaveOut.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace {

using kvshx::CPlayerCore;

constexpr std::int64_t kCoreSecond = 10'000'000;

// The panel's controls as the core leaves them.
class RecordingPlayerFace : public kvshx::IPlayerFace {
 public:
  void SetPositionText(std::string_view text) override { position = text; }
  [[nodiscard]] std::string PositionText() const override { return position; }
  void SetLengthText(std::string_view text) override { length = text; }
  [[nodiscard]] std::string LengthText() const override { return length; }
  void EnableBar(bool enabled) override { barEnabled = enabled; }
  void SetBarRange(int low, int high) override { rangeLow = low, rangeHigh = high; }
  void SetThumb(int value) override { thumb = value; }
  [[nodiscard]] bool MarkersActive() const override { return markers; }
  void SetMarkersActive(bool active) override { markers = active; }
  [[nodiscard]] int StartMarker() const override { return startMarker; }
  void SetMarkers(int start, int end) override { startMarker = start, endMarker = end; }
  void ShowPlayImages(bool play) override { playImages = play; }
  void EnablePlay(bool enabled) override { playEnabled = enabled; }
  [[nodiscard]] bool PlayEnabled() const override { return playEnabled; }
  void EnableStop(bool enabled) override { stopEnabled = enabled; }
  void ShowMessage(std::uint32_t textId) override { messages.push_back(textId); }
  void MarkModified() override { ++modified; }
  void SetSelectionMode(bool shown, int mode) override { markersShown = shown, barMode = mode; }
  void SetHintText(std::uint32_t textId) override { hint = textId; }

  std::string position, length;
  bool barEnabled = false, markers = false, playImages = true, playEnabled = true, stopEnabled = false;
  int rangeLow = 0, rangeHigh = 0, thumb = -1, startMarker = 0, endMarker = 1000, modified = 0;
  bool markersShown = false;
  int barMode = -1;
  std::uint32_t hint = 0;
  std::vector<std::uint32_t> messages;
};

// A panel window whose procedure hands the core its messages.
CPlayerCore* g_corePanelTarget = nullptr;
plat::LResult CorePanelProc(plat::WindowHandle hwnd, plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  plat::LResult result = 0;
  if (g_corePanelTarget != nullptr && g_corePanelTarget->HandleMessage(message, wParam, lParam, result)) return result;
  return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

class PlayerCoreTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    clock_.emplace();
    plat::ClearNullWaveOutHistory();
    (void)plat::RegisterClass(plat::WindowClass{"PlayerCoreTestPanel", &CorePanelProc, false});
    panel_ = plat::CreateWindow("PlayerCoreTestPanel");
    ASSERT_TRUE(panel_);
    ASSERT_TRUE(snapshot_.valid());
    mediaobjecttest::MakeTone(dir_ / "three.wav", 8000, 16, 1, 3, dir_.path());
    mediaobjecttest::MakeTone(dir_ / "sixty.wav", 8000, 16, 1, 60, dir_.path());
  }
  void TearDown() override {
    g_corePanelTarget = nullptr;
    (void)plat::DestroyWindow(panel_);
    clock_.reset();
    DataRootFixture::TearDown();
  }
  std::unique_ptr<CPlayerCore> MakeCore(const char* file) {
    auto core = std::make_unique<CPlayerCore>(&probe_, panel_, face_);
    core->SetFileToPlay(mediaobjecttest::WidePath(dir_ / file));
    g_corePanelTarget = core.get();
    return core;
  }
  // The panel's messages until the core stops (or the limit).
  bool PumpUntilStopped(CPlayerCore& core) {
    return mediaobjecttest::PumpUntil([&] { return core.PlayState() == CPlayerCore::kStopped; });
  }
  // Bytes of 8 kHz 16-bit mono sound the wave device took, in seconds.
  static double SecondsPlayed() {
    std::uint64_t bytes = 0;
    for (const plat::WaveOutRecord& r : plat::NullWaveOutHistory()) bytes += r.bytes;
    return double(bytes) / 16000.0;
  }
  std::int64_t Position() {
    std::int64_t t = -1;
    EXPECT_EQ(probe_.GetCurrentPosition(&t), plat::S_OK);
    return t;
  }

  std::optional<nuvtest::VirtualTimeScope> clock_;
  nuvtest::TempDir dir_{"playercore"};
  kvshx::CDSSysDevEnum snapshot_{nullptr};
  kvshx::CMediaProbe probe_{&snapshot_, nullptr};
  plat::WindowHandle panel_;
  RecordingPlayerFace face_;
};

TEST_F(PlayerCoreTest, PlayPauseAndStopWhilePaused) {
  auto core = MakeCore("three.wav");
  ASSERT_TRUE(core->OpenMedia(false));
  EXPECT_EQ(core->MediaInfo().audioCodec, kvshx::codec::kPcm);
  EXPECT_EQ(core->Duration(), 3 * kCoreSecond);
  EXPECT_EQ(core->SelectionStart(), 0);
  EXPECT_EQ(core->SelectionEnd(), 3 * kCoreSecond);
  EXPECT_EQ(face_.rangeHigh, 1000);
  EXPECT_EQ(face_.position, "00h 00mn 00s 000ms");
  EXPECT_EQ(face_.length, "00h 00mn 03s 000ms");

  core->TogglePlayPause();  // stopped → playing
  EXPECT_EQ(core->PlayState(), CPlayerCore::kPlaying);
  EXPECT_TRUE(core->TimerRunning());
  EXPECT_FALSE(face_.playImages);
  EXPECT_TRUE(face_.stopEnabled);
  // Two timer ticks of virtual time.
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return face_.position >= "00h 00mn 01s 000ms"; }));
  core->TogglePlayPause();  // playing → paused
  EXPECT_EQ(core->PlayState(), CPlayerCore::kPaused);
  EXPECT_FALSE(core->TimerRunning());
  EXPECT_TRUE(face_.playImages);
  const std::int64_t pausedAt = Position();
  EXPECT_GE(pausedAt, 1 * kCoreSecond);

  core->OnStopButton();  // paused → stopped, rewound to the selection start
  EXPECT_EQ(core->PlayState(), CPlayerCore::kStopped);
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(face_.position, "00h 00mn 00s 000ms");
  EXPECT_FALSE(face_.stopEnabled);
}

TEST_F(PlayerCoreTest, TheEndOfTheStreamStopsAndRewinds) {
  auto core = MakeCore("three.wav");
  ASSERT_TRUE(core->OpenMedia(false));
  core->TogglePlayPause();
  ASSERT_TRUE(PumpUntilStopped(*core));
  EXPECT_EQ(Position(), 0);
  EXPECT_FALSE(core->TimerRunning());
  EXPECT_NEAR(SecondsPlayed(), 3.0, 0.05);
}

TEST_F(PlayerCoreTest, AStoredSelectionOfOneToTwoSecondsPlaysFromOneAndRewindsThere) {
  auto core = MakeCore("three.wav");
  core->SetStoredSelection(1 * kCoreSecond, 2 * kCoreSecond, 3 * kCoreSecond);
  core->TogglePlayPause();  // opens the file, keeping the selection
  EXPECT_TRUE(core->Opened());
  EXPECT_EQ(core->SelectionStart(), 1 * kCoreSecond);
  EXPECT_EQ(core->SelectionEnd(), 2 * kCoreSecond);
  EXPECT_EQ(face_.length, "00h 00mn 01s 000ms");
  ASSERT_EQ(core->PlayState(), CPlayerCore::kPlaying);
  ASSERT_TRUE(PumpUntilStopped(*core));
  EXPECT_EQ(Position(), 1 * kCoreSecond);
  EXPECT_EQ(face_.position, "00h 00mn 01s 000ms");
  EXPECT_NEAR(SecondsPlayed(), 1.0, 0.1);
}

TEST_F(PlayerCoreTest, MarkersOnASixtySecondSound) {
  auto core = MakeCore("sixty.wav");
  ASSERT_TRUE(core->OpenMedia(false));
  plat::LResult result = 0;
  // The start marker released at 250 (the end marker at 1000).
  ASSERT_TRUE(core->HandleMessage(kvshx::WM_NS_START_MARKER_SET, 250, 0, result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(core->SelectionStart(), 15 * kCoreSecond);
  EXPECT_EQ(Position(), 15 * kCoreSecond);
  EXPECT_EQ(face_.length, "00h 00mn 45s 000ms");
  EXPECT_EQ(face_.modified, 1);
  // The end marker moving left of the start: nothing changes while moving.
  ASSERT_TRUE(core->HandleMessage(kvshx::WM_NS_END_MARKER_MOVING, 100, 0, result));
  EXPECT_EQ(face_.length, "00h 00mn 45s 000ms");
  ASSERT_TRUE(core->HandleMessage(kvshx::WM_NS_END_MARKER_MOVING, 500, 0, result));
  EXPECT_EQ(face_.length, "00h 00mn 15s 000ms");
  ASSERT_TRUE(core->HandleMessage(kvshx::WM_NS_END_MARKER_SET, 100, 0, result));
  EXPECT_EQ(core->SelectionEnd(), 6 * kCoreSecond);
  EXPECT_EQ(face_.length, "00h 00mn 00s 000ms");
  EXPECT_EQ(face_.modified, 2);
  // The position bar dragged to 500: the thumb and the position follow.
  ASSERT_TRUE(core->HandleMessage(kvshx::WM_NS_POSITION_DRAGGED, 500, 0, result));
  EXPECT_EQ(Position(), 30 * kCoreSecond);
  EXPECT_EQ(face_.thumb, 500);
}

TEST_F(PlayerCoreTest, TheHintDecidesWhetherTheMarkersSelect) {
  auto core = MakeCore("sixty.wav");
  ASSERT_TRUE(core->OpenMedia(false));
  struct CoreHintCase {
    bool rangeEditing, noDecoder, extractable, wizard;
    bool markers;
    std::uint32_t text;
  };
  const CoreHintCase cases[] = {{true, false, true, false, true, 9924},   {true, false, false, false, false, 9925},
                                {true, false, false, true, true, 9924},   {true, true, true, true, false, 9804},
                                {false, false, true, false, false, 9016}};
  for (const CoreHintCase& c : cases) {
    (void)core->SetSelectionHint(c.rangeEditing, c.noDecoder, c.extractable, c.wizard);
    EXPECT_EQ(face_.markersShown, c.markers) << c.text;
    EXPECT_EQ(face_.markers, c.markers) << c.text;
    EXPECT_EQ(face_.barMode, c.markers ? 1 : 0) << c.text;
    EXPECT_EQ(face_.hint, c.text);
  }
  // With the markers off, a stop rewinds to the selection start, not to a marker.
  face_.startMarker = 500;
  core->OnStopButton();
  EXPECT_EQ(Position(), 0);
}

TEST_F(PlayerCoreTest, AMarkerReleasedWhilePlayingStopsAtTheNewStart) {
  auto core = MakeCore("sixty.wav");
  ASSERT_TRUE(core->OpenMedia(false));
  face_.markers = true;
  face_.startMarker = 0;
  core->TogglePlayPause();
  ASSERT_EQ(core->PlayState(), CPlayerCore::kPlaying);
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return face_.position >= "00h 00mn 01s 000ms"; }));
  face_.startMarker = 500;
  plat::LResult result = 0;
  ASSERT_TRUE(core->HandleMessage(kvshx::WM_NS_START_MARKER_SET, 500, 0, result));
  EXPECT_EQ(core->PlayState(), CPlayerCore::kStopped);
  EXPECT_FALSE(core->TimerRunning());
  EXPECT_EQ(core->SelectionStart(), 30 * kCoreSecond);
  EXPECT_EQ(Position(), 30 * kCoreSecond);
  // Playing again starts at the start marker.
  core->TogglePlayPause();
  ASSERT_EQ(core->PlayState(), CPlayerCore::kPlaying);
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return face_.position >= "00h 00mn 31s 000ms"; }));
  core->OnStopButton();
  EXPECT_EQ(Position(), 30 * kCoreSecond);
}

TEST_F(PlayerCoreTest, RunFailingLeavesThePlayerPausedAndBadFilesOpenNothing) {
  // A file that is no sound: not opened, and its information says so.
  nuvtest::WriteWholeFile(dir_ / "notes.wav", "not a sound", 11);
  auto bad = MakeCore("notes.wav");
  EXPECT_FALSE(bad->OpenMedia(false));
  EXPECT_EQ(bad->MediaInfo().audioCodec, 0u);
  bad.reset();
  auto core = MakeCore("missing.wav");
  EXPECT_FALSE(core->OpenMedia(false));
  core->TogglePlayPause();
  EXPECT_FALSE(core->Opened());
  EXPECT_EQ(core->PlayState(), CPlayerCore::kPaused);
  EXPECT_FALSE(core->TimerRunning());
  EXPECT_TRUE(face_.playImages);
  EXPECT_TRUE(face_.messages.empty()) << "a failure without its own message shows none";

  // Without a probe: displays only.
  CPlayerCore none(nullptr, panel_, face_);
  none.TogglePlayPause();
  EXPECT_EQ(none.PlayState(), CPlayerCore::kStopped);
  EXPECT_FALSE(none.OpenMedia(false));
}

TEST_F(PlayerCoreTest, APanelDestroyedWhilePlayingEndsCleanly) {
  auto core = MakeCore("three.wav");
  ASSERT_TRUE(core->OpenMedia(false));
  core->TogglePlayPause();
  ASSERT_TRUE(mediaobjecttest::PumpUntil([&] { return face_.position >= "00h 00mn 00s 500ms"; }));
  core.reset();
  g_corePanelTarget = nullptr;
  EXPECT_EQ(probe_.GetState(), 0);
  // Nothing of the panel's is left to fire.
  plat::Message msg;
  int timers = 0;
  while (plat::PeekMessage(msg, panel_, 0, 0, plat::PM_REMOVE)) timers += msg.message == plat::WM_TIMER ? 1 : 0;
  EXPECT_EQ(timers, 0);
}

}  // namespace
