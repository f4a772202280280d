// The export kinds of the document: which combination of file kind and
// content writes which file, and the vCard, text and delimited renderings
// of the address book.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "testing/TempDir.h"
#include "testing/TraceCapture.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each test starts with the same document: contacts()[0] is the unnamed group holding the Taxi
// number, A and B follow at 1 and 2, then come one message, two events and one task. The counts
// expected below rest on this content, so a change in SetUp changes them.
class DocumentExportTest : public test::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    doc_.GetUnassignedNumbersEntry().AddNumber("Taxi", "0145454545", storage::kSim, 9, numtype::kMain);
    doc_.AddUser(test::SampleContact("A"));
    doc_.AddUser(test::SampleContact("B"));
    doc_.AddMessage(test::SampleMessage(0, -1, 1, "hello", "0611", 1700000000));
    (void)doc_.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kEvent, "Meeting"));
    (void)doc_.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kTask, "Report"));
    (void)doc_.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kEvent, "Lunch"));
  }
  nuvtest::TempDir dir_;
  test::FakeDocumentSync sync_;
  test::ScriptedPrompts prompts_;
  // Declared after the fakes it points to, so it is destroyed before them.
  CGSMSyncDoc doc_{&sync_, &prompts_};
};

TEST_F(DocumentExportTest, TheKindAndTheContentDecideTheFile) {
  struct Case {
    const char* what;
    // Counted from 1 in the list of file types the user saw. Without the calendar entry,
    // everything after the second moves up by one: delimited text is 5 with it and 4 without.
    int filterIndex;
    bool calendarOffered;
    int content;
    // Expected both as the return value and as the existence of the file.
    bool written;
    const char* begins;
  } const cases[] = {
      {"own format", 1, false, exportmode::kAll, true, "[INFOS]\r\nExportVersion=1\r\n"},
      {"vCard of the address book", 2, false, exportmode::kContacts, true, "BEGIN:VCARD"},
      {"vCard of messages writes nothing", 2, true, exportmode::kMessages, false, ""},
      {"vCalendar of everything writes nothing", 3, true, exportmode::kAll, false, ""},
      {"vCalendar of the events", 3, true, exportmode::kEvents, true, "BEGIN:VCALENDAR"},
      {"third entry without calendar is text", 3, false, exportmode::kContacts, true, "Taxi"},
      {"fourth entry without calendar is delimited", 4, false, exportmode::kContacts, true, "Last name;Number"},
      {"delimited messages write nothing", 5, true, exportmode::kMessages, false, ""},
  };
  for (const Case& c : cases) {
    // Each case has a path of its own, so a file left by an earlier case cannot pass for the
    // output of a later one.
    const fs::path path = dir_ / (std::string(c.what) + ".out");
    const bool ok = doc_.ExportByKind({path, c.filterIndex, c.calendarOffered, c.content, false});
    EXPECT_EQ(ok, c.written) << c.what;
    // A refused combination must not even leave an empty file behind.
    EXPECT_EQ(fs::exists(path), c.written) << c.what;
    if (!c.written) continue;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(test::ReadFileText(path).rfind(c.begins, 0), 0u) << c.what;
  }
  // The same index gives two kinds, depending only on whether the calendar entry was offered.
  EXPECT_EQ(CGSMSyncDoc::ExportKindOf(3, false), exportkind::kText);
  EXPECT_EQ(CGSMSyncDoc::ExportKindOf(3, true), exportkind::kVCalendar);
}

TEST_F(DocumentExportTest, TheTextFileHoldsTheMessagesAsReports) {
  const fs::path messages = dir_ / "messages.txt";
  ASSERT_TRUE(doc_.ExportText(messages, exportmode::kMessages, false));
  const std::string text = test::ReadFileText(messages);
  EXPECT_EQ(text.rfind("Message from: 0611", 0), 0u) << text;
  EXPECT_NE(text.find("hello"), std::string::npos);
  EXPECT_EQ(text.find("Taxi"), std::string::npos) << "contacts belong to other contents";

  const fs::path all = dir_ / "all.txt";
  ASSERT_TRUE(doc_.ExportText(all, exportmode::kAll, false));
  const std::string both = test::ReadFileText(all);
  // With all contents, the address book comes before the messages.
  EXPECT_LT(both.find("Taxi"), both.find("Message from: 0611"));

  const fs::path none = dir_ / "selected.txt";
  // The last argument limits the export to selected items. Having none is not an error: the call
  // succeeds and the file is empty.
  ASSERT_TRUE(doc_.ExportText(none, exportmode::kMessages, true));
  EXPECT_EQ(test::ReadFileText(none), "") << "no message is selected";
}

TEST_F(DocumentExportTest, TheVCardFileHoldsEveryNumberAndContact) {
  const fs::path path = dir_ / "book.vcf";
  ASSERT_TRUE(doc_.ExportContactsVcf(path, false));
  const std::string text = test::ReadFileText(path);
  // A number in the unnamed group gets a card of its own, while a contact gets one card for all
  // its numbers: 1 + 2 = 3.
  EXPECT_EQ(Count(text, "BEGIN:VCARD"), 3u) << "the unnamed number, then the two contacts";
  EXPECT_EQ(Count(text, "END:VCARD"), 3u);
  EXPECT_NE(text.find("0145454545"), std::string::npos);
  // Both sample contacts carry this number, so it appears once in each card.
  EXPECT_EQ(Count(text, "0612345678"), 2u);

  // Selection is kept on the numbers. One selected number of B is enough to bring B's card, and
  // neither A nor Taxi follows.
  doc_.contacts()[2]->GetNumber(0).SetSelected(true);
  ASSERT_TRUE(doc_.ExportContactsVcf(path, true));
  const std::string selected = test::ReadFileText(path);
  EXPECT_EQ(Count(selected, "BEGIN:VCARD"), 1u);
  EXPECT_NE(selected.find("Dupont B"), std::string::npos);
}

TEST_F(DocumentExportTest, TheVCalendarFileHoldsTheItemsOfOneKind) {
  const fs::path path = dir_ / "events.vcs";
  ASSERT_TRUE(doc_.ExportCalendarVcs(path, exportmode::kEvents, false));
  const std::string text = test::ReadFileText(path);
  EXPECT_EQ(Count(text, "BEGIN:VEVENT"), 2u);
  EXPECT_EQ(Count(text, "BEGIN:VTODO"), 0u);
  EXPECT_NE(text.find("Lunch"), std::string::npos);
  // Written to the same path: the second export replaces the events.
  ASSERT_TRUE(doc_.ExportCalendarVcs(path, exportmode::kTasks, false));
  EXPECT_EQ(Count(test::ReadFileText(path), "BEGIN:VTODO"), 1u);
}

TEST_F(DocumentExportTest, TheDelimitedFileQuotesWhatWouldShiftItsColumns) {
  const fs::path path = dir_ / "book.csv";
  ASSERT_TRUE(doc_.ExportPhonebookCsv(path, false));
  const std::string text = test::ReadFileText(path);
  // Seven is the Taxi number plus three numbers for each of the two sample contacts.
  EXPECT_EQ(Count(text, "\r\n"), 1u + 7u) << "the header and one line per number";
  // The name contains the separator itself; unquoted, it would split into two columns.
  EXPECT_NE(text.find("\"Dupont;M\""), std::string::npos) << text;
}

}  // namespace
}  // namespace dravinsel

namespace dravinsel {
namespace {

// Starts a real process: a small shell script takes the place of the MMS program and records the
// arguments it receives, one per line, beside itself. The tests compare that file, so they see
// what the program gets after any quoting and splitting.
class MMSAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sync_.profilePath = dir_ / "Profile_0.dvz";
    // The script writes to a temporary name and renames it at the end, so a waiting test never
    // reads a half-written args.txt. The unnamed stream is closed at the end of this statement,
    // before the script can be run.
    std::ofstream(dir_ / "Dravinsel2.exe")
        << "#!/bin/sh\nd=$(dirname \"$0\")\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.tmp\"\n"
           "mv \"$d/args.tmp\" \"$d/args.txt\"\n";
    // Sets the execute permission, which a newly written file does not have.
    fs::permissions(dir_ / "Dravinsel2.exe", fs::perms::owner_all);
  }
  // The program's arguments once it has written them (it runs on its own).
  std::string WaitForArguments() {
    // Polls every 5 ms, 200 times at most, so it gives up after about a second.
    for (int i = 0; i < 200 && !fs::exists(dir_ / "args.txt"); ++i) ::usleep(5000);
    return test::ReadFileText(dir_ / "args.txt");
  }
  nuvtest::TempDir dir_;
  test::FakeDocumentSync sync_;
  test::ScriptedPrompts prompts_;
  CGSMSyncDoc doc_{&sync_, &prompts_};
};

TEST_F(MMSAppTest, TheProgramGetsPortProfileAndRecipientsAsArguments) {
  // The first recipient contains spaces and must still arrive as one argument.
  const std::vector<std::string> recipients = {"+33 6 12-34", "0611"};
  EXPECT_EQ(CGSMSyncDoc::MMSAppArguments("/p/Dravinsel2.exe", 3, "/d/Profile_0.dvz", recipients),
            (std::vector<std::string>{"/p/Dravinsel2.exe", "-port", "\\\\.\\COM3", "-dvz", "/d/Profile_0.dvz",
                                      "called-from-dv1", "-to", "+33 6 12-34", "-to", "0611"}));
  ASSERT_TRUE(doc_.StartMMSApp(recipients, dir_.path()));
  // The script prints "$@", which leaves out the program path that heads the list above.
  EXPECT_EQ(WaitForArguments(), "-port\n\\\\.\\COM3\n-dvz\n" +
                                    sync_.profilePath.string() + "\ncalled-from-dv1\n-to\n+33 6 12-34\n-to\n0611\n");
}

// What happened is in the trace: a missing program by the EMS error text,
// a start by the port, the recipients and the whole command line.
TEST_F(MMSAppTest, TheTraceTellsWhatWasStartedOrWhyNot) {
  const std::vector<std::string> recipients = {"0611", "+3362"};
  {
    nuvtest::TraceCapture trace(dir_.path());
    doc_.SetTraceClient(trace.client());
    EXPECT_FALSE(doc_.StartMMSApp(recipients, dir_ / "nowhere"));
    const std::vector<std::string> lines = trace.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "E1 An error occurs during EMS process : CGSMSyncDoc::StartMMSApp : Can't start application, "
                        "file missing"),
              lines.end())
        << trace.All();
    EXPECT_FALSE(trace.Has("MMS Application found"));
    // The fixture's document outlives the local trace, so it has to let go of the client before
    // the capture ends.
    doc_.SetTraceClient(nullptr);
  }
  // Removes what the first part wrote, so the second capture starts with a fresh file.
  fs::remove(dir_ / "trace.rlg");
  nuvtest::TraceCapture trace(dir_.path());
  doc_.SetTraceClient(trace.client());
  ASSERT_TRUE(doc_.StartMMSApp(recipients, dir_.path()));
  (void)WaitForArguments();
  const std::string program = (dir_ / "Dravinsel2.exe").string();
  for (const std::string& line : {
           std::string("D1 CGSMSyncDoc::StartMMSApp : MMS Application found"),
           "D1 CGSMSyncDoc::StartMMSApp profile full path : \"" + sync_.profilePath.string() + "\"",
           std::string("D1 CGSMSyncDoc::StartMMSApp COM port : 3"),
           std::string("D1 CGSMSyncDoc::StartMMSApp sending MMS to 0611"),
           std::string("D1 CGSMSyncDoc::StartMMSApp sending MMS to +3362"),
           "D1 CGSMSyncDoc::StartMMSApp command line : \"\"" + program + "\" -port \\\\.\\COM3 -dvz \"" +
               sync_.profilePath.string() + "\" called-from-dv1 -to \"0611\" -to \"+3362\"\"",
       }) {
    EXPECT_TRUE(trace.Has(line)) << line << "\n" << trace.All();
  }
  doc_.SetTraceClient(nullptr);
}

// Each case must make the start fail, and the script's output file must still be absent at the
// end.
TEST_F(MMSAppTest, ItIsNotStartedWhenItShouldNotBe) {
  struct Case {
    const char* what;
    std::vector<std::string> recipients;
    // -1 stands for no connected phone, the one case here in which the user is asked.
    int port;
    std::vector<PromptAnswer> answers;
    bool missingProgram;
  } const cases[] = {
      {"a recipient that would add arguments", {"0611\" -evil \"x"}, 3, {}, false},
      {"a recipient with a line break", {"0611\n-x"}, 3, {}, false},
      {"phone not connected, user cancels", {"0611"}, -1, {PromptAnswer::Cancel}, false},
      {"program missing", {"0611"}, 3, {}, true},
  };
  for (const Case& c : cases) {
    sync_.port = c.port;
    prompts_.answers.assign(c.answers.begin(), c.answers.end());
    const fs::path folder = c.missingProgram ? dir_ / "nowhere" : dir_.path();
    EXPECT_FALSE(doc_.StartMMSApp(c.recipients, folder)) << c.what;
    // An answer left over would mean the expected question was never put.
    EXPECT_TRUE(prompts_.answers.empty()) << c.what;
  }
  ::usleep(20000);
  // The pause above gives a script started by mistake time to write its file before this check.
  EXPECT_FALSE(fs::exists(dir_ / "args.txt")) << "never started";
}

}  // namespace
}  // namespace dravinsel
