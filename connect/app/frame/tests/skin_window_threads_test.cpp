// The skinned main window's indicators fed by the real status poller (its
// own thread) reading the phone simulator on a port: signal, battery and
// registration from the phone's answers, every indicator off when the
// phone no longer answers, and a reading message of another poller
// dropped. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <QPushButton>

#include <memory>

#include "connect/app/frame/tests/SkinWindowFixture.h"
#include "connect/device/BackGSMInfo.h"
#include "connect/device/tests/DeviceFixture.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "platform/clock/Clock.h"
#include "platform/registry/RegKey.h"

namespace nuvgprs::skinwintest {
namespace {

constexpr std::uint32_t kPhoneCom = 6;

std::filesystem::path ReadingsShotPath() {
#ifdef NUV_SCREENSHOT_DIR
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / "skinned-readings.png";
#else
  return std::filesystem::temp_directory_path() / "skinned-readings.png";
#endif
}

class SkinWindowThreadsTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
    ASSERT_TRUE(plat::RegisterClass(
        plat::WindowClass{std::string(CNUVGPRSApp::kWindowClass), plat::ui::Window::ClassWindowProc, true}));
    app_ = std::make_unique<CNUVGPRSApp>(log(), nullptr);
    app_->AddProfile(SkinProfile("Mine", kProfileGprs));
  }
  void TearDown() override {
    parts_.frame.reset();
    app_.reset();
    if (com_) com_->Detach();
    com_.reset();
    phone_.reset();
    (void)plat::SkinKitStop();
    (void)plat::UnregisterClass(CNUVGPRSApp::kWindowClass);
    ui_.reset();
    DeviceFixture::TearDown();
  }
  // The phone on COM6, recorded as the application's mobile; the frame
  // starts its poller as the program's start does.
  void StartWithPhone(nuvtest::PhoneState state) {
    com_ = std::make_unique<attest::PhoneOnCom>(kPhoneCom);
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), attest::QuietLine());
    com_->Attach(*phone_);
    CNUVLine line;
    line.SetTypeAndName(nuvline::kTypeCom, "Phone");
    line.SetComDevice(kPhoneCom, 115200);
    (void)app_->GetLine().CopyFrom(line);
    app_->Settings().manufacturer = "Velmoran";
    app_->Settings().model = "VX-1";
    parts_.Make(*app_, skinFolder_.path(), "/nowhere/tool");
  }
  CBackGSMInfo& Poller() { return *parts_.frame->GetController()->poller(); }
  // Waits for the poller's next reading and hands its message to the windows.
  void NextReading(std::uint32_t after) {
    for (int i = 0; i < 1200 && Poller().readings() <= after; ++i) plat::Sleep(100);
    ASSERT_GT(Poller().readings(), after);
    for (int i = 0; i < 5; ++i) (void)plat::DispatchPendingMessages();
  }
  CSkinIndicator& Indicator(int id) { return dynamic_cast<CSkinIndicator&>(*parts_.Window().ElementOf(id)); }

  nuvtest::TempDir skinFolder_{"skin"};
  std::unique_ptr<nuvtest::UiDriver> ui_;
  std::unique_ptr<CNUVGPRSApp> app_;
  std::unique_ptr<attest::PhoneOnCom> com_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  SkinWindowParts parts_;
};

TEST_F(SkinWindowThreadsTest, ThePhonesReadingsLightTheIndicators) {
  nuvtest::PhoneState state;
  state.network.signal = 10;  // three bars of five
  state.network.charge = 80;
  state.network.registration = 1;
  StartWithPhone(std::move(state));
  ASSERT_NE(parts_.frame->GetController()->poller(), nullptr);
  NextReading(0);
  ASSERT_TRUE(Poller().CopySnapshot().valid);
  EXPECT_EQ(Poller().CopySnapshot().signalBars, 3);
  EXPECT_TRUE(Indicator(60125).IsEnabled());
  EXPECT_EQ(Indicator(60125).level, 60);
  EXPECT_TRUE(Indicator(60129).IsEnabled());
  EXPECT_EQ(Indicator(60129).level, 80);
  EXPECT_TRUE(Indicator(60130).IsEnabled());
  EXPECT_EQ(Indicator(60130).level, 100);
  // The registration names the operator of the phone's +COPS? answer.
  ASSERT_NE(Indicator(60130).button(), nullptr);
  EXPECT_EQ(Indicator(60130).button()->toolTip().toStdString(), "Velnet Mobile");
  EXPECT_TRUE(Indicator(60126).IsShown()) << "not connected: the GPRS indicator, disabled";
  EXPECT_FALSE(Indicator(60126).IsEnabled());

  // A skin change (the menus' "Default skin") makes new indicators: they
  // show the last reading at once, without asking the phone again.
  const std::uint32_t readings = Poller().readings();
  (void)parts_.Window().SendMessage(plat::WM_COMMAND, 60097, 0);
  EXPECT_EQ(Poller().readings(), readings);
  EXPECT_TRUE(Indicator(60180).IsEnabled()) << "the built-in skin's signal";
  EXPECT_EQ(Indicator(60180).level, 60);
  EXPECT_EQ(Indicator(60187).level, 80);
  EXPECT_TRUE(Indicator(60188).IsEnabled());
  // And the file's again, for what follows.
  ui_->AnswerNextFileDialog(skinFolder_.path() / "skin.smf");
  (void)parts_.Window().SendMessage(plat::WM_COMMAND, 60098, 0);
  ASSERT_NE(parts_.Window().ElementOf(60125), nullptr);
  EXPECT_EQ(Indicator(60125).level, 60);
  EXPECT_TRUE(Indicator(60130).IsEnabled());

  // Searching for a network is no registration.
  phone_->WithState([](nuvtest::PhoneState& s) { s.network.registration = 2; });
  std::uint32_t before = Poller().readings();
  (void)Poller().ReadNow();
  NextReading(before);
  EXPECT_FALSE(Indicator(60130).IsEnabled());
  EXPECT_TRUE(Indicator(60125).IsEnabled());

  // A message of a poller that is not the controller's says nothing.
  for (CSkinIndicator* indicator : parts_.Window().Indicators()) indicator->Disable();
  (void)parts_.Window().SendMessage(skinmsg::kStatusReading, 0, Poller().cookie() + 1000);
  EXPECT_FALSE(Indicator(60125).IsEnabled());
  (void)parts_.Window().SendMessage(skinmsg::kStatusReading, 0, Poller().cookie());
  EXPECT_TRUE(Indicator(60125).IsEnabled());

  // The phone gone: the reading is not valid and every indicator goes off.
  com_->Detach();
  before = Poller().readings();
  (void)Poller().ReadNow();
  NextReading(before);
  EXPECT_FALSE(Poller().CopySnapshot().valid);
  for (CSkinIndicator* indicator : parts_.Window().Indicators()) {
    EXPECT_FALSE(indicator->IsEnabled()) << indicator->id();
  }
}

// The program as it starts with the built-in skin and a recorded phone: the
// face shows the phone's readings (and a screenshot of it).
TEST_F(SkinWindowThreadsTest, TheStartedProgramShowsThePhonesReadingsOnItsFace) {
  com_ = std::make_unique<attest::PhoneOnCom>(kPhoneCom);
  nuvtest::PhoneState state;
  state.network.signal = 22;
  state.network.charge = 55;
  phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), attest::QuietLine());
  com_->Attach(*phone_);
  auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
  (void)settings.SetDword("IsFirstLaunch", 0);
  (void)settings.SetDword("HidePreview", 1);
  (void)settings.SetDword("SkinInUse", 1);
  (void)settings.SetString("Manufacturer", "Velmoran");
  (void)settings.SetString("Model", "VX-1");
  auto line = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Line");
  (void)line.SetDword("DevType", 4);
  (void)line.SetDword("DevPort", kPhoneCom);
  (void)line.SetDword("DevDTESpeed", 115200);
  (void)line.SetString("DevName", "Simulated phone");
  (void)line.SetDword("Functions", 3);
  (void)line.SetString("Title", "Simulated phone (COM6)");
  (void)line.SetDword("Changes", 0);
  (void)plat::UnregisterClass(CNUVGPRSApp::kWindowClass);  // the program registers it itself
  CNUVGPRSApp app(log(), nullptr);
  app.SetMainFrameMaker(MakeMainFrameMaker());
  app.SetDisplayDepthForStart(32);
  // An administrator is offered the modem's declaration; not now.
  ui_->AnswerNextMessageBox(plat::ui::IDCANCEL);
  ASSERT_TRUE(app.InitInstance({}));
  auto* frame = dynamic_cast<CMainFrame*>(app.GetMainWindow());
  ASSERT_NE(frame, nullptr);
  CSkinMainDlg* face = frame->GetSkinnedWindow();
  ASSERT_NE(face, nullptr);
  CBackGSMInfo* poller = frame->GetController()->poller();
  ASSERT_NE(poller, nullptr) << "the recorded phone answered\n" << Trace();
  for (int i = 0; i < 1200 && poller->readings() < 1; ++i) plat::Sleep(100);
  for (int i = 0; i < 5; ++i) (void)plat::DispatchPendingMessages();
  ui_->Pump();
  auto& signal = dynamic_cast<CSkinIndicator&>(*face->ElementOf(60180));
  auto& battery = dynamic_cast<CSkinIndicator&>(*face->ElementOf(60187));
  EXPECT_EQ(signal.level, 80) << "+CSQ 22 is four bars";
  EXPECT_EQ(battery.level, 55);
  EXPECT_TRUE(face->ElementOf(60188)->IsEnabled()) << "registered";
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*face->widget(), ReadingsShotPath()));
  (void)app.ExitInstance();
  ASSERT_TRUE(plat::RegisterClass(
      plat::WindowClass{std::string(CNUVGPRSApp::kWindowClass), plat::ui::Window::ClassWindowProc, true}));
}

}  // namespace
}  // namespace nuvgprs::skinwintest
