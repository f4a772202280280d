#pragma once
// A data root with the demonstration profile the run command prepares (the
// registry values and the demonstration phone's file), and the real
// application object started on it, headless and on virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/frame/GSMSync.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/VirtualTime.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::frametest {

inline constexpr char kAppKey[] = "Software\\NUV\\Dravinsel";

// Where the frame's tests keep the pictures a person looks at (the build
// folder's screenshots/, from the target's compile definitions).
inline std::filesystem::path FrameScreenshotFolder() {
#ifdef NUV_SCREENSHOT_DIR
  return NUV_SCREENSHOT_DIR;
#else
  return "screenshots";
#endif
}

class AppFixture : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    clock_.emplace();
  }
  void TearDown() override {
    Stop();
    clock_.reset();
    DataRootFixture::TearDown();
  }

  [[nodiscard]] std::filesystem::path DataFolder() const { return dataRoot() / "user" / "data" / "NUV" / "Dravinsel"; }

  // The demonstration profile with `contacts` SIM entries and two messages.
  void PrepareDemonstration(int contacts = 3) {
    const std::string app = kAppKey;
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, app + "\\Settings");
    (void)settings.SetDword("NumberProfile", 1);
    (void)settings.SetDword("DefaultProfile", 0);
    (void)settings.SetDword("ManualSelectProfile", 0);
    (void)settings.SetDword("ProfileNumber", 1);
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, app + "\\Profile_0");
    (void)profile.SetString("Name", "Demonstration");
    (void)profile.SetDword("Virtual", 1);
    (void)profile.SetDword("ProfileNumber", 0);
    (void)profile.SetDword("MemSmsSIM", 10);
    (void)profile.SetDword("MemSmsPhone", 20);
    (void)profile.SetDword("MemTelSIM", std::max(contacts, 50));
    (void)profile.SetDword("MemTelPhone", 100);
    std::filesystem::create_directories(DataFolder());
    std::ofstream ini(DataFolder() / "VirtualPhone_0.ini");
    ini << "[PhoneBook_SIM]\n";
    static const char* const kNames[] = {"Anna Berger", "Bruno Costa", "Claire Dubois"};
    for (int i = 1; i <= contacts; ++i) {
      const std::string name = i <= 3 ? kNames[i - 1] : "Contact " + std::to_string(i);
      ini << "Name_" << i << "=" << name << "\nNumber_" << i << "=+491701234" << (1000 + i) << "\n";
    }
    ini << "[SMS_SIM]\n1=1;20240301093000;+4917012341001;Running=20late\n"
           "2=0;20240301081500;+4917012341003;Lunch=20today=3F\n"
           "[SMS_Phone]\n1=3;20240229190000;+4917012341002;The=20tickets=20are=20booked.\n";
  }

  CGSMSync& Start(std::vector<std::string> arguments = {}) {
    // A program's process begins without the edition table: one that
    // windows of an earlier test made (with the connection manager's ids)
    // would give this program texts not its own, its maker folder among them.
    if (!app_) nuvedition::FreeEditionTexts();
    app_ = std::make_unique<CGSMSync>(std::move(arguments));
    started_ = app_->InitInstance();
    return *app_;
  }
  // The program started on the demonstration profile; its document.
  CGSMSyncDoc& StartDemonstration() {
    PrepareDemonstration();
    CGSMSync& app = Start();
    EXPECT_TRUE(started_);
    Pump();
    return *app.GetDocument();
  }
  void Stop() {
    if (!app_) return;
    app_->ExitInstance();
    app_.reset();
  }
  CMainFrame& Frame() { return *app_->GetMainFrame(); }
  void Pump() {
    for (int i = 0; i < 5; ++i) ui.Pump();
  }
  // A command's state after the frame's update pass over a menu that holds
  // it, as the user finds it on opening the menu bar or a list's menu.
  bool MenuCommandEnabled(unsigned id) {
    plat::ui::Menu menu;
    EXPECT_TRUE(menu.CreatePopupMenu());
    EXPECT_TRUE(menu.AppendMenu(plat::ui::MF_STRING, id, "command"));
    Frame().UpdateMenuItems(menu, true);
    const unsigned state = menu.GetMenuState(id, plat::ui::MF_BYCOMMAND);
    EXPECT_NE(state, 0xFFFFFFFFu) << id;
    return (state & plat::ui::MF_GRAYED) == 0;
  }

  nuvtest::UiDriver ui;
  std::unique_ptr<CGSMSync> app_;
  bool started_ = false;

 private:
  std::optional<nuvtest::VirtualTimeScope> clock_;
};

}  // namespace dravinsel::frametest
