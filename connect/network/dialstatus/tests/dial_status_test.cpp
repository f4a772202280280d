// The dial status window over real widgets: the notifications of a real
// dial of the phone simulator behind a pty, Cancel while dialling and
// Continue after, errors before and after the connection, the countdown,
// and the stopwatch and text holder it uses.
#include <gtest/gtest.h>

#include <cstring>

#include "connect/network/dialstatus/DialStatusDlg.h"
#include "connect/network/TextConv.h"
#include "connect/network/TickTimer.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/ras/RasConnections.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/tapi/TapiProvider.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

// The application's side, recorded.
class RecordingDialHost : public IDialStatusHost {
 public:
  // Any value but 0 skips the four-second pause that OnRasMsg makes for states 0 and 1, which
  // would slow the tests that post them.
  std::uint32_t speedConnexion = 1;
  int closes = 0;
  // Counted apart from closes, because OnCancel calls CloseConnection and the destructor calls
  // HangUpAndWait; a cancelled dial raises both.
  int hangUpWaits = 0;
  std::vector<std::uint32_t> statusTexts;
  std::vector<std::string> boxes;

  std::uint32_t SpeedConnexion() override { return speedConnexion; }
  std::optional<std::string> DialErrorText(std::uint32_t error) override {
    // The one code with a text; for others the empty optional makes OnRasMsg put "?" in the error
    // box.
    if (error == 679) return std::string("No carrier was detected.");
    return std::nullopt;
  }
  void CloseConnection() override { ++closes; }
  void HangUpAndWait() override { ++hangUpWaits; }
  void SetStatusText(std::uint32_t id) override { statusTexts.push_back(id); }
  void ShowErrorBox(const std::string& text) override { boxes.push_back(text); }
  plat::ui::Window* DialogParent() override { return nullptr; }
  // Sends OnInitDialog down the path that cuts the window's height to just below the button.
  bool SkinnedDialogs() override { return false; }
  CLogClient* TraceLog() override { return log; }
  CLogClient* log = nullptr;
};

class DialStatusTest : public nuvtest::DataRootFixture {
 protected:
  // Qt needs its application object before the first widget is built, so this precedes any dialog.
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
  }
  // Sends the notification through the queue and WindowProc as a dial would, then dispatches it,
  // so its effects can be checked as soon as this returns.
  void Post(CDialStatusDlg& dlg, std::uint32_t state, std::uint32_t error) {
    (void)dlg.PostMessage(dlg.DialEventMessage(), state, static_cast<plat::LParam>(error));
    (void)plat::DispatchPendingMessages();
  }
  // Belongs to the fixture and so outlives each test's dialog, whose destructor still calls it.
  RecordingDialHost host_;
};

TEST_F(DialStatusTest, EachStateShowsItsStepAndConnectedTurnsCancelIntoContinue) {
  CDialStatusDlg dlg(host_, nullptr);
  ASSERT_TRUE(dlg.Create());
  // One window takes the states in turn, so the row for state 6 expects the text left by state 5,
  // while the host is given 0.
  struct Case {
    std::uint32_t state;
    const char* text;
    std::uint32_t statusId;
  } const cases[] = {
      {0, "Opening communication port...", 3001}, {1, "Preparing the mobile...", 3002},
      {2, "Dialing...", 3003},                     {3, "Remote connection established.", 3005},
      {5, "Authenticating to server...", 3006},    {6, "Authenticating to server...", 0},
      {14, "Authenticated successfully.", 3007},   {0x2000, "Connected to remote site.", 3008},
  };
  for (const Case& c : cases) {
    Post(dlg, c.state, 0);
    EXPECT_EQ(dlg.GetDlgItemText(CDialStatusDlg::kStatusText), c.text) << c.state;
    EXPECT_EQ(host_.statusTexts.back(), c.statusId) << c.state;
  }
  EXPECT_TRUE(dlg.IsConnected());
  EXPECT_EQ(dlg.GetDlgItemText(plat::ui::IDCANCEL), "Continue");
  // Continue only ends the wait: the line stays.
  dlg.OnCancel();
  EXPECT_TRUE(dlg.IsStopped());
  // OnCancel returns early once connected_ is set, before it reaches CloseConnection.
  EXPECT_EQ(host_.closes, 0);
}

TEST_F(DialStatusTest, CancelWhileDiallingClosesTheLine) {
  {
    // The inner block destroys the window before the last check, which counts the hang-up made by
    // its destructor.
    CDialStatusDlg dlg(host_, nullptr);
    ASSERT_TRUE(dlg.Create());
    Post(dlg, 2, 0);
    dlg.OnCancel();
    EXPECT_EQ(dlg.GetDlgItemText(CDialStatusDlg::kStatusText), "Closing line...");
    EXPECT_FALSE(dlg.Control(plat::ui::IDCANCEL).isEnabled());
    EXPECT_EQ(host_.closes, 1);
    // Without the stop, state 3 would replace the text with "Remote connection established."
    Post(dlg, 3, 0);
    EXPECT_EQ(dlg.GetDlgItemText(CDialStatusDlg::kStatusText), "Closing line...") << "nothing after the stop";
  }
  EXPECT_EQ(host_.hangUpWaits, 1) << "a window that did not connect hangs up as it goes";
}

TEST_F(DialStatusTest, AnErrorIsShownAndHangsUpOnlyBeforeTheConnection) {
  // The same error takes both ways through OnCancel: before the connection it closes the line
  // once, after it the early return leaves the line alone.
  struct Case {
    bool connectedFirst;
    int closes;
  } const cases[] = {{false, 1}, {true, 0}};
  for (const Case& c : cases) {
    // Each case starts with zero counts and no boxes, and without the log client of the case
    // before.
    host_ = RecordingDialHost{};
    const nuvtest::TempDir folder("dialtrace");
    // Declared ahead of the dialog, so the capture is still there while the dialog is destroyed.
    const nuvtest::TraceCapture trace(folder.path());
    host_.log = trace.client();
    CDialStatusDlg dlg(host_, nullptr);
    ASSERT_TRUE(dlg.Create());
    if (c.connectedFirst) Post(dlg, 0x2000, 0);
    const std::size_t shownBefore = host_.statusTexts.size();
    Post(dlg, 14, 679);  // the step of the error: "Authenticated successfully." is not its text
    EXPECT_EQ(host_.statusTexts.size(), shownBefore);
    if (!c.connectedFirst) EXPECT_NE(dlg.GetDlgItemText(CDialStatusDlg::kStatusText), "Authenticated successfully.");
    // Every notification is traced, the error with the system's text.
    std::vector<std::string> expected;
    // State 0x2000 is traced in decimal, hence 8192.
    if (c.connectedFirst) expected.emplace_back("I2 OnRasMsg : Step 8192");
    expected.emplace_back("W2 OnRasMsg : Step 14 Error 679 : No carrier was detected.");
    std::vector<std::string> traced;
    // SetStatusText writes "Dial status" lines to the same trace; the filter leaves them out of
    // the comparison.
    for (const std::string& line : trace.Lines()) {
      if (line.find("OnRasMsg") != std::string::npos) traced.push_back(line);
    }
    EXPECT_EQ(traced, expected);
    EXPECT_TRUE(dlg.IsFailed());
    EXPECT_TRUE(dlg.IsStopped());
    EXPECT_EQ(host_.closes, c.closes);
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0], "Connection error. (Error 679 : No carrier was detected.)");
    dlg.DestroyWindow();
  }
}

TEST_F(DialStatusTest, ConnectedTheWindowCountsDownAndEnds) {
  // Set up before the dialog, so that the countdown and the two readings below use the same clock.
  nuvtest::VirtualTimeScope virtualTime;
  CDialStatusDlg dlg(host_, nullptr);
  ASSERT_TRUE(dlg.Create());
  // The countdown starts here, when the state is handled, and not in WaitForEnd, so the clock is
  // read right after.
  Post(dlg, 0x2000, 0);
  const std::uint64_t before = plat::TickCount64();
  dlg.WaitForEnd();
  const std::uint64_t waited = plat::TickCount64() - before;
  // The remaining time first drops below 0 at 5000 ms, as 4 - 5 = -1. The upper bound leaves room
  // for the wait between two passes.
  EXPECT_GE(waited, 5000u);
  EXPECT_LT(waited, 6000u);
  // This text was written when 4000 ms had passed; the last pass also yields 0, equal to
  // lastShown_, and writes nothing.
  EXPECT_EQ(dlg.GetDlgItemText(CDialStatusDlg::kAutoClose), "( Closes automatically in 0 sec. )");
  EXPECT_TRUE(dlg.IsConnected());
}

TEST_F(DialStatusTest, ARealDialOfThePhoneSimulatorReachesTheWindowInOrder) {
  nuvtest::PhoneSim phone;
  nuvtest::PhonePty pty(phone);
  plat::ComPortMap map;
  std::uint16_t com = 0;
  ASSERT_EQ(map.AddDevice(pty.slavePath(), &com), plat::err::Success);
  // Describes the modem to the dial: AttachedTo names the port mapped above, and FriendlyName has
  // to equal the entry's szDeviceName below.
  auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, std::string(plat::tapi::TapiProvider::kModemClassKey) + "\\0000");
  (void)modem.SetString("FriendlyName", "Mobile 115200");
  (void)modem.SetString("AttachedTo", "COM" + std::to_string(com));
  (void)modem.SetString("UserInit", "+CGDCONT=1,\"IP\",\"internet\"");
  // The simulated phone has no network behind it: no interface of the
  // machine for its link.
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\Ras").SetDword("LinkInterface", 0);
  plat::ras::RASENTRYA entry{};
  // RAS structures carry their own size, which tells the call which layout it was given; it must
  // be set before the call.
  entry.dwSize = plat::ras::kEntrySizeXp;
  std::strcpy(entry.szLocalPhoneNumber, "*99***1#");
  std::strcpy(entry.szDeviceType, "modem");
  std::strcpy(entry.szDeviceName, "Mobile 115200");
  ASSERT_EQ(plat::ras::SetEntry("Simulated GPRS", entry, entry.dwSize), 0u);

  CDialStatusDlg dlg(host_, nullptr);
  ASSERT_TRUE(dlg.Create());
  plat::ras::RASDIALPARAMSA params{};
  params.dwSize = sizeof params;
  // Must be the name under which SetEntry stored the entry.
  std::strcpy(params.szEntryName, "Simulated GPRS");
  plat::ras::HRASCONN connection = nullptr;
  // Given a window handle, the dial returns at once and reports its progress as messages, so the
  // window has to exist by now and the loop below must dispatch them.
  ASSERT_EQ(plat::ras::Dial(params, dlg.GetSafeHwnd(), &connection), 0u);
  // The limit of ten seconds turns a dial that never connects into a failed check rather than an
  // endless loop.
  const std::uint64_t end = plat::TickCount64() + 10000;
  while (!dlg.IsConnected() && plat::TickCount64() < end) (void)plat::MsgWaitForMultipleObjects({}, 50), (void)plat::DispatchPendingMessages();
  EXPECT_TRUE(dlg.IsConnected());
  // 3005 comes twice because states 3 and 4 share it. A state without a text would show up here as
  // 0, so the list also proves that none came.
  EXPECT_EQ(host_.statusTexts, (std::vector<std::uint32_t>{3001, 3002, 3003, 3005, 3005, 3006, 3007, 3008}));
  EXPECT_EQ(dlg.GetDlgItemText(CDialStatusDlg::kStatusText), "Connected to remote site.");
  ASSERT_EQ(plat::ras::HangUp(connection), 0u);
  // A hang-up finishes in the background; the loop below polls until the connection is no longer
  // known, or time runs out, before the pty and the phone are destroyed.
  plat::ras::RASCONNSTATUSA status{};
  status.dwSize = sizeof status;
  while (plat::ras::GetConnectStatus(connection, &status) == 0 && plat::TickCount64() < end + 10000) plat::Sleep(10);
}

TEST(TickTimerAndTextConv, TheStopwatchCountsOnThePlatformClockAndTextsConvertOnce) {
  nuvtest::VirtualTimeScope virtualTime;
  // Counts from its construction, without a call to Start.
  CTickTimer timer;
  plat::Sleep(1500);
  EXPECT_EQ(timer.GetElapsed(), 1500u);
  timer.Stop();
  plat::Sleep(500);
  EXPECT_EQ(timer.GetElapsed(), 1500u) << "stopped";
  // Start drops the 1500 ms held since Stop and counts from zero, as the dialog's countdown needs
  // when the line connects.
  timer.Start();
  EXPECT_EQ(timer.GetElapsed(), 0u);

  // Fixes the code page in which byte E9 is U+00E9 and C9 is U+00C9, so the expected texts hold
  // whatever page was set before.
  const nuvtest::ScopedAnsiPage page(plat::kCodePageWestern);
  CTextConv ansi("Caf\xE9");
  EXPECT_EQ(ansi.GetWide(), u"Caf\u00E9");
  CTextConv wide(std::u16string_view(u"\u00C9t\u00E9"));
  // The first escape ends at the t, which is no hex digit, so the bytes are C9 74 E9.
  EXPECT_EQ(wide.GetAnsi(), "\xC9t\xE9");
  // A null pointer is accepted and gives empty text in both forms.
  CTextConv none(nullptr);
  EXPECT_EQ(none.GetAnsi(), "");
  EXPECT_EQ(none.GetWide(), u"");
}

}  // namespace
}  // namespace nuvgprs
