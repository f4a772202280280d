// Closing the open connection: nothing open, a wireless link the user keeps
// or ends through the flow, and the program's own dial-up connection - a
// real dial of the phone simulator behind a pty through the platform's
// dial-up provider - kept, hung up, or surviving the hang-up until Retry
// or Cancel. On virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/network/WiFiFlow.h"
#include "connect/network/controller/ConnectionManagerServices.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/controller/tests/LaunchRecorder.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/views/IconMenu.h"
#include "platform/clock/Clock.h"
#include "platform/ras/RasConnections.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/TrayIcon.h"
#include "testing/SuiteModem.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/TrustedDataRoot.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

constexpr const char* kCloseTestModemKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000";
// The box's exact text, quotes and the blank before the question mark included. The hang-up
// question and its Retry form share it.
constexpr const char* kHangUpQuestion = "The connection \"Simulated GPRS\" is currently open, do you wish to hang up now ?";

// Stands in for the wireless flow: it notes which link it was told to end and returns `answer`,
// where 1 stands for ended and 0 for not ended.
class RecordingWiFiFlow : public IWiFiFlow {
 public:
  int Connect(int) override { return 0; }
  int Disconnect(std::string_view name) override {
    disconnected.emplace_back(name);
    return answer;
  }
  void OnLinkTimer() override {}
  int answer = 1;
  std::vector<std::string> disconnected;
};

// SetUp leaves the phone out; tests that need an open line call Dial, which goes straight to the
// dial-up provider and not through the controller's connect flow.
class CloseConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.emplace(std::filesystem::path(RASAPI32_PROVIDER).parent_path(), "nuvtest-close");
    // Leaves SetUp at once, with the later members still empty; TearDown checks the same condition
    // first.
    if (!root_->trusted()) GTEST_FAIL() << "the build folder is not a trusted place for code: " << root_->why();
    savedBackend_ = plat::SelectedRegistryBackend();
    plat::SelectRegistryBackend(plat::RegistryBackend::Memory);
    root_->Provide(RASAPI32_PROVIDER, "Rasapi32.so");
    trace_.emplace(root_->root());
    time_.emplace();
    (void)plat::ui::EnsureQtApplication();
    ui_.emplace();
    app_.emplace(trace_->client(), nullptr);
    services_.emplace(*app_);
    controller_.emplace(*app_, std::unique_ptr<plat::ui::TrayIcon>(), nullptr, "NUV");
    services_->SetController(&*controller_);
    // The controller gets only the address, and TearDown resets it while flow_ still lives.
    controller_->SetWiFiFlow(&flow_);
  }
  void TearDown() override {
    if (!root_ || !root_->trusted()) return;
    // Still set when a test left its line open; tests that saw the line close set it to null.
    if (connection_ != nullptr) {
      (void)plat::ras::HangUp(connection_);
      // Waits up to 200 times 50 ms, 10,000 ms of virtual time, for status 6, which the tests
      // below read as a line that is gone.
      for (int i = 0; i < 200 && app_->GetRASConnectStatus(connection_) != 6u; ++i) plat::Sleep(50);
    }
    // The timings are shared by the whole process, so a test's long linger must not reach the next
    // one.
    plat::ras::SetDialTimings(plat::ras::DialTimings{});
    // Both the controller and the services were built on *app_, and the pty further down on the
    // phone; each user goes before what it uses.
    controller_.reset();
    services_.reset();
    app_.reset();
    ui_.reset();
    pty_.reset();
    phone_.reset();
    time_.reset();
    trace_.reset();
    plat::SelectRegistryBackend(savedBackend_);
    root_.reset();
  }
  // The phone behind a pty, a suite modem on it, its entry, and a dial to it.
  void Dial() {
    phone_.emplace();
    pty_.emplace(*phone_);
    // The init string defines packet-data context 1 with its access point, since no connect flow
    // prepares the modem for this dial.
    const std::uint16_t com = nuvtest::DeclareSuiteModem(pty_->slavePath(), kCloseTestModemKey, "+CGDCONT=1,\"IP\",\"internet\"");
    ASSERT_NE(com, 0u);
    app_->GetLine().SetTypeAndName(4, "Phone");
    app_->GetLine().SetComDevice(com, 57600);
    // The entry must exist under the very name that szEntryName carries below.
    ASSERT_TRUE(app_->CreateRASConnection(0, "Simulated GPRS"));
    plat::ras::RASDIALPARAMSA params{};
    // The structure's size tells the provider which layout it was given, as in the Windows call.
    params.dwSize = sizeof params;
    std::strcpy(params.szEntryName, "Simulated GPRS");
    ASSERT_EQ(plat::ras::Dial(params, {}, &connection_), 0u);
    // A zero return from Dial is not yet taken as an open line: the status is polled every 10 ms
    // for at most 10,000 ms of virtual time.
    const std::uint64_t end = plat::TickCount64() + 10000;
    while (app_->GetRASConnectStatus(connection_) != plat::ras::RASCS_Connected && plat::TickCount64() < end) {
      plat::Sleep(10);
    }
    // Tells a connected line from an expired wait. A failed ASSERT leaves only Dial, not the test
    // that called it.
    ASSERT_EQ(app_->GetRASConnectStatus(connection_), plat::ras::RASCS_Connected);
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const nuvtest::MessageBoxRecord& box : ui_->MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // The controller's state as its observers saw it change.
  class StateRecorder : public CUIObserver {
   public:
    // Adds one entry per notification, so a state reported twice would show twice.
    void OnUIStateChanged(CUISubject* subject) override { states.push_back(subject->GetState()); }
    std::vector<int> states;
  };

  std::optional<nuvtest::TrustedDataRoot> root_;
  plat::RegistryBackend savedBackend_{};
  std::optional<nuvtest::TraceCapture> trace_;
  std::optional<nuvtest::VirtualTimeScope> time_;
  std::optional<nuvtest::UiDriver> ui_;
  std::optional<CNUVGPRSApp> app_;
  std::optional<CConnectionManagerServices> services_;
  std::optional<CGPRSUI> controller_;
  RecordingWiFiFlow flow_;
  std::optional<nuvtest::PhoneSim> phone_;
  std::optional<nuvtest::PhonePty> pty_;
  // Filled by Dial. A test whose line is closed must set it back to null, or TearDown hangs up a
  // finished handle.
  plat::ras::HRASCONN connection_ = nullptr;
};

TEST_F(CloseConnectionTest, NothingOpenClosesWithoutAQuestion) {
  StateRecorder states;
  controller_->AddObserver(&states);
  EXPECT_EQ(controller_->CloseConnection(), 1);
  EXPECT_TRUE(ui_->MessageBoxes().empty());
  // The close passes through state 16 and comes back to 0 even with nothing to close.
  EXPECT_EQ(states.states, (std::vector<int>{16, 0}));
  // The mark is still cleared once, under an empty name, as no connection supplied one.
  EXPECT_EQ(controller_->ClearedConnectedMarks(), (std::vector<std::string>{""}));
}

// The rows are No, Yes with a flow that ends the link, and Yes with a flow that does not. In the
// last, the result is 0 and the state idle although the link still counts as connected.
TEST_F(CloseConnectionTest, AWirelessLinkIsEndedByTheFlowOrKeptConnected) {
  struct Case {
    int button;
    int flowAnswer;
    int result;
    int state;
    bool stillConnected;
  } const cases[] = {
      {plat::ui::IDNO, 1, 0, CGPRSUI::kStateConnected, true},
      {plat::ui::IDYES, 1, 1, CGPRSUI::kStateIdle, false},
      {plat::ui::IDYES, 0, 0, CGPRSUI::kStateIdle, true},
  };
  for (const Case& c : cases) {
    // Set anew for each row, because the second one ends the link.
    controller_->SetWiFiConnected(true, "Hotspot");
    flow_.answer = c.flowAnswer;
    flow_.disconnected.clear();
    ui_->ClearRecords();
    ui_->AnswerNextMessageBox(c.button);
    EXPECT_EQ(controller_->CloseConnection(), c.result);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "The connection \"Hotspot\" is currently open, do you wish to hang up now ?"}));
    EXPECT_EQ(controller_->GetState(), c.state);
    EXPECT_EQ(controller_->IsWiFiConnected(), c.stillConnected);
    // After No the flow must not be called at all.
    EXPECT_EQ(flow_.disconnected.size(), c.button == plat::ui::IDYES ? 1u : 0u);
  }
  // The trace is not cleared between rows, so the count covers all three: only the first row
  // refuses.
  EXPECT_EQ(trace_->Count("WiFi : User refuses to disconnect Hotspot."), 1u);
}

TEST_F(CloseConnectionTest, AnOpenDialUpConnectionIsKeptOrHungUp) {
  Dial();
  // No comes first so that the same open line can serve the second half of the test.
  ui_->AnswerNextMessageBox(plat::ui::IDNO);
  EXPECT_EQ(controller_->CloseConnection(), 0);
  // Unlike a kept wireless link, which leaves the state connected.
  EXPECT_EQ(controller_->GetState(), CGPRSUI::kStateIdle) << "a kept dial-up connection leaves the state idle";
  EXPECT_EQ(app_->GetRASConnectStatus(connection_), plat::ras::RASCS_Connected);

  // Without this the box from the first half would show up in the comparison below.
  ui_->ClearRecords();
  ui_->AnswerNextMessageBox(plat::ui::IDYES);
  EXPECT_EQ(controller_->CloseConnection(), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kHangUpQuestion}));
  EXPECT_EQ(app_->GetRASConnectStatus(connection_), 6u) << "gone";
  EXPECT_TRUE(controller_->DialogStack().empty()) << "the close-line window is gone";
  EXPECT_EQ(controller_->ClearedConnectedMarks(), (std::vector<std::string>{"Simulated GPRS"}));
  // The trace runs through both halves: the refused close and the completed one each wrote the
  // line.
  EXPECT_EQ(trace_->Count("Profile Simulated GPRS must be closed"), 2u);
  // The line is gone, so TearDown has nothing to hang up.
  connection_ = nullptr;
}

TEST_F(CloseConnectionTest, ALineThatSurvivesTheHangUpIsOfferedAgainUntilCancel) {
  Dial();
  // Each hang-up waits 8000 ms at most; the line lingers longer than two.
  plat::ras::SetDialTimings(plat::ras::DialTimings{.answerMs = 3000, .connectMs = 60000, .hangUpLingerMs = 20000});
  // The answers are used in order: Yes starts the first hang-up, Retry the second, and Cancel
  // gives up after 16,000 of the 20,000 ms.
  ui_->AnswerNextMessageBox(plat::ui::IDYES);
  ui_->AnswerNextMessageBox(plat::ui::IDRETRY);
  ui_->AnswerNextMessageBox(plat::ui::IDCANCEL);
  EXPECT_EQ(controller_->CloseConnection(), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kHangUpQuestion, kHangUpQuestion, kHangUpQuestion}));
  // Stops here if a box is missing, since the next line reads the second one by index.
  ASSERT_EQ(ui_->MessageBoxes().size(), 3u);
  // The text is the same in all three boxes, so the buttons tell a retry from the first question;
  // the mask leaves out the icon bits.
  EXPECT_EQ(ui_->MessageBoxes()[1].style & plat::ui::MB_TYPEMASK, plat::ui::MB_RETRYCANCEL);
  // The line is still there after Cancel, so its connected mark must stay. connection_ stays set
  // as well, for TearDown to hang up.
  EXPECT_TRUE(controller_->ClearedConnectedMarks().empty());
  EXPECT_EQ(controller_->GetState(), CGPRSUI::kStateIdle);
}

TEST_F(CloseConnectionTest, ALineThatGoesAfterARetryIsClosed) {
  Dial();
  // 8500 ms lies between one wait and two: the first gives up at 8000 with the line still there,
  // and the one after Retry sees it go.
  plat::ras::SetDialTimings(plat::ras::DialTimings{.answerMs = 3000, .connectMs = 60000, .hangUpLingerMs = 8500});
  ui_->AnswerNextMessageBox(plat::ui::IDYES);
  ui_->AnswerNextMessageBox(plat::ui::IDRETRY);
  EXPECT_EQ(controller_->CloseConnection(), 1);
  EXPECT_EQ(ui_->MessageBoxes().size(), 2u);
  EXPECT_EQ(controller_->ClearedConnectedMarks(), (std::vector<std::string>{"Simulated GPRS"}));
  connection_ = nullptr;
}

// An application shortcut while the program's own dial-up connection is
// open: under its own profile nothing is asked; under another the user is
// asked first, and No runs the program over the open connection. The
// tip and the tray menu's close item name the open connection.
TEST_F(CloseConnectionTest, AShortcutUsesTheOpenConnectionOrAsksToCloseIt) {
  Dial();
  // Both names the shortcut will use need a profile; "Other" is added first.
  for (const char* name : {"Other", "Simulated GPRS"}) {
    CONNPROFILE profile{};
    InitProfile(profile);
    SetProfileText(profile.szName, name);
    app_->AddProfile(profile);
  }
  std::vector<int> connected;
  // Takes the place of a real connect and notes the profile index, so an attempt to dial would
  // show in the list.
  controller_->CommandHooks().connect = [&](int index) {
    connected.push_back(index);
    return 1;
  };
  // The tip and the tray menu's close item name it, with the device.
  const std::string device(app_->GetLine().devName());
  EXPECT_EQ(controller_->GetActiveText(), "Active connection : \"Simulated GPRS\" (" + device + ")");
  {
    std::unique_ptr<CIconMenu> tray = controller_->BuildTrayMenu();
    // 32776 is the command number of the tray menu's close item.
    const CIconMenu::ItemRecord* close = tray->RecordOf(32776);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text, "Close \"Simulated GPRS\" (" + device + ")");
  }
  nuvtest::TempDir programs("programs");
  controllertest::LaunchRecorder recorder(programs.path(), "tool");
  SHORTCUTINFO shortcut{};
  SetProfileText(shortcut.szName, "Mail");
  // The quotes keep a blank in the temporary path from splitting it; x stays outside them as the
  // program's one argument.
  SetProfileText(shortcut.szTarget, "\"" + recorder.program().string() + "\" x");
  shortcut.bUseProfile = 1;

  SetProfileText(shortcut.szProfile, "Simulated GPRS");
  controller_->RunShortCut(shortcut);
  EXPECT_TRUE(ui_->MessageBoxes().empty());
  // Reading the arguments also removes the record, so the second wait below can only be met by a
  // second start.
  EXPECT_EQ(recorder.WaitForArguments(), (std::vector<std::string>{"x"}));

  SetProfileText(shortcut.szProfile, "Other");
  // No declines the disconnect but not the program: it starts all the same and the open line stays
  // up.
  ui_->AnswerNextMessageBox(plat::ui::IDNO);
  controller_->RunShortCut(shortcut);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"The connection Other is allocated to this application. Do you want to go "
                                               "ahead and disconnect the connection Simulated GPRS?"}));
  EXPECT_EQ(recorder.WaitForArguments(), (std::vector<std::string>{"x"}));
  // Covers both runs, as the list is never cleared.
  EXPECT_TRUE(connected.empty()) << "the program ran over the open connection";
  EXPECT_EQ(controller_->GetState(), CGPRSUI::kStateIdle);
}

}  // namespace
}  // namespace nuvgprs
