// Starting the phone manager on its views and for an emergency call: the
// arguments a started program really receives, read back with the phone
// manager's own command-line parser, and the line read back from the key
// named there through the registry form both programs' line records
// share; refused mobiles, a missing
// program and a running phone manager. And the real phone manager started
// on each view, seen from outside: its window by class and title, the tab
// its log says it shows, the phone it reached through our line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/controller/LaunchCommands.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "connect/network/controller/tests/LaunchRecorder.h"
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "platform/messages/Messages.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "testing/ProgramProcess.h"
#include "testing/TempDir.h"

namespace nuvgprs::controllertest {
namespace {

class LaunchTest : public ControllerFixture {
 protected:
  using ControllerFixture::ControllerFixture;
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


// The real phone manager, started by the connection manager as a user's
// click starts it. Both programs share the registry's hive files, the
// phone simulator answers on a pty the line record names.
class RealPhoneManagerTest : public LaunchTest {
 protected:
  RealPhoneManagerTest() : LaunchTest(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    LaunchTest::SetUp();
    auto install = plat::RegKey::Create(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
    ASSERT_EQ(install.SetString("Path", std::filesystem::path(DRAVINSEL_PROGRAM).parent_path().string()),
              plat::err::Success);
    // One phone profile of the connection manager's type, which still names
    // an older cable; its messages-only notice was shown before.
    const std::string manager = "Software\\NUV\\Dravinsel";
    auto settings = plat::RegKey::Create(plat::HKeyCurrentUser, manager + "\\Settings");
    for (const auto& [name, value] : {std::pair<const char*, std::uint32_t>{"NumberProfile", 1}, {"DefaultProfile", 0},
                                      {"ManualSelectProfile", 0}, {"ProfileNumber", 1}, {"SyncClock", 0}}) {
      ASSERT_EQ(settings.SetDword(name, value), plat::err::Success);
    }
    auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, manager + "\\Profile_0");
    ASSERT_EQ(profile.SetString("Name", "Mine"), plat::err::Success);
    ASSERT_EQ(profile.SetString("ProfileType", "GPRS"), plat::err::Success);
    ASSERT_EQ(profile.SetDword("Virtual", 0), plat::err::Success);
    ASSERT_EQ(profile.SetDword("ProfileNumber", 0), plat::err::Success);
    ASSERT_EQ(profile.SetDword("SMSEMSOnlyAlert", 1), plat::err::Success);
    ASSERT_EQ(ComLine(9) >> profile.handle(), plat::err::Success);

    nuvtest::PhoneState state;
    state.identity.manufacturer = "Velmoran";
    state.identity.model = "VX-100";
    line_ = StartPtyPhone(std::move(state));
    Record(line_, "Velmoran", "VX-100");
  }

  // The phone manager process this one started: a child running the program.
  static pid_t StartedChild() {
    const std::filesystem::path program = std::filesystem::canonical(DRAVINSEL_PROGRAM);
    for (int i = 0; i < 200; ++i) {
      for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end while it is read: its file then fails to read
        // (ESRCH), and it is not ours anyway.
        std::string statText;
        try {
          std::ifstream stat(entry.path() / "stat");
          statText.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
          continue;
        }
        const std::size_t close = statText.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(statText.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        std::error_code ec;
        if (parent == getpid() && std::filesystem::read_symlink(entry.path() / "exe", ec) == program) {
          return static_cast<pid_t>(std::stoi(name));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  // Waits (in real time: the other program runs on the system clock) until
  // its main window carries the opened profile's title.
  static plat::WindowHandle WaitForOpenedFrame(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < end && !nuvtest::ProgramEnded(pid)) {
      if (const plat::WindowHandle window = plat::FindWindow("NUV_DRAVINSEL", std::string_view("Mine - NUV Phone Manager"))) {
        return window;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }
  // Closes it as the suite's programs do (WM_CLOSE to its window, repeated
  // while its opening still has the window disabled); its exit status.
  static int Close(plat::WindowHandle window, pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      if (plat::IsWindow(window)) (void)plat::PostMessage(window, plat::WM_CLOSE, 0, 0);
      if (const int status = nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(1), false); status >= 0) return status;
    }
    return nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(0));
  }
  // The last "Tab n shown" line of its log, as written.
  static std::string LastTabShown() {
    std::ifstream in(plat::LocationPath(plat::Location::Temp) / "Dravinsel.rlg", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex tab(R"(Tab \d+ shown( \(SMS/EMS only\))?)");
    std::string last;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), tab); it != std::sregex_iterator(); ++it) last = it->str();
    return last;
  }

  CNUVLine line_;
};

TEST_F(RealPhoneManagerTest, ItOpensOnTheViewWeAskOnThePhoneOfOurLine) {
  ASSERT_TRUE(std::filesystem::exists(DRAVINSEL_PROGRAM)) << DRAVINSEL_PROGRAM;
  // The codes that open a list; those that go on to a new message or a dial
  // open a modal window over it, and their arguments are read above.
  struct Case {
    std::uint32_t code;
    const char* shown;
  } const cases[] = {
      {0, "Tab 0 shown"},
      {4097, "Tab 0 shown"},
      {4098, "Tab 1 shown"},
      {4099, "Tab 2 shown"},
      {20739, "Tab 2 shown (SMS/EMS only)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::filesystem::remove(plat::LocationPath(plat::Location::Temp) / "Dravinsel.rlg");
    {
      auto profile = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Profile_0");
      ASSERT_EQ(ComLine(9) >> profile.handle(), plat::err::Success);
    }
    TraceHostBytes();
    Controller().RunDravinsel(c.code);
    const pid_t pid = StartedChild();
    ASSERT_GT(pid, 0) << "no phone manager was started";
    const plat::WindowHandle window = WaitForOpenedFrame(pid);
    if (!window) (void)nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(0));
    ASSERT_TRUE(window) << "no window of class NUV_DRAVINSEL titled with the opened profile";
    EXPECT_EQ(Close(window, pid), 0) << "closed cleanly";
    EXPECT_FALSE(plat::FindWindow("NUV_DRAVINSEL"));

    EXPECT_EQ(LastTabShown(), c.shown);
    // It read the line we handed over: the profile's device is now ours,
    // and the phone behind it was asked who it is.
    plat::RegKey profile = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Profile_0");
    CNUVLine theirs;
    ASSERT_EQ(theirs << profile.handle(), plat::err::Success);
    EXPECT_EQ(theirs.GetPort(), line_.GetPort());
    EXPECT_EQ(theirs.title(), "NUVGPRS");
    EXPECT_NE(HostBytes().find("AT+CGMI"), std::string::npos) << HostBytes();
  }
}

TEST_F(RealPhoneManagerTest, TheEmergencyCallDialsOnOurLineAndEnds) {
  ASSERT_TRUE(std::filesystem::exists(DRAVINSEL_PROGRAM)) << DRAVINSEL_PROGRAM;
  TraceHostBytes();
  Controller().RunEmergencyCall();
  const pid_t pid = StartedChild();
  ASSERT_GT(pid, 0) << "no phone manager was started";
  // The phone on the line we handed over is asked for the emergency number.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (HostBytes().find("ATD112;") == std::string::npos && std::chrono::steady_clock::now() < end &&
         !nuvtest::ProgramEnded(pid)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(HostBytes().find("ATD112;"), std::string::npos) << "a voice call to 112\n" << HostBytes();
  // The call ends on the network's side (should a call window wait for
  // it); the program ends by itself, having opened no profile.
  Phone([](nuvtest::PhoneState& state) { state.calls.clear(); });
  EXPECT_EQ(nuvtest::WaitForProgramEnd(pid, std::chrono::seconds(90)), 0);
  EXPECT_FALSE(plat::FindWindow("NUV_DRAVINSEL"));
}

}  // namespace
}  // namespace nuvgprs::controllertest
