// The voice call window (7706) on the simulated phone's calls and virtual
// time: the call key with and without a number, answering and rejecting a
// ringing call, ending two calls after the question, hold, swap and
// conference, tones during a call, the mute and volume controls only where
// the phone has them, Close ending every call, the journal records of the
// calls that ended, a phone that stops answering, and numbers that reach
// the phone as dial characters only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/CallListMenu.h"
#include "phonemanager/shell/dialogs/IconMenu.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/calls/CallDlg.h"
#include "phonemanager/ui/calls/VoiceCallDlg.h"
#include "phonemanager/ui/calls/VoiceCallRules.h"
#include "platform/clock/Clock.h"
#include "platform/files/Locations.h"
#include "platform/sound/WaveFile.h"
#include "platform/sound/WaveOut.h"
#include "testing/OracleProcess.h"
#include "platform/ui/UiTypes.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDNO;
using plat::ui::IDOK;
using plat::ui::IDYES;

// Two levels up from the running program and then into "screenshots": for /b/bin/tests that is
// /b/screenshots, whatever directory the test was started from. The link under /proc exists on
// Linux.
std::filesystem::path VoiceCallScreenshot(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "screenshots" / (name + ".png");
}

// A device object whose model is the simulated phone's.
class SimulatedCallDevice : public CPhoneDevice {
 public:
  SimulatedCallDevice(nuvgprs::CLogClient* log, GSM_Generic* model) : CPhoneDevice(log), model_(model) {}
  GSM_Generic* GetModelObject() override { return model_; }

 private:
  // Not owned: it points into the simulated line, so the device has to be destroyed before the
  // line is.
  GSM_Generic* model_;
};

// In the tests here state 0 is an active call and 1 a held one. The id is the number by which the
// window ends a single call, as in AT+CHLD=12 for call 2.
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
  // The base comes first because the rest builds on it. The contact gives the tests a name for
  // +4917012341001, both to look up by name and to see beside a number.
  void SetUp() override {
    TransportFixture::SetUp();
    ui.PassOver(179);  // the progress window of the window's set-up
    auto anna = std::make_unique<CContact>();
    anna->AddNumber("Anna Berger", "+4917012341001", storage::kSim, 1, numtype::kMobile);
    document.AddUser(std::move(anna));
  }
  // The reverse of Connect: the device points into the line's model and goes first, then the line,
  // and the base's part comes last.
  void TearDown() override {
    device_.reset();
    line_.reset();
    TransportFixture::TearDown();
  }
  // Gives the test a new phone in the given state. The commands counted by Count belong to the
  // line, so a second Connect in a test starts counting from zero again.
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
    dlg.SetContext({nullptr, &document, nullptr, [this](int direction) { changed.push_back(direction); },
                    [this](const std::vector<CMessageRecord*>& fresh, bool chooserOpen) {
                      newMessages.push_back({static_cast<unsigned>(fresh.size()), chooserOpen});
                      freshMessages = fresh;
                      return newMessagesAnswer;
                    }});
    dlg.m_number = number;
    return ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      // Lets the events of the opening be handled first, so the script finds the window in its
      // settled state.
      ui.Pump();
      script(dlg);
      // A script may have closed the window, by Cancel or because the phone stopped answering.
      // Cancel is therefore clicked just when a dialog is active and it is the call window.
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
  // The null device's records once `n` rings have been played through: an
  // asynchronous sound opens its output and writes it on a thread of its
  // own, so its record may still be filling when the window's second ends.
  static std::vector<plat::WaveOutRecord> PlayedRings(std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      auto played = plat::NullWaveOutHistory();
      // The size is tested first so that the index is valid. A record counts as complete once its
      // output is closed; before that its byte count may still grow.
      const bool done = played.size() >= n && played[n - 1].closed;
      if (done || std::chrono::steady_clock::now() > until) return played;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Many of the texts looked for end in "\r" to hold the whole command: "AT+CHLD=1" would also be
  // found in "AT+CHLD=11".
  [[nodiscard]] std::size_t Count(const char* what) const { return line_->host().Count(what); }
  [[nodiscard]] std::string Host() const { return line_->host().Text(); }
  void AddJournal(const char* number, int direction, std::time_t time) {
    document.AddCallRecord(std::make_unique<CCallJournalRecord>(0, direction, 0, time, number, ""));
  }
  // Takes the platform's clock and not the system's, so that journal times agree with the virtual
  // time the window works in.
  [[nodiscard]] std::time_t Now() const { return static_cast<std::time_t>(plat::FileTimeToUnix(plat::FileTimeNow())); }

  nuvtest::UiDriver ui;
  CGSMSyncDoc document;
  // The direction of each journal record the window reported, in the order of the reports.
  std::vector<int> changed;
  std::vector<std::pair<unsigned, bool>> newMessages;
  // What the new-message question gets as its answer: IDNO leaves the window open, IDYES makes it
  // close.
  int newMessagesAnswer = plat::ui::IDNO;
  // Plain pointers to messages the document owns; each report replaces the list.
  std::vector<CMessageRecord*> freshMessages;
  // Declared before the device, so that the members' destruction, which runs backwards, also takes
  // the device first.
  std::unique_ptr<infotest::PhoneLine<GSM_Generic>> line_;
  std::unique_ptr<SimulatedCallDevice> device_;
};

// The key works in two steps when the field is empty: the first press fills in a number, the
// second dials it. With an empty journal there is nothing to fill in and the user is told.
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
  // A minute old against an hour for the other, so this one is the latest; that it is a dialled
  // call and not a received one makes no difference.
  AddJournal("0622", CCallJournalRecord::kDialled, Now() - 60);
  (void)Run([&](CVoiceCallDlg&) {
    ui.Click(voicecall::kCallKey);
    EXPECT_EQ(ui.Text(voicecall::kNumber), "0622") << "the latest call's number";
    EXPECT_EQ(Count("ATD"), 0u) << "shown, not dialled";
    ui.Click(voicecall::kCallKey);
    // The semicolon at the end of ATD asks the phone for a voice call.
    EXPECT_EQ(Count("ATD0622;"), 1u) << Host();
  });
}

TEST_F(VoiceCallTest, ARingingCallIsAnsweredByTheCallKeyAndRejectedByHangUp) {
  Connect();
  // The call arrives before the window opens; the second that follows gives the call-list timer
  // time to find it.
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
  // A new phone and a new window, so the rejection is tested without traces of the answered call.
  Connect();
  line_->phone().IncomingCall("0611");
  (void)Run([&](CVoiceCallDlg&) {
    Second();
    ui.Click(voicecall::kHangUpKey);
    // A ringing call is rejected with CHLD=0, unlike an active one, for which the later tests
    // expect CHLD=1 or the call's own number.
    EXPECT_EQ(Count("AT+CHLD=0\r"), 1u) << Host();
  });
}

TEST_F(VoiceCallTest, TwoActiveCallsNoneSelectedAskBeforeHangingUpBoth) {
  nuvtest::PhoneState state;
  state.calls = {PhoneCall(1, 0, "+4917012341001"), PhoneCall(2, 0, "0611")};
  // Two calls can be active at the same time as members of one conference, so both are marked that
  // way.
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
    // One command for both: CHLD=1 without a call number releases the active calls together, which
    // is why the user is asked first.
    EXPECT_EQ(Count("AT+CHLD=1\r"), 1u) << Host();
  });
}

// The selected one of two calls that the phone will not end: the refusal
// is told, then the user is asked whether to end both.
TEST_F(VoiceCallTest, ASelectedCallThatWillNotEndLeadsToTheQuestionAboutAll) {
  nuvtest::PhoneState state;
  state.calls = {PhoneCall(1, 0, "+4917012341001"), PhoneCall(2, 0, "0611")};
  state.calls[0].multiparty = state.calls[1].multiparty = true;
  // Neither the call's own hang-up nor the plain one goes through.
  state.refusedCommands = {{"+CHLD", 3}, {"H", 3}, {"+CHUP", 3}};
  Connect(state);
  (void)Run([&](CVoiceCallDlg& dlg) {
    Second();
    ASSERT_EQ(CountVoiceCalls(dlg.Calls()).active, 2);
    // Selecting a row changes what the hang-up key does: it tries the selected call alone, without
    // asking first.
    ui.SelectRow(1013, 0);
    ui.AnswerNextMessageBox(IDOK);
    // Two boxes come one after the other, so two answers are queued in that order: OK for the
    // refusal, No for the question about both calls.
    ui.AnswerNextMessageBox(IDNO);
    ui.Click(voicecall::kHangUpKey);
    // Without "\r" the pattern matches the selected call's own command as well as the one for all
    // active calls. One match in total shows that after the No nothing further was sent.
    EXPECT_EQ(Count("AT+CHLD=1"), 1u) << "only the selected call's own hang-up went: " << Host();
    ASSERT_EQ(ui.MessageBoxes().size(), 2u) << Host();
    EXPECT_EQ(ui.MessageBoxes()[1].text,
              "You have 2 telephone calls in progress.\nAre you sure you want to end these calls?");
    // Turned down: the calls stay; the window closes with them still there.
    line_->State([](nuvtest::PhoneState& s) { s.refusedCommands.clear(); });
  });
}

TEST_F(VoiceCallTest, HoldSwapAndConferenceGoToThePhoneOnce) {
  nuvtest::PhoneState state;
  // One active and one held call are what both commands need: a swap exchanges them, a conference
  // joins them.
  state.calls = {PhoneCall(1, 0, "0611"), PhoneCall(2, 1, "0622")};
  Connect(state);
  (void)Run([&](CVoiceCallDlg&) {
    Second();
    // The menu command is sent to the window directly, so the test does not depend on the popup
    // being open. CHLD=2 swaps the calls, and CHLD=3 below joins them.
    ui.Active().SendMessage(plat::WM_COMMAND, CCallListMenu::kNextCaller, 0);
    EXPECT_EQ(Count("AT+CHLD=2\r"), 1u) << Host();
    ui.Active().SendMessage(plat::WM_COMMAND, CCallListMenu::kConference, 0);
    EXPECT_EQ(Count("AT+CHLD=3\r"), 1u) << Host();
  });
}

// What the user reads of a swap the network refuses, by the phone's +CME
// number: the call options' texts, and 132 (service option not supported)
// read as "Operation not supported".
TEST_F(VoiceCallTest, ARefusedSwapTellsTheNetworksReason) {
  struct Refusal {
    int cme;
    const char* text;
  };
  for (const Refusal& refusal : {Refusal{132, "Operation not supported"}, Refusal{30, "No network service"},
                                 Refusal{100, "Unknown error"}}) {
    nuvtest::PhoneState state;
    state.calls = {PhoneCall(1, 0, "0611"), PhoneCall(2, 1, "0622")};
    state.refusedCommands = {{"+CHLD", refusal.cme}};
    Connect(state);
    (void)Run([&](CVoiceCallDlg&) {
      Second();
      // The driver lives as long as the test and keeps the boxes of the earlier rounds, so each
      // round compares with the count at its start.
      const std::size_t before = ui.MessageBoxes().size();
      ui.AnswerNextMessageBox(IDOK);
      ui.Active().SendMessage(plat::WM_COMMAND, CCallListMenu::kNextCaller, 0);
      ASSERT_EQ(ui.MessageBoxes().size(), before + 1) << refusal.cme;
      EXPECT_EQ(ui.MessageBoxes().back().text, refusal.text) << refusal.cme;
      line_->State([](nuvtest::PhoneState& s) { s.refusedCommands.clear(); });
    });
  }
}

// "Next caller" on the one ringing call answers it as the call key does:
// the ring stops at once.
TEST_F(VoiceCallTest, NextCallerOnTheRingingCallAnswersAndSilencesIt) {
  Connect();
  line_->phone().IncomingCall("0611");
  (void)Run([&](CVoiceCallDlg& dlg) {
    Second();
    ASSERT_TRUE(dlg.IsRinging());
    ui.Active().SendMessage(plat::WM_COMMAND, CCallListMenu::kNextCaller, 0);
    // With nothing but a ringing call the command becomes ATA and not the CHLD=2 of a swap.
    EXPECT_EQ(Count("ATA\r"), 1u) << Host();
    // No second passes between the command and this check, so the ringing state has to end with
    // the answer itself and not with the next call list.
    EXPECT_FALSE(dlg.IsRinging());
  });
}

// The keypad has two uses. During a call a key sends its tone with AT+VTS; that the number field
// stays empty shows that the same press is not also taken as dialling.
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
  // The window learns what the phone can do from its answers: refusing the mute and volume
  // commands is enough to hide the controls, including the mute indicator.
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
  // The called party answers one second after it starts to ring, in virtual time, so the four
  // seconds below are enough for dialling, alerting and answering.
  state.callSettings.remoteAnswerMs = 1000;
  Connect(state);
  line_->phone().IncomingCall("0699");
  (void)Run([&](CVoiceCallDlg&) {
    // The window has to see the call in one list and miss it in a later one to know that it ended;
    // without this second the call would be gone before it was ever listed.
    Second();
    line_->phone().RemoteHangUp();  // the caller gives up: never answered
    Second();
    ui.Type(voicecall::kNumber, "+4917012341001");
    ui.Click(voicecall::kCallKey);
    Second(4);  // dialling, alerting, answered
    // The other side hangs up, after an answer this time, so the record is completed, while the
    // unanswered call before it is not.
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
  // Two reports, one a record: 0 for the received call, then 1 for the dialled one.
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
  // Each call is ended by its own number, 11 for call 1 and 12 for call 2, so the held call goes
  // as well as the active one.
  EXPECT_EQ(Count("AT+CHLD=11\r"), 1u) << Host();
  EXPECT_EQ(Count("AT+CHLD=12\r"), 1u) << Host();
  EXPECT_TRUE(line_->State([](nuvtest::PhoneState& s) { return s.calls.empty(); }));
}

TEST_F(VoiceCallTest, APhoneThatNoLongerListsItsCallsClosesTheWindow) {
  Connect();
  const int result = Run([&](CVoiceCallDlg&) {
    // The refusal is set after the window has opened, so the list read at the opening succeeds and
    // makes the first of the four AT+CLCC counted at the end.
    line_->State([](nuvtest::PhoneState& s) { s.refusedCommands["+CLCC"] = 100; });
    ui.AnswerNextMessageBox(plat::ui::IDOK);
    Second();
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    // rfind with position 0 can match at the start alone, so this tests the beginning of the text
    // and leaves the rest open.
    EXPECT_EQ(ui.MessageBoxes()[0].text.rfind("The phone is not connected or synchronization has been interrupted.", 0), 0u)
        << ui.MessageBoxes()[0].text;
  });
  // The script never clicked Cancel; the window ended itself with that result after the message.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Count("AT+CLCC\r"), 4u) << "the first list and three tries";
}

TEST_F(VoiceCallTest, NumbersReachThePhoneAsDialCharactersOnly) {
  Connect();
  // The journal text holds more than a number. Keeping the dial characters leaves 0611, 0, 3 and
  // 0800, dialled as "0611030800"; the letters and the semicolon inside must not reach the phone,
  // where they could be read as a further command.
  AddJournal("0611;+CCFC=0,3,\"0800\"", CCallJournalRecord::kReceived, Now() - 60);
  (void)Run([&](CVoiceCallDlg&) {
    ui.Click(voicecall::kCallKey);  // the journal's number
    ui.Click(voicecall::kCallKey);
  });
  EXPECT_EQ(Host().find("CCFC"), std::string::npos) << Host();
  EXPECT_EQ(Count("ATD0611030800;"), 1u) << "the dial characters of it: " << Host();
}

TEST_F(VoiceCallTest, ANameOfTheAddressBookTypedInCallsItsNumber) {
  Connect();
  (void)Run([&](CVoiceCallDlg&) {
    // The typed text is not dialled as it stands: the contact added in SetUp supplies the number
    // for the name.
    ui.Type(voicecall::kNumber, "Anna Berger");
    ui.Click(voicecall::kCallKey);
  });
  EXPECT_EQ(Count("ATD+4917012341001;"), 1u) << Host();
}

// Enter in the number, as the call key: the typed number is dialled.
TEST_F(VoiceCallTest, EnterDialsTheTypedNumber) {
  Connect();
  (void)Run([&](CVoiceCallDlg&) {
    ui.Type(voicecall::kNumber, "0611");
    // The key goes to the control with the focus, so the number field is given it first.
    ui.Control(voicecall::kNumber).setFocus();
    ui.PressKey(Qt::Key_Return);
    EXPECT_EQ(Count("ATD0611;"), 1u) << Host();
  });
}

TEST_F(VoiceCallTest, ARingingCallRingsUntilItIsAnswered) {
  // The ring sound of the install, made by sox; the setting names it once read.
  const std::filesystem::path ring = plat::LocationPath(plat::Location::Install) / "ringin.wav";
  // Makes half a second of mono sound at 11025 samples a second and one byte a sample. That is
  // 5512.5 samples, hence the 5512 bytes expected of the played ring.
  const auto made = nuvtest::RunOracle({"/usr/bin/sox", "-n", "-r", "11025", "-c", "1", "-b", "8", ring.string(),
                                        "synth", "0.5", "sine", "440"},
                                       dataRoot());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The history of the null output is shared by the whole process, so sounds of earlier tests are
  // cleared before counting.
  plat::ClearNullWaveOutHistory();
  Connect();
  line_->phone().IncomingCall("0611");
  (void)Run([&](CVoiceCallDlg& dlg) {
    EXPECT_EQ(dlg.GetRingFile(), ring);
    Second();
    ASSERT_TRUE(dlg.IsRinging());
    // Waits for the first ring to be written out; the virtual second is over long before the sound
    // thread has to be done.
    auto played = PlayedRings(1);
    ASSERT_EQ(played.size(), 1u) << "the ring starts with the incoming call";
    EXPECT_EQ(played[0].format.nSamplesPerSec, 11025u);
    EXPECT_EQ(played[0].bytes, 5512u);
    Second(3);
    EXPECT_EQ(PlayedRings(2).size(), 2u) << "and comes again every three seconds";
    ui.Click(voicecall::kCallKey);
    EXPECT_FALSE(plat::IsWaveSoundPlaying());
    // Longer than the three seconds between two rings, so a ring that had not been stopped would
    // appear as a third record.
    Second(4);
    EXPECT_FALSE(dlg.IsRinging());
    EXPECT_EQ(plat::NullWaveOutHistory().size(), 2u) << "silent once answered";
  });
  // The setting was not written by the test: the window stored the file it found in the install
  // directory.
  EXPECT_EQ(CAppProfile().GetProfileString("Settings", "RingFile", ""), ring.string());

  // A ring file that is not there: the call rings without a sound.
  ASSERT_EQ(CAppProfile().WriteProfileString("Settings", "RingFile", (dataRoot() / "gone.wav").string()), 0u);
  plat::ClearNullWaveOutHistory();
  Connect();
  line_->phone().IncomingCall("0611");
  (void)Run([&](CVoiceCallDlg& dlg) {
    Second();
    EXPECT_TRUE(dlg.IsRinging());
    EXPECT_TRUE(plat::NullWaveOutHistory().empty());
  });
}

// Four journal records become three entries, newest first, numbered from 32832: the number that
// occurs twice with the same type is listed once, at its latest time. A number known to the
// address book is shown with its name.
TEST_F(VoiceCallTest, TheCallMenuOffersTheRecentNumbers) {
  AddJournal("0611", CCallJournalRecord::kReceived, Now() - 400);
  // back() is the record just added, so the state has to be changed before the next one is added.
  document.calls().back()->state = CCallJournalRecord::kNotCompleted;
  AddJournal("+4917012341001", CCallJournalRecord::kReceived, Now() - 300);
  AddJournal("0622", CCallJournalRecord::kDialled, Now() - 200);
  AddJournal("0611", CCallJournalRecord::kReceived, Now() - 100);  // the same number and type again
  document.calls().back()->state = CCallJournalRecord::kNotCompleted;
  Connect();
  (void)Run([&](CVoiceCallDlg&) {
    std::vector<std::string> items;
    std::vector<int> images;
    (void)ui.RunModal([&] { ui.Click(voicecall::kMenuKey); return 0; }, [&] {
      // Runs while the menu is open, inside the click that opened it. The popup has to be
      // dismissed at the end of this script for the click to return.
      plat::ui::PopupMenuWidget* popup = ui.ActivePopup();
      ASSERT_NE(popup, nullptr);
      auto* numbers = dynamic_cast<CIconMenu*>(popup->menu().GetSubMenu(0));
      ASSERT_NE(numbers, nullptr) << "Dial holds the recent numbers";
      for (int i = 0; i < numbers->GetMenuItemCount(); ++i) {
        const CIconMenu::ItemRecord* record = numbers->RecordOf(numbers->GetMenuItemID(i));
        ASSERT_NE(record, nullptr);
        items.push_back(std::to_string(numbers->GetMenuItemID(i)) + " " + record->text);
        images.push_back(record->image);
      }
      EXPECT_EQ(popup->menu().GetDefaultItem(), plat::ui::kNoMenuItem) << "no call, recent numbers: no default";
      popup->Dismiss();
    });
    EXPECT_EQ(items, (std::vector<std::string>{"32832 0611", "32833 0622", "32834 +4917012341001 [Anna Berger]"}));
    // The picture follows the type of call: 9 for the received call that was not completed, 7 for
    // the dialled one, 8 for the received and completed one.
    EXPECT_EQ(images, (std::vector<int>{9, 7, 8}));
    // A right click on the call list opens the same menu.
    bool shown = false;
    (void)ui.RunModal([&] {
      auto& calls = static_cast<QAbstractScrollArea&>(ui.Control(voicecall::kCallList));
      // A list built on a scroll area gets its mouse events at the viewport, so the event is made
      // in the viewport's coordinates and sent there, not to the list itself.
      QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), calls.viewport()->mapToGlobal(QPoint(20, 20)));
      QApplication::sendEvent(calls.viewport(), &click);
      return 0;
    }, [&] {
      shown = ui.ActivePopup() != nullptr;
      if (shown) ui.ActivePopup()->Dismiss();
    });
    EXPECT_TRUE(shown);
    // The id of the third entry. The name is for display; what is dialled is the number alone.
    ui.Active().SendMessage(plat::WM_COMMAND, 32834, 0);
    EXPECT_EQ(Count("ATD+4917012341001;"), 1u) << Host();
  });
}

TEST_F(VoiceCallTest, TheAddressBookKeyTypesTheChosenNumber) {
  auto bruno = std::make_unique<CContact>();
  bruno->AddNumber("Bruno Costa", "+351912345678", storage::kPhone, 3, numtype::kMobile);
  document.AddUser(std::move(bruno));
  Connect();
  (void)Run([&](CVoiceCallDlg& dlg) {
    (void)ui.RunModal([&] { ui.Click(voicecall::kBookKey); return 0; }, [&] {
      // The second row is the contact added in this test, after the one from SetUp.
      ui.SelectRow(1054, 1);
      ui.Click(IDOK);
    });
    EXPECT_EQ(ui.Text(voicecall::kNumber), "+351912345678");
    EXPECT_EQ(dlg.m_name, "Bruno Costa");
    EXPECT_EQ(Count("ATD"), 0u) << "typed, not dialled";
    (void)ui.RunModal([&] { ui.Click(voicecall::kBookKey); return 0; }, [&] { ui.Click(IDCANCEL); });
    EXPECT_EQ(ui.Text(voicecall::kNumber), "+351912345678") << "Cancel changes nothing";
  });
}

// Three windows in turn: one new message answered with Yes, a long message in two parts answered
// with No, and a message that arrives while a call is active.
TEST_F(VoiceCallTest, NewMessagesAreReadOnceAMinuteWithoutCalls) {
  Connect();
  nuvtest::SmsMessage sms;
  sms.address = "+4917012341001";
  sms.text = "Call me back";
  ASSERT_TRUE(line_->phone().IncomingMessage(sms).has_value());
  newMessagesAnswer = IDYES;
  const int result = Run([&](CVoiceCallDlg&) {
    Second(50);
    EXPECT_TRUE(newMessages.empty()) << "not before the minute";
    // 50 and 11 seconds make 61, just past the minute; the check after the 50 shows that the phone
    // is not read earlier.
    Second(11);
    ASSERT_EQ(newMessages.size(), 1u);
    EXPECT_EQ(newMessages[0], (std::pair<unsigned, bool>{1, false}));
  });
  EXPECT_EQ(result, IDCANCEL) << "Yes closes the window";
  ASSERT_EQ(document.messages().size(), 1u);
  EXPECT_EQ(document.messages()[0]->text(), "Call me back");
  ASSERT_EQ(freshMessages.size(), 1u);
  // The same address, not an equal text: the callback gets the document's own messages and no
  // copies.
  EXPECT_EQ(freshMessages[0], document.messages()[0].get());
  EXPECT_EQ(freshMessages[0]->status, 0) << "new to the user";

  // A long message in two parts is one new message, its text whole.
  const std::string first(153, 'a');
  const std::string second = "and the end";
  for (const unsigned part : {1u, 2u}) {
    nuvtest::SmsMessage piece = sms;
    piece.text = part == 1 ? first : second;
    // A common reference, the number of parts and this part's place: the reference of 77 is what
    // lets the two pieces be put together.
    piece.concat = nuvtest::SmsConcat{77, 2, part};
    ASSERT_TRUE(line_->phone().IncomingMessage(piece).has_value());
  }
  newMessages.clear();
  newMessagesAnswer = IDNO;
  (void)Run([&](CVoiceCallDlg&) {
    Second(61);
    ASSERT_EQ(newMessages.size(), 1u);
    // One, although two pieces came in and the message from the first window was in the phone
    // before them.
    EXPECT_EQ(newMessages[0].first, 1u);
  });
  ASSERT_EQ(freshMessages.size(), 1u);
  EXPECT_EQ(freshMessages[0]->text(), first + second);
  EXPECT_EQ(freshMessages[0]->status, 0);

  // During a call the phone is left to the call.
  nuvtest::PhoneState state;
  state.calls = {PhoneCall(1, 0, "0611")};
  Connect(state);
  ASSERT_TRUE(line_->phone().IncomingMessage(sms).has_value());
  newMessages.clear();
  (void)Run([&](CVoiceCallDlg&) {
    Second(61);
    EXPECT_TRUE(newMessages.empty());
    // Not reported could also mean read and kept back; this check shows that the phone was not
    // even asked for its messages.
    EXPECT_EQ(Count("AT+CMGL"), 0u) << Host();
  });
}

// What the progress window said before it went: its texts as it was hidden.
class ProgressTexts : public QObject {
 public:
  // Installed on the application, so it sees the events of every widget and picks out the hiding
  // of the window with template 179. The label texts are read at that moment, while the window
  // still exists. It returns false so that the event goes on to its widget.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(object);
    if (event->type() == QEvent::Hide && widget != nullptr && widget->isWindow() &&
        widget->property("templateId").toInt() == 179) {
      for (const QLabel* label : widget->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    }
    return false;
  }
  std::vector<std::string> texts;
};

// The window's set-up, which talks to the phone, shows "Initialization of
// modem ..." in a progress window that is gone once the window is up.
TEST_F(VoiceCallTest, TheSetUpShowsItsProgressUntilTheWindowIsUp) {
  Connect();
  ProgressTexts progress;
  // Has to be in place before the window is made, since the progress window comes and goes during
  // the set-up, before the script runs.
  qApp->installEventFilter(&progress);
  bool progressGone = false;
  (void)Run([&](CVoiceCallDlg&) {
    // Starts as false outside and is set here, so the final check also fails if the script never
    // ran.
    progressGone = true;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->property("templateId").toInt() == 179) progressGone = false;
    }
  });
  qApp->removeEventFilter(&progress);
  EXPECT_NE(std::find(progress.texts.begin(), progress.texts.end(), "Initialization of modem ..."), progress.texts.end())
      << "no progress window with the set-up's text was shown";
  EXPECT_TRUE(progressGone) << "the progress window stayed over the call window";
}

// Every key and control the window shows lies inside it and over no other:
// the call keys below the keypad, none cut at the window's edge.
TEST_F(VoiceCallTest, TheKeysLieInsideTheWindowAndOverNoOtherControl) {
  Connect();
  (void)Run([&](CVoiceCallDlg& dlg) {
    const QWidget* window = dlg.widget();
    ASSERT_NE(window, nullptr);
    std::vector<std::pair<int, QRect>> shown;
    for (const int id : {700, 701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 714, 715,
                         voicecall::kCallKey, voicecall::kHangUpKey, voicecall::kBookKey, voicecall::kMenuKey,
                         1183, 1192, 1193, 1015, 1186, 1017, 1188, 1194, 1013}) {
      plat::ui::Window* item = dlg.GetDlgItem(id);
      ASSERT_NE(item, nullptr) << id;
      // Hidden controls are left out, since a control that is not shown may share its place with
      // another.
      if (!item->IsWindowVisible()) continue;
      shown.emplace_back(id, item->widget()->geometry());
    }
    // The geometry of a control is relative to its parent, so the window is taken as a rectangle
    // at the origin, not at its place on the screen.
    const QRect inside(QPoint(0, 0), window->size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(inside.contains(shown[i].second)) << shown[i].first << " is cut at the window's edge";
      // Starts after i, so each pair is compared once and no control with itself.
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        // The display area lies in its frame.
        if ((shown[i].first == 1015) != (shown[j].first == 1015) && (shown[i].first == 1189 || shown[j].first == 1189))
          continue;
        EXPECT_FALSE(shown[i].second.intersects(shown[j].second)) << shown[i].first << " over " << shown[j].first;
      }
    }
  });
}

// 3723 seconds are 1 x 3600 + 2 x 60 + 3, so "01:02:03". 90000 shows that hours go on past 24 as
// "25:00:00" and do not start again with a new day.
TEST(CallDurationText, HoursMinutesAndSeconds) {
  struct Case {
    std::uint32_t seconds;
    const char* text;
  } const cases[] = {{0, "00:00:00"}, {75, "00:01:15"}, {3723, "01:02:03"}, {86399, "23:59:59"}, {90000, "25:00:00"}};
  for (const Case& c : cases) EXPECT_EQ(CallDurationText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace dravinsel
