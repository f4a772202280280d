// The call journal's record and its [DIAL] lines: comments and numbers
// holding the file's own separators go through a real export file and come
// back unchanged, crudini reads the section as this reader does, lines of
// files written before the journal had comments still read, lines that are
// no journal lines are left out with a notice, and the comment's lines,
// summary and the date texts ("Today") on a fixed clock in Paris.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/exportfile/ExportFileWriter.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "platform/clock/SystemTime.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

// Gives the Unix time of a UTC date by way of the system-time and file-time structures, so the
// Paris zone set by the fixture does not shift it. Journal lines hold local time: JournalUtc(2024,
// 2, 1, 8) is written as 20240201090000.
std::time_t JournalUtc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  const auto u = [](int v) { return static_cast<std::uint16_t>(v); };
  const plat::SystemTime t{u(y), u(mo), 0, u(d), u(h), u(mi), u(s), 0};
  return static_cast<std::time_t>(plat::FileTimeToUnix(plat::ToFileTime(t).value()));
}

// Fixes the surroundings the expected texts depend on: a virtual clock, Paris time and the C
// locale. Stored times and date texts are both local, so another zone would break the literal
// times below.
class CallJournalTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    nuvtest::VirtualTimeTest::SetUp();
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer be valid afterwards.
    if (const char* old = std::getenv("LC_ALL")) savedLocale_ = old;
    ::setenv("LC_ALL", "C", 1);
  }
  void TearDown() override {
    // An LC_ALL that was not set is removed again, not set to an empty text; the environment
    // belongs to the whole process, and later tests would see the difference.
    if (savedLocale_) {
      ::setenv("LC_ALL", savedLocale_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
    nuvtest::VirtualTimeTest::TearDown();
  }

  // Writes the calls as a profile file, with the other lists of the source left empty. A failure
  // is recorded with EXPECT, since ASSERT cannot be used in a function that returns a value; the
  // caller gets the path either way.
  fs::path WriteJournal(const std::vector<std::unique_ptr<CCallJournalRecord>>& calls,
                        const std::string& name = "journal.dvz") {
    const fs::path path = dir_ / name;
    ExportWriteOptions options;
    options.mode = exportmode::kProfile;
    std::string error;
    EXPECT_TRUE(CExportFileWriter::Write(path, ExportSource{{}, {}, calls, {}, {}}, options, &error)) << error;
    return path;
  }

  // A file of ours whose [DIAL] section is replaced by `lines`.
  fs::path FileWithDialLines(const std::string& lines) {
    std::vector<std::unique_ptr<CCallJournalRecord>> one;
    // This call's own line is cut out below; it is there to give the writer a journal entry.
    one.push_back(std::make_unique<CCallJournalRecord>(0, 0, 0, JournalUtc(2024, 2, 1), "1", ""));
    const fs::path path = WriteJournal(one);
    std::string text = test::ReadFileText(path);
    const std::size_t at = text.find("[DIAL]\r\n");
    EXPECT_NE(at, std::string::npos);
    // The section ends at the next line that starts with a bracket. The search starts inside the
    // header, so a section without lines would end at the header's own line end; npos means [DIAL]
    // is the last section and nothing is put back after it.
    const std::size_t end = text.find("\r\n[", at + 1);
    text = text.substr(0, at) + "[DIAL]\r\n" + lines + (end == std::string::npos ? "" : text.substr(end));
    // Binary mode keeps each CR LF as it is, and the unnamed stream is closed at the end of this
    // statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The content is returned even after a failed read, so callers check the number of calls with
  // ASSERT before they index into it.
  ExportFileContent ReadBack(const fs::path& path) {
    ExportReadOptions options;
    options.ownFile = true;
    ExportFileContent content;
    std::string error;
    EXPECT_EQ(CExportFileReader::Read(path, options, content, &error), ExportReadStatus::Read) << error;
    return content;
  }

  // Any non-zero exit status gives "<missing>", which keeps an absent key apart from a key with an
  // empty value. File and key go into a single-quoted shell command, so neither may hold a single
  // quote.
  std::string Crudini(const fs::path& file, const std::string& key) {
    int status = 0;
    std::string out =
        test::RunCommandOutput("crudini --get '" + file.string() + "' DIAL '" + key + "' 2>/dev/null", &status);
    if (status != 0) return "<missing>";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Set from before SetUp until after TearDown. Paris is one hour ahead of UTC in winter and two
  // in summer.
  test::ScopedTz tz_{"Europe/Paris"};
  nuvtest::TempDir dir_;
  std::optional<std::string> savedLocale_;
};

TEST_F(CallJournalTest, CommentsAndNumbersWithTheFilesSeparatorsReadBackUnchanged) {
  // Counted from 0, row 5 looks like a section head followed by a journal line, and would forge a
  // call if its line end reached the file unescaped. Row 6 puts the separators in the number, and
  // row 7 has both texts empty.
  struct Case {
    const char* number;
    const char* comment;
  } const cases[] = {
      {"+33612345678", "call back; ask for Paul"},
      {"0611", "price=12 EUR"},
      {"0612", "first line\r\nsecond line\r\n"},
      {"0613", "lf only\nnext"},
      {"0614", "  blanks around\t"},
      {"0615", "[DIAL]\r\n0=1;1;20240101000000;666;injected"},
      {"06;17=\r\n[X]", "a number that is no number"},
      {"", ""},
      {"0616", "M\xfcller, 5 \x80 \xabok\xbb"},  // the ANSI page of the C locale, 1252
  };
  std::vector<std::unique_ptr<CCallJournalRecord>> calls;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The remainders run through the four pairs of type and status: row 6 gets type 6 % 2 = 0 and
    // status 6 / 2 % 2 = 1. The minute is the row number, so that line reads 09:06 in Paris.
    calls.push_back(std::make_unique<CCallJournalRecord>(0, static_cast<int>(i % 2), static_cast<int>((i / 2) % 2),
                                                         JournalUtc(2024, 2, 1, 8, static_cast<int>(i)),
                                                         cases[i].number, cases[i].comment));
  }
  const fs::path path = WriteJournal(calls);
  const std::string text = test::ReadFileText(path);
  // Row 0 itself is written as 0=0;0; so a line starting with 0=1;1; could come only from the
  // comment in row 5.
  EXPECT_EQ(text.find("\r\n0=1;1;20240101000000"), std::string::npos) << "no text starts a line of its own";
  // In the number, the semicolon, equals sign, CR and LF turn into =3B, =3D, =0D and =0A. The
  // bracket can stay, since it no longer stands at the start of a line.
  EXPECT_NE(text.find("\r\n6=0;1;20240201090600;06=3B17=3D=0D=0A[X];a=20number"), std::string::npos) << text;

  const ExportFileContent back = ReadBack(path);
  EXPECT_TRUE(back.notices.empty());
  ASSERT_EQ(back.calls.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // The records written all have index 0 while those read carry the index of their key, so this
    // equality cannot take the index into account; it is checked on its own below.
    EXPECT_EQ(*back.calls[i], *calls[i]) << i;
    // Compared with the literal too, so that a change made to the text in both records would show:
    // the lone LF in row 3 must not become CR LF.
    EXPECT_EQ(back.calls[i]->comment, cases[i].comment) << i;
    EXPECT_EQ(back.calls[i]->index, static_cast<int>(i));
  }

  // Another INI reader sees one key per call, the values as written (it
  // reads UTF-8 only, so the journal without its ANSI comment).
  calls.pop_back();
  const fs::path ascii = WriteJournal(calls, "ascii.dvz");
  EXPECT_EQ(Crudini(ascii, "0"), "0;0;20240201090000;+33612345678;call=20back=3B=20ask=20for=20Paul");
  EXPECT_EQ(Crudini(ascii, "2"), "0;1;20240201090200;0612;first=20line=0D=0Asecond=20line=0D=0A");
  EXPECT_EQ(Crudini(ascii, "6"), "0;1;20240201090600;06=3B17=3D=0D=0A[X];a=20number=20that=20is=20no=20number");
  EXPECT_EQ(Crudini(ascii, "7"), "1;1;20240201090700;;");
  // pop_back took row 8 away, so the keys end at 7.
  EXPECT_EQ(Crudini(ascii, "8"), "<missing>");
}

TEST_F(CallJournalTest, LinesOfEarlierFilesStillRead) {
  // The name the journal kept before comments existed sits in the comment's
  // place and becomes the comment; the Windows program wrote the number
  // raw; a line without its last field has an empty comment; a field a
  // later version adds is passed over.
  const fs::path path = FileWithDialLines(
      "0=0;1;20231114232500;0611111111;Jean=3B=3D=09D\r\n"
      "1=1;0;20231115080000;+33140000000;\r\n"
      "2=1;1;20231115090000;0622\r\n"
      "3=0;0;20231115100000;0633;two=0D=0Alines;extra\r\n");
  const ExportFileContent back = ReadBack(path);
  EXPECT_TRUE(back.notices.empty());
  ASSERT_EQ(back.calls.size(), 4u);
  const CCallJournalRecord expected[] = {
      {0, 0, 1, JournalUtc(2023, 11, 14, 22, 25), "0611111111", "Jean;=\tD"},
      {1, 1, 0, JournalUtc(2023, 11, 15, 7), "+33140000000", ""},
      {2, 1, 1, JournalUtc(2023, 11, 15, 8), "0622", ""},
      {3, 0, 0, JournalUtc(2023, 11, 15, 9), "0633", "two\r\nlines"},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(*back.calls[i], expected[i]) << i;
}

TEST_F(CallJournalTest, LinesThatAreNoJournalLinesAreLeftOutAndSaidSo) {
  // Three fields are too few, while the test above shows that four are enough. In the row with
  // shifted fields, 0611 lands in the place of the 14-digit time.
  struct Case {
    const char* what;
    const char* value;
  } const cases[] = {
      {"a type other than 0 and 1", "2;0;20231114232500;0611;x"},
      {"a status other than 0 and 1", "0;7;20231114232500;0611;x"},
      {"a status that is no number", "0;a;20231114232500;0611;x"},
      {"a time of 13 digits", "0;0;2023111423250;0611;x"},
      {"a time with a letter", "0;0;2023111423250x;0611;x"},
      {"no number field", "0;0;20231114232500"},
      {"fields shifted by a raw separator", "0;0;0611;20231114232500;x"},
      {"only separators", ";;;;"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CCallJournalRecord::ParseValue(c.value, 0)) << c.what;
    const fs::path path = FileWithDialLines(std::string("0=1;0;20231115080000;0600;before\r\n1=") + c.value +
                                            "\r\n2=0;1;20231115090000;0699;after\r\n");
    const ExportFileContent back = ReadBack(path);
    ASSERT_EQ(back.calls.size(), 2u) << c.what << ": the good lines around it are kept";
    EXPECT_EQ(back.calls[0]->number, "0600") << c.what;
    EXPECT_EQ(back.calls[1]->number, "0699") << c.what;
    // The index is the key from the file, not the place in the list: the second call kept has key
    // 2, and the dropped line leaves a gap.
    EXPECT_EQ(back.calls[1]->index, 2) << c.what;
    ASSERT_EQ(back.notices.size(), 1u) << c.what;
    EXPECT_NE(back.notices[0].find("1 line(s) of the call journal"), std::string::npos) << back.notices[0];
  }
}

TEST_F(CallJournalTest, CommentLinesAndSummaries) {
  struct Case {
    const char* comment;
    int lines;
    const char* line0;
    const char* line1;
    const char* summary;
  } const cases[] = {
      {"", 0, "", "", ""},
      {"one line", 0, "one line", "", "one line"},
      {"first\r\nsecond", 1, "first", "second", "first [...]"},
      {"first\nsecond\nthird", 2, "first", "second", "first [...]"},
      {"\r\nsecond", 1, "", "second", ""},
      {"only a line end\r\n", 1, "only a line end", "", "only a line end [...]"},
      {"cr\ralone", 0, "cr", "", "cr"},
      // Line ends of two systems in one comment (typed here, then a line
      // from a file): no line runs into the next.
      {"typed\nread\r\nlast", 2, "typed", "read", "typed [...]"},
  };
  for (const Case& c : cases) {
    const CCallJournalRecord call(0, 0, 0, JournalUtc(2024, 2, 1), "0611", c.comment);
    EXPECT_EQ(call.GetLineCount(), c.lines) << c.comment;
    EXPECT_EQ(call.GetLine(0), c.line0) << c.comment;
    EXPECT_EQ(call.GetLine(1), c.line1) << c.comment;
    // An index outside the comment gives an empty text, below zero as well as past the last line.
    EXPECT_EQ(call.GetLine(-1), "") << c.comment;
    EXPECT_EQ(call.GetLine(5), "") << c.comment;
    EXPECT_EQ(call.GetSummary(), c.summary) << c.comment;
  }
}

TEST_F(CallJournalTest, DateTextsInLocalTimeWithToday) {
  // The clock: 2024-03-01 12:00 UTC, 13:00 in Paris.
  struct Case {
    const char* what;
    // "Today" goes by the local date: 23:30 UTC on 29 February is 00:30 on 1 March in Paris. Zero
    // stands for no time, and the last value lies about 31,700 years after 1970; both give empty
    // texts.
    std::time_t t;
    const char* dateTime;
    const char* date;
    const char* time;
  } const cases[] = {
      {"this morning", JournalUtc(2024, 3, 1, 8, 5, 30), "Today 09:05", "03/01/24", "09:05:30"},
      {"yesterday in UTC, today in Paris", JournalUtc(2024, 2, 29, 23, 30), "Today 00:30", "03/01/24", "00:30:00"},
      {"yesterday", JournalUtc(2024, 2, 29, 10), "02/29/24 11:00", "02/29/24", "11:00:00"},
      {"summer time", JournalUtc(2024, 7, 14, 10), "07/14/24 12:00", "07/14/24", "12:00:00"},
      {"no time", 0, "", "", ""},
      {"beyond the calendar", 1'000'000'000'000, "", "", ""},
  };
  for (const Case& c : cases) {
    const CCallJournalRecord call(0, 0, 0, c.t, "0611", "");
    EXPECT_EQ(call.GetDateTimeText(true), c.dateTime) << c.what;
    EXPECT_EQ(call.GetDateText(false), c.date) << c.what;
    EXPECT_EQ(call.GetTimeText(), c.time) << c.what;
  }
  // The loop asks for "Today" in the date with time and not in the date alone; here the two flags
  // are turned round.
  const CCallJournalRecord call(0, 0, 0, JournalUtc(2024, 3, 1, 8, 5, 30), "0611", "");
  EXPECT_EQ(call.GetDateText(true), "Today");
  EXPECT_EQ(call.GetDateTimeText(false), "03/01/24 09:05");
  EXPECT_EQ(call.GetTimeText(CalendarTimeFlags::kNoSeconds), "09:05");
}

}  // namespace
}  // namespace dravinsel
