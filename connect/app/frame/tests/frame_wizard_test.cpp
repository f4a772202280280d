// The main frame hands the controller the profile wizard: the properties
// command of a profile opens it (here on a machine without dial-up
// networking, where the wizard says so and changes nothing).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/frame/MainFrame.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/network/controller/GPRSUI.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StandInTray.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

class FrameWizardTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
    ASSERT_TRUE(plat::RegisterClass(
        plat::WindowClass{std::string(CNUVGPRSApp::kWindowClass), plat::ui::Window::ClassWindowProc, true}));
    app_ = std::make_unique<CNUVGPRSApp>();
  }
  void TearDown() override {
    frame_.reset();
    app_.reset();
    (void)plat::UnregisterClass(CNUVGPRSApp::kWindowClass);
    ui_.reset();
    DataRootFixture::TearDown();
  }
  std::unique_ptr<nuvtest::UiDriver> ui_;
  std::unique_ptr<CNUVGPRSApp> app_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(FrameWizardTest, ThePropertiesOfAProfileOpenTheProfileWizard) {
  CONNPROFILE office{};
  InitProfile(office);
  SetProfileText(office.szName, "Office");
  SetProfileText(office.szAPN, "internet");
  app_->AddProfile(office);
  frame_ = std::make_unique<CMainFrame>(*app_);
  ASSERT_TRUE(frame_->Create("NUVGPRS"));
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  frame_->GetController()->ModifyProfile(0);
  ASSERT_EQ(ui_->MessageBoxes().size(), 1u);
  // This test's install has no dial-up provider: the wizard says which file.
  EXPECT_EQ(ui_->MessageBoxes()[0].text.rfind("Dial-up networking is not available: its provider could not be loaded (", 0),
            0u)
      << ui_->MessageBoxes()[0].text;
  EXPECT_EQ(ProfileText(app_->GetProfile(0).szAPN), "internet");
}

TEST_F(FrameWizardTest, TheModemDeclarationOfTheApplicationIsTheWizardsWhileTheFrameLives) {
  frame_ = std::make_unique<CMainFrame>(*app_);
  ASSERT_TRUE(frame_->Create("NUVGPRS"));
  CONNPROFILE record{};
  InitProfile(record);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_FALSE(app_->RunModemDeclaration(record));
  ASSERT_EQ(ui_->MessageBoxes().size(), 2u);
  EXPECT_EQ(ui_->MessageBoxes()[0].text.rfind("Dial-up networking is not available", 0), 0u) << "the wizard ran";
  EXPECT_EQ(ui_->MessageBoxes()[1].text.rfind("Error sharing modem driver.", 0), 0u);
  EXPECT_NE(ui_->MessageBoxes()[1].style & plat::ui::MB_ICONEXCLAMATION, 0u);

  frame_.reset();
  ui_->ClearRecords();
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_FALSE(app_->RunModemDeclaration(record)) << "no wizard without the frame";
  EXPECT_EQ(ui_->MessageBoxes().size(), 1u);
}

// At start-up an administrator whose phone is on a COM port without its
// modem is asked to declare it (1031), for the users who may not; OK runs
// the profile wizard in its driver mode (here without dial-up networking,
// which the wizard says, so the sharing fails with 1032).
TEST_F(FrameWizardTest, TheStartUpAsksAnAdministratorToDeclareTheMissingModem) {
  struct Case {
    const char* name;
    bool administrator;
    bool comLine;
    std::vector<int> answers;
    std::vector<std::string> boxes;  // prefixes
  } const cases[] = {
      {"an administrator declines", true, true, {plat::ui::IDCANCEL}, {"Internet Connections :\nThe modem driver"}},
      {"an administrator accepts",
       true,
       true,
       {plat::ui::IDOK, plat::ui::IDOK, plat::ui::IDOK},
       {"Internet Connections :\nThe modem driver", "Dial-up networking is not available",
        "Error sharing modem driver."}},
      {"a user who is no administrator", false, true, {}, {}},
      {"a phone that is no COM port", true, false, {}, {}},
  };
  (void)plat::UnregisterClass(CNUVGPRSApp::kWindowClass);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
      (void)settings.SetDword("IsFirstLaunch", 0);
      (void)settings.SetDword("HidePreview", 1);
      auto line = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Line");
      (void)line.SetDword("DevType", c.comLine ? 4 : 0);
      (void)line.SetString("Title", "Phone");
      (void)line.SetDword("Functions", 0);
      (void)line.SetString("DevName", "Phone");
      (void)line.SetDword("DevPort", 7);
      (void)line.SetDword("DevDTESpeed", 57600);
    }
    ui_->ClearRecords();
    for (const int answer : c.answers) ui_->AnswerNextMessageBox(answer);
    CNUVGPRSApp app;
    app.SetAdministrator(c.administrator);
    app.SetMainFrameMaker(MakeMainFrameMaker());
    ASSERT_TRUE(app.InitInstance({"tray"}));
    std::vector<std::string> boxes;
    for (const nuvtest::MessageBoxRecord& box : ui_->MessageBoxes()) boxes.push_back(box.text);
    ASSERT_EQ(boxes.size(), c.boxes.size()) << ::testing::PrintToString(boxes);
    for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].rfind(c.boxes[i], 0), 0u) << boxes[i];
    if (!boxes.empty()) {
      EXPECT_NE(ui_->MessageBoxes()[0].style & plat::ui::MB_ICONQUESTION, 0u);
      EXPECT_NE(ui_->MessageBoxes()[0].style & plat::ui::MB_OKCANCEL, 0u);
    }
    EXPECT_EQ(app.ExitInstance(), 0);
  }
  ASSERT_TRUE(plat::RegisterClass(
      plat::WindowClass{std::string(CNUVGPRSApp::kWindowClass), plat::ui::Window::ClassWindowProc, true}));
}

// The first start with no phone recorded and no IMSI detects the device
// through the controller (the add-device wizard, cancelled here), unless a
// user who is no administrator runs it; the start is then no first start.
TEST_F(FrameWizardTest, TheFirstStartWithoutAPhoneRunsTheDetection) {
  (void)plat::UnregisterClass(CNUVGPRSApp::kWindowClass);
  // A notification area, so that the "tray" start keeps the frame hidden.
  plat::ui::UseStandInTray(true);
  for (const bool administrator : {true, false}) {
    SCOPED_TRACE(administrator);
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)settings.SetDword("IsFirstLaunch", 1);
    (void)settings.SetDword("HidePreview", 1);
    std::string shown;
    {
      CNUVGPRSApp app;
      app.SetAdministrator(administrator);
      app.SetMainFrameMaker(MakeMainFrameMaker());
      const auto start = [&] { return app.InitInstance({"tray"}) ? 1 : 0; };
      if (administrator) {
        EXPECT_EQ(ui_->RunModal(start, [&] {
          shown = ui_->Active().GetWindowText();
          ui_->Click(plat::ui::IDCANCEL);
        }), 1);
        EXPECT_FALSE(shown.empty()) << "the detection's wizard came";
      } else {
        EXPECT_EQ(start(), 1);
      }
      EXPECT_EQ(app.ExitInstance(), 0);
    }
    EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings").GetDword("IsFirstLaunch", 7), 0u);
    EXPECT_TRUE(ui_->MessageBoxes().empty()) << ui_->MessageBoxes().front().text;
  }
  plat::ui::UseStandInTray(false);
  ASSERT_TRUE(plat::RegisterClass(
      plat::WindowClass{std::string(CNUVGPRSApp::kWindowClass), plat::ui::Window::ClassWindowProc, true}));
}

}  // namespace
}  // namespace nuvgprs
