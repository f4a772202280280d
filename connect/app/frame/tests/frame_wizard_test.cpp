// The main frame hands the controller the profile wizard: the properties
// command of a profile opens it (here on a machine without dial-up
// networking, where the wizard says so and changes nothing).
#include <gtest/gtest.h>

#include <memory>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/frame/MainFrame.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/network/controller/GPRSUI.h"
#include "platform/messages/Messages.h"
#include "platform/ui/MessagePump.h"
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
  EXPECT_EQ(ui_->MessageBoxes()[0].text,
            "Remote access functions are not installed on your system, please install RAS components from your Windows CD-ROM.");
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
  EXPECT_EQ(ui_->MessageBoxes()[0].text.rfind("Remote access functions are not installed", 0), 0u) << "the wizard ran";
  EXPECT_EQ(ui_->MessageBoxes()[1].text.rfind("Error sharing modem driver.", 0), 0u);
  EXPECT_NE(ui_->MessageBoxes()[1].style & plat::ui::MB_ICONEXCLAMATION, 0u);

  frame_.reset();
  ui_->ClearRecords();
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_FALSE(app_->RunModemDeclaration(record)) << "no wizard without the frame";
  EXPECT_EQ(ui_->MessageBoxes().size(), 1u);
}

}  // namespace
}  // namespace nuvgprs
