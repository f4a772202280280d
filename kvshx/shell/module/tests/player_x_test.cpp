// The player of the explorer the run command starts, under Xvfb on the
// media phone simulator, driven from a second X client as a user drives
// it: the phone's sound shown in the player, a tooltip on hover, the
// position bar pressed to seek, both markers dragged to a range that
// "Enregistrer" keeps (sox measures what the cache then holds), and, on a
// machine with an ALSA mixer, the volume set with the mouse and the keys
// (amixer reads the machine's master volume), and a range cut from one
// sound never carried to the next one shown. Screenshots of each step.
#include <sys/stat.h>

#include "kvshx/shell/module/tests/ExplorerHostFixture.h"

namespace {

// Where the player's controls stand on the screen: the pane is 260 pixels
// into the host window and 117 below its top, its position bar 156 and 96
// into the pane (the bar's 1000 values over its first 260 pixels; markers
// are taken in its lower half), the play button at 75, 134 (28 square),
// the volume slider at 430, 138 (its 65535 values over 96 pixels).
struct PlayerPlaces {
  int paneX, paneY;
  [[nodiscard]] int BarX(int local) const { return paneX + 156 + local; }
  [[nodiscard]] int BarUpperY() const { return paneY + 96 + 3; }
  [[nodiscard]] int BarLowerY() const { return paneY + 96 + 12; }
  [[nodiscard]] int PlayX() const { return paneX + 75 + 14; }
  [[nodiscard]] int PlayY() const { return paneY + 134 + 14; }
  [[nodiscard]] int VolumeX(int local) const { return paneX + 430 + local; }
  [[nodiscard]] int VolumeY() const { return paneY + 138 + 8; }
};

class PlayerOnScreenTest : public RunCommandExplorerTest {
 protected:
  // The sounds folder of the run command's phone, its sound selected in
  // the list and opened in the player.
  void OpenThePhonesSound() {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/sox"})
      ASSERT_TRUE(std::filesystem::exists(tool)) << tool << ": scripts/setup.sh installs it";
    explorer_ = RunCommand("Dravinsel Multimedia/Mon M09/Mes Sons");
    ASSERT_GT(program_, 0) << "the run script starts the explorer";
    hostWindow_ = HostWindow();
    ASSERT_FALSE(hostWindow_.empty()) << explorer_->Errors();
    host_ = Geometry(hostWindow_);
    ASSERT_TRUE(WaitForTrace("Supported Device is New", std::chrono::seconds(60))) << explorer_->Errors();
    places_ = PlayerPlaces{host_.at("X") + 260, host_.at("Y") + 117};
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ClickTheRow();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CacheGraphs() == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_GT(CacheGraphs(), 0) << "the phone's sound is opened in the player";
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // "Sonnerie", the list's only row, clicked in its type column (a click
  // on the name of the selected row would start renaming it).
  void ClickTheRow() { Click(host_.at("X") + 540, host_.at("Y") + 329); }
  // A press at one place and a release at another, through two steps.
  void Drag(int fromX, int fromY, int toX, int toY) {
    (void)XDo({"mousemove", std::to_string(fromX), std::to_string(fromY), "sleep", "0.3", "mousedown", "1", "sleep",
               "0.3", "mousemove", std::to_string((fromX + toX) / 2), std::to_string(toY), "sleep", "0.3", "mousemove",
               std::to_string(toX), std::to_string(toY), "sleep", "0.3", "mouseup", "1", "sleep", "0.5"});
  }
  // The screen's columns along a row, from `left` to `right`, that differ
  // between two shots.
  static std::vector<int> ChangedColumns(const QImage& before, const QImage& after, int y, int left, int right) {
    std::vector<int> changed;
    for (int x = left; x <= right; ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) changed.push_back(x);
    return changed;
  }
  static QImage Shot(const std::string& name) {
    return QImage(QString::fromStdString(HostShot(name).string())).convertToFormat(QImage::Format_RGB32);
  }
  // The machine's master volume as amixer reads it (its first percentage),
  // -1 without an ALSA mixer with a Master control.
  int MasterPercent() {
    const nuvtest::OracleRun get = nuvtest::RunOracle({"/usr/bin/amixer", "get", "Master"}, sources_.path());
    const std::size_t at = get.out.find('[');
    if (get.exitCode != 0 || at == std::string::npos) return -1;
    return std::atoi(get.out.c_str() + at + 1);
  }

  std::unique_ptr<XClient> explorer_;
  std::string hostWindow_;
  std::map<std::string, int> host_;
  PlayerPlaces places_{};
};

TEST_F(PlayerOnScreenTest, ATooltipShowsTheBarSeeksAndTheDraggedMarkersSetTheRangeSaved) {
  ASSERT_NO_FATAL_FAILURE(OpenThePhonesSound());
  ScreenShot("player_x_opened");

  // The pointer resting on the play button: the tooltip's window shows by it.
  ASSERT_TRUE(HostAlone(hostWindow_, std::chrono::seconds(5)));
  (void)XDo({"mousemove", std::to_string(places_.PlayX()), std::to_string(places_.PlayY()), "sleep", "0.3",
             "mousemove", std::to_string(places_.PlayX() + 2), std::to_string(places_.PlayY() + 1)});
  ASSERT_TRUE(AwaitOtherWindow(hostWindow_)) << "a tooltip on hover";
  ScreenShot("player_x_tooltip");
  const std::vector<std::string> shown = OtherWindows(hostWindow_);
  ASSERT_EQ(shown.size(), 1u);
  const std::map<std::string, int> tip = Geometry(shown.front().substr(0, shown.front().find(' ')));
  EXPECT_LT(std::abs(tip.at("X") - places_.PlayX()), 80) << "by the pointer";
  EXPECT_LT(std::abs(tip.at("Y") - places_.PlayY()), 80) << "by the pointer";
  EXPECT_GT(tip.at("WIDTH"), 150) << "one line of text: \"Démarre ou suspend la lecture du fichier\"";
  // Away from the controls, it goes.
  (void)XDo({"mousemove", std::to_string(host_.at("X") + 300), std::to_string(host_.at("Y") + 200)});
  EXPECT_TRUE(HostAlone(hostWindow_, std::chrono::seconds(10))) << "the tooltip went";

  // A press on the bar's upper half at two fifths: the thumb goes there.
  ScreenShot("player_x_before_seek");
  const int seekX = places_.BarX(104);
  Drag(seekX, places_.BarUpperY(), seekX, places_.BarUpperY());
  (void)XDo({"mousemove", std::to_string(host_.at("X") + 300), std::to_string(host_.at("Y") + 200), "sleep", "0.5"});
  ScreenShot("player_x_sought");
  const std::vector<int> moved = ChangedColumns(Shot("player_x_before_seek"), Shot("player_x_sought"),
                                                places_.BarUpperY() + 4, places_.BarX(0), places_.BarX(271));
  ASSERT_FALSE(moved.empty()) << "the thumb moved";
  EXPECT_TRUE(std::any_of(moved.begin(), moved.end(), [&](int x) { return std::abs(x - seekX) <= 12; }))
      << "to where the bar was pressed";

  // The start marker from the bar's left end to a fifth, the end marker
  // from its right end to three fifths: the range is 1/5 to 3/5. Each
  // keeps the distance at which it was taken (the start marker, at 2, is
  // taken 4 pixels into it; the end marker, at 260, 8), so the pointer
  // goes that far past the place the marker is to stand at.
  Drag(places_.BarX(6), places_.BarLowerY(), places_.BarX(52 + 4), places_.BarLowerY());
  Drag(places_.BarX(268), places_.BarLowerY(), places_.BarX(156 + 8), places_.BarLowerY());
  ScreenShot("player_x_markers");
  const double whole = SoxSeconds("Sonnerie");
  ASSERT_GT(whole, 0.1) << "sox reads the phone's sound";
  // "Enregistrer" in the list's menu: the cache keeps the range.
  const int listX = host_.at("X") + host_.at("WIDTH") * 2 / 3, listY = host_.at("Y") + host_.at("HEIGHT") - 60;
  const double seconds = SaveFromTheListMenu(listX, listY, "Sonnerie", whole * 0.9);
  // Two fifths of it (within two of the bar's thousandths, and a sample).
  EXPECT_NEAR(seconds, whole * 0.4, whole * 0.004 + 0.001) << "the range between the markers, saved";
  ScreenShot("player_x_saved");
  EXPECT_EQ(explorer_->Wait(std::chrono::seconds(0)), -1) << "the explorer runs on";
}

// A range cut from one sound is not carried to the next: after the phone's
// sound is trimmed, a sound imported and shown shows its markers at the
// bar's ends (its marker row is the one a freshly opened sound shows), and
// its end marker pushed to the end, played and saved, leaves it whole
// (sox measures it, the save having replaced its work file).
TEST_F(PlayerOnScreenTest, TheMarkersOfATrimmedSoundAreNotCarriedToTheNext) {
  const std::filesystem::path wav = sources_.path() / "Essai.wav";
  const nuvtest::OracleRun made = nuvtest::RunOracle(
      {"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav.string(), "synth", "3", "sine", "440"},
      sources_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ASSERT_NO_FATAL_FAILURE(OpenThePhonesSound());
  ScreenShot("player_x_carry_opened");
  const QImage fresh = Shot("player_x_carry_opened");
  const int markerRow = places_.BarLowerY() + 2;

  // The phone's sound cut to its middle fifth and saved.
  Drag(places_.BarX(6), places_.BarLowerY(), places_.BarX(104), places_.BarLowerY());
  Drag(places_.BarX(268), places_.BarLowerY(), places_.BarX(156), places_.BarLowerY());
  const double whole = SoxSeconds("Sonnerie");
  ASSERT_GT(whole, 0.1) << "sox reads the phone's sound";
  const int listX = host_.at("X") + host_.at("WIDTH") * 2 / 3, listY = host_.at("Y") + host_.at("HEIGHT") - 60;
  EXPECT_LT(SaveFromTheListMenu(listX, listY, "Sonnerie", whole * 0.9), whole * 0.9) << "the phone's sound trimmed";
  ScreenShot("player_x_carry_trimmed");

  // Another sound dropped on the sounds folder and added: the player shows it.
  const int treeX = host_.at("X") + 113, soundsY = host_.at("Y") + 121;
  const int shownBefore = CacheGraphs();
  ASSERT_EQ(DragTo({wav}, treeX, soundsY), "copy");
  const std::map<std::string, int> wizard = Wizard();
  Click(wizard.at("X") + 469, wizard.at("Y") + 420);  // "Modifier..."
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(AddAll(wizard, 469, 420));  // "Ajouter tout", where the edit mode puts it
  const std::filesystem::path work = AwaitWorkFile("Essai");
  ASSERT_FALSE(work.empty()) << "the sound is in the phone's file";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (CacheGraphs() == shownBefore && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_GT(CacheGraphs(), shownBefore) << "the imported sound is opened in the player";
  (void)XDo({"mousemove", std::to_string(host_.at("X") + 300), std::to_string(host_.at("Y") + 200), "sleep", "0.5"});
  ScreenShot("player_x_carry_next");
  const std::vector<int> moved =
      ChangedColumns(fresh, Shot("player_x_carry_next"), markerRow, places_.BarX(0), places_.BarX(271));
  EXPECT_TRUE(moved.empty()) << "the markers stand at the bar's ends, as for a sound just opened (" << moved.size()
                             << " columns differ, the first at " << (moved.empty() ? 0 : moved.front() - places_.BarX(0))
                             << ")";

  // Its end marker pushed to the bar's end, a play to its end, "Enregistrer".
  const double imported = SoxSeconds("Essai");
  ASSERT_GT(imported, 2.9);
  struct stat before {};
  ASSERT_EQ(::stat(work.c_str(), &before), 0);
  Drag(places_.BarX(268), places_.BarLowerY(), places_.BarX(290), places_.BarLowerY());
  Click(places_.PlayX(), places_.PlayY());
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ScreenShot("player_x_carry_played");
  const double saved = SaveFromTheListMenu(listX, listY, "Essai", imported - 0.05);
  struct stat after {};
  const auto replaced = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((::stat(work.c_str(), &after) != 0 || after.st_ino == before.st_ino) && std::chrono::steady_clock::now() < replaced)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(after.st_ino, before.st_ino) << "the save replaced the work file";
  EXPECT_NEAR(SoxSeconds("Essai"), imported, 0.002) << "saved whole (the first read gave " << saved << " s)";
  ScreenShot("player_x_carry_saved");
  EXPECT_EQ(explorer_->Wait(std::chrono::seconds(0)), -1) << "the explorer runs on";
}

// The volume slider sets the machine's master volume, by the mouse and by
// the list's "+" and "-" keys (a hundredth of the range a key).
TEST_F(PlayerOnScreenTest, TheVolumeFollowsTheMouseAndTheKeys) {
  const int before = MasterPercent();
  ASSERT_NO_FATAL_FAILURE(OpenThePhonesSound());
  if (before < 0) {
    // Without a mixer the slider and the mute button stay disabled (greyed).
    ScreenShot("player_x_no_mixer");
    GTEST_SKIP() << "this machine has no ALSA mixer with a Master control (amixer get Master)";
  }
  // Pressed at its low end and dragged half way along its groove.
  Drag(places_.VolumeX(0), places_.VolumeY(), places_.VolumeX(48), places_.VolumeY());
  ScreenShot("player_x_volume_half");
  EXPECT_NEAR(MasterPercent(), 50, 3) << "half the range";
  // The list's keys: "-" three times, "+" once (it holds the focus after a click on its row).
  ClickTheRow();
  (void)XDo({"key", "minus", "sleep", "0.2", "key", "minus", "sleep", "0.2", "key", "minus", "sleep", "0.2", "key",
             "KP_Add", "sleep", "0.5"});
  ScreenShot("player_x_volume_keys");
  EXPECT_NEAR(MasterPercent(), 48, 3) << "two hundredths down";
  (void)nuvtest::RunOracle({"/usr/bin/amixer", "-q", "set", "Master", std::to_string(before) + "%"}, sources_.path());
}

}  // namespace
