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
#include "testing/shipped/tests/ConnectionManagerX.h"

namespace connection_manager_x {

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

  ASSERT_NO_FATAL_FAILURE(DisconnectAndWait("hang-up-question", "hung-up"));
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

// A phone slow over every answer (1.5 s, longer than the wake-up's quick
// waits): the check before the dial reads the phone's own identity, not
// answers meant for other commands, so it is the recorded mobile and the
// first Connect connects, with no question about another mobile.
TEST_F(ConnectionManagerX, APhoneSlowOverEveryAnswerIsTheRecordedOneAndConnects) {
  ASSERT_NO_FATAL_FAILURE(Start("slow.phone"));
  nuvtest::ClickAt(display(), main_, kConnectX, kConnectY);
  const std::string stats = nuvtest::WaitForWindow(display(), kStatistics, 180s);
  Shot("slow-phone-connected");
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("another mobile answers"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("no answer from the mobile"), std::string::npos) << trace;
  ASSERT_FALSE(stats.empty()) << "not connected; the trace:\n" << trace;
  EXPECT_NE(trace.find(kConnected), std::string::npos) << trace;
  ASSERT_NO_FATAL_FAILURE(DisconnectAndWait("slow-phone-hang-up-question", "slow-phone-hung-up"));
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
