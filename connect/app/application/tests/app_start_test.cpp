// The application object's start and exit in this process, on the real
// window class, skin kit and notification area stand-in: where the window
// shows with and without "tray", what a wrongly typed setting and an unknown
// command-line word give, and that install values are only read.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/skin/SkinKit.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StandInTray.h"
#include "platform/ui/Window.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

std::size_t CountInLog(const std::string& log, std::string_view what) {
  std::size_t count = 0;
  for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++count;
  return count;
}

class AppStartTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    // No first-start work in these cases.
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings.SetDword("IsFirstLaunch", 0);
    (void)settings.SetDword("HidePreview", 1);
  }
  void TearDown() override {
    plat::ui::UseStandInTray(false);
    (void)plat::SkinKitStop();
    DataRootFixture::TearDown();
  }
};

// The shell folders as the desktop names them: the user folders file
// ("$HOME/..." or a full path; a line of another form is passed over), the
// XDG variables, the home folder's defaults; an unknown or missing folder
// is false with an empty path.
TEST_F(AppStartTest, ShellFoldersAreTheDesktopsUserFolders) {
  const std::filesystem::path home = dataRoot() / "home";
  const std::filesystem::path config = dataRoot() / "xdg-config";
  for (const char* folder : {"Bureau", "Dokumente", "Documents", "Desktop"}) std::filesystem::create_directories(home / folder);
  std::filesystem::create_directories(config / "autostart");
  const char* savedHome = std::getenv("HOME");
  const std::string oldHome = savedHome != nullptr ? savedHome : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                           << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                           << "XDG_DOCUMENTS_DIR=" << (home / "Dokumente").string() << "\n"
                                           << "XDG_DOCUMENTS_DIR=\"" << (home / "Dokumente").string() << "\"\n";
  struct Case {
    int folder;
    std::string path;  // empty: not known
  } const cases[] = {
      {CNUVGPRSApp::kFolderDesktop, (home / "Bureau").string()},
      {CNUVGPRSApp::kFolderCommonDesktopDirectory, (home / "Bureau").string()},
      {CNUVGPRSApp::kFolderPersonal, (home / "Dokumente").string()},
      {CNUVGPRSApp::kFolderAppData, config.string()},
      {CNUVGPRSApp::kFolderStartup, (config / "autostart").string()},
      {CNUVGPRSApp::kFolderPrograms, ""},  // ~/.local/share/applications does not exist
      {0x7777, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::string path = "stale";
    EXPECT_EQ(CNUVGPRSApp::GetSpecialFolder(&path, c.folder), !c.path.empty());
    EXPECT_EQ(path, c.path);
  }
  // Without the file, the home folder's own names.
  std::filesystem::remove(config / "user-dirs.dirs");
  std::string path;
  EXPECT_TRUE(CNUVGPRSApp::GetSpecialFolder(&path, CNUVGPRSApp::kFolderDesktop));
  EXPECT_EQ(path, (home / "Desktop").string());
  unsetenv("XDG_CONFIG_HOME");
  if (savedHome != nullptr) setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(AppStartTest, TheWindowShowsUnlessTrayIsGivenAndATrayIconCanReachIt) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool tray;
    bool trayStart;
    bool visible;
  } const cases[] = {
      {"plain start", {}, true, false, true},
      {"tray", {"tray"}, true, true, false},
      {"tray without a notification area", {"tray"}, false, true, true},
      {"tray later in the argument", {"xtray"}, true, false, true},
      {"tray after the file name", {"profiles", "tray"}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::ui::UseStandInTray(c.tray);
    std::filesystem::path log;
    {
      CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
      ASSERT_FALSE(app.IsAnotherInstance());
      ASSERT_TRUE(app.InitInstance(c.arguments));
      EXPECT_EQ(app.IsTrayStart(), c.trayStart);
      ASSERT_NE(app.GetMainWindow(), nullptr);
      EXPECT_EQ(app.GetMainWindow()->IsWindowVisible(), c.visible);
      EXPECT_TRUE(plat::FindWindow(CNUVGPRSApp::kWindowClass)) << "others find it by its class";
      if (c.tray) {
        const auto icons = plat::ui::StandInTrayIcons();
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].id, 101u);
        EXPECT_EQ(icons[0].tip, "Access to mobile features");
        // The icon brings a hidden window forward.
        EXPECT_TRUE(plat::ui::ClickStandInTrayIcon(icons[0].owner, 101, plat::WM_LBUTTONDBLCLK));
        (void)plat::DispatchPendingMessages();
        EXPECT_TRUE(app.GetMainWindow()->IsWindowVisible());
      }
      log = app.GetLogFilePath();
      EXPECT_EQ(app.ExitInstance(), 0);
      EXPECT_FALSE(plat::FindWindow(CNUVGPRSApp::kWindowClass)) << "the class goes at exit";
    }
    const std::string text = nuvtest::ReadWholeFile(log);
    EXPECT_EQ(CountInLog(text, "not understood"), c.arguments.empty() || c.trayStart ? 0u : 1u) << text;
    EXPECT_EQ(CountInLog(text, "Application terminated"), 1u);
    std::filesystem::remove(log);
  }
}

TEST_F(AppStartTest, WronglyTypedSettingsGiveTheirDefaultsAndAreSaidOnce) {
  {
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings.SetString("SkinInUse", "classic please");
    (void)settings.SetDword("SkinPath", 7);
    (void)settings.SetBinary("DefaultConn", {1, 2});
    (void)settings.SetDword("TopMost", 1);
  }
  std::filesystem::path log;
  {
    CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
    app.SetDisplayDepthForStart(32);
    ASSERT_TRUE(app.InitInstance({"tray", "--verbose"}));
    EXPECT_EQ(app.Settings().skinInUse, 1u) << "the default";
    EXPECT_EQ(app.Settings().skinPath, "");
    EXPECT_EQ(app.Settings().defaultConn, -1);
    EXPECT_EQ(app.Settings().topMost, 1u) << "a well-typed value is kept";
    ASSERT_NE(app.GetSkinOptions(), nullptr);
    EXPECT_TRUE(app.GetSkinOptions()->IsSkinnedWindow());
    log = app.GetLogFilePath();
    (void)app.ExitInstance();
  }
  const std::string text = nuvtest::ReadWholeFile(log);
  EXPECT_EQ(CountInLog(text, "wrongly typed values read as their defaults: SkinPath, SkinInUse, DefaultConn"), 1u)
      << text;
  EXPECT_EQ(CountInLog(text, "\"--verbose\" not understood"), 1u) << text;
}

TEST_F(AppStartTest, TheWirelessOptionIsOnOnlyForOneAndIsNeverWrittenBack) {
  struct Case {
    std::optional<std::uint32_t> stored;
    bool on;
  } const cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or(99));
    auto install = plat::RegKey::Create(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
    (void)install.DeleteValue("WiFiOption");
    if (c.stored) (void)install.SetDword("WiFiOption", *c.stored);
    std::filesystem::path log;
    {
      CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
      ASSERT_TRUE(app.InitInstance({}));
      EXPECT_EQ(app.GetWiFiOption(), c.on);
      log = app.GetLogFilePath();
      (void)app.ExitInstance();
    }
    // Nothing was taken over, so nothing is put back at exit, and the trace says so.
    const std::string text = nuvtest::ReadWholeFile(log);
    EXPECT_EQ(CountInLog(text, "WiFi : No network configuration to restore."), 1u) << text;
    std::filesystem::remove(log);  // each start's own lines
    const plat::RegKey after = plat::RegKey::Open(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
    EXPECT_EQ(after.HasValue("WiFiOption"), c.stored.has_value());
    if (c.stored) EXPECT_EQ(after.GetDword("WiFiOption", 99), *c.stored);
  }
}

TEST_F(AppStartTest, TheDefaultConnectionIsTheFirstPacketDataProfileOrTheFirst) {
  struct Case {
    std::vector<std::uint32_t> kinds;
    std::int32_t chosen;
  } const cases[] = {{{1, 3}, 0}, {{1, 0, 0}, 0}, {{}, -1}};
  for (const Case& c : cases) {
    {
      CNUVGPRSApp store;
      store.LoadProfiles();
      for (std::size_t i = 0; i < c.kinds.size(); ++i) {
        CONNPROFILE profile{};
        InitProfile(profile);
        profile.dwType = c.kinds[i];
        SetProfileText(profile.szName, "Connection " + std::to_string(i));
        store.AddProfile(profile);
      }
      ASSERT_TRUE(store.SaveProfiles());
      auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
      (void)settings.SetDword("DefaultConn", 0xFFFFFFFFu);
    }
    CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
    ASSERT_TRUE(app.InitInstance({}));
    // The list is sorted packet data first, so the packet-data one is at 0.
    EXPECT_EQ(app.Settings().defaultConn, c.chosen);
    if (c.chosen >= 0) {
      EXPECT_EQ(app.GetProfile(c.chosen).dwType, *std::min_element(c.kinds.begin(), c.kinds.end()));
    }
    (void)app.ExitInstance();
    CNUVGPRSApp clear;
    clear.LoadProfiles();
    while (clear.GetProfileCount() > 0) clear.RemoveProfileAt(0);
    ASSERT_TRUE(clear.SaveProfiles());
  }
}

TEST_F(AppStartTest, TheFirstRunHintShowsUntilTheUserTicksItsBox) {
  nuvtest::UiDriver ui;
  // Started in the tray, so that the hint is the first window shown.
  plat::ui::UseStandInTray(true);
  auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
  struct Case {
    bool tick;
    std::uint32_t stored;
  } const cases[] = {{false, 0}, {true, 1}};
  for (const Case& c : cases) {
    (void)settings.SetDword("HidePreview", 0);
    CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
    std::string hint;
    const int started = ui.RunModal([&] { return app.InitInstance({"tray"}) ? 1 : 0; }, [&] {
      EXPECT_EQ(ui.Active().templateId(), 137u);
      hint = ui.Active().GetWindowText();
      ui.SetCheck(1003, c.tick);
      ui.Click(plat::ui::IDOK);
    });
    EXPECT_EQ(started, 1);
    EXPECT_EQ(hint, "Starting NUV Connection Manager");
    EXPECT_EQ(settings.GetDword("HidePreview", 99), c.stored);
    (void)app.ExitInstance();
  }
  // Ticked: the next start shows nothing.
  CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
  EXPECT_TRUE(app.InitInstance({"tray"}));
  EXPECT_FALSE(app.GetMainWindow()->IsWindowVisible());
  (void)app.ExitInstance();
}

// The host the program itself installs (not a test's stand-in): a
// connection exported and imported back through its file dialogs, the
// platform's own, answered as a user answers them.
TEST_F(AppStartTest, AConnectionExportedToAFileComesBackEqualFromIt) {
  nuvtest::UiDriver ui;
  plat::ui::UseStandInTray(true);
  CNUVGPRSApp app(CNUVGPRSApp::ProgramStart{});
  ASSERT_TRUE(app.InitInstance({"tray"}));
  while (app.GetProfileCount() > 0) app.RemoveProfileAt(0);
  CONNPROFILE wlan{};
  wlan.dwType = kProfileWlan;
  SetProfileText(wlan.szName, "Office WLAN");
  SetProfileText(wlan.szSSID, "office");
  wlan.wlan.dwChannel = 6;
  app.AddProfile(wlan);

  // A name typed without its extension gets the connection files' one.
  const std::filesystem::path typed = dataRoot() / "exported";
  ui.AnswerNextFileDialog(typed);
  ASSERT_TRUE(app.ExportProfileWithDialog(0));
  const std::filesystem::path written = dataRoot() / "exported.nuvgprs";
  ASSERT_TRUE(std::filesystem::exists(written));

  app.RemoveProfileAt(0);
  ASSERT_EQ(app.GetProfileCount(), 0);
  ui.AnswerNextFileDialog(written);
  app.ImportProfileWithDialog();
  ASSERT_EQ(app.GetProfileCount(), 1) << "imported from the file the open dialog gave";
  const CONNPROFILE& back = app.GetProfile(0);
  EXPECT_EQ(std::string(ProfileText(back.szName)), "Office WLAN");
  EXPECT_EQ(std::memcmp(&back, &wlan, sizeof wlan), 0) << "the record as it was exported";

  // Cancel in the dialog changes nothing.
  ui.AnswerNextFileDialog(std::nullopt);
  EXPECT_FALSE(app.ExportProfileWithDialog(0));
  ui.AnswerNextFileDialog(std::nullopt);
  app.ImportProfileWithDialog();
  EXPECT_EQ(app.GetProfileCount(), 1);
  EXPECT_EQ(app.ExitInstance(), 0);
}

// The administrators are root and the members of the group a distribution
// gives administration to, whether or not the program runs elevated; a
// desktop user outside them is not one.
TEST(AdministratorTest, RootAndTheAdministrationGroupsMembersAreAdministrators) {
  struct Case {
    unsigned uid;
    std::vector<std::string> groups;
    bool administrator;
  } const cases[] = {
      {0, {}, true},
      {1000, {"users", "sudo"}, true},
      {1000, {"wheel"}, true},
      {1000, {"admin", "cdrom"}, true},
      {1000, {"users", "dialout", "plugdev"}, false},
      {1000, {"sudoers", "Sudo"}, false},
      {1000, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CNUVGPRSApp::IsAdministratorsMember(c.uid, c.groups), c.administrator) << c.uid;
  }
  // The real process's groups, as an unprivileged user with and without
  // the system's "sudo" group (an identity only root can take).
  struct group* sudo = ::getgrnam("sudo");
  if (::geteuid() != 0 || sudo == nullptr) GTEST_SKIP() << "needs root and a sudo group to take another identity";
  const gid_t sudoGid = sudo->gr_gid;
  for (const bool member : {true, false}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const gid_t groups[] = {sudoGid};
      if (::setgroups(member ? 1 : 0, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      ::_exit(CNUVGPRSApp::IsUserAdministrator() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), member ? 1 : 0) << (member ? "in sudo" : "in no group");
  }
}

}  // namespace
}  // namespace nuvgprs
