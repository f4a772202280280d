// Starting the phone manager on its views and for an emergency call: the
// arguments a started program really receives, read back with the phone
// manager's own command-line parser, and the line read back from the key
// named there through the registry form both programs' line records
// share; refused mobiles, a missing
// program and a running phone manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/controller/LaunchCommands.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "connect/network/controller/tests/LaunchRecorder.h"
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "testing/TempDir.h"

namespace nuvgprs::controllertest {
namespace {

class LaunchTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    recorder_.emplace(install_.path(), "Dravinsel");
    auto key = plat::RegKey::Create(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
    ASSERT_EQ(key.SetString("Path", install_.path().string()), plat::err::Success);
    CNUVLine line = ComLine(7);
    Record(line, "Velmoran", "VX-100");
  }
  void TearDown() override {
    for (const plat::WindowHandle w : windows_) (void)plat::DestroyWindow(w);
    for (const std::string& name : classes_) plat::UnregisterClass(name);
    ControllerFixture::TearDown();
  }
  plat::WindowHandle RunningWindow(const std::string& windowClass) {
    EXPECT_TRUE(plat::RegisterClass(plat::WindowClass{
        windowClass, [](plat::WindowHandle, plat::MessageId, plat::WParam, plat::LParam) { return plat::LResult{0}; },
        true}));
    classes_.push_back(windowClass);
    windows_.push_back(plat::CreateWindow(windowClass));
    return windows_.back();
  }
  // What the phone manager makes of the arguments its start received.
  dravinsel::CGSMSyncCommandLineInfo ParsedStart() {
    const auto words = recorder_->WaitForArguments();
    dravinsel::CGSMSyncCommandLineInfo info;
    EXPECT_TRUE(words.has_value()) << "the program was not started";
    if (words) info.ParseCommandLine(std::span<const std::string>(*words));
    EXPECT_TRUE(info.Problems().empty()) << (info.Problems().empty() ? "" : info.Problems().front());
    return info;
  }

  nuvtest::TempDir install_{"install"};
  std::optional<LaunchRecorder> recorder_;
  std::vector<plat::WindowHandle> windows_;
  std::vector<std::string> classes_;
};

TEST_F(LaunchTest, EachViewCodeReachesThePhoneManagerAsItsArguments) {
  struct Case {
    std::uint32_t code;
    int view, messagesOnly, newMessage, dial;
  } const cases[] = {
      {0, 0, 0, 0, 0},        {4097, 1, 0, 0, 0},  {4098, 2, 0, 0, 0},  {4099, 3, 0, 0, 0},
      {12307, 3, 0, 1, 0},    {12323, 3, 0, 2, 0}, {12353, 1, 0, 0, 1}, {20739, 3, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Controller().RunDravinsel(c.code);
    const dravinsel::CGSMSyncCommandLineInfo info = ParsedStart();
    EXPECT_EQ(info.GetProfileType(), "GPRS") << c.code;
    EXPECT_EQ(info.GetView(), c.view) << c.code;
    EXPECT_EQ(info.IsMessagesOnly(), c.messagesOnly != 0) << c.code;
    EXPECT_EQ(info.GetNewMessage(), c.newMessage) << c.code;
    EXPECT_EQ(info.GetDial(), c.dial) << c.code;
    EXPECT_EQ(info.GetLineKeyRoot(), plat::HKeyCurrentUser) << c.code;
    EXPECT_EQ(info.GetLineKeyPath(), "SOFTWARE\\NUV\\NUVGPRS\\Line") << c.code;
  }
  EXPECT_EQ(ArgumentsText(PhoneManagerArguments(DecodeViewCode(12353))),
            "/ProfileType GPRS /SMSEMSOnly 0 /View 1 /NewMsg 0 /RegLine HKEY_CURRENT_USER\\SOFTWARE\\NUV\\NUVGPRS\\Line "
            "/Dial 1");
}

TEST_F(LaunchTest, ThePhoneManagerReadsOurLineFromTheKeyItIsGiven) {
  Controller().RunDravinsel(12353);
  const dravinsel::CGSMSyncCommandLineInfo info = ParsedStart();
  plat::RegKey key = info.OpenRegLineKey();
  ASSERT_TRUE(key) << key.error();
  CNUVLine theirs;
  ASSERT_EQ(theirs << key.handle(), plat::err::Success);
  EXPECT_EQ(theirs.devType(), app().GetLine().devType());
  EXPECT_EQ(theirs.GetPort(), 7u);
  EXPECT_EQ(theirs.parameter2(), app().GetLine().parameter2());
  EXPECT_EQ(theirs.title(), "NUVGPRS") << "the line carries the program's name as its title";
}

TEST_F(LaunchTest, TheEmergencyCallAsksForViewTenAndNothingElse) {
  Controller().RunEmergencyCall();
  const auto words = recorder_->WaitForArguments();
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(*words, (std::vector<std::string>{"/ProfileType", "GPRS", "/View", "10", "/RegLine",
                                              "HKEY_CURRENT_USER\\SOFTWARE\\NUV\\NUVGPRS\\Line"}));
  dravinsel::CGSMSyncCommandLineInfo info;
  info.ParseCommandLine(std::span<const std::string>(*words));
  EXPECT_TRUE(info.IsEmergencyCallMode());
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
}

TEST_F(LaunchTest, RefusedMobilesMissingProgramsAndARunningPhoneManagerStartNothing) {
  EXPECT_FALSE(CGPRSUI::IsMobileCompliant("nokia", "NOKIA n70")) << "letter case does not matter";
  EXPECT_FALSE(CGPRSUI::IsMobileCompliant("SAMSUNG ELECTRONICS CORPORATION", "129"));
  EXPECT_TRUE(CGPRSUI::IsMobileCompliant("Nokia", "Nokia 6230"));

  Record(ComLine(7), "Nokia", "nokia 6680");
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  Controller().RunApplication(4097);
  Controller().RunDravinsel(4097);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"This mobile is not compliant with NUV Phone Manager.",
                                                  "This mobile is not compliant with NUV Phone Manager."}));
  EXPECT_EQ(TraceCount("Running module"), 0u);

  // The phone manager already runs (and the fax spooler too): it keeps its
  // own view, nothing is asked.
  Record(ComLine(7), "Velmoran", "VX-100");
  ui().ClearRecords();
  (void)RunningWindow("NUV_QUINDALE");
  (void)RunningWindow("NUV_DRAVINSEL");
  Controller().RunApplication(12353);
  EXPECT_TRUE(ui().MessageBoxes().empty());
  EXPECT_EQ(TraceCount("Running module"), 0u);

  // Not installed: only a beep.
  std::filesystem::remove(recorder_->program());
  Controller().RunDravinsel(4097);
  EXPECT_EQ(TraceCount("Running module"), 1u) << "the empty command is traced, then nothing";
  EXPECT_EQ(ui().Beeps().size(), 1u);
  EXPECT_TRUE(ui().MessageBoxes().empty());
}

TEST_F(LaunchTest, CommandLineWordsKeepQuotedBlanksAndRefuseAnUnclosedQuote) {
  struct Case {
    const char* line;
    bool ok;
    std::vector<std::string> words;
  } const cases[] = {
      {"/bin/prog a b", true, {"/bin/prog", "a", "b"}},
      {"\"/opt/my prog\"  \"x y\" z", true, {"/opt/my prog", "x y", "z"}},
      {"prog ;rm -rf $(id) `x` 'q'", true, {"prog", ";rm", "-rf", "$(id)", "`x`", "'q'"}},
      {"prog say\\\"hi\\\"", true, {"prog", "say\"hi\""}},
      {"prog \"\"", true, {"prog", ""}},
      {"\"/opt/prog -x", false, {}},
      {"", false, {}},
      {"   ", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    EXPECT_EQ(SplitWords(c.line, words), c.ok) << c.line;
    EXPECT_EQ(words, c.words) << c.line;
  }
}

}  // namespace
}  // namespace nuvgprs::controllertest
