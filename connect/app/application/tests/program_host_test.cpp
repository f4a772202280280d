// The host the program itself installs (not a test's stand-in): a
// connection exported and imported back through its file dialogs, the
// platform's own, answered as a user answers them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"
#include "platform/registry/RegKey.h"
#include "platform/skin/SkinKit.h"
#include "platform/ui/StandInTray.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

class ProgramHostTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings.SetDword("IsFirstLaunch", 0);
    (void)settings.SetDword("HidePreview", 1);
    plat::ui::UseStandInTray(true);
  }
  void TearDown() override {
    plat::ui::UseStandInTray(false);
    (void)plat::SkinKitStop();
    DataRootFixture::TearDown();
  }
  nuvtest::UiDriver ui;
};

TEST_F(ProgramHostTest, AConnectionExportedToAFileComesBackEqualFromIt) {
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

}  // namespace
}  // namespace nuvgprs
