// Dezinst32 as the user starts it: the installed program's first run
// starts its private copy and ends with 11; the copy, a process of its own
// (reaped here as this process is made the reaper of orphans), removes the
// installation in quiet mode and ends with 0, and schedules its own file
// and folder for the next start; a run from elsewhere queues nothing of its
// own.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/files/RestartMoves.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "testing/ProgramProcess.h"
#include "testing/XSession.h"
#include "tools/uninstaller/Win32App.h"
#include "tools/uninstaller/tests/UninstallFixture.h"

namespace uninstaller::test {
namespace {

class UninstallProgramTest : public UninstallRootFixture {};

// The exit code of the next orphan that ends within the bound, else -1.
int WaitForOrphan(std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

TEST_F(UninstallProgramTest, TheFirstRunHandsOverToItsPrivateCopy) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TestInstaller installer;
  const fs::path program = installer.install() / "Dezinst32";
  fs::copy_file(DEZINST32_PROGRAM, program);
  ::chmod(program.c_str(), 0755);
  installer.Start();
  installer.File(installer.install() / "Dravinsel", "program", scriptflag::DelayIfInUse);
  installer.RawPath(kScriptCreateFile, program.string(), scriptflag::DelayIfInUse);
  installer.Key(kScriptRootMachine, "SOFTWARE\\NUV\\Dravinsel\\Install");
  installer.Value(kScriptRootMachine, "SOFTWARE\\NUV\\Dravinsel\\Install", "Path", installer.install().string());
  installer.Finish();

  const pid_t first = nuvtest::StartProgram(program, {"/q"});
  ASSERT_GT(first, 0);
  EXPECT_EQ(nuvtest::WaitForProgramEnd(first, std::chrono::seconds(60)), kExitCopyStarted);
  EXPECT_EQ(WaitForOrphan(std::chrono::seconds(60)), kExitDone);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);

  EXPECT_FALSE(fs::exists(installer.install() / "Dravinsel"));
  EXPECT_FALSE(fs::exists(program));
  EXPECT_FALSE(fs::exists(installer.install() / kScriptFileName));
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\Dravinsel\\Install"));
  // The copy's own file and folder go at the next start.
  const std::vector<plat::RestartMove> pending = plat::PendingRestartMoves();
  ASSERT_EQ(pending.size(), 2u);
  const fs::path copyFolder = pending[1].existing;
  EXPECT_EQ(pending[0].existing, copyFolder / "Dezinst32");
  EXPECT_EQ(copyFolder.parent_path(), plat::LocationPath(plat::Location::Temp));
  EXPECT_TRUE(fs::exists(copyFolder / "Dezinst32"));
  EXPECT_EQ(plat::ApplyRestartMoves().done, 2u);
  EXPECT_FALSE(fs::exists(copyFolder));
  const std::string log = nuvtest::ReadWholeFile(plat::LocationPath(plat::Location::Temp) / "DravinselUnInst.rlg");
  EXPECT_NE(log.find("Launching uninstaller from " + (copyFolder / "Dezinst32").string()), std::string::npos);
  EXPECT_NE(log.find("Uninstallation completed."), std::string::npos);
}

// A second run started from anywhere but the install folder (here the build's
// own program) removes the installation but never queues its own file: it
// is nothing the product installed.
TEST_F(UninstallProgramTest, ARunFromElsewhereLeavesItsOwnFileAlone) {
  TestInstaller installer;
  installer.Start();
  installer.File(installer.install() / "Dravinsel", "program", scriptflag::DelayIfInUse);
  installer.Finish();
  const pid_t run = nuvtest::StartProgram(DEZINST32_PROGRAM, {"/s=\"" + installer.install().string() + "\"", "/q"});
  ASSERT_GT(run, 0);
  EXPECT_EQ(nuvtest::WaitForProgramEnd(run, std::chrono::seconds(60)), kExitDone);
  EXPECT_FALSE(fs::exists(installer.install() / "Dravinsel"));
  EXPECT_TRUE(plat::PendingRestartMoves().empty());
  EXPECT_TRUE(fs::exists(DEZINST32_PROGRAM));
}

// The removal as the user sees it, on a display of its own: a journal that
// names the system's password file beside the product's files, and a
// read-only file in the users' data. The user answers Yes to removing the
// data; the last box, looked at on its screenshot, names the read-only file
// and its folder, and nothing the journal named outside the product.
TEST_F(UninstallProgramTest, OnScreenTheLastBoxNamesOnlyWhatOfTheProductStayed) {
  nuvtest::XvfbDisplay display("1024x768x24");
  if (display.name().empty()) GTEST_SKIP() << "Xvfb did not start";
  TestInstaller installer;
  installer.Start();
  installer.File(installer.install() / "Dravinsel", "program");
  installer.RawPath(kScriptCreateFile, "/etc/passwd");
  installer.Key(kScriptRootMachine, "SOFTWARE\\NUV\\Dravinsel\\Install");
  installer.Value(kScriptRootMachine, "SOFTWARE\\NUV\\Dravinsel\\Install", "Path", installer.install().string());
  installer.Finish();
  const fs::path userData = plat::LocationPath(plat::Location::UserData) / "NUV" / "Dravinsel";
  fs::create_directories(userData);
  std::ofstream(userData / "profile.ini") << "[Profile]";
  ::chmod((userData / "profile.ini").c_str(), 0444);
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Path").SetString("AppData", userData.string());
  const fs::path log = plat::LocationPath(plat::Location::Temp) / "DravinselUnInst.rlg";

  // A second X client of its own, ended with the test whatever happens.
  nuvtest::XClient run({DEZINST32_PROGRAM, "/s=\"" + installer.install().string() + "\""}, display.name(),
                       fs::path(::testing::TempDir()) / "dezinst32.out");
  ASSERT_GT(run.pid(), 0);
  // The question on the users' data: Yes is its default button.
  ASSERT_TRUE(nuvtest::WaitForFileText(log, "Uninstalling data"));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(nuvtest::ScreenshotTo(display.name(), "1024x768", fs::path(::testing::TempDir()) / "uninstaller-question.png"));
  (void)nuvtest::Xdotool(display.name(), "key --delay 100 Return");
  // The last box: what stayed.
  ASSERT_TRUE(nuvtest::WaitForFileText(log, "has been skiped"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const fs::path shot = fs::path(::testing::TempDir()) / "uninstaller-last-box.png";
  EXPECT_TRUE(nuvtest::ScreenshotTo(display.name(), "1024x768", shot));
  std::cout << "screenshot: " << shot.string() << "\n";
  (void)nuvtest::Xdotool(display.name(), "key --delay 100 Return");
  EXPECT_EQ(run.Wait(std::chrono::seconds(60)), kExitRemovalFailed);
  EXPECT_TRUE(fs::exists("/etc/passwd"));
  EXPECT_TRUE(fs::exists(userData / "profile.ini"));
  EXPECT_FALSE(fs::exists(installer.install() / "Dravinsel"));
  EXPECT_NE(nuvtest::ReadWholeFile(log).find("Refused: /etc/passwd"), std::string::npos);
}

}  // namespace
}  // namespace uninstaller::test
