// The message record made from a message read from the phone (every field
// of the phone layer's record, the line ends, the times the phone did not
// give), and its date, time and report texts. The texts run on a virtual
// clock (2024-03-01 12:00 UTC, 13:00 in Paris) in the Paris zone and the C
// locale, so "today" and the local times are fixed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/text/ExportText.h"
#include "platform/clock/SystemTime.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

// Unix seconds of a UTC date and time.
std::time_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // Braced initialisation does not accept an int variable for a 16-bit field, hence the casts. The
  // weekday, the third field, is left 0.
  const auto u = [](int v) { return static_cast<std::uint16_t>(v); };
  const plat::SystemTime t{u(y), u(mo), 0, u(d), u(h), u(mi), u(s), 0};
  return static_cast<std::time_t>(plat::FileTimeToUnix(plat::ToFileTime(t).value()));
}

plat::FileTime FileTimeOf(std::time_t t) { return plat::FileTimeFromUnix(t).value(); }

RawMessageRecord Raw(std::uint16_t memory, std::uint16_t index, std::int32_t status, std::string text) {
  RawMessageRecord r;
  r.memory = memory;
  r.index = index;
  r.status = status;
  r.text = std::move(text);
  // The size is taken from the record's own copy, as the parameter has been moved from. The field
  // has 16 bits, so a text above 65535 bytes would give a wrong length.
  r.textLength = static_cast<std::uint16_t>(r.text.size());
  // ExpectFields compares with this same number, so the two must be changed together.
  r.number = "+33612345678";
  return r;
}

// What a record made from a raw record holds.
struct Expected {
  // A plain message has kind 0, a part with a header 1 and a status report 4.
  int memory, position, status, kind;
  std::time_t time, secondTime;
  // Holds -1 when the message has no reference; 255 is a valid one.
  int reference;
  // Holds 255 when there is no report status to tell.
  int delivery;
  bool reportRequested, statusReport, ems;
};

void ExpectFields(const CMessageRecord& m, const Expected& e, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(m.memory, e.memory);
  EXPECT_EQ(m.position, e.position);
  EXPECT_EQ(m.status, e.status);
  EXPECT_EQ(m.kind, e.kind);
  EXPECT_EQ(m.timeStamp, e.time);
  EXPECT_EQ(m.secondTimeStamp, e.secondTime);
  EXPECT_EQ(m.messageReference, e.reference);
  EXPECT_EQ(m.deliveryStatus, e.delivery);
  EXPECT_EQ(m.deliveryReportRequested, e.reportRequested);
  EXPECT_EQ(m.statusReport, e.statusReport);
  EXPECT_EQ(m.ems, e.ems);
  EXPECT_FALSE(m.longSms);  // only the document's grouping knows a long SMS
  EXPECT_EQ(m.emsText, m.text());
  EXPECT_EQ(m.number(), "+33612345678");
}

// Each case sets only the raw fields it is about; the rest keep their defaults, so the expected
// values also show what an unset field turns into, such as kNoTime for a time.
TEST(MessageRecordFromPhone, EveryFieldOfTheRawRecordLandsInItsPlace) {
  const std::time_t received = Utc(2024, 2, 29, 10, 15, 42);
  const std::time_t discharged = Utc(2024, 2, 29, 10, 16, 3);
  struct Case {
    const char* what;
    RawMessageRecord raw;
    Expected expected;
  };
  std::vector<Case> cases;
  {
    RawMessageRecord r = Raw(1, 7, 0, "Hi");
    r.time = FileTimeOf(received);
    r.messageReference = 5;  // no report asked: not a reference
    cases.push_back({"received unread on the SIM", r,
                     {1, 7, 0, 0, received, CMessageRecord::kNoTime, -1, 255, false, false, false}});
  }
  {
    RawMessageRecord r = Raw(2, 300, 3, "sent");
    // Unlike in the case before, a report was asked for, so the reference is kept.
    r.messageReference = 42;
    r.reportRequested = true;
    cases.push_back({"stored sent, report asked, no time", r,
                     {2, 300, 3, 0, CMessageRecord::kNoTime, CMessageRecord::kNoTime, 42, 255, true, false, false}});
  }
  // Builds a report with both times, which differ by 21 seconds, so that swapping the two stamps
  // in the record would be noticed.
  const auto report = [&](std::uint16_t memory, std::uint8_t reference, std::uint8_t st) {
    RawMessageRecord r = Raw(memory, 3, 1, "report");
    r.statusReport = true;
    r.messageReference = reference;
    r.reportStatus = st;
    r.time = FileTimeOf(received);
    r.dischargeTime = FileTimeOf(discharged);
    return r;
  };
  cases.push_back({"status report, delivered", report(1, 17, 0x00),
                   {1, 3, 1, 4, received, discharged, 17, 0x00, false, true, false}});
  // Uses the largest 8-bit reference to show that 255 survives as a reference and is not taken for
  // "none".
  cases.push_back({"status report, failed", report(2, 255, 0x41),
                   {2, 3, 1, 4, received, discharged, 255, 0x41, false, true, false}});
  {
    RawMessageRecord r = Raw(2, 9, 1, "part one of three");
    // The header alone makes the message kind 1 and sets ems; the text plays no part.
    r.hasHeader = true;
    r.time = FileTimeOf(received);
    cases.push_back({"part of a long message or EMS", r,
                     {2, 9, 1, 1, received, CMessageRecord::kNoTime, -1, 255, false, false, true}});
  }
  {
    RawMessageRecord r = Raw(1, 0, 1, "old");
    // The date is valid as a file time but too early for a message, so the record holds kNoTime.
    // Index 0 is an ordinary position and is kept.
    r.time = plat::ToFileTime(plat::SystemTime{1850, 6, 0, 1, 0, 0, 0, 0}).value();
    cases.push_back({"time before 1900", r,
                     {1, 0, 1, 0, CMessageRecord::kNoTime, CMessageRecord::kNoTime, -1, 255, false, false, false}});
  }
  for (const Case& c : cases) {
    const CMessageRecord m(c.raw);
    ExpectFields(m, c.expected, c.what);
    EXPECT_EQ(m.text(), c.raw.text) << c.what;
    // A message with a kind of its own is one message, whatever its length.
    EXPECT_EQ(m.GetPartCount(), 1) << c.what;
  }
}

// A CR LF pair, a lone CR and a lone LF are one line end each. Pairs have to be recognised first,
// or CR LF would give two.
TEST(MessageRecordFromPhone, LineEndsBecomeCrLfOnceEach) {
  struct Case {
    const char* in;
    const char* text;
    int lines;
  };
  // In "a\r\r\nb" the first CR stands alone and the second belongs to the LF, which makes two line
  // ends. In "a\n\rb" the order is reversed, so nothing pairs up and there are two as well.
  const Case cases[] = {
      {"a\r\nb", "a\r\nb", 1},  // already CR LF: not a second, empty line
      {"a\nb", "a\r\nb", 1},
      {"a\rb", "a\r\nb", 1},
      {"a\r\r\nb", "a\r\n\r\nb", 2},
      {"a\n\rb", "a\r\n\r\nb", 2},
      {"\n\n", "\r\n\r\n", 2},
      {"end\r", "end\r\n", 1},
      {"none", "none", 0},
  };
  for (const Case& c : cases) {
    const CMessageRecord m(Raw(1, 1, 1, c.in));
    EXPECT_EQ(m.text(), c.text) << c.in;
    EXPECT_EQ(m.emsText, c.text) << c.in;
    // Counts the line ends, not the lines with text: "end\r" gives 1 although nothing follows.
    EXPECT_EQ(m.GetExtraLineCount(), c.lines) << c.in;
  }
  // Lines are numbered from 0. The display text is the first line, with a sign that more follows.
  const CMessageRecord twoLines(Raw(1, 1, 1, "first\nsecond"));
  EXPECT_EQ(twoLines.GetLine(1), "second");
  EXPECT_EQ(twoLines.GetDisplayText(), "first [...]");
}

// Length and limit are in the same unit and can be compared directly: 160 letters measure 160
// against 160, while the two-byte text measures 4 against 140.
TEST(MessageRecordFromPhone, TextDecidesTheCodingAndTheMeasure) {
  const CMessageRecord gsm(Raw(1, 1, 1, std::string(160, 'a')));
  EXPECT_FALSE(gsm.IsUnicode());
  EXPECT_EQ(gsm.GetMeasuredLength(), 160);
  EXPECT_EQ(gsm.GetPartLimit(), 160);
  const CMessageRecord wide(Raw(1, 1, 1, "\xe2\x82"));  // characters outside the GSM alphabet
  EXPECT_TRUE(wide.IsUnicode());
  EXPECT_EQ(wide.GetPartLimit(), 140);
  EXPECT_EQ(wide.GetMeasuredLength(), 4);
}

// The texts of the dates and times, and the report, on fixed time.
class MessageRecordTexts : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    nuvtest::VirtualTimeTest::SetUp();
    // The value is copied because the pointer from getenv need not stay valid once setenv changes
    // the variable.
    if (const char* old = std::getenv("LC_ALL")) savedLocale_ = old;
    ::setenv("LC_ALL", "C", 1);
  }
  void TearDown() override {
    // A variable that was not set has to be removed again; setting it to an empty text would leave
    // a different environment for later tests.
    if (savedLocale_) {
      ::setenv("LC_ALL", savedLocale_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
    nuvtest::VirtualTimeTest::TearDown();
  }

  static CMessageRecord At(std::time_t t, std::time_t second = CMessageRecord::kNoTime) {
    CMessageRecord m;
    m.timeStamp = t;
    m.secondTimeStamp = second;
    return m;
  }

  // A member, so the zone is in force from the fixture's construction, before SetUp, until its
  // destruction after TearDown.
  test::ScopedTz tz_{"Europe/Paris"};
  std::optional<std::string> savedLocale_;
};

TEST_F(MessageRecordTexts, DatesAndTimesInLocalTime) {
  using CalendarDateFlags::kLongDate;
  using CalendarTimeFlags::kNoMinutesOrSeconds;
  using CalendarTimeFlags::kNoSeconds;
  struct Case {
    const char* what;
    std::time_t t;
    const char* today;     // FormatDate (0, today)
    const char* date;      // FormatDate (0, not today)
    const char* time;      // FormatTime (0, 0)
    const char* dateTime;  // FormatDateTime (0, today)
  };
  // Paris is one hour ahead of UTC in winter and two in summer: 23:30 on 29 February becomes 00:30
  // on 1 March, and 10:00 in July becomes 12:00. Times are shown from 5097660 on, that is 59 days
  // and one minute after the start of 1970; a second less gives empty texts.
  const Case cases[] = {
      {"this morning", Utc(2024, 3, 1, 8, 5, 30), "Today", "03/01/24", "09:05:30", "Today 09:05"},
      {"yesterday in UTC, today in Paris", Utc(2024, 2, 29, 23, 30), "Today", "03/01/24", "00:30:00", "Today 00:30"},
      {"today in UTC, tomorrow in Paris", Utc(2024, 3, 1, 23, 30), "03/02/24", "03/02/24", "00:30:00",
       "03/02/24 00:30"},
      {"summer time", Utc(2024, 7, 14, 10), "07/14/24", "07/14/24", "12:00:00", "07/14/24 12:00"},
      {"first time shown", Utc(1970, 3, 1, 0, 1), "03/01/70", "03/01/70", "01:01:00", "03/01/70 01:01"},
      {"a second before it", Utc(1970, 3, 1, 0, 0, 59), "", "", "", ""},
      {"never set", CMessageRecord::kNoTime, "", "", "", ""},
      {"zero", 0, "", "", "", ""},
      {"before 1970", -86400 * 400, "", "", "", ""},
      {"beyond the calendar", 1'000'000'000'000, "", "", "", ""},
  };
  for (const Case& c : cases) {
    const CMessageRecord m = At(c.t);
    EXPECT_EQ(m.FormatDate(0, true), c.today) << c.what;
    EXPECT_EQ(m.FormatDate(0, false), c.date) << c.what;
    EXPECT_EQ(m.FormatTime(0), c.time) << c.what;
    // The combined text leaves the seconds out, although FormatTime shows them by default.
    EXPECT_EQ(m.FormatDateTime(0, true), c.dateTime) << c.what;
  }
  const CMessageRecord m = At(Utc(2024, 3, 1, 8, 5, 30));
  EXPECT_EQ(m.FormatDate(0, false, kLongDate), "Friday 1 March 2024");
  EXPECT_EQ(m.FormatTime(0, kNoSeconds), "09:05");
  EXPECT_EQ(m.FormatTime(0, kNoMinutesOrSeconds), "09");
}

TEST_F(MessageRecordTexts, WhichChoosesTheSecondTimeStamp) {
  // The two stamps differ in day and hour, so a text made from the wrong one cannot pass.
  const CMessageRecord m = At(Utc(2024, 2, 20, 9), Utc(2024, 2, 21, 17, 45, 12));
  EXPECT_EQ(m.FormatDate(1, false), "02/21/24");
  EXPECT_EQ(m.FormatTime(1), "18:45:12");
  EXPECT_EQ(m.FormatDateTime(1, false), "02/21/24 18:45");
  EXPECT_EQ(m.FormatDateTime(0, false), "02/20/24 10:00");
  // A report read from the phone: its discharge time is the second stamp.
  RawMessageRecord raw = Raw(1, 2, 1, "Delivered");
  raw.statusReport = true;
  raw.dischargeTime = FileTimeOf(Utc(2024, 3, 1, 11, 59));
  const CMessageRecord report(raw);
  // The raw record has no time of its own, so the first stamp gives an empty text while the second
  // gives the discharge time, 11:59 UTC shown as 12:59.
  EXPECT_EQ(report.FormatDateTime(0, true), "");
  EXPECT_EQ(report.FormatDateTime(1, true), "Today 12:59");
  // A time no calendar holds is kept as read and shows as no time.
  raw.time = ~plat::FileTime{0};
  // This differs from a time before 1900, which is replaced by kNoTime when the record is made.
  const CMessageRecord farOff(raw);
  EXPECT_EQ(farOff.timeStamp, static_cast<std::time_t>(plat::FileTimeToUnix(raw.time)));
  EXPECT_EQ(farOff.FormatDateTime(0, false), "");
}

TEST_F(MessageRecordTexts, ReportHeadingFollowsTheStatus) {
  const std::time_t t = Utc(2024, 3, 1, 8, 5, 30);
  struct Case {
    int status;
    const char* number;
    const char* expected;
  };
  // Status 2 names no number, since the message was only stored. A status outside 0 to 3 has no
  // heading, and the line starts directly with " at ".
  const Case cases[] = {
      {0, "+33612345678", "Message not read from: +33612345678 at 03/01/24 09:05\r\nHello\r\nyou\r\n"},
      {1, "0612", "Message from: 0612 at 03/01/24 09:05\r\nHello\r\nyou\r\n"},
      {2, "0612", "Message stored at 03/01/24 09:05\r\nHello\r\nyou\r\n"},
      {3, "0612", "Message sent to: 0612 at 03/01/24 09:05\r\nHello\r\nyou\r\n"},
      {4, "0612", " at 03/01/24 09:05\r\nHello\r\nyou\r\n"},
      {-1, "0612", " at 03/01/24 09:05\r\nHello\r\nyou\r\n"},
      // A number is data, never a format.
      {1, "%s%d%n", "Message from: %s%d%n at 03/01/24 09:05\r\nHello\r\nyou\r\n"},
  };
  // The text has no line end of its own at the end; the report adds the one before the rule.
  const std::string text = "Hello\r\nyou";
  for (const Case& c : cases) {
    CMessageRecord m = At(t);
    const std::string number = c.number;
    m.SetFields(1, 3, c.status, t, 0, &number, &text, false, -1, 255, 0, text);
    EXPECT_EQ(m.FormatReport(), std::string(c.expected) + "=======================\r\n") << c.status;
  }
  // Without a time the "at " stays with nothing after it, and an empty text still takes its line.
  CMessageRecord undated = At(CMessageRecord::kNoTime);
  const std::string number = "0612";
  undated.SetNumber(&number);
  undated.status = 1;
  EXPECT_EQ(undated.FormatReport(), "Message from: 0612 at \r\n\r\n=======================\r\n");
}

TEST_F(MessageRecordTexts, MessageWithoutTimeKeepsNoDateThroughTheExportFile) {
  nuvtest::TempDir dir("msgfmt");
  RawMessageRecord raw = Raw(2, 11, 3, "kept\nsafe");
  // The reference is kept only for a message that asked for a report, so both fields are needed
  // for the 9 to come back.
  raw.reportRequested = true;
  raw.messageReference = 9;
  const CMessageRecord sent(raw);
  std::string lines;
  sent.AppendExportLines(0, dir / "export.dvz", lines);
  // Takes the first line without its two leading characters. The whole entry has to fit on that
  // line, so the line end inside the text cannot be written as it is, or the value would be cut
  // after "kept".
  const std::string value = lines.substr(2, lines.find("\r\n") - 2);
  CMessageRecord back;
  back.ReadExportEntry(value, false, dir / "export.dvz", 0);
  EXPECT_EQ(back.text(), "kept\r\nsafe");
  EXPECT_EQ(back.messageReference, 9);
  EXPECT_EQ(back.deliveryStatus, 255);
  // The missing time has to come back as kNoTime; any other value might be shown as a date the
  // message never had.
  EXPECT_EQ(back.timeStamp, CMessageRecord::kNoTime);
  EXPECT_EQ(back.FormatDate(0, true), "");
  EXPECT_EQ(back.FormatReport(), "Message sent to: +33612345678 at \r\nkept\r\nsafe\r\n=======================\r\n");
}

}  // namespace
}  // namespace dravinsel
