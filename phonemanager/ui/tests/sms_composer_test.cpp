// The SMS composer: its counters while the user types (against
// python3-gammu's counter, run as a process), the disposition rules and
// pending actions, and the sheet through the UI driver - the OK caption,
// a Send without recipient, a text in excess, the recipients typed, the
// service centres stored in csca.inf, storage without room, and the
// standard subdivision dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <sstream>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/ui/messages/ComposerCounts.h"
#include "phonemanager/ui/messages/ComposerRules.h"
#include "phonemanager/ui/messages/MessageSendProp.h"
#include "phonemanager/ui/messages/StandardSubdivisionDlg.h"
#include "phonemanager/ui/tests/AddressBookSample.h"
#include "platform/text/Conversion.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

// The directory comes from a macro the build may define; its value must expand to a string literal
// or the path constructor does not compile. Without the macro the pictures go to the system's
// temporary directory, so the tests still run in a build that sets no place for them.
std::filesystem::path ComposerScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

// Writes two lowercase hex digits for each byte, so that a text with spaces, line ends or
// non-ASCII characters stays one word on the counter's input line: "{" becomes "7b". An empty text
// gives "00", because an empty first word would leave the script's split() with one field instead
// of two.
std::string ComposerHex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string h;
  // The loop variable must be unsigned: with a signed char, a byte such as 0xE2 would be negative
  // and its shifted value would index before the digit table.
  for (unsigned char c : s) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h.empty() ? "00" : h;
}

// gammu's number of messages for each ANSI text ("7": default alphabet,
// long texts concatenated; "16": UCS-2).
std::vector<int> GammuPartCounts(const std::vector<std::pair<std::string, bool>>& texts) {
  // Reads one "hex coding" pair a line and prints one number a line in the same order; that order
  // is all that ties an answer to its text. Of what SMSCounter returns, the first element is
  // taken, the number of messages.
  constexpr const char* kComposerCounter = R"(
import sys, gammu
for line in open(sys.argv[1]):
    h, coding = line.split()
    text = bytes.fromhex(h).decode('utf-8')
    c = 'Default' if coding == '7' else 'Unicode_No_Compression'
    print(gammu.SMSCounter(text, Coding=c)[0])
)";
  nuvtest::TempDir dir("composeroracle");
  {
    // The inner block is there to destroy the stream before Python starts: its destructor flushes
    // and closes the file, and without that the script could read a file that is still partly in
    // the buffer.
    std::ofstream in(dir / "texts");
    // The texts are ANSI in the test but the script decodes UTF-8, so the conversion comes before
    // the hex. The single byte 0xE2, for example, is written as "c3a2 16" when the text is to be
    // counted as UCS-2.
    for (const auto& [text, unicode] : texts) in << ComposerHex(plat::AnsiToUtf8(text)) << ' ' << (unicode ? 16 : 7) << '\n';
  }
  int status = 0;
  const std::string out = test::RunPython(dir, kComposerCounter, "'" + (dir / "texts").string() + "'", &status);
  EXPECT_EQ(status, 0) << out;
  std::istringstream lines(out);
  std::vector<int> parts;
  // Reading stops at the first word that is not a number, so a Python error message in the output
  // gives a short list, which the size check below reports together with that output.
  for (int n = 0; lines >> n;) parts.push_back(n);
  EXPECT_EQ(parts.size(), texts.size()) << out;
  // The caller indexes the result once per text. After a failed run the list is filled up with
  // zeros, so the comparisons fail one by one instead of reading past the end.
  parts.resize(texts.size());
  return parts;
}

// The two name lengths decide how wide a field can get, and so how much a text with a field
// counts. In "Hi [Recipient]" the three plain characters and 20 for the field, as long as
// phoneNameLength, give the 23 the test expects.
CInsertionFieldTable ComposerFieldTable() {
  CInsertionFieldTable table;
  CInsertionFieldTable::Limits limits;
  limits.simNameLength = 14;
  limits.phoneNameLength = 20;
  table.LoadInsertionFields(limits);
  return table;
}

// Two passes over the same table: the first collects the texts for gammu, so that Python is
// started once for all of them, the second recounts each text and compares. Both passes must visit
// the cases in the same order, since gammu's answers are matched by position.
TEST(ComposerCounts, CountersWhileTyping) {
  const CInsertionFieldTable table = ComposerFieldTable();
  struct CountCase {
    const char* name;
    std::string text;
    // When false, a text has to fit one message and what is over is excess: 163 septets give "3
    // excess char.", and 71 UCS-2 characters, 142 bytes against 140, give "2 excess char.".
    bool concatenationAllowed;
    // The subdivision the user has set before the recount: 0 is concatenation, 1 is standard
    // subdivision, where a long text goes out as separate messages. The recount may change it,
    // hence modeAfter.
    int mode;
    // Concatenated parts carry less than a single message: 153 septets instead of 160, so 1000
    // septets need 7 parts (6 x 153 is 918). In standard subdivision the count stops at 99, and
    // the text of 99 x 160 characters is already in excess.
    int parts;
    // What the counter shows, in septets for the default alphabet and in bytes for UCS-2: 70
    // characters there read "140". Extension characters count two, so 80 braces read "160". An
    // empty string here skips the check.
    std::string chars;
    bool concatenated;
    bool excess;
    // Differs from mode in the case of 70 UCS-2 characters with concatenation allowed, which goes
    // from 0 to 1. With concatenation off the mode stays 0 even for a UCS-2 text.
    int modeAfter;
    bool gammu;  // the part count is gammu's to check
  };
  const std::string a160(160, 'a');
  const std::vector<CountCase> cases = {
      {"160 septets are one SMS", a160, true, 0, 1, "160", false, false, 0, true},
      {"161 become a concatenated message", a160 + "a", true, 0, 2, "161", true, false, 0, true},
      {"a line end counts one", std::string(158, 'a') + "\r\nb", true, 0, 1, "160", false, false, 0, true},
      {"extension characters take two", std::string(80, '{'), true, 0, 1, "160", false, false, 0, true},
      {"one more of them is too many", std::string(80, '{') + "|", true, 0, 2, "162", true, false, 0, true},
      {"the euro alone counts two", "\x80", true, 0, 1, "2", false, false, 0, true},
      {"1000 septets concatenated", std::string(1000, 'a'), true, 0, 7, "1000", true, false, 0, true},
      {"UCS-2 counts bytes and takes standard subdivision", std::string(70, '\xE2'), true, 0, 1, "140", false,
       false, 1, true},
      {"a field counts at its widest", "Hi [Recipient]", true, 0, 1, "23", false, false, 0, false},
      {"an unknown field counts as written, brackets two each", "Hi [Nobody]", true, 0, 1, "13", false, false, 0, false},
      {"without concatenation the rest is excess", a160 + "abc", false, 0, 1, "3 excess char.", false, true, 0,
       false},
      {"UCS-2 without concatenation", std::string(71, '\xE2'), false, 0, 1, "2 excess char.", false, true, 0,
       false},
      {"standard subdivision just over one SMS", a160 + "a", true, 1, 2, "161", false, false, 1, false},
      {"99 parts at most", std::string(99 * 160, 'a'), true, 1, 99, "", false, true, 1, false},
  };
  std::vector<std::pair<std::string, bool>> oracle;
  for (const CountCase& c : cases) {
    // gammu gets the text as the composer counts it, without carriage returns, so that a line end
    // is one character on both sides. Among the cases marked for gammu, a mode of 1 afterwards
    // occurs just for the UCS-2 text, so it can select the coding.
    if (c.gammu) oracle.emplace_back(ComposerTextWithoutCr(c.text), c.modeAfter == 1);
  }
  const std::vector<int> gammuParts = GammuPartCounts(oracle);
  std::size_t g = 0;
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMessageRecord message;
    // The message keeps working with the address it is given, so the table is built once before
    // the loop and outlives the messages made inside it.
    message.SetInsertionFieldTable(&table);
    // Passed to the recount as a variable, not as a constant, because the mode is both input and
    // result; the checks below read it after the call.
    ComposerSubdivision subdivision{c.concatenationAllowed, c.mode};
    const ComposerCounts counts = RecountComposerText(message, c.text, subdivision);
    EXPECT_EQ(counts.parts, c.parts);
    if (!c.chars.empty()) EXPECT_EQ(counts.charText, c.chars);
    EXPECT_EQ(counts.partText, std::to_string(c.parts));
    EXPECT_EQ(counts.concatenated, c.concatenated);
    // The recount also marks the message itself: kind 2 is a concatenated message and 0 any other,
    // including one that will be split into separate messages.
    EXPECT_EQ(message.kind, c.concatenated ? 2 : 0);
    EXPECT_EQ(counts.excess, c.excess);
    EXPECT_EQ(subdivision.mode, c.modeAfter);
    // A title belongs to separate messages. 161 septets in standard subdivision show it, the same
    // text concatenated does not, and neither does a text of one part.
    EXPECT_EQ(counts.titleVisible, !c.concatenated && c.parts > 1);
    EXPECT_EQ(counts.standardisedEnabled, c.concatenationAllowed && !counts.unicode);
    // Storing in the phone is refused by the subdivision mode and not by the number of parts: 70
    // UCS-2 characters are one message, yet the mode has moved to 1 and storing is off.
    EXPECT_EQ(counts.storeEnabled, !(c.concatenationAllowed && subdivision.mode == 1));
    EXPECT_EQ(message.IsSubdivided(), c.concatenationAllowed && subdivision.mode == 1)
        << "only standard subdivision sends separate messages";
    // The index advances just for the cases that were sent to gammu, which keeps it in step with
    // the list built above; EXPECT_EQ evaluates each argument once, so the increment is sound
    // there.
    if (c.gammu) EXPECT_EQ(counts.parts, gammuParts[g++]) << "gammu counts otherwise";
  }
}

// Each case runs the two steps in the order the composer depends on: the boxes are first brought
// in line with recipients, parts and room, and then the pending action is derived from the
// corrected boxes, not from the starting ones.
TEST(ComposerRules, DispositionsAndPendingActions) {
  struct DispositionCase {
    const char* name;
    // The flags stand in the order send, save, store, sendForced, saveForced, and those left out
    // are false. So {true, false, true, true} is send and store, with the send box set by the
    // user.
    ComposerDisposition start;
    bool recipients;
    bool multiPart;
    bool room;
    ComposerDisposition after;
    // By the cases, 1 is send and save, 2 send alone, 3 send and store, 4 store alone. A long text
    // with send and store checked gives 1: the store box stays checked, but saving is forced on
    // and decides the action.
    int action;
  };
  const std::vector<DispositionCase> cases = {
      {"no recipient saves", {false, false, false}, false, false, true, {false, true, false}, kComposerSaveOnComputer},
      {"a recipient sends and saves", {false, true, false}, true, false, true, {true, true, false, true}, 1},
      {"send only", {true, false, false, true}, true, false, true, {true, false, false, true}, 2},
      {"send and store", {true, false, true, true}, true, false, true, {true, false, true, true}, 3},
      {"send and store a long one: saved instead", {true, false, true, true}, true, true, true,
       {true, true, true, true, true}, 1},
      {"store alone", {false, false, true}, false, false, true, {false, false, true}, 4},
      {"store without room: saved", {false, false, true}, false, false, false, {false, true, true, false, true},
       kComposerSaveOnComputer},
      {"Send forced off by the user stays off", {false, true, false, true}, true, false, true,
       {false, true, false, true}, kComposerSaveOnComputer},
      {"nothing checked with a recipient sends", {false, false, false, true}, true, false, true,
       {true, false, false, true}, 2},
  };
  for (const DispositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComposerDisposition d = c.start;
    // Changes the flags in place. Without room, for example, {store} becomes {save, store,
    // saveForced}, and the call below then answers with saving on the computer.
    UpdateComposerDisposition(d, c.recipients, c.multiPart, c.room);
    EXPECT_EQ(std::make_tuple(d.send, d.save, d.store, d.sendForced, d.saveForced),
              std::make_tuple(c.after.send, c.after.save, c.after.store, c.after.sendForced, c.after.saveForced));
    EXPECT_EQ(ComposerPendingAction(d, c.recipients, c.multiPart, c.room), c.action);
  }
}

class SmsComposerTest : public nuvtest::DataRootFixture {
 protected:
  // The callbacks read the fixture's members at the time they are called, so a test can change the
  // room or the ability between two composers without building other callbacks. They hold this,
  // which is fine as the sheets are locals of the test body.
  SmsComposerServices Services() {
    SmsComposerServices s;
    // Any memory other than the SIM is answered with the phone's room, so the two flags cover
    // whatever the composer asks for.
    s.hasFreeSmsSlot = [this](int memory) { return memory == storage::kSim ? simRoom : phoneRoom; };
    s.emsAbility = [this] { return emsAbility; };
    // Two places for the centres: the one under program and the user's own. The tests look for
    // what was written in the user's copy.
    s.centreFile.emplace(dir / "program" / "csca.inf", dir / "user" / "csca.inf");
    return s;
  }
  QPlainTextEdit& Editor() { return static_cast<QPlainTextEdit&>(ui.Control(1012)); }
  // Sends real key events, so the counters are updated as they are for a typing user. The cursor
  // goes to the end first, since a text set before the sheet opened would otherwise get the new
  // characters at the cursor's place.
  void TypeText(const std::string& utf8) {
    Editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&Editor(), QString::fromUtf8(utf8.c_str()));
  }
  // Runs the composer; `script` runs with the message page up.
  int RunComposer(CMessageSendProp& sheet, const std::function<void()>& script) {
    return ui.RunModal([&] { return sheet.Run(&doc); }, script);
  }
  // The sheet's OK, pressed as the Enter of the empty recipient field
  // presses it (even while the button is disabled).
  void PressSheetOk(CMessageSendProp& sheet) { sheet.ReportCommand(IDOK, BN_CLICKED); }

  nuvtest::TempDir dir{"composer"};
  nuvtest::UiDriver ui;
  CGSMSyncDoc doc;
  bool simRoom = true;
  bool phoneRoom = true;
  int emsAbility = 0;
};

// Follows one message from typing to the document: recipients entered as a name, as a free number,
// as nonsense and as a duplicate, then the text, then OK. What the user saw is checked inside the
// script, what was queued after the sheet is gone.
TEST_F(SmsComposerTest, SendCaptionRecipientsAndTheQueuedMessage) {
  uitest::AddressBookSample book(&doc);
  CMessageSendProp sheet("New message", Services());
  sheet.mainPage().m_text = "Hello";
  EXPECT_EQ(RunComposer(sheet, [&] {
    EXPECT_EQ(ui.Active().templateId(), 191u);
    // The caption follows the disposition: without recipient the message is kept on the computer
    // and the button reads "Save"; the first recipient turns it into "Send".
    EXPECT_EQ(sheet.GetDlgItemText(IDOK), "Save") << "nothing to send yet";
    EXPECT_FALSE(ui.IsEnabled(1130));
    ui.Type(1025, "Dupont:M");  // a name of the address book
    ui.Click(1017);
    EXPECT_EQ(sheet.GetDlgItemText(IDOK), "Send");
    EXPECT_TRUE(ui.IsChecked(1159));
    // Spaces and the dash are dropped when the recipient is found again: this text is the
    // recipient "+3361234" further down.
    ui.Type(1025, "+33 6 12-34");  // a number nobody has
    QTest::keyClick(&ui.Control(1025), Qt::Key_Return);
    ui.Type(1025, "hello");  // no dial character
    ui.Click(1017);
    // One beep in all, so it comes from "hello" and the two valid recipients before it were taken
    // without one.
    EXPECT_EQ(ui.Beeps().size(), 1u);
    EXPECT_EQ(ui.Text(1025), "hello") << "the text stays";
    // Replaces the refused text that is still in the field. The number is that of the contact
    // entered by name, so recognising the duplicate takes a comparison of numbers, not of the
    // typed texts.
    ui.Retype(1025, "+4917001");  // Dupont's number again
    ui.Click(1017);
    EXPECT_EQ(ui.SelectedRow(1054), 0) << "selected, not added";
    EXPECT_EQ(ui.Text(1025), "");
    EXPECT_TRUE(ui.IsEnabled(1130));
    TypeText(" world");
    EXPECT_EQ(ui.Text(1014), "11");
    EXPECT_EQ(ui.Text(1134), "1");
    EXPECT_FALSE(ui.IsVisible(1007)) << "a title only for several parts";
    // The disposition boxes show their whole text.
    for (const int box : {1159, 1016, 1022}) {
      const QWidget& check = ui.Control(box);
      // sizeHint is the width the box needs for its caption; if it exceeded the real width the
      // text would be cut. The next check keeps the box inside its page.
      EXPECT_LE(check.sizeHint().width(), check.width()) << box;
      EXPECT_LE(check.geometry().right(), check.parentWidget()->width()) << box;
    }
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), ComposerScreenshot("sms_composer_main")));
    ui.Click(IDOK);
  }), 1);
  // An assertion and not an expectation, because the lines below use both recipients through their
  // pointers.
  ASSERT_EQ(sheet.GetRecipientCount(), 2);
  EXPECT_EQ(sheet.GetRecipient(0)->GetNumber(), "+4917001");
  EXPECT_EQ(sheet.FindRecipient("+3361234"), sheet.GetRecipient(1)) << "the typed number's dial characters";
  EXPECT_EQ(sheet.GetRecipient(0)->GetName(), "Dupont:M");
  EXPECT_EQ(sheet.GetRecipient(1)->GetName(), "");
  EXPECT_EQ(sheet.message().text(), "Hello world");
  EXPECT_EQ(sheet.message().pendingAction, msgaction::kSendAndKeep);
  EXPECT_EQ(sheet.message().messageClass, 4);
  const std::vector<std::string> numbers = sheet.RecipientNumbers();
  // One message is made for each number: two recipients leave two messages in the document.
  EXPECT_TRUE(doc.AddSentMessage(sheet.message(), numbers));
  EXPECT_EQ(doc.messages().size(), 2u);
}

// Walks through the reasons for which OK keeps the sheet open, one after the other in the same
// sheet, and ends with an accepted message. Each refusal is followed by the correction that lifts
// it.
TEST_F(SmsComposerTest, SendWithoutRecipientAndTextInExcessAreRefused) {
  CMessageSendProp sheet("New message", Services());
  EXPECT_EQ(RunComposer(sheet, [&] {
    ui.Type(1025, "abc");  // a recipient being typed checks Send ...
    EXPECT_TRUE(ui.IsChecked(1159));
    // The answer has to be waiting before the click, because the box is modal and the click does
    // not return until it is closed.
    ui.AnswerNextMessageBox(IDOK);
    ui.Click(IDOK);  // ... but it holds no number
    EXPECT_FALSE(ui.Beeps().empty()) << "no dial character";
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text,
              "You have not specified a recipient. \nYou must either enter at least one recipient or not check the "
              "option 'Send the message to the recipient(s)'.");
    EXPECT_EQ(ui.MessageBoxes()[0].style & MB_ICONINFORMATION, MB_ICONINFORMATION);
    EXPECT_EQ(sheet.widget()->focusWidget(), &ui.Control(1025));
    ui.Retype(1025, "+4917099");
    ui.Click(1017);
    // With a recipient listed, a second one typed that is no number keeps
    // the sheet open rather than sending without it.
    ui.Type(1025, "Bruno");
    // Earlier refusals have beeped already, so the new one is measured against the count at this
    // point.
    const std::size_t beeps = ui.Beeps().size();
    ui.Click(IDOK);
    EXPECT_EQ(ui.Beeps().size(), beeps + 1);
    EXPECT_TRUE(sheet.IsWindow() && sheet.widget()->isVisible()) << "still open";
    EXPECT_EQ(ui.Text(1025), "Bruno") << "the typed text stays";
    EXPECT_EQ(sheet.widget()->focusWidget(), &ui.Control(1025));
    EXPECT_EQ(ui.MessageBoxes().size(), 1u) << "a recipient is listed: no message 290";
    ui.Retype(1025, "");
    // Concatenation off on the options page: a long text is in excess.
    sheet.SetActivePage(1);
    // The id 1016 is used on both pages: here it is the concatenation box, on the main page the
    // box for saving. The active page decides which of them is reached, so the order of these
    // three lines matters.
    ui.SetCheck(1016, false);
    sheet.SetActivePage(0);
    // The editor was empty so far, so 161 characters are one more than a single message holds.
    TypeText(std::string(161, 'x'));
    EXPECT_EQ(ui.Text(1014), "1 excess char.");
    auto& chars = static_cast<QLabel&>(ui.Control(1014));
    EXPECT_EQ(chars.palette().color(chars.foregroundRole()), QColor(255, 0, 0)) << "the counter turns red";
    EXPECT_FALSE(sheet.GetDlgItem(IDOK)->IsWindowEnabled()) << "what cannot go whole is not queued";
    // The refusal is tried twice: by a click on the disabled button, and by the command that the
    // Enter key would send past the button.
    ui.Click(IDOK);
    PressSheetOk(sheet);
    EXPECT_TRUE(sheet.IsWindow() && sheet.widget()->isVisible()) << "still open";
    // One character less brings the text to 160, which fits, and the recount that follows the key
    // enables OK again.
    QTest::keyClick(&Editor(), Qt::Key_Backspace);
    EXPECT_EQ(ui.Text(1014), "160");
    EXPECT_TRUE(sheet.GetDlgItem(IDOK)->IsWindowEnabled());
    ui.Click(IDOK);
  }), 1);
  EXPECT_EQ(sheet.message().text(), std::string(160, 'x'));
  EXPECT_EQ(sheet.message().pendingAction, msgaction::kSendAndKeep);
}

// The options page: a centre typed as "Name [number]" is kept in the
// user's csca.inf and used; a name without brackets writes nothing and
// the phone's own centre is used. No room in either memory: the storage
// choice is off and storing leads to saving on the computer.
TEST_F(SmsComposerTest, OptionsCentresAndStorageWithoutRoom) {
  struct CentreCase {
    const char* typed;
    const char* centre;
    bool stored;
  };
  for (const CentreCase& c : std::vector<CentreCase>{{"Name [+33 1 23]", "+33123", true}, {"Name", "", false}}) {
    SCOPED_TRACE(c.typed);
    // Both cases share the fixture's directory. Without this, the file from the first case would
    // still be there when the second checks that nothing was written.
    std::filesystem::remove(dir / "user" / "csca.inf");
    simRoom = phoneRoom = false;
    CMessageSendProp sheet("New message", Services());
    sheet.mainPage().m_text = "Hi";
    EXPECT_EQ(RunComposer(sheet, [&] {
      ui.SetCheck(1022, true);  // store in the phone
      EXPECT_TRUE(ui.IsChecked(1016)) << "saved instead, once";
      // The user takes the forced saving back. Since the message can go nowhere else, it is still
      // saved on the computer in the end.
      ui.SetCheck(1016, false);
      sheet.SetActivePage(1);
      EXPECT_EQ(ui.Active().templateId(), 192u);
      EXPECT_FALSE(ui.IsEnabled(1148));
      EXPECT_FALSE(ui.IsEnabled(1018));
      EXPECT_FALSE(ui.IsChecked(1018));
      auto& combo = static_cast<QComboBox&>(ui.Control(1141));
      EXPECT_EQ(combo.itemText(0).toStdString(), "Default server");
      // The name stays outside the brackets and the number inside loses its spaces: "Name [+33 1
      // 23]" gives the centre "+33123", while "Name" gives an empty centre.
      combo.setEditText(QString::fromUtf8(c.typed));
      if (c.stored) EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet.widget(), ComposerScreenshot("sms_composer_options")));
      ui.Click(IDOK);
    }), 1);
    EXPECT_EQ(sheet.message().serviceCentre, c.centre);
    EXPECT_EQ(sheet.message().pendingAction, kComposerSaveOnComputer) << "no room: kept on the computer";
    if (!c.stored) {
      EXPECT_FALSE(std::filesystem::exists(dir / "user" / "csca.inf"));
      continue;
    }
    int status = 0;
    // The file is read by crudini, another program than the one that wrote it, so the check covers
    // section, key and format on disk. The error output is merged in to appear in the failure
    // message.
    const std::string out = test::RunCommandOutput(
        "crudini --get '" + (dir / "user" / "csca.inf").string() + "' _SMS_ Name 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "+33123\n");
    // The next composer offers it.
    simRoom = true;
    CMessageSendProp next("New message", Services());
    EXPECT_EQ(RunComposer(next, [&] {
      next.SetActivePage(1);
      EXPECT_EQ(static_cast<QComboBox&>(ui.Control(1141)).itemText(1).toStdString(), "Name [+33123]");
      EXPECT_TRUE(ui.IsEnabled(1148));
      ui.Click(IDCANCEL);
    }), 2);
  }
}

// A text outside the GSM alphabet moves the subdivision to standard; the
// title shows once it needs two messages; the subdivision texts follow.
TEST_F(SmsComposerTest, UnicodeTextSwitchesToStandardSubdivision) {
  CMessageSendProp sheet("New message", Services());
  EXPECT_EQ(RunComposer(sheet, [&] {
    TypeText(std::string(70, 'x'));
    Editor().insertPlainText(QString::fromUtf8("\xC3\xA2"));  // "â", as an input method gives it
    sheet.SetActivePage(1);
    EXPECT_FALSE(ui.IsChecked(1198));
    EXPECT_TRUE(ui.IsChecked(1199));
    // Concatenation cannot be chosen for a Unicode text, so the user cannot undo the switch while
    // that character is in it.
    EXPECT_FALSE(ui.IsEnabled(1198));
    EXPECT_TRUE(ui.IsEnabled(1142)) << "the texts of standard subdivision";
    sheet.SetActivePage(0);
    EXPECT_EQ(ui.Text(1134), "2");
    EXPECT_TRUE(ui.IsVisible(1007));
    EXPECT_FALSE(ui.IsEnabled(1022)) << "no storing of a subdivided message";
    ui.Type(1007, "Trip");
    ui.Click(IDOK);
  }), 1);
  EXPECT_TRUE(sheet.message().IsUnicode());
  EXPECT_EQ(sheet.message().title(), "Trip");
  // Two parts with kind 0: separate messages, where a concatenated one would have kind 2.
  EXPECT_EQ(sheet.message().kind, 0);
  EXPECT_EQ(sheet.message().GetPartCount(), 2);
}

TEST_F(SmsComposerTest, PhonesThatTakeOnlyStandardSubdivisionHideTheChoice) {
  // Set before the sheet exists, so the answer is the same whenever the composer asks for it.
  emsAbility = 2;
  CMessageSendProp sheet("New message", Services());
  sheet.m_modify = true;
  EXPECT_EQ(RunComposer(sheet, [&] {
    EXPECT_EQ(sheet.GetWindowText(), "Modify message");
    TypeText(std::string(200, 'y'));
    // 200 characters would be two parts in either mode, so the number alone does not tell them
    // apart; the kind checked at the end does.
    EXPECT_EQ(ui.Text(1134), "2") << "two messages with their texts, not one long";
    sheet.SetActivePage(1);
    EXPECT_FALSE(ui.IsVisible(1198));
    EXPECT_FALSE(ui.IsVisible(1199));
    ui.Click(IDOK);
  }), 1);
  EXPECT_EQ(sheet.message().kind, 0);
}

TEST_F(SmsComposerTest, InsertionFieldButtonInsertsForTheFirstRecipient) {
  std::vector<std::string> asked;
  SmsComposerServices services = Services();
  // Stands in for the field chooser and notes the number it was asked for. It gives the bare name
  // "Recipient"; the brackets in the editor are added by the composer.
  services.chooseInsertionField = [&](const std::string& number, std::string& text, int& kind) {
    asked.push_back(number);
    text = "Recipient";
    kind = kFieldKindCalculated;
    return true;
  };
  CMessageSendProp sheet("New message", std::move(services));
  sheet.mainPage().m_text = "Dear ,";
  EXPECT_EQ(RunComposer(sheet, [&] {
    ui.Type(1025, "+4917099");
    ui.Click(1017);
    Editor().moveCursor(QTextCursor::Start);
    // Five steps to the right pass "Dear " and leave the cursor before the comma, so the result
    // shows that the field goes in at the cursor and not at the end.
    for (int i = 0; i < 5; ++i) Editor().moveCursor(QTextCursor::Right);
    ui.Click(1015);
    EXPECT_EQ(Editor().toPlainText().toStdString(), "Dear [Recipient],");
    EXPECT_FALSE(static_cast<QAbstractButton&>(ui.Control(1015)).icon().isNull()) << "the button's icon";
    ui.Click(IDOK);
  }), 1);
  // One entry shows that the chooser was opened once, with the number of the recipient listed
  // first.
  EXPECT_EQ(asked, std::vector<std::string>{"+4917099"});
}

// Covers both directions of the dialog's fields: a text set beforehand is shown and comes back
// unchanged when nobody edits it, and typed texts arrive in the members after OK, the last one cut
// from 40 to 32 characters.
TEST_F(SmsComposerTest, StandardSubdivisionDialogTakesItsTexts) {
  CStandardSubdivisionDlg dlg;
  dlg.m_first = "old";
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1142), "old");
    ui.Type(1143, "#[&p/&n] &t");
    ui.Type(1144, std::string(40, 'z'));
    EXPECT_EQ(ui.Text(1144), std::string(32, 'z')) << "32 characters at most";
    EXPECT_EQ(ui.Text(1150), "Help: &p (page n\xC2\xB0)    &n (number of pages)    &t (message title)");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), ComposerScreenshot("standard_subdivision_dlg")));
    ui.Click(IDOK);
  }), IDOK);
  EXPECT_EQ(dlg.m_first, "old");
  EXPECT_EQ(dlg.m_next, "#[&p/&n] &t");
  EXPECT_EQ(dlg.m_last, std::string(32, 'z'));
}

}  // namespace
}  // namespace dravinsel
