// The connection manager as the run command starts it (scripts/run-nuvgprs.sh
// on this build: the phone simulator behind a pty, the installation that
// script prepares), on an X display of the test's own, driven from a second
// X client (xdotool) as a user drives it: the first Connect of the prepared
// profile, the dial status window's steps and its Cancel, the hang-up, a
// wrong PIN, and a profile exported to a file and imported back.
//
// Screenshots of each step go to <build>/screenshots/connection-manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/XSession.h"

namespace connection_manager_x {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kSource = NUV_SOURCE_DIR;
const fs::path kBuild = NUV_BUILD_DIR;
constexpr const char* kScreen = "1280x1024";
constexpr const char* kMainWindow = "^NUV Connection Manager$";
constexpr const char* kDialStatus = "^Connecting to .Simulated GPRS.";
constexpr const char* kStatistics = "^Statistics for connection .Simulated GPRS.";
constexpr const char* kPinDialog = "^Enter the PIN code for SIM card$";
constexpr const char* kSettings = "HKCU\\Software\\NUV\\NUVGPRS\\Settings";
constexpr const char* kProfiles = "HKCU\\Software\\NUV\\NUVGPRS\\Profiles";
constexpr const char* kConnected = "Call SetConnected(Simulated GPRS, TRUE)";
// The skinned window's Connect (Disconnect) button, and the dial status
// window's Cancel, in their windows.
constexpr int kConnectX = 110;
constexpr int kConnectY = 108;
constexpr int kCancelX = 159;
constexpr int kCancelY = 60;

class ConnectionManagerX : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/ffmpeg"}) {
      if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    }
    display_ = std::make_unique<nuvtest::XvfbDisplay>(std::string(kScreen) + "x24");
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    shots_ = kBuild / "screenshots" / "connection-manager";
  }
  void TearDown() override {
    program_.reset();
    display_.reset();
    unsetenv("RUN_PHONE_SCENARIO");
    DataRootFixture::TearDown();
  }

  [[nodiscard]] const std::string& display() const { return display_->name(); }
  nuvtest::OracleRun Regtool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{(kBuild / "bin" / "regtool").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    fs::create_directories(dataRoot() / "scratch");
    return nuvtest::RunOracle(argv, dataRoot() / "scratch");
  }
  // The program as the run command starts it, on the scenario's phone
  // (default: the generic one); its main window once shown.
  void Start(const std::string& scenario = {}) {
    if (scenario.empty()) {
      unsetenv("RUN_PHONE_SCENARIO");
    } else {
      setenv("RUN_PHONE_SCENARIO", (kSource / "testing" / "phonesim" / "scenarios" / scenario).c_str(), 1);
    }
    program_.reset();
    program_ = std::make_unique<nuvtest::XClient>(
        std::vector<std::string>{"/bin/sh", (kSource / "scripts" / "run-nuvgprs.sh").string(), kBuild.string()},
        display(), dataRoot() / "run.out", true);
    main_ = nuvtest::WaitForWindow(display(), kMainWindow);
    ASSERT_FALSE(main_.empty()) << program_->Output() << program_->Errors();
    std::this_thread::sleep_for(1s);  // the status poll's first reading
  }
  [[nodiscard]] std::string Trace() const { return nuvtest::ReadWholeFile(dataRoot() / "tmp" / "NUVGPRS.rlg"); }
  bool WaitForTrace(const std::string& text, std::chrono::seconds bound = 30s) const {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (Trace().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  void Shot(const std::string& name) const {
    EXPECT_TRUE(nuvtest::ScreenshotTo(display(), kScreen, shots_ / (name + ".png"))) << name;
  }
  void Keys(const std::string& window, const std::string& keys) const {
    (void)nuvtest::Xdotool(display(), "windowfocus --sync " + window + " key --delay 60 " + keys);
  }
  void Type(const std::string& window, const std::string& text) const {
    (void)nuvtest::Xdotool(display(), "windowfocus --sync " + window + " type --delay 20 '" + text + "'");
  }
  // Connect on the skinned window, then the statistics window that comes
  // with the connection.
  void ConnectAndWait(const std::string& shotName) {
    nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
    const std::string stats = nuvtest::WaitForWindow(display(), kStatistics, 60s);
    Shot(shotName);
    ASSERT_FALSE(stats.empty()) << "not connected; the trace:\n" << Trace();
  }
  // The stored record of the profile value, without its name.
  std::string RecordWithoutName(const std::string& value) {
    const nuvtest::OracleRun run = Regtool({"get", kProfiles, value});
    EXPECT_EQ(run.exitCode, 0) << value << ": " << run.err;
    std::string hex;
    for (const char c : run.out) {
      if (std::isxdigit(static_cast<unsigned char>(c)) != 0) hex += c;
    }
    // szName: 64 characters at offset 4.
    if (hex.size() >= 2 * 68) hex.replace(8, 2 * 64, std::string(2 * 64, '0'));
    return hex;
  }

  // The window's pixels in the rectangle (x, y: from its bottom-left
  // corner when negative y), as ffmpeg grabs them.
  std::string Pixels(const std::string& window, int x, int fromBottom, int width, int height) {
    const std::string geometry = nuvtest::Xdotool(display(), "getwindowgeometry " + window);
    int left = 0;
    int top = 0;
    int w = 0;
    int h = 0;
    const std::size_t position = geometry.find("Position: ");
    const std::size_t size = geometry.find("Geometry: ");
    if (position == std::string::npos || size == std::string::npos ||
        std::sscanf(geometry.c_str() + position, "Position: %d,%d", &left, &top) != 2 ||
        std::sscanf(geometry.c_str() + size, "Geometry: %dx%d", &w, &h) != 2) {
      ADD_FAILURE() << geometry;
      return {};
    }
    const fs::path raw = dataRoot() / "scratch" / "pixels.raw";
    fs::create_directories(raw.parent_path());
    fs::remove(raw);
    const std::string command = "/usr/bin/ffmpeg -loglevel error -y -f x11grab -video_size " + std::to_string(width) +
                                "x" + std::to_string(height) + " -i " + display() + "+" + std::to_string(left + x) +
                                "," + std::to_string(top + h - fromBottom) +
                                " -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return nuvtest::ReadWholeFile(raw);
  }

  std::unique_ptr<nuvtest::XvfbDisplay> display_;
  std::unique_ptr<nuvtest::XClient> program_;
  std::string main_;
  fs::path shots_;
};

TEST_F(ConnectionManagerX, ThePreparedProfileConnectsAtTheFirstClickShowingEachStepAndHangsUp) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Shot("start");
  nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
  ASSERT_FALSE(nuvtest::WaitForWindow(display(), kDialStatus, 30s).empty()) << Trace();
  Shot("dial-status");
  ASSERT_NO_FATAL_FAILURE({
    const std::string stats = nuvtest::WaitForWindow(display(), kStatistics, 60s);
    Shot("connected");
    ASSERT_FALSE(stats.empty()) << "no connection without a question answered; the trace:\n" << Trace();
  });
  const std::string trace = Trace();
  EXPECT_NE(trace.find(kConnected), std::string::npos) << trace;
  // Each step's text was shown in its turn, the preparation's before the
  // dial's own.
  std::size_t at = 0;
  for (const char* step : {"Initializing connection...", "Opening communication port...", "Preparing the mobile...",
                           "Dialing...", "Connected to remote site."}) {
    const std::size_t found = trace.find(std::string("Dial status : ") + step, at);
    EXPECT_NE(found, std::string::npos) << step << " not shown after the step before it\n" << trace;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(trace.find("does not handle this feature"), std::string::npos);

  // Disconnect, and Yes to the question.
  nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
  ASSERT_TRUE(WaitForTrace("Profile Simulated GPRS must be closed", 10s)) << Trace();
  std::this_thread::sleep_for(500ms);
  Shot("hang-up-question");
  (void)nuvtest::Xdotool(display(), "key --delay 60 Return");
  EXPECT_TRUE(WaitForTrace("Closing RAS connection")) << Trace();
  EXPECT_TRUE(nuvtest::WaitWindowGone(display(), kStatistics, 20s));
  Shot("hung-up");
}

// The classic window after a hang-up shows the disconnected state at once
// (its status bar as before the connection), not the connection's until a
// click repaints it.
TEST_F(ConnectionManagerX, TheClassicWindowShowsTheHangUpAtOnce) {
  ASSERT_EQ(Regtool({"set", kSettings, "SkinInUse", "dword", "0"}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(Start());
  // The status bar's text, at the window's bottom left.
  const auto statusBar = [&] { return Pixels(main_, 2, 17, 200, 14); };
  const std::string disconnected = statusBar();
  ASSERT_FALSE(disconnected.empty());
  // The profile chosen by its name's first letters, connected with Return.
  Type(main_, "Sim");
  Keys(main_, "Return");
  const std::string stats = nuvtest::WaitForWindow(display(), kStatistics, 60s);
  ASSERT_FALSE(stats.empty()) << Trace();
  std::this_thread::sleep_for(500ms);
  Shot("classic-connected");
  EXPECT_NE(statusBar(), disconnected) << "the status bar did not show the connection";

  // Disconnect from the profile's own menu (its only item enabled while
  // connected), Yes to the question.
  Type(main_, "Sim");
  Keys(main_, "Menu");
  std::this_thread::sleep_for(500ms);
  (void)nuvtest::Xdotool(display(), "key --delay 100 Down Return");
  ASSERT_TRUE(WaitForTrace("Profile Simulated GPRS must be closed", 10s)) << Trace();
  std::this_thread::sleep_for(500ms);
  (void)nuvtest::Xdotool(display(), "key --delay 60 Return");
  ASSERT_TRUE(WaitForTrace("Call SetConnected(Simulated GPRS, FALSE)")) << Trace();
  // Moved away, so that no hover repaints it; then a moment for the paint.
  (void)nuvtest::Xdotool(display(), "mousemove --sync 1200 900");
  std::this_thread::sleep_for(1s);
  Shot("classic-hung-up");
  EXPECT_EQ(statusBar(), disconnected) << "the status bar still shows the connection after the hang-up";
}

// Cancel ends the dial at whichever step the user clicks it: while the
// mobile is prepared and while the dial runs. The line is given back: the
// next Connect connects.
TEST_F(ConnectionManagerX, CancelEndsTheConnectionAtEveryStep) {
  for (const char* step : {"Dial status : Initializing connection...", "Dial status : Dialing..."}) {
    SCOPED_TRACE(step);
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::size_t before = Trace().size();
    nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
    const std::string status = nuvtest::WaitForWindow(display(), kDialStatus, 30s);
    ASSERT_FALSE(status.empty()) << Trace();
    ASSERT_TRUE(WaitForTrace(step)) << Trace();
    nuvtest::ClickAt(display(), status, kCancelX, kCancelY);
    EXPECT_TRUE(nuvtest::WaitWindowGone(display(), kDialStatus, 20s)) << "the status window stayed";
    std::this_thread::sleep_for(1s);
    Shot(std::string("cancelled-at-") + (std::string(step).find("Dialing") != std::string::npos ? "dial" : "start"));
    const std::string cancelled = Trace().substr(before);
    EXPECT_EQ(cancelled.find(kConnected), std::string::npos) << cancelled;
    EXPECT_TRUE(nuvtest::WaitForWindow(display(), kStatistics, 1s).empty()) << "connected after Cancel";
    ASSERT_NO_FATAL_FAILURE(ConnectAndWait("connected-after-cancel"));
    program_.reset();
  }
}

TEST_F(ConnectionManagerX, AWrongPinIsToldWithTheAttemptsLeftAndTheRightOneConnects) {
  ASSERT_NO_FATAL_FAILURE(Start("locked-sim.phone"));
  nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
  std::string pin = nuvtest::WaitForWindow(display(), kPinDialog, 30s);
  ASSERT_FALSE(pin.empty()) << Trace();
  Shot("pin-asked");
  Type(pin, "9999");
  Keys(pin, "Return");
  // The scenario's SIM had two attempts: one is left.
  ASSERT_TRUE(WaitForTrace("the code was refused (1 attempt(s) left)")) << Trace();
  std::this_thread::sleep_for(500ms);
  Shot("pin-refused");
  (void)nuvtest::Xdotool(display(), "key --delay 60 Return");
  pin = nuvtest::WaitForWindow(display(), kPinDialog, 20s);
  ASSERT_FALSE(pin.empty()) << "the PIN was not asked again\n" << Trace();
  Type(pin, "1234");
  Keys(pin, "Return");
  const std::string stats = nuvtest::WaitForWindow(display(), kStatistics, 60s);
  Shot("pin-connected");
  EXPECT_FALSE(stats.empty()) << Trace();
}

// File > Export of the prepared profile writes its file (the extension
// added), Import a connection takes it back as a second profile whose
// record is the first's; an export that cannot be made is told.
TEST_F(ConnectionManagerX, AProfileExportedAndImportedBackIsTheSameRecord) {
  // The classic window, which has the File menu.
  ASSERT_EQ(Regtool({"set", kSettings, "SkinInUse", "dword", "0"}).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(Start());
  const fs::path file = dataRoot() / "exported profile";
  Type(main_, "Sim");
  Keys(main_, "ctrl+e");
  std::string dialog = nuvtest::WaitForWindow(display(), "^Save As$", 20s);
  ASSERT_FALSE(dialog.empty()) << Trace();
  Shot("export-dialog");
  Type(dialog, file.string());
  Keys(dialog, "Return");
  const fs::path written = file.string() + ".nuvgprs";
  for (int i = 0; i < 100 && !fs::exists(written); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(fs::exists(written)) << Trace();

  Keys(main_, "ctrl+i");
  dialog = nuvtest::WaitForWindow(display(), "^Open$", 20s);
  ASSERT_FALSE(dialog.empty()) << Trace();
  Type(dialog, written.string());
  Keys(dialog, "Return");
  for (int i = 0; i < 100 && Regtool({"get", kProfiles, "Profile2"}).exitCode != 0; ++i) {
    std::this_thread::sleep_for(100ms);
  }
  Shot("imported");
  EXPECT_EQ(RecordWithoutName("Profile2"), RecordWithoutName("Profile1"));
  EXPECT_NE(Trace().find("Simulated GPRS 2"), std::string::npos) << "the copy is named apart";

  // Without its dial-up entry the profile cannot be exported: no file, and
  // the user is told why.
  ASSERT_EQ(Regtool({"delete", "--tree", "HKCU\\Software\\NUV\\Platform\\PhoneBook\\Simulated GPRS"}).exitCode, 0);
  Type(main_, "Sim");
  Keys(main_, "ctrl+e");
  dialog = nuvtest::WaitForWindow(display(), "^Save As$", 20s);
  ASSERT_FALSE(dialog.empty()) << Trace();
  const fs::path refused = dataRoot() / "no entry";
  Type(dialog, refused.string());
  Keys(dialog, "Return");
  EXPECT_TRUE(WaitForTrace("failed (no dial-up entry)")) << Trace();
  std::this_thread::sleep_for(500ms);
  Shot("export-refused");
  EXPECT_FALSE(fs::exists(refused.string() + ".nuvgprs"));
  const std::string windows = nuvtest::Xdotool(display(), "search --onlyvisible --name '" + std::string(kMainWindow) + "'");
  EXPECT_GE(std::count(windows.begin(), windows.end(), '\n'), 2) << "no message over the main window";
}

}  // namespace connection_manager_x
