// The program on a real phone: the phone simulator on COM4, reached by the
// real device object, its poll and ring threads posting to the frame. The
// poll result fills the status bar (signal, battery, network, memory
// counters), a ring opens the call window (the poll thread keeps off the
// port meanwhile), and closing the window while a reading runs ends with
// every thread joined.
#include <gtest/gtest.h>

#include <QMainWindow>

#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "platform/clock/Clock.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/ui/calls/CallDlg.h"
#include "phonemanager/ui/calls/VoiceCallDlg.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/shell/frame/tests/RealPhoneFixture.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/shell/frame/GSMSync.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/frame/TrayIcon.h"
#include "platform/ui/StandInTray.h"
#include "phonemanager/shell/frame/InfoView.h"
#include "phonemanager/shell/frame/DocumentRows.h"
#include "phonemanager/ui/messages/MessageList.h"
#include "phonemanager/ui/messages/MessagePreview.h"
#include "platform/files/Locations.h"
#include "platform/sound/WaveOut.h"
#include "phonemanager/sync/SyncMemoryIndex.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/ui/MessagePump.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using frametest::kRealPhonePort;
class RealPhoneTest : public frametest::RealPhoneFixture {};

TEST_F(RealPhoneTest, APollResultFillsTheStatusBar) {
  PreparePhone();
  Start();
  ASSERT_NE(Device(), nullptr);
  ASSERT_NE(Device()->GetPollThread(), nullptr) << "a real phone is polled";
  CMainStatusBar& bar = Frame().GetStatusBar();
  Frame().SendCommand(32839);  // Messages and modem status: read now
  ASSERT_TRUE(PumpUntil([&] { return bar.values().battery >= 0; })) << "no poll result reached the frame";
  EXPECT_EQ(bar.Content(statuspane::kBattery).text, "80%");
  const int signalIcon = bar.Content(statuspane::kSignal).icon;
  EXPECT_GE(signalIcon, statusicon::kSignalFirst);
  EXPECT_LE(signalIcon, statusicon::kSignalFirst + 5) << "registered, with a level";
  EXPECT_EQ(bar.Content(statuspane::kFirstMemory).text, "1/5") << "the address book's SIM counter";
  EXPECT_EQ(bar.GetPaneText(0), "Ready");
}

// A message that reaches the phone after the profile's reading is listed
// once by the first poll (the phone marks it read): the document keeps it
// and the user is told.
TEST_F(RealPhoneTest, TheFirstPollResultKeepsAMessageThatCameAfterTheProfilesReading) {
  PreparePhone();
  Start();
  nuvtest::SmsMessage sms;
  sms.address = "+4917099999";
  sms.text = "Between the readings";
  ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
  const auto held = [&] {
    for (const auto& m : Frame().Document()->messages()) {
      if (m->text() == sms.text) return true;
    }
    return false;
  };
  ASSERT_FALSE(held());
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  Frame().SendCommand(32839);
  EXPECT_TRUE(PumpUntil(held)) << "the message the first poll listed was dropped";
  std::vector<std::string> boxes;
  for (const auto& box : ui.MessageBoxes()) boxes.push_back(box.text);
  EXPECT_EQ(boxes, std::vector<std::string>{"You have received 1 new message(s)."});
}

// Between poll results time goes on: a task that falls due meanwhile is
// shown overdue after the next one, and a phone without a vCard memory
// leaves no vCard count on the status bar.
TEST_F(RealPhoneTest, APollResultMarksTasksThatFellDueAndClearsTheVCardPane) {
  PreparePhone();
  Start();
  ASSERT_EQ(Device()->IsVCardEnabled(), 0) << "this model keeps no vCard contacts";
  auto task = std::make_unique<CCalendarItem>();
  task->kind = CCalendarItem::kTask;
  task->summary = "Call the garage";
  task->hasDue = true;
  // Due half a minute ago: overdue a minute after its due time.
  task->due = *plat::ToSystemTime(*plat::ToFileTime(plat::LocalNow()) - 30 * plat::kFileTimeTicksPerSecond);
  task->UpdateOverdue();
  ASSERT_FALSE(task->overdue);
  CCalendarItem* item = Frame().Document()->AddCalendarItem(std::move(task));
  ASSERT_NE(item, nullptr);
  CMainStatusBar& bar = Frame().GetStatusBar();
  bar.SetVCardCount(3, 10);
  const std::uint64_t later = plat::TickCount64() + 45000;
  ASSERT_TRUE(PumpUntil([&] { return plat::TickCount64() >= later; }));
  Frame().SendCommand(32839);
  EXPECT_TRUE(PumpUntil([&] { return item->overdue; })) << "the task is still shown as not yet due";
  EXPECT_EQ(bar.values().vcardUsed, -1);
  EXPECT_EQ(bar.Content(statuspane::kVCard).text, "");
}

TEST_F(RealPhoneTest, AForeignPollObjectChangesNothingButTheBarFromThePreviousSnapshot) {
  PreparePhone();
  Start();
  CMainStatusBar& bar = Frame().GetStatusBar();
  Frame().SendCommand(32839);
  ASSERT_TRUE(PumpUntil([&] { return bar.values().battery >= 0; }));
  const StatusValues before = bar.values();
  // A message with another cookie: the previous snapshot, nothing taken.
  (void)Frame().OnGSMInfo(0, Device()->GetPollThread()->Cookie() + 1000);
  EXPECT_EQ(bar.values().battery, before.battery);
  EXPECT_TRUE(ui.MessageBoxes().empty()) << "no memory warning, no new-message box";
}

TEST_F(RealPhoneTest, ARingOpensTheCallWindowAndThePollThreadKeepsOffThePort) {
  PreparePhone();
  Start();
  ASSERT_NE(Device()->GetRingThread(), nullptr) << "this model reports incoming calls";
  phone_->IncomingCall("+4917012345");
  line_->device().SetModemStatus(plat::modem::CtsOn | plat::modem::RingOn);
  std::uint32_t shown = 0;
  bool open = false;
  bool polling = true;
  bool done = false;
  ui.PassOver(179);  // the call window's set-up progress
  (void)ui.RunModal([&] { return PumpUntil([&] { return done; }) ? 1 : 0; }, [&] {
    shown = ui.Active().templateId();
    open = Frame().IsCallWindowOpen();
    polling = Device()->GetPollThread()->IsRunning();
    // A second ring while the window is open opens no other (a second
    // modal window would not return here).
    (void)Frame().OnRing(0, 1);
    done = true;
    ui.Click(plat::ui::IDCANCEL);
  });
  ASSERT_TRUE(done) << "no ring reached the frame";
  EXPECT_EQ(shown, voicecall::kTemplate) << "the voice call window";
  EXPECT_TRUE(open);
  EXPECT_FALSE(polling) << "polling paused while the call window is open";
  EXPECT_FALSE(Frame().IsCallWindowOpen());
  EXPECT_TRUE(Device()->GetPollThread()->IsRunning()) << "and resumed after it";
  EXPECT_TRUE(phone_->WithState([](nuvtest::PhoneState& state) { return state.calls.empty(); }))
      << "closing the window ended the ringing call";
}

// A phone on USB has no ring-indicator line: on a pty (which has none
// either) its unsolicited "RING" alone opens the call window.
TEST_F(RealPhoneTest, AnUnsolicitedRingOnALineWithoutRingIndicatorOpensTheCallWindow) {
  PreparePhone(Cable::Pty);
  Start();
  ASSERT_NE(Device()->GetRingThread(), nullptr);
  phone_->IncomingCall("+4917012345");
  std::uint32_t shown = 0;
  bool done = false;
  ui.PassOver(179);  // the call window's set-up progress
  (void)ui.RunModal([&] { return PumpUntil([&] { return done; }) ? 1 : 0; }, [&] {
    shown = ui.Active().templateId();
    done = true;
    ui.Click(plat::ui::IDCANCEL);
  });
  ASSERT_TRUE(done) << "no ring reached the frame";
  EXPECT_EQ(shown, voicecall::kTemplate) << "the voice call window";
}

// The call window without calls reads new messages once a minute: the frame
// shows the received messages and asks; Yes closes the window.
TEST_F(RealPhoneTest, TheCallWindowOffersTheNewMessagesItRead) {
  PreparePhone();
  Start();
  bool done = false;
  std::vector<std::string> boxes;
  ui.PassOver(179);  // the call window's set-up progress
  (void)ui.RunModal([&] {
    Frame().RunVoiceCallWindow(*Device(), "", "", false);
    return 0;
  }, [&] {
    nuvtest::SmsMessage sms;
    sms.address = "+4917099999";
    sms.text = "Call me";
    ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
    ui.AnswerNextMessageBox(plat::ui::IDYES);
    for (int second = 0; second < 62 && ui.MessageBoxes().empty(); ++second) {
      plat::Sleep(1000);
      ui.Pump();
    }
    for (const auto& box : ui.MessageBoxes()) boxes.push_back(box.text);
    done = true;
  });
  ASSERT_TRUE(done);
  EXPECT_EQ(boxes, std::vector<std::string>{"You have received 1 new message(s). Do you want to view them? "});
  EXPECT_FALSE(Frame().IsCallWindowOpen()) << "Yes closed the call window";
  EXPECT_EQ(Frame().Document()->GetCurrentTab(), tabkind::kReceived) << "the received messages are shown";
  bool found = false;
  for (const auto& m : Frame().Document()->messages()) found = found || m->text() == "Call me";
  EXPECT_TRUE(found) << "the message is in the document";
}

// New messages with the reaction "tray icon": one icon whose tip counts the
// messages of the last reading; its double click shows the received tab. The
// desktop's tray starts only after the icon was made: the icon goes in then.
TEST_F(RealPhoneTest, NewMessagesPutOneTrayIconWhoseDoubleClickShowsThem) {
  struct LateArea {
    LateArea() {
      plat::ui::UseStandInTray(true);
      plat::ui::SetStandInTrayPresent(false);
    }
    ~LateArea() {
      plat::ui::SetStandInTrayPresent(true);
      plat::ui::UseStandInTray(false);
    }
  } const area;
  PreparePhone();
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings").SetDword("OnNewMsg", 3);
  Start();
  CMainStatusBar& bar = Frame().GetStatusBar();
  Frame().SendCommand(32839);
  ASSERT_TRUE(PumpUntil([&] { return bar.values().battery >= 0; }));
  ASSERT_EQ(Frame().GetTrayIcon(), nullptr) << "the first reading found nothing unread";

  nuvtest::SmsMessage sms;
  sms.address = "+4917099999";
  sms.text = "Are you there?";
  ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
  Frame().SendCommand(32839);
  ASSERT_TRUE(PumpUntil([&] { return Frame().GetTrayIcon() != nullptr; })) << "no reaction to the new message";
  EXPECT_EQ(Frame().GetTrayIcon()->tip(), "You have received 1 new message(s).");
  CTrayIcon* first = Frame().GetTrayIcon();
  EXPECT_TRUE(first->IsHidden()) << "no tray yet";
  plat::ui::RestartStandInTray();
  ASSERT_TRUE(PumpUntil([&] { return !plat::ui::StandInTrayIcons().empty(); })) << "the late tray got no icon";
  EXPECT_EQ(plat::ui::StandInTrayIcons().front().tip, "You have received 1 new message(s).");

  sms.text = "Hello again";
  ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
  sms.text = "And again";
  ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
  Frame().SendCommand(32839);
  ASSERT_TRUE(PumpUntil([&] { return Frame().GetTrayIcon()->tip() != "You have received 1 new message(s)."; }));
  EXPECT_EQ(Frame().GetTrayIcon(), first) << "one icon, its tip replaced";
  EXPECT_EQ(first->tip(), "You have received 2 new message(s).");

  (void)Frame().OnTrayNotify(first->id(), plat::WM_RBUTTONUP);
  EXPECT_NE(Frame().GetTrayIcon(), nullptr) << "other mouse messages are ignored";
  (void)Frame().OnTrayNotify(first->id(), plat::WM_LBUTTONDBLCLK);
  EXPECT_EQ(Frame().GetTrayIcon(), nullptr);
  ui.Pump();
  EXPECT_EQ(app_->GetDocument()->GetCurrentTab(), 1) << "the received messages are shown";
  EXPECT_EQ(Frame().GetTabView()->GetCurrentList()->GetItemCount(), 3);
}

// Each new-message reaction of the setting OnNewMsg, on a long message in
// two parts that the phone announces between readings: one new message with
// its text whole, the event sound played through the platform's sound (a
// real WAVE file, recorded by the null device), the question asked of the
// user who is at the window and Yes showing the message in the preview, the
// tray icon, the received tab; the phone's counts become the used counts.
TEST_F(RealPhoneTest, EachNewMessageReactionPlaysTheSoundAndShowsTheJoinedMessage) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox missing";
  struct Case {
    int reaction;
    bool sound;
    const char* box;  // the message box the user meets ("" none)
    bool tray;
    bool receivedShown;
  } cases[] = {
      {0, false, "", false, false},
      {1, true, "", false, false},
      {2, true, "You have received 1 new message(s). Do you want to view them? ", false, true},
      {3, true, "", true, false},
      {4, true, "", false, true},
  };
  const std::string first(153, 'a');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reaction);
    const std::string second = "and the end " + std::to_string(c.reaction);
    PreparePhone(Cable::Pty);
    const std::filesystem::path sound = plat::LocationPath(plat::Location::Install) / "newmail.wav";
    ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 '" + sound.string() + "' synth 0.25 sine 1000").c_str()), 0);
    (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings")
        .SetDword("OnNewMsg", static_cast<std::uint32_t>(c.reaction));
    Start();
    CMainStatusBar& bar = Frame().GetStatusBar();
    Frame().SendCommand(32839);
    ASSERT_TRUE(PumpUntil([&] { return bar.values().battery >= 0; }));
    // The user has looked at the received messages and went back to the
    // address book, the window in front.
    Frame().SendCommand(tabcmd::kReceived);
    Frame().SendCommand(tabcmd::kAddressBook);
    Frame().mainWindow()->activateWindow();
    ui.Pump();
    plat::ClearNullWaveOutHistory();

    for (const unsigned part : {1u, 2u}) {
      nuvtest::SmsMessage sms;
      sms.address = "+4917099999";
      sms.text = part == 1 ? first : second;
      sms.concat = nuvtest::SmsConcat{42, 2, part};
      ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
    }
    if (c.reaction == 2) ui.AnswerNextMessageBox(plat::ui::IDYES);
    const std::size_t boxesBefore = ui.MessageBoxes().size();
    const auto joined = [&]() -> CMessageRecord* {
      for (const auto& m : Frame().Document()->messages()) {
        if (m->text() == first + second) return m.get();
      }
      return nullptr;
    };
    Frame().SendCommand(32839);
    ASSERT_TRUE(PumpUntil([&] { return joined() != nullptr; })) << "the long message was not joined";
    ASSERT_TRUE(PumpUntil([&] {
      const auto played = plat::NullWaveOutHistory();
      return !c.sound || (played.size() == 1 && played[0].closed);
    }));
    ui.Pump();
    const std::vector<plat::WaveOutRecord> played = plat::NullWaveOutHistory();
    EXPECT_EQ(played.size(), c.sound ? 1u : 0u);
    if (!played.empty()) EXPECT_EQ(played[0].bytes, 4000u) << "the whole file";
    std::vector<std::string> boxes;
    for (std::size_t i = boxesBefore; i < ui.MessageBoxes().size(); ++i) boxes.push_back(ui.MessageBoxes()[i].text);
    EXPECT_EQ(boxes, c.box[0] ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    EXPECT_EQ(Frame().GetTrayIcon() != nullptr, c.tray);
    EXPECT_EQ(Frame().Document()->GetCurrentTab() == tabkind::kReceived, c.receivedShown);
    int parts = 0;
    for (const auto& m : Frame().Document()->messages()) parts += m->status == 4 ? 1 : 0;
    EXPECT_EQ(parts, 1) << "the second part is a further part of the first";
    if (c.reaction == 2) {
      auto* list = dynamic_cast<CMessageList*>(Frame().GetTabView()->GetList(tabkind::kReceived));
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->GetFocusedMessage(), joined());
      CInfoView* info = Frame().GetTabView()->GetInfoView();
      ASSERT_NE(info, nullptr);
      ASSERT_NE(info->GetMessagePreview(true), nullptr);
      EXPECT_EQ(info->GetMessagePreview(true)->GetMessage(), joined()) << "shown in the preview";
    }
    const int onSim = phone_->WithState([](nuvtest::PhoneState& s) { return static_cast<int>(s.memories[0].messages.size()); });
    EXPECT_EQ(app_->GetSyncManager()->GetMemoryInfo(kSimMsgUsed), onSim) << "the phone's count is the used count";
    app_->ExitInstance();
    app_.reset();
    ui.Pump();
    pty_.reset();
  }
}

TEST_F(RealPhoneTest, ClosingTheWindowWhileAReadingRunsJoinsEveryThread) {
  PreparePhone();
  Start();
  CBackGSMInfo* poll = Device()->GetPollThread();
  ASSERT_NE(poll, nullptr);
  (void)poll->ReadNow();
  // The window closes at once, the reading still going: the program ends
  // with the device's threads stopped before the window they post to goes.
  Frame().SendCommand(57665);  // Exit
  EXPECT_FALSE(Frame().IsFrameVisible());
  app_->ExitInstance();
  EXPECT_EQ(app_->GetSyncManager(), nullptr);
  EXPECT_FALSE(plat::FindWindow(kFrameClassName)) << "the window and its class are gone";
  app_.reset();
  // Messages the threads posted before they ended name a window that is gone.
  ui.Pump();
}

}  // namespace
}  // namespace dravinsel

namespace dravinsel {
namespace {

// Dialling from the address book opens the phone's call window on the
// selected number, the voice call window where the model follows its
// calls, the simple call dialog otherwise; the poll thread keeps off the
// port while it is open, and nothing is dialled before the user says so.
TEST_F(RealPhoneTest, TheCallCommandOpensTheCallWindowOnTheSelectedNumber) {
  PreparePhone();
  Start();
  ASSERT_TRUE(PumpUntil([&] { return app_->GetSyncManager()->IsPhoneDataAvailable(); }));
  Frame().SendCommand(tabcmd::kAddressBook);
  CAddressList* list = Frame().GetTabView()->GetAddressList();
  ASSERT_NE(list, nullptr);
  int row = -1;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    if (list->GetEntry(i)->GetNumber() == "+4917012345") row = i;
  }
  ASSERT_GE(row, 0);
  (void)list->SetItemState(row, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                           plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  ASSERT_TRUE(Frame().CommandState(32849).enabled);
  // The commands' states on the connected phone, and while the call
  // window holds it (the manager is busy): what works with the phone waits.
  struct BusyRow {
    unsigned id;
    bool connected;
    bool busy;
  };
  static const BusyRow kBusyRows[] = {
      {32783, true, false},  // synchronize now
      {32839, true, false},  // messages and modem status
      {32849, true, false},  // call a number
      {32899, true, false},  // the toolbar's call
      {32895, true, false},  // emergency call
      {32896, true, false},  // operator selection
      {32815, true, false},  // telephone profiles
      {57601, true, false},  // import from another phone
      {40002, true, false},  // change a code
      {45002, true, false},  // lock a code
      {32852, true, true},   // the backup is the computer's
      {32832, true, true},   // options
      {32886, true, true},   // the diagnostic tool waits for the phone itself
  };
  for (const BusyRow& row : kBusyRows) EXPECT_EQ(Frame().CommandState(row.id).enabled, row.connected) << row.id;
  const bool follows = Device()->GetModelObject()->SupportsCallProgress() == 1;
  std::uint32_t shown = 0;
  std::string number;
  bool portLeft = false;
  ui.PassOver(179);  // the call window's set-up progress
  (void)ui.RunModal([&] { Frame().SendCommand(32849); return 0; }, [&] {
    EXPECT_TRUE(app_->GetSyncManager()->IsBusy());
    for (const BusyRow& row : kBusyRows) EXPECT_EQ(Frame().CommandState(row.id).enabled, row.busy) << row.id << " busy";
    shown = ui.Active().templateId();
    number = ui.Text(follows ? voicecall::kNumber : calldlg::kNumber);
    portLeft = Frame().IsCallWindowOpen();
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(shown, follows ? voicecall::kTemplate : calldlg::kTemplate);
  EXPECT_EQ(number, "+4917012345");
  EXPECT_TRUE(portLeft);
  EXPECT_FALSE(Frame().IsCallWindowOpen());
  EXPECT_TRUE(phone_->WithState([](nuvtest::PhoneState& state) { return state.calls.empty(); }));
}

}  // namespace
}  // namespace dravinsel

