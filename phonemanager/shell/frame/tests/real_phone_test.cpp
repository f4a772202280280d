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
#include "phonemanager/data/contacts/ContactNumber.h"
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
  (void)ui.RunModal([&] {
    Frame().RunVoiceCallWindow(*Device(), "", "");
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
// messages of the last reading; its double click shows the received tab.
TEST_F(RealPhoneTest, NewMessagesPutOneTrayIconWhoseDoubleClickShowsThem) {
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

