// "Telephony options" on the phone simulator: the sheet's reading shows what
// the phone holds and survives a refused function; each page sends exactly
// what the user changed (the simulator's log of what the host wrote) and
// puts a refused function back; forwarding numbers that are no dial
// numbers never reach the phone; the barring code is written once per
// command, not after a refusal, and never traced.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <algorithm>

#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/shell/dialogs/tests/FakeShell.h"
#include "phonemanager/ui/calls/CallOptionRules.h"
#include "phonemanager/ui/calls/CallOptionSheet.h"
#include "platform/ui/UiTypes.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using plat::ui::IDOK;
using Forwarding = CCallOptionPage_Forwarding;

// The build chooses the folder: NUV_SCREENSHOT_DIR when it is defined, otherwise the system's
// temporary directory. The macro has to expand to something a path can be built from. Nothing
// makes the name unique, so two screenshots given the same name end up at the same path.
std::filesystem::path CallSheetScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// A subscription with call waiting on, forwarding when busy (international
// number) and on no reply after 25 s, incoming calls barred when roaming
// and international calls barred; the barring password is 4321.
nuvtest::PhoneState SubscribedPhone() {
  nuvtest::PhoneState state;
  state.callSettings.waitingClasses = 1;
  // The fields are the reason, the class, whether the forwarding is active, the number and the
  // delay. The second entry therefore makes row 2 of the Forwarding page ticked, with 0301234 and
  // a delay of 25. Reasons 0 and 3 have no entry and read as unticked. The case tables below count
  // changes from this state, so editing it shifts what they must expect.
  state.callSettings.forwardings = {{1, 1, true, "+4930111222", 20}, {2, 1, true, "0301234", 25}};
  // One facility in each direction, so both barring lists start on a row other than None. A list
  // put back after a refusal can then be told from one that was never filled.
  state.sim.barred = {"IR", "OI"};
  state.sim.barringPassword = "4321";
  return state;
}

// Joins a simulated phone, a frame and the UI driver. The usual order is Connect, then RunSheet,
// with Mark taken inside the script just before the click under test and SentSince read after it.
// Sheets get a raw pointer to the model inside line_, so no sheet may outlive the line; RunSheet
// keeps its sheet local for that reason.
class CallOptionsTest : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    ui.PassOver(179);  // the progress window of reading and applying
  }
  void TearDown() override {
    line_.reset();  // before the trace it writes to
    TransportFixture::TearDown();
  }
  // The explicit reset matters because an assignment builds the new line before it destroys the
  // old one, which would put two phones on the port for a moment. Calling this again inside a loop
  // also gives the next case a fresh state, with nothing left from the commands of the case
  // before.
  void Connect(const nuvtest::PhoneState& state = SubscribedPhone()) {
    line_.reset();  // one phone on the port at a time
    line_ = infotest::StatefulLine<CGSMInfo_Generic>(log(), state);
  }
  // Null when no line is connected; the refusal test uses this to open the sheet without a model.
  CGSMInfo_Generic* Model() { return line_ ? &line_->part() : nullptr; }

  // The AT command lines the host wrote from `mark` on (a byte offset of
  // the host's log), without "AT" and the line end.
  std::vector<std::string> SentSince(std::size_t mark) const {
    // Cuts the text at carriage returns and strips one leading "AT", so "AT+CLIR=1\r" becomes
    // "+CLIR=1". A bare "AT" becomes empty and is left out. A last piece without a carriage return
    // is taken up to the end of the log, after which `at` lies past the size and the loop stops.
    std::vector<std::string> lines;
    const std::string text = line_->host().Text();
    std::size_t at = mark;
    while (at < text.size()) {
      std::size_t end = text.find('\r', at);
      if (end == std::string::npos) end = text.size();
      std::string command = text.substr(at, end - at);
      if (command.rfind("AT", 0) == 0) command.erase(0, 2);
      if (!command.empty()) lines.push_back(command);
      at = end + 1;
    }
    return lines;
  }
  // The current length of the host's log. It needs a connected line, and it goes stale when
  // Connect replaces that line, because the new line has its own log.
  [[nodiscard]] std::size_t Mark() const { return line_->host().Text().size(); }

  // Runs the sheet: `script` with the sheet up (the General page shown).
  void RunSheet(const std::function<void(CCallOptionSheet&)>& script) {
    CCallOptionSheet sheet(callsheet::kCaption, Model(), {&frame, nullptr, nullptr}, frame.MainWindow());
    // The first function blocks in DoModal while the second one drives the open sheet. A script
    // may close the sheet itself with OK, so Cancel is clicked only if a dialog is still up. The
    // result is dropped: the tests judge by the commands sent, the controls and the message boxes.
    const int result = ui.RunModal([&] { return sheet.DoModal(); }, [&] {
      script(sheet);
      if (ui.ActiveDialog() != nullptr) ui.Click(plat::ui::IDCANCEL);
    });
    (void)result;
  }
  // Shows page `page` of the sheet.
  void ShowPage(CCallOptionSheet& sheet, int page) {
    sheet.SetActivePage(page);
    ui.Pump();
  }
  // Apply, answering the PIN2 dialog with `code` when it comes.
  void ApplyWithCode(const std::string& code) {
    // Apply does not return until the code dialog it opens is closed, so the click has to run as a
    // modal call of its own, nested in that of the sheet. The second function then fills in and
    // confirms the inner dialog. The 0 merely satisfies RunModal, which wants a result.
    ui.RunModal([&] {
      ui.Click(plat::ui::PropertySheet::kApplyId);
      return 0;
    }, [&] {
      EXPECT_EQ(ui.Active().templateId(), 7705u);
      ui.Type(1177, code);
      ui.Click(IDOK);
    });
  }
  // Texts only, so a test can compare the whole list at once and thereby also check that no
  // further box appeared.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  nuvtest::UiDriver ui;
  dialogtest::FakeFrame frame;
  std::unique_ptr<infotest::PhoneLine<CGSMInfo_Generic>> line_;
};

TEST_F(CallOptionsTest, TheSheetShowsWhatThePhoneHolds) {
  Connect();
  RunSheet([&](CCallOptionSheet& sheet) {
    EXPECT_EQ(ui.Active().templateId(), CCallOptionPage_General::kTemplate);
    EXPECT_TRUE(ui.IsChecked(CCallOptionPage_General::kWaiting));
    EXPECT_EQ(ui.Text(CCallOptionPage_General::kClir), "Initial");
    // Filling the controls from the phone must not count as a user's change, or Apply would be
    // enabled as soon as the sheet opens.
    EXPECT_FALSE(ui.IsEnabled(plat::ui::PropertySheet::kApplyId)) << "nothing changed yet";
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), CallSheetScreenshot("call_options_general")));
    ShowPage(sheet, 1);
    EXPECT_EQ(ui.Active().templateId(), Forwarding::kTemplate);
    EXPECT_FALSE(ui.IsChecked(Forwarding::kChecks[0]));
    EXPECT_EQ(ui.Text(Forwarding::kNumbers[0]), "");
    EXPECT_TRUE(ui.IsChecked(Forwarding::kChecks[1]));
    EXPECT_EQ(ui.Text(Forwarding::kNumbers[1]), "+4930111222");
    EXPECT_TRUE(ui.IsChecked(Forwarding::kChecks[2]));
    EXPECT_EQ(ui.Text(Forwarding::kNumbers[2]), "0301234");
    EXPECT_EQ(ui.Text(Forwarding::kDelay), "25");
    EXPECT_FALSE(ui.IsChecked(Forwarding::kChecks[3]));
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), CallSheetScreenshot("call_options_forwarding")));
    ShowPage(sheet, 2);
    EXPECT_EQ(ui.Text(CCallOptionPage_Baring::kIncoming), "All if roaming");
    EXPECT_EQ(ui.Text(CCallOptionPage_Baring::kOutgoing), "All international ones");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), CallSheetScreenshot("call_options_barring")));
  });
  EXPECT_TRUE(ui.MessageBoxes().empty());
  // Waiting and CLIR take one command each and the four forwarding reasons one each. Barring asks
  // facility by facility and stops at the first active one: AI is off and IR on, so two commands
  // for incoming; AO is off and OI on, so two for outgoing, and OX is not asked. That makes 1 + 1
  // + 4 + 2 + 2 = 10 commands for eight functions.
  const std::vector<std::string> reading = {
      "+CCWA=0,2",        "+CLIR?",           "+CCFC=0,2",        "+CCFC=1,2",       "+CCFC=2,2",
      "+CCFC=3,2",        "+CLCK=\"AI\",2",   "+CLCK=\"IR\",2",   "+CLCK=\"AO\",2",  "+CLCK=\"OI\",2"};
  EXPECT_EQ(SentSince(0), reading) << "eight functions, the barring ones until the first active facility";
}

TEST_F(CallOptionsTest, AFunctionThePhoneRefusesGivesOneMessageAndTheOthersStillRead) {
  nuvtest::PhoneState state = SubscribedPhone();
  state.refusedCommands["+CCWA"] = 4;
  Connect(state);
  // The answer has to be queued before the sheet opens, because reading can raise the box before
  // the script gets its turn.
  ui.AnswerNextMessageBox(IDOK);
  RunSheet([&](CCallOptionSheet& sheet) {
    EXPECT_FALSE(ui.IsChecked(CCallOptionPage_General::kWaiting));
    ShowPage(sheet, 1);
    EXPECT_EQ(ui.Text(Forwarding::kNumbers[1]), "+4930111222") << "the steps after it read";
    ShowPage(sheet, 2);
    EXPECT_EQ(ui.Text(CCallOptionPage_Baring::kOutgoing), "All international ones");
  });
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"An error has occurred during the reading of the function status: Call Waiting"});
  // The same count as in an undisturbed reading: the refused command was written as well, and it
  // is neither repeated nor does it cut the reading short.
  EXPECT_EQ(SentSince(0).size(), 10u);

  // Without a model every function says so and nothing is sent.
  line_.reset();
  // Forgets the box of the first half, so that the count below covers only the sheet without a
  // model.
  ui.ClearRecords();
  // One queued answer per reading step, since without a model all eight fail. The last text, for
  // outgoing barring, also fixes the order in which the functions are read.
  for (int i = 0; i < callsheet::kReadSteps; ++i) ui.AnswerNextMessageBox(IDOK);
  RunSheet([&](CCallOptionSheet&) { ui.Click(IDOK); });
  ASSERT_EQ(ui.MessageBoxes().size(), 8u);
  EXPECT_EQ(ui.MessageBoxes()[7].text, "An error has occurred during the reading of the function status: Call Baring outgoing");
}

TEST_F(CallOptionsTest, TheGeneralPageSendsWhatChanged) {
  // The rows of the CLIR list and the values sent do not run in step: row 1, "No", sends 2 and row
  // 2, "Yes", sends 1. The box starts ticked, so a case with `tick` true leaves call waiting
  // unchanged and expects no +CCWA.
  struct Case {
    const char* what;
    bool tick;      // the call-waiting box after the change
    int clirIndex;  // -1: left alone
    std::vector<std::string> sent;
  } const cases[] = {
      {"CLIR Yes hides the number", true, 2, {"+CLIR=1"}},
      {"CLIR No shows it", true, 1, {"+CLIR=2"}},
      {"call waiting off", false, -1, {"+CCWA=0,0"}},
      {"both", false, 2, {"+CCWA=0,0", "+CLIR=1"}},
      {"nothing changed", true, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connect();
    RunSheet([&](CCallOptionSheet&) {
      const std::size_t mark = Mark();
      ui.SetCheck(CCallOptionPage_General::kWaiting, c.tick);
      if (c.clirIndex >= 0) ui.SelectRow(CCallOptionPage_General::kClir, c.clirIndex);
      // Apply must be enabled exactly when something differs from the reading: a CLIR row was
      // picked or the box was cleared. For the last case this also shows that setting the box to
      // the state it already has is no change.
      EXPECT_EQ(ui.IsEnabled(plat::ui::PropertySheet::kApplyId), c.clirIndex >= 0 || !c.tick);
      ui.Click(plat::ui::PropertySheet::kApplyId);
      EXPECT_EQ(SentSince(mark), c.sent);
      EXPECT_FALSE(ui.IsEnabled(plat::ui::PropertySheet::kApplyId)) << "applied";
      // A second mark, because the first would still include what Apply sent. A successful Apply
      // has to become the new starting point for comparison; otherwise OK would send the same
      // commands again.
      const std::size_t again = Mark();
      ui.Click(IDOK);
      EXPECT_EQ(SentSince(again), std::vector<std::string>{}) << "OK sends nothing already sent";
    });
    EXPECT_TRUE(ui.MessageBoxes().empty());
    // Looks into the simulator's own state, so the test proves that the phone took the setting and
    // not merely that a command was written.
    EXPECT_EQ(line_->State([](nuvtest::PhoneState& s) { return s.callSettings.waitingClasses; }), c.tick ? 1 : 0);
  }
}

TEST_F(CallOptionsTest, ARefusedSettingShowsThePhonesReasonAndPutsItsControlBack) {
  Connect();
  RunSheet([&](CCallOptionSheet&) {
    // Set only once the sheet is up, so the opening reading of CLIR succeeds and the refusal hits
    // the write alone. The box then has a good value to be compared with.
    line_->State([](nuvtest::PhoneState& s) { s.refusedCommands["+CLIR"] = 3; });
    ui.SetCheck(CCallOptionPage_General::kWaiting, false);
    ui.SelectRow(CCallOptionPage_General::kClir, 2);
    ui.AnswerNextMessageBox(IDOK);
    const std::size_t mark = Mark();
    ui.Click(plat::ui::PropertySheet::kApplyId);
    // These two writes are all the traffic of the Apply. No query follows the refusal, so the list
    // goes back to "Initial" from what the sheet had already read.
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{"+CCWA=0,0", "+CLIR=1"})) << "the other function still went";
    EXPECT_EQ(ui.Text(CCallOptionPage_General::kClir), "Initial") << "back to what the phone holds";
    EXPECT_FALSE(ui.IsChecked(CCallOptionPage_General::kWaiting)) << "the accepted change stays";
  });
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "An error has occurred during the setting of the status for the function: CLIR\n"
                            "Error: Prohibited operation"});
}

TEST_F(CallOptionsTest, TheForwardingPageRegistersEnablesDisablesAndErases) {
  // In the expected +CCFC the second value is the action: 3 registers, 0 disables and 4 erases.
  // The number is followed by 145 if it starts with a plus, else by 129. Registering also switches
  // the forwarding on, so a number entered with the box unticked needs a second command with 0.
  // The delay is sent in seconds: row 1 gives 10 and row 5 gives 30.
  struct Case {
    const char* what;
    int reason;
    int tick;            // -1: left alone, else the box's new state
    const char* number;  // null: left alone
    int delay;           // -1: left alone
    std::vector<std::string> sent;
    bool shownTicked;
    const char* shownNumber;
  } const cases[] = {
      {"a new international number", 0, 1, "+33 6 12 34 56 78", -1, {"+CCFC=0,3,\"+33612345678\",145,1"}, true,
       "+33612345678"},
      {"a national number registered, not enabled", 3, -1, "0612345678", -1,
       {"+CCFC=3,3,\"0612345678\",129,1", "+CCFC=3,0"}, false, "0612345678"},
      {"disabled", 1, 0, nullptr, -1, {"+CCFC=1,0"}, false, "+4930111222"},
      {"cleared: erased", 1, -1, "", -1, {"+CCFC=1,4"}, false, ""},
      {"no reply with its delay", 2, -1, "0309999", 1, {"+CCFC=2,3,\"0309999\",129,1,,,10"}, true, "0309999"},
      {"the delay alone registers again", 2, -1, nullptr, 5, {"+CCFC=2,3,\"0301234\",129,1,,,30"}, true, "0301234"},
      {"ticked without a number: nothing to send", 0, 1, nullptr, -1, {}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connect();
    RunSheet([&](CCallOptionSheet& sheet) {
      ShowPage(sheet, 1);
      const auto r = static_cast<std::size_t>(c.reason);
      // Retyping or clearing a number does not need the box to be touched. The erased case leaves
      // it alone and still expects it unticked afterwards, because without a number there is
      // nothing left to be active.
      if (c.tick >= 0) ui.SetCheck(Forwarding::kChecks[r], c.tick != 0);
      if (c.number != nullptr) ui.Retype(Forwarding::kNumbers[r], c.number);
      if (c.delay >= 0) ui.SelectRow(Forwarding::kDelay, c.delay);
      // Holds for the case with nothing to send too: ticking a box is a change to the page, even
      // though without a number it leads to no command.
      EXPECT_TRUE(ui.IsEnabled(plat::ui::PropertySheet::kApplyId));
      const std::size_t mark = Mark();
      ui.Click(plat::ui::PropertySheet::kApplyId);
      EXPECT_EQ(SentSince(mark), c.sent);
      EXPECT_EQ(ui.IsChecked(Forwarding::kChecks[r]), c.shownTicked);
      EXPECT_EQ(ui.Text(Forwarding::kNumbers[r]), c.shownNumber);
      // The first Apply must move the page's idea of what the phone holds, including after a
      // register and disable pair. If it did not, this click would write the same commands again.
      const std::size_t again = Mark();
      ui.Click(plat::ui::PropertySheet::kApplyId);
      EXPECT_EQ(SentSince(again), std::vector<std::string>{}) << "a second apply has nothing to send";
    });
    EXPECT_TRUE(ui.MessageBoxes().empty()) << (ui.MessageBoxes().empty() ? "" : ui.MessageBoxes()[0].text);
  }
  // What the phone holds after the last registration reads back in a new sheet.
  Connect();
  // OK applies as Apply does. There is no Connect between the two sheets, so the second one can
  // learn the number only by reading it from the same simulated phone.
  RunSheet([&](CCallOptionSheet& sheet) {
    ShowPage(sheet, 1);
    ui.SetCheck(Forwarding::kChecks[0], true);
    ui.Retype(Forwarding::kNumbers[0], "+4940555");
    ui.Click(IDOK);
  });
  RunSheet([&](CCallOptionSheet& sheet) {
    ShowPage(sheet, 1);
    EXPECT_TRUE(ui.IsChecked(Forwarding::kChecks[0]));
    EXPECT_EQ(ui.Text(Forwarding::kNumbers[0]), "+4940555");
  });
}

TEST_F(CallOptionsTest, ForwardingNumbersThatAreNoDialNumbersNeverReachThePhone) {
  // Each entry breaks a different part of the rule or combines several: a semicolon, a quote,
  // letters, a line end, a plus that is not in front, and a length of 32. The number travels
  // inside quotes in +CCFC, so a quote would end the argument early, and a carriage return would
  // end the whole command line.
  const std::string refused[] = {"0612;+CLCK=\"SC\",0,\"0000\"", "06\"12", "0612abc", "call me", "06\r12",
                                 "0+612", std::string(32, '1')};
  for (const std::string& number : refused) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(calloptions::ForwardingDialNumber(number));
    if (number.find('\r') != std::string::npos) continue;  // typed, it would be the Enter key
    Connect();
    ui.ClearRecords();
    ui.AnswerNextMessageBox(IDOK);
    RunSheet([&](CCallOptionSheet& sheet) {
      ShowPage(sheet, 1);
      // A good number for reason 3 next to a bad one for reason 0. OK must check all the numbers
      // before it writes the first; checking each just before its own command could leave the
      // phone with half of the changes.
      ui.Retype(Forwarding::kNumbers[3], "0612345678");
      ui.Retype(Forwarding::kNumbers[0], number);
      const std::size_t mark = Mark();
      ui.Click(IDOK);
      EXPECT_EQ(SentSince(mark), std::vector<std::string>{}) << "not even the good number of another reason";
      // A failed ASSERT leaves only this script, not the test. Here the sheet stays open, and
      // RunSheet then closes it with Cancel; the single box counted below shows that Cancel does
      // not check the numbers again.
      ASSERT_NE(ui.ActiveDialog(), nullptr) << "the sheet stays open on the number";
      EXPECT_EQ(ui.Active().templateId(), Forwarding::kTemplate);
    });
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_NE(ui.MessageBoxes()[0].text.find("Call Forwarding (unconditional)"), std::string::npos);
  }
  // Spaces, brackets, hyphens, dots and slashes are dropped while the digits between them stay, so
  // the 0 in "(0)" is kept: +33, 0, 6, 12, 34, 56 joins to +3306123456. Star and hash count as
  // dial characters.
  EXPECT_EQ(calloptions::ForwardingDialNumber("+33 (0)6-12.34/56"), "+3306123456");
  EXPECT_EQ(calloptions::ForwardingDialNumber("*21#"), "*21#");
  // The longest number accepted, 31 characters, against the 32 refused above.
  EXPECT_EQ(calloptions::ForwardingDialNumber(std::string(31, '1')), std::string(31, '1'));
}

TEST_F(CallOptionsTest, BarringSendsEveryFacilityOfAChoiceWithTheCode) {
  // The rows for incoming are none, AI and IR; for outgoing none, AO, OI and OX. A choice writes
  // every facility of its direction in that order, 1 for the chosen one and 0 for the others. From
  // {IR, OI}, incoming row 1 sends AI on and IR off, which leaves {AI, OI}: the other direction is
  // neither written nor changed.
  struct Case {
    const char* what;
    int incoming;  // -1: left alone
    int outgoing;
    std::vector<std::string> sent;
    std::set<std::string> barred;
  } const cases[] = {
      {"incoming all if roaming -> all", 1, -1, {"+CLCK=\"AI\",1,\"4321\"", "+CLCK=\"IR\",0,\"4321\""}, {"AI", "OI"}},
      {"incoming none", 0, -1, {"+CLCK=\"AI\",0,\"4321\"", "+CLCK=\"IR\",0,\"4321\""}, {"OI"}},
      {"outgoing all except home",
       -1,
       3,
       {"+CLCK=\"AO\",0,\"4321\"", "+CLCK=\"OI\",0,\"4321\"", "+CLCK=\"OX\",1,\"4321\""},
       {"IR", "OX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connect();
    RunSheet([&](CCallOptionSheet& sheet) {
      ShowPage(sheet, 2);
      if (c.incoming >= 0) ui.SelectRow(CCallOptionPage_Baring::kIncoming, c.incoming);
      if (c.outgoing >= 0) ui.SelectRow(CCallOptionPage_Baring::kOutgoing, c.outgoing);
      const std::size_t mark = Mark();
      ApplyWithCode("4321");
      EXPECT_EQ(SentSince(mark), c.sent);
    });
    EXPECT_TRUE(ui.MessageBoxes().empty());
    EXPECT_EQ(line_->State([](nuvtest::PhoneState& s) { return s.sim.barred; }), c.barred);
  }
  // "All if roaming" from none: AI off, IR on, both with the code.
  nuvtest::PhoneState open = SubscribedPhone();
  // The default phone already bars IR, so picking row 2 there would be no change and would send
  // nothing. With no facility active the list starts on None and the choice becomes a real one.
  open.sim.barred.clear();
  Connect(open);
  RunSheet([&](CCallOptionSheet& sheet) {
    ShowPage(sheet, 2);
    EXPECT_EQ(ui.Text(CCallOptionPage_Baring::kIncoming), "None");
    ui.SelectRow(CCallOptionPage_Baring::kIncoming, 2);
    const std::size_t mark = Mark();
    ApplyWithCode("4321");
    EXPECT_EQ(SentSince(mark), (std::vector<std::string>{"+CLCK=\"AI\",0,\"4321\"", "+CLCK=\"IR\",1,\"4321\""}));
  });
}

TEST_F(CallOptionsTest, AWrongCodeIsSentOnceStopsTheBarringAndIsNeverTraced) {
  Connect();
  ui.AnswerNextMessageBox(IDOK);
  RunSheet([&](CCallOptionSheet& sheet) {
    ShowPage(sheet, 2);
    // Both directions are changed, so that the test can see the refusal of the first stop the
    // second as well. A further try with the same wrong code would use up another attempt at the
    // password.
    ui.SelectRow(CCallOptionPage_Baring::kIncoming, 1);
    ui.SelectRow(CCallOptionPage_Baring::kOutgoing, 1);
    const std::size_t mark = Mark();
    ApplyWithCode("9876");
    EXPECT_EQ(SentSince(mark), std::vector<std::string>{"+CLCK=\"AI\",1,\"9876\""})
        << "written once; neither IR nor the outgoing facilities follow";
    EXPECT_EQ(ui.Text(CCallOptionPage_Baring::kIncoming), "All if roaming") << "back to what the phone holds";
    EXPECT_EQ(ui.Text(CCallOptionPage_Baring::kOutgoing), "All international ones");
  });
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "An error has occurred during the setting of the status for the function: Call Barring "
                            "incoming\nError: Wrong password"});
  // Counted over the whole log of the host, not just from the mark, so a second write of the code
  // at any other moment of the test would show too.
  EXPECT_EQ(line_->host().Count("9876"), 1u);
  EXPECT_EQ(trace().Count("9876"), 0u) << trace().All();
  // Guards the check above: a trace that held nothing at all would also contain no code.
  EXPECT_TRUE(trace().Has("CLCK")) << "the command itself is traced";
}

// A phone that stops answering is no wrong code: the user is told the
// error is unknown, every facility of the choice is still tried and the
// choice goes back to what the phone holds.
TEST_F(CallOptionsTest, ABarringThePhoneNeverAnswersIsNoWrongPassword) {
  Connect();
  ui.AnswerNextMessageBox(IDOK);
  RunSheet([&](CCallOptionSheet& sheet) {
    ShowPage(sheet, 2);
    ui.SelectRow(CCallOptionPage_Baring::kIncoming, 1);
    line_->phone().EnterDataMode(false);  // nothing is answered from now on
    const std::size_t mark = Mark();
    ApplyWithCode("4321");
    const std::vector<std::string> sent = SentSince(mark);
    // Counts this one command instead of comparing the whole list, so the test does not depend on
    // what else the host writes while the phone is silent. The cast-like std::ptrdiff_t matches
    // the type std::count returns.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "+CLCK=\"IR\",0,\"4321\""), std::ptrdiff_t{1})
        << "the second facility is still tried";
    EXPECT_EQ(ui.Text(CCallOptionPage_Baring::kIncoming), "All if roaming") << "back to what the phone holds";
  });
  // Two facilities went unanswered, yet one box is expected: failures are reported per function
  // and not per command.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "An error has occurred during the setting of the status for the function: Call Barring "
                            "incoming\nError: Unknown error"});
}

TEST_F(CallOptionsTest, ACancelledOrEmptyCodeSendsNoBarring) {
  // Cancel and OK on an empty field end the matter silently, while a code of two characters brings
  // one message box. In all three cases no barring command may be written.
  for (const char* answer : {"cancel", "empty", "short"}) {
    SCOPED_TRACE(answer);
    Connect();
    ui.ClearRecords();
    if (std::string(answer) == "short") ui.AnswerNextMessageBox(IDOK);
    RunSheet([&](CCallOptionSheet& sheet) {
      ShowPage(sheet, 2);
      // A real change, from OI to none, so that Apply does ask for the code. With the list left
      // alone the test would pass without reaching the dialog.
      ui.SelectRow(CCallOptionPage_Baring::kOutgoing, 0);
      const std::size_t mark = Mark();
      // Written out here because ApplyWithCode types a code and presses OK every time, which fits
      // neither the cancelled nor the empty answer.
      ui.RunModal([&] {
        ui.Click(plat::ui::PropertySheet::kApplyId);
        return 0;
      }, [&] {
        if (std::string(answer) == "short") ui.Type(1177, "12");
        ui.Click(std::string(answer) == "cancel" ? plat::ui::IDCANCEL : IDOK);
      });
      EXPECT_EQ(SentSince(mark), std::vector<std::string>{});
    });
    EXPECT_EQ(ui.MessageBoxes().size(), std::string(answer) == "short" ? 1u : 0u);
  }
}

TEST(CallOptionRules, DelaysClirValuesAndRefusals) {
  // Row i stands for 5 * (i + 1) seconds and a time goes to the nearest row: 12 lies closer to 10
  // and gives 1, 13 closer to 15 and gives 2. Values below 5 give the first row and those above 30
  // the last. Zero and negative times mean no usable delay and fall back to 20 seconds, row 3.
  struct DelayCase {
    int seconds;
    int index;
  } const delays[] = {{0, 3}, {5, 0}, {10, 1}, {20, 3}, {30, 5}, {3, 0}, {1, 0}, {12, 1}, {13, 2}, {45, 5}, {-4, 3}};
  for (const DelayCase& d : delays) EXPECT_EQ(calloptions::DelayIndexOfTime(d.seconds), d.index) << d.seconds;
  EXPECT_EQ(calloptions::TimeOfDelayIndex(0), 5);
  EXPECT_EQ(calloptions::TimeOfDelayIndex(5), 30);
  EXPECT_EQ(calloptions::TimeOfDelayIndex(-1), 20);
  for (int value : {0, 1, 2}) {
    // The two mappings must undo each other, or a sheet opened and applied with the same row would
    // send a different value than it had read.
    EXPECT_EQ(calloptions::ClirValueOfIndex(calloptions::ClirIndexOfValue(value)), value);
  }
  EXPECT_EQ(calloptions::ClirIndexOfValue(1), 2) << "\"Yes\": the number is hidden";
  // A value outside the known three selects no row.
  EXPECT_EQ(calloptions::ClirIndexOfValue(7), -1);
  // The error number sits in the upper 16 bits and the kind of answer, here 2, in the lower ones:
  // (16 << 16) + 2 carries number 16. Without an upper part, or with a number not in the table,
  // the text falls back to "Unknown error".
  EXPECT_EQ(calloptions::RefusalText((16 << 16) + 2), "Wrong password");
  EXPECT_EQ(calloptions::RefusalText((31 << 16) + 2), "Network timeout");
  EXPECT_EQ(calloptions::RefusalText((99 << 16) + 2), "Unknown error");
  EXPECT_EQ(calloptions::RefusalText(2), "Unknown error") << "a plain ERROR carries no number";
  EXPECT_EQ(calloptions::RefusalText(0), "Unknown error") << "no answer";
  // Numbers that concern a code are told apart from other refusals such as 3, since a refused code
  // is what stops the remaining barring commands.
  EXPECT_TRUE(calloptions::IsCodeRefusal((17 << 16) + 2));
  EXPECT_FALSE(calloptions::IsCodeRefusal((3 << 16) + 2));
}

}  // namespace
}  // namespace dravinsel
