// The removal steps one by one: the dial-up entries of the stored profiles
// (numbers without a gap, a missing first one, a 6000-byte value, no dial-up
// library), closing a running connection manager (one that closes, one
// that never does), and the names the leftover clean-up and the command
// line accept.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/sync/Thread.h"
#include "platform/messages/Messages.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/registry/RegKey.h"
#include "testing/ProgramProcess.h"
#include "testing/VirtualTime.h"
#include "tools/uninstaller/UnInstall.h"
#include "tools/uninstaller/Win32App.h"
#include "tools/uninstaller/tests/UninstallFixture.h"

namespace uninstaller::test {
namespace {

class UninstallStepsTest : public UninstallRootFixture {
 protected:
  // Runs the connection manager's step alone on a started application.
  std::size_t RemoveConnections() {
    AppStart start;
    start.modulePath = installer_.install() / "Dezinst32";
    start.ui = &ui_;
    nuvtest::VirtualTimeScope time;
    CWin32App app(std::move(start));
    EXPECT_TRUE(app.InitInstance());
    app.ParseCommandLine();
    CUnInstall uninstall(app);
    uninstall.RemoveGPRSConnections();
    return uninstall.lastProfileBuffer();
  }

  TestInstaller installer_;
  RecordingUninstallUi ui_;
};

TEST_F(UninstallStepsTest, ProfilesAreReadFromOneUntilTheFirstGap) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> profiles;
    std::vector<std::string> left;
  } cases[] = {
      {"1 and 2, none numbered 3: the 4th is never read", {1, 2, 4}, {"Profile 4"}},
      {"no number 1: none is read", {2, 3}, {"Profile 2", "Profile 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV", plat::regaccess::AllAccess).DeleteSubTree("NUVGPRS");
    for (std::uint32_t n : c.profiles) {
      AddProfile(n, "Profile " + std::to_string(n));
      AddDialUpEntry("Profile " + std::to_string(n));
    }
    (void)RemoveConnections();
    EXPECT_EQ(plat::ras::EntryNames(), c.left);
    for (const std::string& name : c.left) (void)plat::ras::DeleteEntry(name);
  }
}

TEST_F(UninstallStepsTest, ALargeProfileIsReadAfterTheBufferGrows) {
  AddProfile(1, "Big profile", 6000);
  AddDialUpEntry("Big profile");
  EXPECT_EQ(RemoveConnections(), 8192u);
  EXPECT_TRUE(plat::ras::EntryNames().empty());
}

TEST_F(UninstallStepsTest, WithoutTheDialUpLibraryTheEntriesStay) {
  fs::remove(root_.providers() / "Rasapi32.so");
  AddProfile(1, "GPRS Orange");
  AddDialUpEntry("GPRS Orange");
  (void)RemoveConnections();
  EXPECT_EQ(plat::ras::EntryNames(), std::vector<std::string>{"GPRS Orange"});
}

// A stand-in connection manager: its window and its mutex, on a thread of
// its own that handles its messages as the program's would. A WM_QUIT ends
// its message loop; the one that never closes runs it again.
class StandInConnectionManager {
 public:
  explicit StandInConnectionManager(bool closes)
      : thread_([this, closes] { Serve(closes); }) {
    while (!ready_.load()) plat::Sleep(1);
  }
  ~StandInConnectionManager() {
    if (plat::IsWindow(window_)) (void)plat::PostMessage(window_, kStopMessage, 0, 0);
    (void)thread_.Join();
    (void)plat::UnregisterClass(kConnectionManagerClass);
  }
  std::atomic<int> quitRequests{0};
  std::atomic<int> closeRequests{0};

 private:
  static constexpr plat::MessageId kStopMessage = 0x8001;  // WM_APP + 1: the test is done
  void Serve(bool closes) {
    auto mutex = plat::NamedMutex::Create(kConnectionManagerClass, true);
    plat::WindowClass windowClass;
    windowClass.name = kConnectionManagerClass;
    windowClass.proc = [&](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam w,
                           plat::LParam l) -> plat::LResult {
      // The program's close only hides its window in the tray.
      if (message == plat::WM_CLOSE) {
        ++closeRequests;
        return 0;
      }
      if (message == kStopMessage) {
        stopped_ = true;
        (void)plat::DestroyWindow(hwnd);
      }
      if (message == plat::WM_DESTROY) plat::PostQuitMessage(0);
      return plat::DefWindowProc(hwnd, message, w, l);
    };
    EXPECT_TRUE(plat::RegisterClass(windowClass));
    window_ = plat::CreateWindow(kConnectionManagerClass);
    ready_ = true;
    for (;;) {
      (void)plat::RunMessageLoop();
      if (stopped_) break;
      ++quitRequests;
      if (closes) {
        stopped_ = true;
        (void)plat::DestroyWindow(window_);
        break;
      }
    }
    if (mutex) (void)mutex->Release();
  }

  plat::WindowHandle window_;
  std::atomic<bool> ready_{false};
  bool stopped_ = false;
  plat::Thread thread_;
};

TEST_F(UninstallStepsTest, TheConnectionManagerIsAskedToCloseAndAwaited) {
  for (bool closes : {true, false}) {
    SCOPED_TRACE(closes ? "closes" : "never closes");
    nuvtest::VirtualTimeScope time;
    StandInConnectionManager manager(closes);
    AppStart start;
    start.arguments = {"/s=" + installer_.install().string(), "/q"};
    start.modulePath = installer_.install() / "Dezinst32";
    start.ui = &ui_;
    std::uint64_t waited = 0;
    {
      CWin32App app(std::move(start));
      const std::uint64_t before = time.ElapsedMs();
      // No script here: the run ends after closing the connection manager.
      EXPECT_EQ(app.Run(), kExitNoScript);
      waited = time.ElapsedMs() - before - 500;  // less the pause before the log starts
    }
    EXPECT_EQ(manager.quitRequests.load(), 1);
    EXPECT_EQ(manager.closeRequests.load(), 0) << "a close would only hide it in the tray";
    if (closes) {
      EXPECT_LT(waited, 21u * 200u);
    } else {
      EXPECT_GE(waited, 21u * 200u);  // 21 probes, then the run goes on
    }
  }
}

// The suite's own connection manager, started in the tray as at a session's
// start, has ended when the removal begins.
TEST_F(UninstallStepsTest, TheRealConnectionManagerHasEndedBeforeTheRemoval) {
  for (const auto& [name, value] : {std::pair{"IsFirstLaunch", 0u}, std::pair{"HidePreview", 1u}})
    ASSERT_EQ(plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings").SetDword(name, value),
              plat::err::Success);
  ::setenv("NUV_STANDIN_TRAY", "1", 1);  // the offscreen platform has no tray of its own
  const pid_t pid = nuvtest::StartProgram(NUVGPRS_PROGRAM, {"tray"});
  ::unsetenv("NUV_STANDIN_TRAY");
  ASSERT_GT(pid, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!plat::FindWindow(kConnectionManagerClass) && std::chrono::steady_clock::now() < end &&
         !nuvtest::ProgramEnded(pid))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(plat::FindWindow(kConnectionManagerClass)) << "the connection manager showed no window";
  AppStart start;
  start.arguments = {"/s=" + installer_.install().string(), "/q"};
  start.modulePath = installer_.install() / "Dezinst32";
  start.ui = &ui_;
  {
    CWin32App app(std::move(start));
    EXPECT_EQ(app.Run(), kExitNoScript);
  }
  EXPECT_EQ(nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(10)), 0)
      << "the connection manager still ran when the removal would begin";
}

TEST(UninstallNamesTest, OnlyTheSuitesTraceLogsAreLeftovers) {
  struct Case {
    const char* name;
    bool log;
  } cases[] = {
      {"Dravinsel.rlg", true},       {"NUVGPRS_.rlg", true},     {"nuvgprs1a2b.rlg", true},
      {"WiFiStartup_2403011300.rlg", true}, {"NUVWDIAG.RLG", true}, {"pelxan.rlg", true},
      {"other.rlg", false},          {"Dravinsel.txt", false},   {"Dravinsel-old.rlg", false},
      {"notes.RLG", false},          {"WiFiStartup_24.rlg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSuiteLogName(c.name), c.log) << c.name;
}

TEST(UninstallNamesTest, SwitchesAreWholeWords) {
  struct Case {
    std::vector<std::string> words;
    bool quiet;
    bool debug;
    std::optional<std::string> folder;
  } cases[] = {
      {{"/q"}, true, false, std::nullopt},
      {{"/d", "/q"}, true, true, std::nullopt},
      {{"/s=\"/opt/My/quotes\""}, false, false, "/opt/My/quotes"},
      {{"/s=\"/opt/no closing quote"}, false, false, "/opt/no closing quote"},
      {{"/s=/opt/plain", "/qx", "x/q"}, false, false, "/opt/plain"},
      {{"/Q", "/S=/x"}, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseUninstallArguments(c.words);
    EXPECT_EQ(line.quiet, c.quiet);
    EXPECT_EQ(line.debug, c.debug);
    EXPECT_EQ(line.scriptFolder, c.folder);
  }
}

}  // namespace
}  // namespace uninstaller::test
