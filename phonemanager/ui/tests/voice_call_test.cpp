// The voice call window (7706) on the simulated phone's calls and virtual
// time: the call key with and without a number, answering and rejecting a
// ringing call, ending two calls after the question, hold, swap and
// conference, tones during a call, the mute and volume controls only where
// the phone has them, Close ending every call, the journal records of the
// calls that ended, a phone that stops answering, and numbers that reach
// the phone as dial characters only.
#include <gtest/gtest.h>

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/CallListMenu.h"
#include "phonemanager/ui/calls/CallDlg.h"
#include "phonemanager/ui/calls/VoiceCallDlg.h"
#include "phonemanager/ui/calls/VoiceCallRules.h"
#include "platform/clock/Clock.h"
#include "platform/ui/UiTypes.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDYES;

std::filesystem::path VoiceCallScreenshot(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots" / (name + ".png");
}

// A device object whose model is the simulated phone's.
class SimulatedCallDevice : public CPhoneDevice {
 public:
  SimulatedCallDevice(nuvgprs::CLogClient* log, GSM_Generic* model) : CPhoneDevice(log), model_(model) {}
  GSM_Generic* GetModelObject() override { return model_; }

 private:
  GSM_Generic* model_;
};

nuvtest::Call PhoneCall(int id, int state, const char* number, bool incoming = false) {
  nuvtest::Call call;
  call.id = id;
  call.state = state;
  call.number = number;
  call.incoming = incoming;
  return call;
}

class VoiceCallTest : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    auto anna = std::make_unique<CContact>();
    anna->AddNumber("Anna Berger", "+4917012341001", storage::kSim, 1, numtype::kMobile);
    document.AddUser(std::move(anna));
  }
  void TearDown() override {
    device_.reset();
    line_.reset();
    TransportFixture::TearDown();
  }
  void Connect(const nuvtest::PhoneState& state = {}) {
    device_.reset();
    line_.reset();  // one phone on the port at a time
    line_ = infotest::StatefulLine<GSM_Generic>(log(), state);
    device_ = std::make_unique<SimulatedCallDevice>(log(), &line_->part());
  }
  // Runs the window: `script` once it is open; the window closes with
  // Cancel afterwards unless the script closed it.
  int Run(const std::function<void(CVoiceCallDlg&)>& script, const std::string& number = "") {
    CVoiceCallDlg dlg(nullptr, nullptr, device_.get(), false);
    dlg.SetContext({nullptr, &document, nullptr, [this](int direction) { changed.push_back(direction); }});
    dlg.m_number = number;
    return ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      ui.Pump();
      script(dlg);
      if (ui.ActiveDialog() != nullptr && ui.Active().templateId() == voicecall::kTemplate) ui.Click(IDCANCEL);
    });
  }
  // One second of the window's life: its call-list timer runs.
  void Second(int seconds = 1) {
    for (int i = 0; i < seconds; ++i) {
      plat::Sleep(1000);
      ui.Pump();
    }
  }
  [[nodiscard]] std::size_t Count(const char* what) const { return line_->host().Count(what); }
  [[nodiscard]] std::string Host() const { return line_->host().Text(); }
  void AddJournal(const char* number, int direction, std::time_t time) {
    document.AddCallRecord(std::make_unique<CCallJournalRecord>(0, direction, 0, time, number, ""));
  }
  [[nodiscard]] std::time_t Now() const { return static_cast<std::time_t>(plat::FileTimeToUnix(plat::FileTimeNow())); }

  nuvtest::UiDriver ui;
  CGSMSyncDoc document;
  std::vector<int> changed;
  std::unique_ptr<infotest::PhoneLine<GSM_Generic>> line_;
  std::unique_ptr<SimulatedCallDevice> device_;
};

TEST_F(VoiceCallTest, TheCallKeyWithoutANumberFillsInTheLatestJournalNumber) {
  Connect();
  (void)Run([&](CVoiceCallDlg&) {
    ui.AnswerNextMessageBox(plat::ui::IDOK);
    ui.Click(voicecall::kCallKey);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text, "Please enter a number") << "an empty journal";
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), VoiceCallScreenshot("voice_call_idle")));
  });
  AddJournal("0611", CCallJournalRecord::kReceived, Now() - 3600);
  AddJournal("0622", CCallJournalRecord::kDialled, Now() - 60);
  (void)Run([&](CVoiceCallDlg&) {
    ui.Click(voicecall::kCallKey);
    EXPECT_EQ(ui.Text(voicecall::kNumber), "0622") << "the latest call's number";
    EXPECT_EQ(Count("ATD"), 0u) << "shown, not dialled";
    ui.Click(voicecall::kCallKey);
    EXPECT_EQ(Count("ATD0622;"), 1u) << Host();
  });
}

TEST_F(VoiceCallTest, ARingingCallIsAnsweredByTheCallKeyAndRejectedByHangUp) {
  Connect();
  line_->phone().IncomingCall("+4917012341001");
  (void)Run([&](CVoiceCallDlg& dlg) {
    Second();
    ASSERT_EQ(dlg.Calls().size(), 1u);
    EXPECT_TRUE(dlg.IsRinging());
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), VoiceCallScreenshot("voice_call_ringing")));
    ui.Click(voicecall::kCallKey);
    EXPECT_EQ(Count("ATA\r"), 1u) << Host();
    Second();
    EXPECT_FALSE(dlg.IsRinging());
  });
  Connect();
  line_->phone().IncomingCall("0611");
  (void)Run([&](CVoiceCallDlg&) {
    Second();
    ui.Click(voicecall::kHangUpKey);
    EXPECT_EQ(Count("AT+CHLD=0\r"), 1u) << Host();
  });
}

TEST_F(VoiceCallTest, TwoActiveCallsNoneSelectedAskBeforeHangingUpBoth) {
  nuvtest::PhoneState state;
  state.calls = {PhoneCall(1, 0, "+4917012341001"), PhoneCall(2, 0, "0611")};
  state.calls[0].multiparty = state.calls[1].multiparty = true;
  Connect(state);
  (void)Run([&](CVoiceCallDlg& dlg) {
    Second();
    ASSERT_EQ(CountVoiceCalls(dlg.Calls()).active, 2);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), VoiceCallScreenshot("voice_call_two_calls")));
    ui.AnswerNextMessageBox(IDYES);
    ui.Click(voicecall::kHangUpKey);
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text,
              "You have 2 telephone calls in progress.\nAre you sure you want to end these calls?");
    EXPECT_EQ(Count("AT+CHLD=1\r"), 1u) << Host();
  });
}

TEST_F(VoiceCallTest, HoldSwapAndConferenceGoToThePhoneOnce) {
  nuvtest::PhoneState state;
  state.calls = {PhoneCall(1, 0, "0611"), PhoneCall(2, 1, "0622")};
  Connect(state);
  (void)Run([&](CVoiceCallDlg&) {
    Second();
    ui.Active().SendMessage(plat::WM_COMMAND, CCallListMenu::kNextCaller, 0);
    EXPECT_EQ(Count("AT+CHLD=2\r"), 1u) << Host();
    ui.Active().SendMessage(plat::WM_COMMAND, CCallListMenu::kConference, 0);
    EXPECT_EQ(Count("AT+CHLD=3\r"), 1u) << Host();
  });
}

TEST_F(VoiceCallTest, KeysDuringACallSendTonesAndLeaveTheNumber) {
  nuvtest::PhoneState state;
  state.calls = {PhoneCall(1, 0, "0611")};
  Connect(state);
  (void)Run([&](CVoiceCallDlg&) {
    Second();
    ui.Click(voicecall::kFirstKey + 4);   // "4"
    ui.Click(voicecall::kFirstKey + 14);  // "#"
    EXPECT_EQ(Count("AT+VTS=\"4\"\r"), 1u) << Host();
    EXPECT_EQ(Count("AT+VTS=\"#\"\r"), 1u) << Host();
    EXPECT_EQ(ui.Text(voicecall::kNumber), "");
  });
}

TEST_F(VoiceCallTest, MuteAndVolumeOnlyWhereThePhoneHasThem) {
  Connect();
  (void)Run([&](CVoiceCallDlg&) {
    EXPECT_TRUE(ui.IsVisible(voicecall::kMute));
    EXPECT_TRUE(ui.IsVisible(voicecall::kVolume));
  });
  nuvtest::PhoneState state;
  state.refusedCommands = {{"+CMUT", 4}, {"+CLVL", 4}};
  Connect(state);
  (void)Run([&](CVoiceCallDlg&) {
    EXPECT_FALSE(ui.IsVisible(voicecall::kMute));
    EXPECT_FALSE(ui.IsVisible(voicecall::kMuteIndicator));
    EXPECT_FALSE(ui.IsVisible(voicecall::kVolume));
  });
}

TEST_F(VoiceCallTest, CallsThatEndBecomeJournalRecords) {
  nuvtest::PhoneState state;
  state.callSettings.remoteAnswerMs = 1000;
  Connect(state);
  line_->phone().IncomingCall("0699");
  (void)Run([&](CVoiceCallDlg&) {
    Second();
    line_->phone().RemoteHangUp();  // the caller gives up: never answered
    Second();
    ui.Type(voicecall::kNumber, "+4917012341001");
    ui.Click(voicecall::kCallKey);
    Second(4);  // dialling, alerting, answered
    line_->phone().RemoteHangUp();
    Second();
  });
  ASSERT_EQ(document.calls().size(), 2u);
  const CCallJournalRecord& missed = *document.calls()[0];
  EXPECT_EQ(missed.number, "0699");
  EXPECT_EQ(missed.direction, CCallJournalRecord::kReceived);
  EXPECT_EQ(missed.state, CCallJournalRecord::kNotCompleted);
  const CCallJournalRecord& made = *document.calls()[1];
  EXPECT_EQ(made.number, "+4917012341001");
  EXPECT_EQ(made.direction, CCallJournalRecord::kDialled);
  EXPECT_EQ(made.state, CCallJournalRecord::kCompleted);
  EXPECT_EQ(changed, (std::vector<int>{0, 1})) << "each saved as it came";
}

TEST_F(VoiceCallTest, CloseEndsEveryCall) {
  nuvtest::PhoneState state;
  state.calls = {PhoneCall(1, 0, "0611"), PhoneCall(2, 1, "0622")};
  Connect(state);
  const int result = Run([&](CVoiceCallDlg&) {
    Second();
    ui.Click(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Count("AT+CHLD=11\r"), 1u) << Host();
  EXPECT_EQ(Count("AT+CHLD=12\r"), 1u) << Host();
  EXPECT_TRUE(line_->State([](nuvtest::PhoneState& s) { return s.calls.empty(); }));
}

TEST_F(VoiceCallTest, APhoneThatNoLongerListsItsCallsClosesTheWindow) {
  Connect();
  const int result = Run([&](CVoiceCallDlg&) {
    line_->State([](nuvtest::PhoneState& s) { s.refusedCommands["+CLCC"] = 100; });
    ui.AnswerNextMessageBox(plat::ui::IDOK);
    Second();
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Count("AT+CLCC\r"), 4u) << "the first list and three tries";
}

TEST_F(VoiceCallTest, NumbersReachThePhoneAsDialCharactersOnly) {
  Connect();
  AddJournal("0611;+CCFC=0,3,\"0800\"", CCallJournalRecord::kReceived, Now() - 60);
  (void)Run([&](CVoiceCallDlg&) {
    ui.Click(voicecall::kCallKey);  // the journal's number
    ui.Click(voicecall::kCallKey);
  });
  EXPECT_EQ(Host().find("CCFC"), std::string::npos) << Host();
  EXPECT_EQ(Count("ATD0611030800;"), 1u) << "the dial characters of it: " << Host();
}

TEST(CallDurationText, HoursMinutesAndSeconds) {
  struct Case {
    std::uint32_t seconds;
    const char* text;
  } const cases[] = {{0, "00:00:00"}, {75, "00:01:15"}, {3723, "01:02:03"}, {86399, "23:59:59"}, {90000, "25:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(CallDurationText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace dravinsel
