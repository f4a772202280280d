// The message record: measuring, part counting and subdivision checked
// against python3-gammu's SMS counter (run as a separate process), the
// comparisons, and the [SMS] export entry with its side files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/ResourceTable.h"
#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "platform/text/Conversion.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

// For each line (hex of UTF-8 text, then the coding "7" or "16"): the number
// of messages and the characters left, as gammu counts them.
constexpr const char* kCounter = R"(
import sys, gammu
for line in open(sys.argv[1]):
    h, coding = line.split()
    text = bytes.fromhex(h).decode('utf-8')
    c = 'Default' if coding == '7' else 'Unicode_No_Compression'
    parts, left = gammu.SMSCounter(text, Coding=c)
    print(parts, left)
)";

// One line of the script's output. The characters left are those of the last part, counted in
// characters even for Unicode, so the tests convert them before comparing with a record's length.
struct MessagerecordCount {
  int parts = 0;
  int left = 0;
};

// Writes the bytes as hex so that blanks and line ends in a text cannot break the script's line
// format. The loop variable is unsigned because a byte such as 0xE9 would otherwise give a
// negative index. An empty text becomes "00", as the script needs two words on each line; it then
// counts one NUL character.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h.empty() ? "00" : h;
}

// Counts ANSI texts with gammu in the given codings.
std::vector<MessagerecordCount> GammuCount(const std::vector<std::pair<std::string, bool>>& texts) {
  // The inner block closes the input file before Python opens it. Texts are converted from the
  // ANSI page because the script decodes UTF-8.
  nuvtest::TempDir dir("msgoracle");
  {
    std::ofstream in(dir / "texts");
    for (const auto& [text, unicode] : texts) in << Hex(plat::AnsiToUtf8(text)) << ' ' << (unicode ? 16 : 7) << '\n';
  }
  int status = 0;
  const std::string out = test::RunPython(dir, kCounter, "'" + (dir / "texts").string() + "'", &status);
  EXPECT_EQ(status, 0) << out;
  std::istringstream lines(out);
  std::vector<MessagerecordCount> counts;
  MessagerecordCount c;
  while (lines >> c.parts >> c.left) counts.push_back(c);
  EXPECT_EQ(counts.size(), texts.size()) << out;
  // Callers index the result by their own case number. Padding with zero counts keeps that index
  // in range after a failed run, and zero parts then fails their checks.
  counts.resize(texts.size());
  return counts;
}

CMessageRecord WithText(const std::string& text, const CInsertionFieldTable* table = nullptr) {
  CMessageRecord r;
  // The table is set before the text so that it is already in place when SetTextAndEncoding works
  // on it.
  r.SetInsertionFieldTable(table);
  r.SetTextAndEncoding(&text);
  return r;
}

TEST(MessageRecordMeasure, SinglePartLengthsAgreeWithGammu) {
  const std::string a(150, 'a');
  struct Case {
    std::string text;
    bool unicode;
  };
  // The cases sit around the limits. Extension characters take two septets, so 159 letters and "{"
  // make 161 and no longer fit, while 80 "}" make exactly 160. In Unicode 70 characters fill a
  // message and 71 do not.
  const std::vector<Case> cases = {
      {std::string(160, 'a'), false},
      {std::string(159, 'a') + "{", false},
      {std::string(159, 'a') + "\x80", false},
      {a + "[]{}\\^~|\f\x80", false},
      {std::string(80, '}'), false},
      {"\xE9\xE0\xFC\xC4 caf\xE9 @$", false},
      {"line one\r\nline two", false},
      {std::string(70, '\xE2'), true},
      {std::string(71, '\xE2'), true},
      {"price 5\x80 \xE2", true},
      {"[]{}\xE2", true},
  };
  std::vector<std::pair<std::string, bool>> oracleInput;
  for (const Case& c : cases) oracleInput.emplace_back(c.text, c.unicode);
  // gammu counts the text as it is sent: line ends as single line feeds.
  for (auto& [text, u] : oracleInput) {
    // Drops the CR of each pair. The search can restart from the beginning because every pass
    // shortens the text by one character.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n")) text.erase(at, 1);
  }
  const std::vector<MessagerecordCount> counts = GammuCount(oracleInput);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const CMessageRecord r = WithText(cases[i].text);
    ASSERT_EQ(r.IsUnicode(), cases[i].unicode);
    // This check also covers the texts that need several parts: both sides must then say that one
    // message is not enough.
    EXPECT_EQ(r.GetMeasuredLength() <= r.GetPartLimit(), counts[i].parts == 1);
    // With several parts the characters left describe only the last one, so no total length can be
    // worked out from them.
    if (counts[i].parts != 1) continue;
    // The record measures septets for 7-bit text and octets for Unicode. "[]{}" with one accented
    // letter is five characters, leaves 65 of 70 and so measures 10 octets; the brackets cost
    // nothing extra in this coding.
    const int gammuLength = cases[i].unicode ? 2 * (70 - counts[i].left) : 160 - counts[i].left;
    EXPECT_EQ(r.GetMeasuredLength(), gammuLength);
    EXPECT_EQ(r.GetPartCount(), 1);
    EXPECT_EQ(r.GetRemaining(), r.GetPartLimit() - gammuLength);
  }
}

TEST(MessageRecordMeasure, InsertionFieldsCountTheirWidestValue) {
  CInsertionFieldTable table;
  CInsertionFieldTable::Limits limits;
  // The phone's limits are set above the SIM's, and the expected widths below are the phone's: 20
  // for a name, 40 for a number.
  limits.simNameLength = 14;
  limits.phoneNameLength = 20;
  limits.simNumberLength = 20;
  limits.phoneNumberLength = 40;
  limits.firstName = 12;
  table.LoadInsertionFields(limits);
  struct Case {
    std::string text;
    std::string expanded;  // with every field at its widest
  };
  const std::string w20(20, 'x');
  // An unknown field and a bracket without its partner count as plain text. In the second case
  // that gives 12 for the name, 1 for the blank, 11 for "[Unknown]", 1 for the blank, 2 for the
  // lone bracket and 40 for the number: 67 septets.
  const std::vector<Case> cases = {
      {"Hello [Recipient], see you at [Time]", "Hello " + w20 + ", see you at 12:00:00"},
      {"[Contact first name] [Unknown] [[Number]", std::string(12, 'n') + " [Unknown] [" + std::string(40, '1')},
      {"open [Time without close", "open [Time without close"},
      {"\xE2 [Recipient]", "\xE2 " + w20},
  };
  std::vector<std::pair<std::string, bool>> oracleInput;
  // The coding for gammu is taken from the record, so this test checks the length and not the
  // choice of coding.
  for (const Case& c : cases) oracleInput.emplace_back(c.expanded, WithText(c.text, &table).IsUnicode());
  const std::vector<MessagerecordCount> counts = GammuCount(oracleInput);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    const CMessageRecord r = WithText(cases[i].text, &table);
    ASSERT_EQ(counts[i].parts, 1);
    const int gammuLength = r.IsUnicode() ? 2 * (70 - counts[i].left) : 160 - counts[i].left;
    EXPECT_EQ(r.GetMeasuredLength(), gammuLength);
  }
}

TEST(MessageRecordMeasure, FieldsBeforeAnyConnectionCountAsWritten) {
  const CInsertionFieldTable table;
  EXPECT_EQ(WithText("[Recipient]", &table).GetMeasuredLength(), 13);  // [ and ] take two septets each
  // The widest time, "12:00:00", is also eight septets long, so it is the check on [Recipient]
  // that tells the two ways of counting apart.
  EXPECT_EQ(WithText("[Time]", &table).GetMeasuredLength(), 8);
}

// Builds a record whose long text is split under three header templates, for the first, middle and
// last parts. In them &t stands for the title, &p for the part number and &n for the number of
// parts, both written with two digits as in "#[02/03] Trip".
CMessageRecord Subdivided(const std::string& text, const std::string& title = "Trip") {
  CMessageRecord r = WithText(text);
  const std::string first = "#BEGINNING: &t", middle = "#[&p/&n] &t", last = "#END: &t";
  r.SetSubdivisionHeader(title);
  r.SetSubdivision(true, &first, &middle, &last);
  return r;
}

// Numbers the words so that a piece lost, repeated or moved by the division changes the joined
// text. The extra string follows word0, word7 and so on in place of a blank, which spreads costly
// characters over the parts. The last cut makes the length exactly n.
std::string LongText(int n, const std::string& extra) {
  std::string t;
  for (int i = 0; t.size() < static_cast<std::size_t>(n); ++i) t += "word" + std::to_string(i) + (i % 7 ? " " : extra);
  return t.substr(0, n);
}

TEST(MessageRecordSubdivide, EveryPartFitsOneMessageAndTheTextSurvives) {
  const std::vector<std::string> texts = {
      LongText(500, " "),
      LongText(900, "{"),
      LongText(700, "\x80"),
      LongText(300, "\xE2"),
      LongText(161, " "),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const CMessageRecord r = Subdivided(text);
    ASSERT_GT(r.GetPartCount(), 1);
    // A count at the maximum could mean that the end of the text found no room, and the comparison
    // of the joined text would then fail for another reason.
    ASSERT_LT(r.GetPartCount(), CMessageRecord::kMaxParts);
    std::vector<std::pair<std::string, bool>> parts;
    std::string joined;
    int offset = 0;
    for (int k = 0; k < r.GetPartCount(); ++k) {
      const int before = offset;
      const std::string part = r.Subdivide(k, offset);
      // Subdivide moves the offset on by the amount of text it took and puts the header in front.
      // The text is therefore the tail of the part: if the offset goes from 0 to 143, the last 143
      // characters are text and the rest is header.
      joined += part.substr(part.size() - (offset - before));
      parts.emplace_back(part, r.IsUnicode());
    }
    EXPECT_EQ(joined, text);
    EXPECT_TRUE(r.Subdivide(r.GetPartCount(), offset).empty());
    // The finished parts are counted again with their headers, since a header containing "[" or
    // "]" takes more septets than it has characters.
    for (const MessagerecordCount& c : GammuCount(parts)) EXPECT_EQ(c.parts, 1);
  }
}

TEST(MessageRecordSubdivide, HeadersCarryPartNumbersAndTitle) {
  const CMessageRecord r = Subdivided(std::string(400, 'a'));
  // The offset is carried from one call to the next, so the parts must be asked for in order,
  // starting with part 0 at offset 0.
  int offset = 0;
  EXPECT_EQ(r.Subdivide(0, offset).substr(0, 17), "#BEGINNING: Trip\n");
  EXPECT_EQ(r.Subdivide(1, offset).substr(0, 15), "#[02/03] Trip\na");
  EXPECT_EQ(r.Subdivide(2, offset).substr(0, 11), "#END: Trip\n");
  // An empty template still gives a single blank and not an empty header.
  EXPECT_EQ(r.BuildPartHeader("", 0, 0), " ");
}

TEST(MessageRecordSubdivide, PartCountsAndCapacity) {
  struct Case {
    int kind;
    std::string text;
    bool subdivided;
    int parts;
    bool overCapacity;
  };
  // Only kind 0 is divided; the others stay at one part whatever their length. Without subdivision
  // 161 letters remain one part with a negative remainder. The last text would fill 100 messages
  // even without headers, so the count stops at 99 and the remainder is negative as well.
  const std::vector<Case> cases = {
      {0, std::string(160, 'a'), true, 1, false},
      {0, std::string(160, 'a') + "   \r\n", true, 1, false},  // trailing blanks of a long text are not counted
      {0, std::string(161, 'a'), false, 1, true},
      {1, std::string(400, 'a'), true, 1, false},
      {2, std::string(400, 'a'), true, 1, false},
      {4, std::string(400, 'a'), true, 1, false},
      {0, std::string(160 * 100, 'a'), true, 99, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    CMessageRecord r = Subdivided(c.text);
    if (!c.subdivided) r.SetSubdivision(false, nullptr, nullptr, nullptr);
    if (c.kind != 0) {
      // For the other kinds the text is given again together with the kind, and only the part
      // count is compared.
      r.SetFields(0, -1, 2, 0, 0, nullptr, &c.text, c.kind == 4, -1, 255, c.kind, c.text);
      EXPECT_EQ(r.GetPartCount(), 1);
      continue;
    }
    EXPECT_EQ(r.GetPartCount(), c.parts);
    EXPECT_EQ(r.GetRemaining() < 0, c.overCapacity);
  }
}

// A record read from a file is given its text and its kind at once; it
// must end as one given its text first and its kind after, whatever kind it
// had before (a record reused for another entry) and whether its text is
// subdivided: same coding, capacities and part count.
TEST(MessageRecordSubdivide, FieldsSetAtOnceMeasureAsTextThenKind) {
  const std::vector<std::string> texts = {"", "short", std::string(400, 'a'), "\xe9t\xe9 \x80", "\x8a" + std::string(300, 'b'),
                                          std::string(170, 'c') + "\r\n"};
  // The reference route, one setter at a time. Assigning the public fields does not measure
  // anything, so Recalculate has to come last. The two flags are taken from r.kind as it stands
  // after SetStatusReport, not from the argument.
  const auto stepByStep = [](CMessageRecord& r, const std::string* text, bool report, int kind) {
    r.SetTextAndEncoding(text);
    r.kind = kind;
    r.SetStatusReport(report);
    r.ems = r.kind == 1;
    r.longSms = r.kind == 2;
    r.Recalculate();
  };
  for (const int before : {0, 1, 2, 4}) {
    for (const bool subdivided : {false, true}) {
      for (const std::string& text : texts) {
        for (const int kind : {0, 1, 2, 4}) {
          for (const bool report : {false, true}) {
            SCOPED_TRACE(testing::Message() << "before " << before << (subdivided ? " subdivided" : "") << " text "
                                            << text.size() << " kind " << kind << (report ? " report" : ""));
            CMessageRecord start = Subdivided(std::string(200, 'z'));
            if (!subdivided) start.SetSubdivision(false, nullptr, nullptr, nullptr);
            // Gives the record a past, with a long text and the earlier kind. Both routes then
            // start from copies of this same state, so a leftover that only one of them clears
            // shows up as a difference.
            start.SetFields(0, -1, 2, 0, 0, nullptr, &texts[2], before == 4, -1, 255, before, "");
            CMessageRecord atOnce = start;
            atOnce.SetFields(1, 3, 1, 100, 0, nullptr, &text, report, 7, 0, kind, "");
            CMessageRecord expected = start;
            stepByStep(expected, &text, report, kind);
            EXPECT_EQ(atOnce.kind, expected.kind);
            EXPECT_EQ(atOnce.ems, expected.ems);
            EXPECT_EQ(atOnce.longSms, expected.longSms);
            EXPECT_EQ(atOnce.IsUnicode(), expected.IsUnicode());
            EXPECT_EQ(atOnce.GetPartLimit(), expected.GetPartLimit());
            EXPECT_EQ(atOnce.GetTotalCapacity(), expected.GetTotalCapacity());
            EXPECT_EQ(atOnce.GetRemaining(), expected.GetRemaining());
            EXPECT_EQ(atOnce.GetMeasuredLength(), expected.GetMeasuredLength());
            EXPECT_EQ(atOnce.GetPartCount(), expected.GetPartCount());
          }
        }
      }
    }
  }
}

TEST(MessageRecordText, LinesAndCopies) {
  const CMessageRecord r = WithText("first\r\nsecond\r\n\r\nlast");
  // Counts the line breaks, so four lines give 3. GetLine returns an empty string both for the
  // empty third line and past the end; this count is what tells them apart.
  EXPECT_EQ(r.GetExtraLineCount(), 3);
  EXPECT_EQ(r.GetLine(0), "first");
  EXPECT_EQ(r.GetLine(1), "second");
  EXPECT_EQ(r.GetLine(2), "");
  EXPECT_EQ(r.GetLine(3), "last");
  EXPECT_EQ(r.GetLine(4), "");

  CMessageRecord src = Subdivided(std::string(300, 'b'));
  src.pendingAction = 3;
  src.validityChoice = 2;
  const std::string to = "+4912345";
  // The copy keeps the division and the validity choice but takes the new number and has status 2.
  const CMessageRecord copy = CMessageRecord::CopyForRecipient(&src, &to, 1000);
  EXPECT_EQ(copy.number(), to);
  EXPECT_EQ(copy.status, 2);
  EXPECT_TRUE(copy.IsSubdivided());
  EXPECT_EQ(copy.GetPartCount(), src.GetPartCount());
  EXPECT_EQ(copy.validityChoice, 2);

  src.pendingAction = 5;
  // Here the pending action is not carried over: the copy starts with none, has no position and
  // bears the time passed in.
  const CMessageRecord draft = CMessageRecord::CopyForRecipient(&src, nullptr, 1234);
  EXPECT_EQ(draft.pendingAction, 0);
  EXPECT_EQ(draft.position, -1);
  EXPECT_EQ(draft.timeStamp, 1234);
}

TEST(MessageRecordCompare, SameMessageRules) {
  const std::string text = "hi", num = "123";
  CMessageRecord a;
  a.SetFields(1, 4, 1, 100, 0, &num, &text, false, -1, 255, 0, text);
  struct Case {
    const char* what;
    void (*change)(CMessageRecord&);
    int expected;
  };
  // The result works like a comparison: 0 means the same message and 1 a different one. A copy
  // that differs only in having memory 0 still counts as the same message.
  const Case cases[] = {
      {"identical", [](CMessageRecord&) {}, 0},
      {"other position", [](CMessageRecord& b) { b.position = 5; }, 1},
      {"other is unread", [](CMessageRecord& b) { b.status = 0; }, 1},
      {"other time", [](CMessageRecord& b) { b.timeStamp = 101; }, 1},
      {"other is stored", [](CMessageRecord& b) { b.status = 2; }, 1},
      {"computer copy", [](CMessageRecord& b) { b.memory = 0; }, 0},
  };
  for (const Case& c : cases) {
    CMessageRecord b = a;
    c.change(b);
    EXPECT_EQ(a.IsSameMessage(b), c.expected) << c.what;
  }
}

TEST(MessageRecordText, ActionAndDisplayTexts) {
  struct Case {
    int action, memory;
    const char* text;
  };
  // The last two rows have no text for their action, yet the action number is still returned and
  // the caller's string is emptied, which the "stale" start value makes visible.
  const Case cases[] = {
      {1, 0, "Sending an SMS"},
      {2, 0, "Sending an SMS"},
      {3, 0, "Storing and sending an SMS"},
      {4, 0, "Storing an SMS in the phone"},
      {6, 1, "Deleting the SMS on the SIM [9]"},
      {7, 2, "Deleting the SMS on the phone [9]"},
      {7, 0, ""},
      {5, 0, ""},
  };
  for (const Case& c : cases) {
    CMessageRecord r;
    r.pendingAction = c.action;
    r.memory = c.memory;
    r.position = 9;
    std::string text = "stale";
    EXPECT_EQ(r.GetActionText(&text), c.action);
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(WithText("first\r\nsecond").GetDisplayText(), "first [...]");
  EXPECT_EQ(WithText("").GetDisplayText(), "<No title>");
  EXPECT_EQ(WithText("only").GetDisplayText(), "only");
}

// The status text of the last action: the data library's own texts, then
// the program's string tables (here one the test registers).
TEST(MessageRecordStatus, TheStatusTextIsTheStringOfItsId) {
  static constexpr char kFull[] = "Memory full";
  static const plat::ResourceEntry kEntries[] = {{plat::ResourceKind::String, 64990, kFull, sizeof kFull - 1}};
  // The table is not named again below; it only has to exist while the ids are looked up. The
  // entry's length leaves out the terminating zero, so it is 11 for "Memory full".
  const plat::ResourceTable table("status_test.strings", kEntries);
  struct Case {
    int id;
    const char* text;
  };
  const Case cases[] = {{0, ""}, {220, "<No title>"}, {64990, "Memory full"}, {64991, ""}};
  for (const Case& c : cases) {
    CMessageRecord r;
    r.statusTextId = c.id;
    std::string text = "stale";
    EXPECT_EQ(r.GetStatusText(&text), c.id);
    EXPECT_EQ(text, c.text) << c.id;
    // A caller that wants only the id may pass no string.
    EXPECT_EQ(r.GetStatusText(nullptr), c.id);
  }
}

TEST(MessageRecordCompare, StatusReportMatchesTheSentMessage) {
  const std::string national = "0612345678", international = "+33612345678", text = "x";
  CMessageRecord sent, report;
  sent.SetFields(1, 1, 3, 0, 0, &national, &text, false, 42, 255, 0, text);
  report.SetFields(1, 2, 4, 0, 0, &international, nullptr, true, 42, 0, 4, "");
  // With the country code 33, "0612345678" and "+33612345678" are the same number: the leading 0
  // gives way to +33. The message reference, 42 on both sides, has to agree too.
  EXPECT_EQ(sent.CompareWithStatusReport(report, "33"), 0);
  report.messageReference = 43;
  EXPECT_EQ(sent.CompareWithStatusReport(report, "33"), 1);
  // The reference is put back first, so that the status alone decides the last comparison.
  report.messageReference = 42;
  sent.status = 2;
  EXPECT_EQ(sent.CompareWithStatusReport(report, "33"), 1);
}

class MessageExport : public ::testing::Test {
 protected:
  nuvtest::TempDir dir_{"msgexport"};
  std::filesystem::path file_ = dir_ / "out.dvz";

  // Writes the record as entry n and reads it back as a file reader would, cutting the value at
  // the first CRLF. That works only if the writer encodes line ends inside the text. The action is
  // on a separate line and may be absent; its "=" is searched from that line on, past the one
  // after the entry number.
  CMessageRecord RoundTrip(const CMessageRecord& r, int n = 0) {
    std::string lines;
    r.AppendExportLines(n, file_, lines);
    const std::string prefix = std::to_string(n) + "=";
    EXPECT_EQ(lines.rfind(prefix, 0), 0u);
    const std::string value = lines.substr(prefix.size(), lines.find("\r\n") - prefix.size());
    CMessageRecord back;
    back.ReadExportEntry(value, false, file_, n);
    const std::size_t action = lines.find("Action_");
    if (action != std::string::npos) {
      const std::size_t eq = lines.find('=', action);
      back.ParseAction(lines.substr(eq + 1, lines.find("\r\n", eq) - eq - 1));
    }
    return back;
  }
};

TEST_F(MessageExport, TextsAndActionsSurviveTheRoundTrip) {
  const std::string num = "+33612345678";
  // The first text contains the characters that separate fields and lines. A text of 4096
  // characters stays in the entry and one of 4097 goes to a side file. The longest must come last,
  // because the folder is shared and the file would still be there for the others.
  for (const std::string& text : {std::string("a;b=c \r\n\tend"), std::string(4096, 'x'), std::string(4097, 'y')}) {
    CMessageRecord r;
    r.SetFields(2, 7, 3, 1700000000, 0, &num, &text, false, 12, 0, 0, text);
    r.pendingAction = 1;
    r.messageClass = 0;
    const CMessageRecord back = RoundTrip(r);
    EXPECT_EQ(back.text(), text);
    EXPECT_EQ(back.memory, 2);
    EXPECT_EQ(back.position, 7);
    EXPECT_EQ(back.timeStamp, 1700000000);
    EXPECT_EQ(back.messageClass, 0);
    EXPECT_EQ(std::filesystem::exists(dir_ / "out.dvz.0.txt"), text.size() > 4096);
  }
  CMessageRecord noClass;
  // An empty class field reads as 3 and not as 0, since 0 is a class of its own, as the round trip
  // above shows.
  noClass.ParseAction("1;0;0;;0;;;;;0");
  EXPECT_EQ(noClass.messageClass, 3);
}

TEST_F(MessageExport, NumbersAreWrittenAsTheyStandUnlessTheyWouldShiftTheFields) {
  const std::string text = "body";
  struct Case {
    std::string number;
    bool writtenAsIs;
  } const cases[] = {
      {"+33612345678", true},
      {"06 12 34 56 78", true},
      {"0611;+33699", false},
      {"0611=22", false},
      {"0611\r\n[SMS]", false},
  };
  for (const Case& c : cases) {
    CMessageRecord r;
    r.SetFields(2, 7, 3, 1700000000, 0, &c.number, &text, false, 12, 0, 0, text);
    r.pendingAction = 1;
    // The same string is used for the service centre, so both places where a number is written are
    // tested.
    r.serviceCentre = c.number;
    std::string lines;
    r.AppendExportLines(0, file_, lines);
    EXPECT_EQ(lines.find(";" + c.number + ";") != std::string::npos, c.writtenAsIs) << c.number;
    const CMessageRecord back = RoundTrip(r);
    EXPECT_EQ(back.number(), c.number);
    EXPECT_EQ(back.serviceCentre, c.number);
    EXPECT_EQ(back.text(), text) << "the fields behind the number stay in place";
    EXPECT_EQ(back.deliveryStatus, r.deliveryStatus);
  }
}

TEST_F(MessageExport, SideFilesOutsideTheExportFolderAreRefused) {
  nuvtest::TempDir outside("msgoutside");
  std::ofstream(outside / "secret.txt") << "SECRET";
  std::ofstream(dir_ / "out.dvz.3.txt") << "GOOD";
  std::ofstream(dir_ / "other.dvz.0.txt") << "OTHER";
  // This link has the very name that entry 0 may use, so comparing names is not enough to refuse
  // it; where the link leads has to be looked at as well.
  std::filesystem::create_symlink(outside / "secret.txt", dir_ / "out.dvz.0.txt");
  struct Case {
    std::string field;
    int n;
    std::string expected;
  };
  // When a side file is refused, the record keeps the text written in the entry, "line". A file is
  // accepted for the entry whose number is in its name, so out.dvz.3.txt serves entry 3 but not
  // entry 0. Of an old full path only the file name counts, and the file is looked for beside the
  // export.
  const std::vector<Case> cases = {
      {(outside / "secret.txt").string(), 0, "line"},
      {"../msgoutside/secret.txt", 0, "line"},
      {"out.dvz.0.txt", 0, "line"},  // a link that leads out
      {"other.dvz.0.txt", 0, "line"},
      {"out.dvz.3.txt", 0, "line"},  // another entry's file
      {"out.dvz.3.txt", 3, "GOOD"},
      {"C:\\old\\folder\\out.dvz.3.txt", 3, "GOOD"},  // an older file's full path
  };
  for (const Case& c : cases) {
    CMessageRecord r;
    r.ReadExportEntry("0;-1;2;20240101120000;123;line;" + c.field + ";0;;-1;255;20240101120000", false, file_, c.n);
    EXPECT_EQ(r.text(), c.expected) << c.field;
  }
}

}  // namespace
}  // namespace dravinsel
