// The calendar item record: durations, alarms and snooze through the alarm
// value and the export line, the comparison, matching and merge rules, the
// recurrence rule as it travels, and the time texts. Everything runs on a
// virtual clock in the Paris zone, so "now", "today" and the UTC conversion
// are fixed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/text/ExportText.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

// Fields not passed stay zero, dayOfWeek among them; a test that needs the weekday sets it itself.
plat::SystemTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  plat::SystemTime t{};
  t.year = static_cast<std::uint16_t>(y);
  t.month = static_cast<std::uint16_t>(mo);
  t.day = static_cast<std::uint16_t>(d);
  t.hour = static_cast<std::uint16_t>(h);
  t.minute = static_cast<std::uint16_t>(mi);
  t.second = static_cast<std::uint16_t>(s);
  return t;
}

// Builds an interval from the time part of a SystemTime. The default date, 1 January 2020, differs
// from the virtual today, so a comparison that wrongly looked at the date would fail.
plat::SystemTime Snooze(int h, int mi, int s, plat::SystemTime date = T(2020, 1, 1)) {
  date.hour = static_cast<std::uint16_t>(h);
  date.minute = static_cast<std::uint16_t>(mi);
  date.second = static_cast<std::uint16_t>(s);
  return date;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Keeps the name as a bare pointer, so it must outlive the object; the fixture passes string
  // literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before setenv runs, since setenv may invalidate the
    // pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed, not set to empty, because an empty TZ means
    // something other than a missing one.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps after another object had set it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Virtual time starts at 2024-03-01 12:00 UTC, 13:00 in Paris.
class CalendarItemTest : public nuvtest::VirtualTimeTest {
 protected:
  // The phone settings outlive a single test, so they are reset here; otherwise a test that
  // switched to UTC alarm values would change the results of those after it.
  void TearDown() override {
    ResetCalendarPhoneSettings();
    nuvtest::VirtualTimeTest::TearDown();
  }

  // The description holds a semicolon, a line break and an equals sign, and the location a byte
  // above 127, so the export line has to escape the first three and keep the last. The alarm is
  // set half an hour before the start.
  static CCalendarItem Event() {
    return CCalendarItem("ev-1", true, 4, "Room 2;\r\nbring=notes", "Weekly review", "W1 MO FR #5", true, 2,
                         T(2024, 3, 5, 8, 30), Snooze(0, 9, 0), T(2024, 2, 1, 9, 15, 20), T(2024, 3, 5, 9),
                         T(2024, 3, 5, 10, 30), "Caf\xe9 Central", "CONFIRMED");
  }
  // Category 14, no repeats and an alarm one hour before the due time. With hasDue false the due
  // time is still filled in, so tests can see that the flag decides and not the value.
  static CCalendarItem Task(bool hasDue = true) {
    return CCalendarItem("t-7", false, 14, "milk; eggs", "Shopping", "second text", true, 0, hasDue,
                         T(2024, 3, 2, 17), Snooze(1, 30, 0), T(2024, 2, 28, 8), T(2024, 3, 2, 18), "", "NEEDS ACTION");
  }

  // As members these are set before SetUp and restored after TearDown, so the zone and locale hold
  // for the whole test body, also in fixtures derived from this one.
  ScopedEnv tz_{"TZ", "Europe/Paris"};
  ScopedEnv lc_{"LC_ALL", "C"};
};

// --- durations, alarms and snooze ---------------------------------------

TEST(CalendarDurationTest, FormatWritesTheTDesignatorBeforeTheTimePart) {
  struct Case {
    plat::SystemTime t;
    const char* text;
  };
  // The snooze cases pass an empty date because FormatDuration writes years, months and days as
  // well. Zero parts are left out, T appears only when a time part follows, and an all-zero time
  // gives an empty text.
  const Case cases[] = {
      {Snooze(0, 9, 0, {}), "PT9M"},       // nine minutes, not nine months
      {Snooze(1, 30, 0, {}), "PT1H30M"},
      {Snooze(2, 0, 0, {}), "PT2H"},
      {Snooze(0, 0, 45, {}), "PT45S"},
      {plat::SystemTime{}, ""},
      {T(1, 2, 3, 4), "P1Y2M3DT4H"},
      {T(0, 0, 3), "P3D"},
  };
  for (const Case& c : cases) EXPECT_EQ(CCalendarItem::FormatDuration(c.t), c.text) << c.text;
}

TEST(CalendarDurationTest, ParseReadsTheIsoFormAndTheOlderOne) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  // An empty optional means the text was refused. Units must come in falling order and once each,
  // and the whole text must be used up, so a trailing blank is refused. P1DT2H and P1D2H both give
  // 86400 + 7200 = 93600. The largest result is 2147483647 seconds; one more is refused, not
  // wrapped.
  const Case cases[] = {
      {"PT9M", 540},        {"P9M", 540},  // the older form: M is minutes
      {"P1H30M", 5400},     {"PT1H30M", 5400},
      {"pt5m", 300},        {"PT45S", 45},
      {"P1D", 86400},       {"P1W", 604800},
      {"P1DT2H", 93600},    {"P1D2H", 93600},
      {"", std::nullopt},   {"P", std::nullopt},
      {"PT", std::nullopt}, {"P1DT", std::nullopt},
      {"9M", std::nullopt}, {"P1Y", std::nullopt},  // years and months have no fixed length
      {"P1MT2H", std::nullopt},
      {"PT1M1H", std::nullopt},  // out of order
      {"PT1H1H", std::nullopt},  // twice
      {"PT5", std::nullopt},     {"PTM", std::nullopt},
      {"P-5M", std::nullopt},    {"PT9M ", std::nullopt},
      {"PT99999999999S", std::nullopt},
      {"PT2147483647S", 2147483647},
      {"PT2147483648S", std::nullopt},
  };
  // The text is printed in quotes so that the empty case and the one with a trailing blank can be
  // recognised in a failure message.
  for (const Case& c : cases) EXPECT_EQ(CCalendarItem::ParseDuration(c.text), c.seconds) << '"' << c.text << '"';
}

TEST_F(CalendarItemTest, SnoozeFromDurationKeepsTodaysDateAndRefusesADayOrMore) {
  const auto s = CCalendarItem::SnoozeFromDuration("PT1H2M3S");
  // Stops the test here if nothing was parsed, since the next lines dereference the optional.
  ASSERT_TRUE(s);
  EXPECT_EQ(s->year, 2024);
  EXPECT_EQ(s->month, 3);
  EXPECT_EQ(s->day, 1);
  // The expected snooze carries the 2020 date, so this also shows that CompareSnooze looks only at
  // the time part.
  EXPECT_EQ(CCalendarItem::CompareSnooze(*s, Snooze(1, 2, 3)), 0);
  // The interval is held as a time of day, which ends before 24 hours, so a whole day cannot be
  // stored.
  EXPECT_FALSE(CCalendarItem::SnoozeFromDuration("P1D"));
  EXPECT_FALSE(CCalendarItem::SnoozeFromDuration("20240301T000900"));
}

// The alarm value, then the alarm fields read back from it, under both time
// forms the phone may want: the read copy is the same item, although its
// snooze carries another date than the original's.
TEST_F(CalendarItemTest, AlarmValueRoundTripKeepsTimeSnoozeAndRepeatCount) {
  struct Case {
    bool utc;
    plat::SystemTime alarm;
    plat::SystemTime snooze;
    int repeat;
    const char* value;
  };
  // A repeat count of 0 drops the last field with its separator, while an empty snooze keeps its
  // place when a count follows, as in ";;1"; without it the count would be read as the snooze.
  // With UTC on, 08:30 in Paris becomes 07:30 in March and 06:30 in July.
  const Case cases[] = {
      {false, T(2024, 3, 5, 8, 30), Snooze(0, 9, 0), 2, "20240305T083000;PT9M;2"},
      {false, T(2024, 3, 5, 8, 30), Snooze(0, 9, 0), 0, "20240305T083000;PT9M"},
      {true, T(2024, 3, 5, 8, 30), Snooze(1, 30, 15), 1, "20240305T073000Z;PT1H30M15S;1"},  // winter: UTC+1
      {true, T(2024, 7, 1, 8, 30), Snooze(0, 5, 0), 3, "20240701T063000Z;PT5M;3"},         // summer: UTC+2
      {false, T(2024, 3, 5, 8, 30), Snooze(0, 0, 0), 1, "20240305T083000;;1"},
  };
  for (const Case& c : cases) {
    // Must come before SetAlarm, which writes the alarm value in the time form these settings ask
    // for.
    SetCalendarPhoneSettings({c.utc, 0});
    CCalendarItem item = Event();
    item.SetAlarm(c.alarm, c.repeat, c.snooze);
    EXPECT_EQ(item.alarmValue, c.value);

    // What a reader of the value finds in its three fields.
    const std::string timeText = GetField(item.alarmValue, 0);
    plat::SystemTime alarm = CCalendarItem::ParseCalendarTime(timeText);
    // ParseCalendarTime returns the digits as they stand and ignores the Z, so the reader
    // converts: 07:30 from "20240305T073000Z" becomes 08:30 again.
    if (c.utc) alarm = plat::UtcToLocal(alarm).value();
    EXPECT_EQ(CCalendarItem::CompareMinuteTime(alarm, c.alarm), 0) << c.value;
    const std::string snoozeText = GetField(item.alarmValue, 1);
    // An empty text is not a valid duration, and value() on the refused result would throw, so a
    // missing snooze is mapped to all zeros first.
    const plat::SystemTime snooze =
        snoozeText.empty() ? plat::SystemTime{} : CCalendarItem::SnoozeFromDuration(snoozeText).value();
    EXPECT_EQ(CCalendarItem::CompareSnooze(snooze, c.snooze), 0) << c.value;
    const std::string repeatText = GetField(item.alarmValue, 2);
    EXPECT_EQ(repeatText.empty() ? 0 : std::stoi(repeatText), c.repeat) << c.value;

    CCalendarItem read = item;
    read.SetAlarm(alarm, c.repeat, snooze);
    EXPECT_EQ(read.IsDifferent(item, 0), 0) << c.value;
  }
}

TEST_F(CalendarItemTest, SnoozeDifferingOnlyInItsDatePartIsTheSameSnooze) {
  CCalendarItem a = Event();
  CCalendarItem b = Event();
  // Same nine minutes with another date: neither the comparison nor the merge may take this for a
  // change.
  b.SetAlarm(b.alarmTime, b.alarmRepeatCount, Snooze(0, 9, 0, T(2024, 3, 1)));
  EXPECT_EQ(a.IsDifferent(b, 0), 0);
  EXPECT_FALSE(a.MergeFrom(b, false));

  b.SetAlarm(b.alarmTime, b.alarmRepeatCount, Snooze(0, 10, 0));
  // The alarm bit covers the snooze too: ten minutes against nine still compares equal under it.
  EXPECT_EQ(a.IsDifferent(b, CalendarFieldMask::kAlarm), 0);
  // The snooze text is part of the alarm value, so a changed snooze shows
  // there first; without it the snooze check itself finds it.
  EXPECT_EQ(a.IsDifferent(b, 0), 1);
  // Writing the field directly leaves alarmValue at PT9M, which SetAlarm would have rewritten, so
  // the interval is the only difference left.
  CCalendarItem c = a;
  c.snoozeInterval = Snooze(0, 10, 0);
  EXPECT_EQ(a.IsDifferent(c, 0), 1);
  EXPECT_EQ(a.IsDifferent(c, CalendarFieldMask::kSnooze), 0);
  // Comes last because the merge changes a, and the comparisons above need its nine minutes.
  EXPECT_TRUE(a.MergeFrom(c, false));
}

// --- the export line ----------------------------------------------------

TEST_F(CalendarItemTest, ExportLineOfAnEventIsTheNineteenFieldsEscaped) {
  // The blank, semicolon, CR, LF and equals sign become =20, =3B, =0D, =0A and =3D, so "Room 2;"
  // reads "Room=202=3B". The byte \xe9 and the # stay as they are. The eighth field, the task
  // text, is empty for an event, and the due field holds the virtual now, 13:00 in Paris.
  EXPECT_EQ(Event().FormatExportValue(),
            "0;ev-1;1;4;Room=202=3B=0D=0Abring=3Dnotes;Weekly=20review;W1=20MO=20FR=20#5;;1;2;0;"
            "20240305083000;20200101000900;20240201091520;20240305090000;20240305103000;20240301130000;"
            "Caf\xe9=20Central;CONFIRMED");
}

TEST_F(CalendarItemTest, ExportLineRoundTripKeepsEveryField) {
  for (const CCalendarItem& item : {Event(), Task(true), Task(false)}) {
    const std::string value = item.FormatExportValue();
    const CCalendarItem read = CCalendarItem::FromExportValue(value);
    EXPECT_EQ(read.FormatExportValue(), value);
    // Equal lines alone would not show a field that is lost in both directions, so the item itself
    // is compared as well.
    EXPECT_EQ(read.IsDifferent(item, 0), 0) << value;
    EXPECT_EQ(read.kind, item.kind);
    EXPECT_EQ(read.phoneId, item.phoneId);
    EXPECT_EQ(read.inPhone, item.inPhone);
    // The alarm value has no field of its own in the line; the reader has to rebuild it from the
    // alarm time, snooze and repeat count.
    EXPECT_EQ(read.alarmValue, item.alarmValue);
    EXPECT_EQ(read.snoozeInterval, item.snoozeInterval);
    // Checked separately because IsDifferent ignores the seconds of the start time.
    EXPECT_EQ(read.start.second, item.start.second);
    EXPECT_EQ(read.overdue, item.overdue);
  }
}

TEST_F(CalendarItemTest, ExportLineReaderTakesOnlyTheFieldsOfItsKind) {
  struct Case {
    const char* name;
    std::string value;
    int kind;
    std::string summary, location, status, rule, taskText;
    int category;
    plat::SystemTime start, due;
  };
  // Time fields that the reader does not take for a kind keep their value from construction, which
  // is the virtual now.
  const plat::SystemTime now = T(2024, 3, 1, 13);
  // An escape is = and exactly two hex digits, so "=230" is # followed by 0 and "D1=20=230" gives
  // "D1 #0". A date without a time gives midnight. An empty line and an unknown kind differ: the
  // first reads its empty category as 0 and its start as all zero, the second keeps category -1
  // and a start of now.
  const Case cases[] = {
      {"seventeen fields: no location, no status",
       "0;id;1;2;d;Sum;D1=20=230;tt;0;1;0;20240301130000;20240301000900;20240301130000;20240305090000;"
       "20240305100000;20240301130000",
       0, "Sum", "", "", "D1 #0", "", 2, T(2024, 3, 5, 9), now},
      {"task: rule and start ignored",
       "1;id;1;-1;d;Todo;W1=20MO=20=230;tt;0;1;1;20240301130000;20240301000900;20240301130000;20240305090000;"
       "20240305100000;20240310180000;Here;Done",
       1, "Todo", "Here", "Done", "", "tt", -1, now, T(2024, 3, 10, 18)},
      {"dates only, of 8 and 10 characters",
       "0;id;1;0;;S;;;0;1;0;20240301;20240301;2024-02-01;2024-03-05;20240305;;L;X", 0, "S", "L", "X", "", "", 0,
       T(2024, 3, 5), now},
      {"a time of another length is all zero",
       "0;id;1;0;;S;;;0;1;0;2024030113;20240301;20240201;202403050900;20240305;;;", 0, "S", "", "", "", "", 0,
       plat::SystemTime{}, now},
      {"a bad escape stays as it stands", "0;id;1;0;;a=ZZb=4;;;0;1;0;;;;;;;;", 0, "a=ZZb=4", "", "", "", "", 0,
       plat::SystemTime{}, now},
      {"a category the table does not have reads as none", "0;id;1;17;;S;;;0;1;0;;;;;;;;", 0, "S", "", "", "", "", -1,
       plat::SystemTime{}, now},
      {"another kind leaves the defaults", "7;id;0;3;d;S;R;T;0;5;1;;;;;;;L;X", 0, "", "", "", "", "", -1, now, now},
      {"an empty line leaves an event of empty fields", "", 0, "", "", "", "", "", 0, plat::SystemTime{}, now},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CCalendarItem item = CCalendarItem::FromExportValue(c.value);
    EXPECT_EQ(item.kind, c.kind);
    EXPECT_EQ(item.summary, c.summary);
    EXPECT_EQ(item.location, c.location);
    EXPECT_EQ(item.status, c.status);
    EXPECT_EQ(item.recurrenceRule, c.rule);
    EXPECT_EQ(item.taskText, c.taskText);
    EXPECT_EQ(item.category, c.category);
    // Compared to the minute, which is enough here because no case depends on seconds.
    EXPECT_EQ(CCalendarItem::CompareMinuteTime(item.start, c.start), 0);
    EXPECT_EQ(CCalendarItem::CompareMinuteTime(item.due, c.due), 0);
  }
}

TEST_F(CalendarItemTest, WriteExportEntryGoesIntoTheVCalendarSectionOfTheFile) {
  nuvtest::TempDir dir;
  const auto path = dir / "calendar.dvz";
  // With a null file pointer the entry is written by path alone, so two calls in a row must add to
  // the same file and not replace it.
  ASSERT_TRUE(Event().WriteExportEntry(0, path, nullptr));
  ASSERT_TRUE(Task().WriteExportEntry(1, path, nullptr));
  {
    // Here the caller holds the file open and the entry goes through that object. It is closed,
    // with the result checked, before the file is opened again for reading.
    CIniFile ini(path);
    ASSERT_TRUE(ini.Open(true));
    ASSERT_TRUE(Task(false).WriteExportEntry(2, path, &ini));
    ASSERT_TRUE(ini.Close());
  }
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(false));
  EXPECT_EQ(CCalendarItem::FromExportValue(ini.GetString("VCALENDAR", "0", "")).IsDifferent(Event(), 0), 0);
  EXPECT_EQ(CCalendarItem::FromExportValue(ini.GetString("VCALENDAR", "1", "")).IsDifferent(Task(), 0), 0);
  EXPECT_EQ(CCalendarItem::FromExportValue(ini.GetString("VCALENDAR", "2", "")).IsDifferent(Task(false), 0), 0);

  std::string lines;
  Event().AppendExportLine(4, lines);
  EXPECT_EQ(lines, "4=" + Event().FormatExportValue() + "\r\n");
  // The directory does not exist, and the failure is reported through the return value.
  EXPECT_FALSE(Event().WriteExportEntry(0, dir / "missing" / "x.dvz", nullptr));
}

// --- recurrence rules ---------------------------------------------------

// A rule travels as text: kept byte for byte by the export line, compared
// with case by IsDifferent (events only), without case by the merge.
TEST_F(CalendarItemTest, RecurrenceRulesTravelAndCompareAsText) {
  struct Case {
    const char* rule;
    const char* other;
    bool differs;        // IsDifferent of two events, mask 0
    bool mergeChanges;   // MergeFrom(other) reports a change
  };
  // IsDifferent and MergeFrom disagree in two places. A rule in other case differs but is no
  // change for the merge, and an empty source rule differs but is not taken over.
  const Case cases[] = {
      {"D1 #0", "D1 #0", false, false},
      {"D2 #10", "D2 #0", true, true},
      {"W1 MO FR #5", "W1 MO FR #5", false, false},
      {"W1 MO FR #5", "w1 mo fr #5", true, false},
      {"MD1 15+ #0", "MD1 16+ #0", true, true},
      {"MP2 1- SU #12", "MP2 1- SU #12", false, false},
      {"YM1 6 12 20251231T000000", "YM1 6 12 20261231T000000", true, true},
      {"W2 TU TH 20240601T120000", "", true, false},  // an empty rule is not taken
      {"", "D1 #0", true, true},
      {"D1;=odd", "D1;=odd", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    CCalendarItem a = Event();
    a.SetRecurrenceRule(c.rule);
    CCalendarItem b = Event();
    b.SetRecurrenceRule(c.other);
    // "D1;=odd" contains both the field separator and the escape sign, so it survives only if the
    // rule is escaped when written and decoded when read.
    EXPECT_EQ(CCalendarItem::FromExportValue(a.FormatExportValue()).GetRecurrenceRule(), c.rule);
    EXPECT_EQ(a.IsDifferent(b, 0), c.differs ? 1 : 0);
    EXPECT_EQ(a.IsDifferent(b, CalendarFieldMask::kRecurrence), 0);
    CCalendarItem ta = Task(), tb = Task();
    ta.recurrenceRule = c.rule;
    tb.recurrenceRule = c.other;
    EXPECT_EQ(ta.IsDifferent(tb, 0), 0);  // tasks have no rule
    EXPECT_EQ(a.MergeFrom(b, false), c.mergeChanges);
    // The source's text is taken whenever it is not empty, even if the merge reported no change:
    // "w1 mo fr #5" replaces the upper-case form although MergeFrom returned false.
    EXPECT_EQ(a.GetRecurrenceRule(), *c.other ? c.other : c.rule);
  }
}

// --- comparison, matching, merge ----------------------------------------

TEST_F(CalendarItemTest, IsDifferentHonoursItsMask) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(CCalendarItem&);
    bool task;
    unsigned mask;
    int expected;
    bool alarmsOff = false;  // both items without alarm
  };
  // A set bit in the mask leaves that field out of the comparison; the result is 0 for equal and 1
  // for different. With both alarms off, the alarm time and snooze do not count even without a
  // mask. The repeat count is changed directly, since SetAlarm would also rewrite alarmValue and
  // one bit would no longer isolate it.
  const Case cases[] = {
      {"alarm time and snooze under the alarm mask",
       [](CCalendarItem& i) { i.SetAlarm(T(2024, 3, 5, 7), 2, Snooze(0, 15, 0)); }, false, CalendarFieldMask::kAlarm,
       0},
      {"alarm time without mask", [](CCalendarItem& i) { i.SetAlarm(T(2024, 3, 5, 7), 2, Snooze(0, 9, 0)); }, false, 0,
       1},
      {"both alarms off, other alarm times",
       [](CCalendarItem& i) { i.SetAlarm(T(2024, 3, 5, 7), 2, Snooze(0, 20, 0)); }, false, 0, 0, true},
      {"repeat count under its bit", [](CCalendarItem& i) { i.alarmRepeatCount = 3; }, false,
       CalendarFieldMask::kRepeatCount, 0},
      {"summary differs in case", [](CCalendarItem& i) { i.summary = "weekly review"; }, false, 0, 1},
      {"summary under its bit", [](CCalendarItem& i) { i.summary = "x"; }, false, CalendarFieldMask::kSummary, 0},
      {"start differs in seconds only", [](CCalendarItem& i) { i.start.second = 42; }, false, 0, 0},
      {"start under its bit", [](CCalendarItem& i) { i.start.hour = 11; }, false, CalendarFieldMask::kStart, 0},
      {"end", [](CCalendarItem& i) { i.end.day = 6; }, false, 0, 1},
      {"category", [](CCalendarItem& i) { i.category = 5; }, false, 0, 1},
      {"location under its bit", [](CCalendarItem& i) { i.location = "x"; }, false, CalendarFieldMask::kLocation, 0},
      {"status", [](CCalendarItem& i) { i.status = "TENTATIVE"; }, false, 0, 1},
      {"kind, whatever the mask", [](CCalendarItem& i) { i.kind = CCalendarItem::kTask; }, false, 0xFFFFu, 1},
      {"task due", [](CCalendarItem& i) { i.due.day = 3; }, true, 0, 1},
      {"task due under its bit", [](CCalendarItem& i) { i.due.day = 3; }, true, CalendarFieldMask::kDue, 0},
      {"task start is not compared", [](CCalendarItem& i) { i.start.day = 9; }, true, 0, 0},
      {"task text", [](CCalendarItem& i) { i.taskText = "other"; }, true, 0, 1},
      {"created under its bit", [](CCalendarItem& i) { i.created.year = 2023; }, true, CalendarFieldMask::kCreated,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCalendarItem a = c.task ? Task() : Event();
    // Set before b is copied, so that both items have the same alarm switch and only the change
    // under test differs.
    a.alarmOn = !c.alarmsOff;
    CCalendarItem b = a;
    c.change(b);
    EXPECT_EQ(a.IsDifferent(b, c.mask), c.expected);
  }
}

TEST_F(CalendarItemTest, MatchesUnderItsFourModes) {
  struct Case {
    const char* name;
    void (*change)(CCalendarItem&);
    int mode1, mode2, mode3, mode4;
  };
  // 0 means a match. Mode 1 is the strictest; mode 2 drops the description, mode 3 also the alarm
  // time, and mode 4 also the category. Kind, summary and start to the minute count in all four,
  // and texts are compared without case.
  const Case cases[] = {
      {"identical", [](CCalendarItem&) {}, 0, 0, 0, 0},
      {"summary and description in other case",
       [](CCalendarItem& i) {
         i.summary = "WEEKLY REVIEW";
         i.description = "room 2;\r\nBRING=NOTES";
       },
       0, 0, 0, 0},
      {"other description", [](CCalendarItem& i) { i.description = "x"; }, 1, 0, 0, 0},
      {"other alarm time", [](CCalendarItem& i) { i.alarmTime.hour = 6; }, 1, 1, 0, 0},
      {"other category", [](CCalendarItem& i) { i.category = 1; }, 1, 1, 1, 0},
      {"other start minute", [](CCalendarItem& i) { i.start.minute = 1; }, 1, 1, 1, 1},
      {"start seconds only", [](CCalendarItem& i) { i.start.second = 59; }, 0, 0, 0, 0},
      {"other summary", [](CCalendarItem& i) { i.summary = "x"; }, 1, 1, 1, 1},
      {"other kind", [](CCalendarItem& i) { i.kind = CCalendarItem::kTask; }, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCalendarItem a = Event();
    CCalendarItem b = a;
    c.change(b);
    EXPECT_EQ(a.Matches(b, 1), c.mode1);
    EXPECT_EQ(a.Matches(b, 2), c.mode2);
    EXPECT_EQ(a.Matches(b, 3), c.mode3);
    EXPECT_EQ(a.Matches(b, 4), c.mode4);
    // A mode outside 1 to 4 matches nothing, not even an identical item.
    EXPECT_EQ(a.Matches(b, 5), 1);
  }
  // Tasks: the due date counts only when both have one.
  CCalendarItem t1 = Task(false), t2 = Task(false);
  // Neither task has its due flag set, so the date in 2030 is ignored. When just one of the two
  // has a due date, as in the last check, they do not match.
  t2.due = T(2030, 1, 1);
  EXPECT_EQ(t1.Matches(t2, 4), 0);
  EXPECT_EQ(Task(true).Matches(Task(false), 4), 1);
}

TEST_F(CalendarItemTest, MergeTakesWhatTheSourceHas) {
  CCalendarItem mine = Event();
  CCalendarItem source = Event();
  source.description.clear();
  source.start = plat::SystemTime{};
  source.inPhone = false;
  // Without the second argument, an empty text or an all-zero time in the source counts as not
  // supplied and leaves the own value in place.
  EXPECT_FALSE(mine.MergeFrom(source, false));
  EXPECT_EQ(mine.description, Event().description);
  EXPECT_EQ(mine.start, Event().start);
  EXPECT_TRUE(mine.merged);
  // inPhone follows the source although the merge returned false, so false does not mean that the
  // item was left untouched.
  EXPECT_FALSE(mine.inPhone);

  // With true, the source's empty values are taken too, and clearing a filled field counts as a
  // change.
  EXPECT_TRUE(mine.MergeFrom(source, true));
  EXPECT_EQ(mine.description, "");
  EXPECT_EQ(mine.start, plat::SystemTime{});

  // A task that lost its due date on the phone reports the change.
  CCalendarItem task = Task(true);
  CCalendarItem noDue = Task(true);
  noDue.hasDue = false;
  // Losing the due date is taken over even without the second argument, unlike an empty text,
  // because the flag itself carries the information.
  EXPECT_TRUE(task.MergeFrom(noDue, false));
  EXPECT_FALSE(task.hasDue);

  CCalendarItem summary = Event();
  CCalendarItem renamed = Event();
  renamed.summary = "Monthly review";
  EXPECT_TRUE(summary.MergeFrom(renamed, false));
  EXPECT_EQ(summary.summary, "Monthly review");
}

TEST_F(CalendarItemTest, CopyIsNeitherSelectedNorMerged) {
  CCalendarItem item = Event();
  item.selected = true;
  item.merged = true;
  item.listState = 3;
  // The copy drops the selected and merged marks but keeps listState, so a copy has to be selected
  // again where that matters.
  const CCalendarItem copy(item);
  EXPECT_FALSE(copy.selected);
  EXPECT_FALSE(copy.merged);
  EXPECT_EQ(copy.listState, 3);
  EXPECT_EQ(copy.IsDifferent(item, 0), 0);
  CCalendarItem assigned;
  // Assignment is a separate operator from the copy constructor, so it is checked for the same
  // rule.
  assigned = item;
  EXPECT_FALSE(assigned.selected);
  EXPECT_FALSE(assigned.merged);
  EXPECT_EQ(assigned.summary, item.summary);
}

TEST_F(CalendarItemTest, DefaultsOfNewItems) {
  const CCalendarItem task(CCalendarItem::kTask);
  EXPECT_EQ(task.kind, CCalendarItem::kTask);
  EXPECT_FALSE(task.hasDue);
  EXPECT_EQ(task.due, plat::SystemTime{});
  EXPECT_TRUE(task.alarmOn);
  EXPECT_TRUE(task.inPhone);
  EXPECT_EQ(task.category, -1);
  EXPECT_EQ(task.alarmRepeatCount, 1);
  // Built from the defaults: the virtual now in local time, nine minutes of snooze and one repeat.
  EXPECT_EQ(task.alarmValue, "20240301T130000;PT9M;1");
  EXPECT_EQ(CCalendarItem::CompareSnooze(task.snoozeInterval, Snooze(0, 9, 0)), 0);
  // The default snooze carries today's date, 1 March, in its date part.
  EXPECT_EQ(task.snoozeInterval.day, 1);
  EXPECT_EQ(task.snoozeInterval, CCalendarItem::DefaultSnoozeInterval());

  const CCalendarItem event(CCalendarItem::kEvent);
  EXPECT_EQ(CCalendarItem::CompareMinuteTime(event.start, T(2024, 3, 1, 13)), 0);
  EXPECT_EQ(CCalendarItem::CompareMinuteTime(event.due, T(2024, 3, 1, 13)), 0);

  const CCalendarItem stub;  // the synchronisation's stub for a deleted item
  // Construction without a kind leaves the alarm value empty, whereas an item made with a kind
  // starts with a filled one.
  EXPECT_EQ(stub.alarmValue, "");
}

class OverdueTest : public CalendarItemTest {
 protected:
  // 2024-03-01 09:59:59 UTC: 10:59:59 in Paris.
  [[nodiscard]] plat::VirtualClock::Options StartOptions() const override {
    // Takes two hours and one second off the usual start of 12:00:00 UTC, converted to clock
    // ticks, which puts the due time 10:59 just 59 seconds in the past.
    return {kDefaultStartTick, kDefaultStartWall - (2 * 3600 + 1) * plat::kFileTimeTicksPerSecond};
  }
};

TEST_F(OverdueTest, TaskIsOverdueOnlyOnceAMinuteAfterItsDueTimeHasPassed) {
  // Builds a new task for each check, because the overdue flag is worked out at construction and
  // does not follow the clock by itself.
  const auto task = [] {
    return CCalendarItem("", true, -1, "", "Call back", "", false, 1, true, T(2024, 3, 1), Snooze(0, 9, 0),
                         T(2024, 3, 1), T(2024, 3, 1, 10, 59), "", "");
  };
  EXPECT_FALSE(task().overdue);
  clock().Advance(1000);  // 11:00:00 exactly
  EXPECT_FALSE(task().overdue);
  // At 11:00:00 exactly one minute has passed and the task is still not overdue; one millisecond
  // more tips it over, so the limit itself is excluded.
  clock().Advance(1);
  EXPECT_TRUE(task().overdue);

  // No due date, or an event: never overdue.
  CCalendarItem noDue = task();
  noDue.hasDue = false;
  noDue.UpdateOverdue();
  EXPECT_FALSE(noDue.overdue);
  CCalendarItem event = task();
  event.kind = CCalendarItem::kEvent;
  event.UpdateOverdue();
  EXPECT_FALSE(event.overdue);
}

// --- texts --------------------------------------------------------------

TEST(CalendarTextTest, DisplaySummaryShowsTheFirstLine) {
  struct Case {
    const char* summary;
    const char* shown;
  };
  // The text is cut at the first line break and marked with " [...]". A break at the very start
  // does not end the line, since nothing would be left to show, but the mark is still added.
  const Case cases[] = {
      {"Lunch", "Lunch"},
      {"Lunch\r\nwith Anna", "Lunch [...]"},
      {"Lunch\nwith Anna", "Lunch [...]"},
      {"\r\nLunch", "\r\nLunch [...]"},
      {"\nLunch", "\nLunch [...]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    CCalendarItem item;
    item.SetSummary(c.summary);
    EXPECT_EQ(item.GetDisplaySummary(), c.shown) << c.summary;
  }
}

TEST(CalendarTextTest, CategoryNames) {
  struct Case {
    const char* text;
    int index;
  };
  // Names match without regard to case, and holiday is known in singular and plural, but blanks
  // must be exact: a trailing one or a missing inner one gives -1.
  const Case cases[] = {{"APPOINTMENT", 0}, {"holiday", 3}, {"HoLiDaYs", 3}, {"HOLIDAYS ", -1},
                        {"Phone Call", 7},  {"GIFT", 16},   {"", -1},         {"PHONECALL", -1}};
  for (const Case& c : cases) EXPECT_EQ(CCalendarItem::ParseCategoryName(c.text), c.index) << c.text;
  for (int i = 0; i < CCalendarItem::kCategoryCount; ++i) {
    // Each index must survive the way to its name and back, so two categories cannot share a name.
    EXPECT_EQ(CCalendarItem::ParseCategoryName(CCalendarItem::GetCategoryName(i)), i);
  }
  // An index outside the table gives an empty name, which in turn parses as -1.
  EXPECT_EQ(CCalendarItem::GetCategoryName(-1), "");
  EXPECT_EQ(CCalendarItem::GetCategoryName(17), "");
}

// What the lists and the item dialogs show for a category, and what the
// category column sorts by.
TEST_F(CalendarItemTest, CategoryDisplayNames) {
  struct Case {
    int index;
    const char* shown;
  };
  // -1 is a regular value meaning no category and has its own text; other indexes outside the
  // table, such as -2 and 17, show nothing.
  const Case cases[] = {{-1, "< None >"}, {0, "Date"},      {1, "Work"},     {3, "Holidays"},
                        {5, "Various"},   {7, "Telephone call"}, {8, "Time off"}, {11, "Absence"},
                        {14, "List of things to do"}, {16, "Present"}, {17, ""}, {-2, ""}};
  for (const Case& c : cases) EXPECT_EQ(CCalendarItem::GetCategoryDisplayName(c.index), c.shown) << c.index;
  for (int i = 0; i < CCalendarItem::kCategoryCount; ++i) {
    EXPECT_FALSE(CCalendarItem::GetCategoryDisplayName(i).empty()) << i;
  }
}

TEST_F(CalendarItemTest, CalendarTimeTexts) {
  EXPECT_EQ(CCalendarItem::FormatCalendarTime(T(2024, 3, 5, 10, 30), false), "20240305T103000");
  EXPECT_EQ(CCalendarItem::FormatCalendarTime(T(2024, 3, 5, 10, 30), true), "20240305T093000Z");
  // Half past midnight on New Year's Day is 23:30 UTC on 31 December 2023, so the conversion has
  // to carry through day, month and year.
  EXPECT_EQ(CCalendarItem::FormatCalendarTime(T(2024, 1, 1, 0, 30), true), "20231231T233000Z");

  struct Case {
    const char* text;
    plat::SystemTime expected;
  };
  const plat::SystemTime now = T(2024, 3, 1, 13);
  // Text that cannot be read yields the current time, not zeros and not an error. The separator
  // between date and time may be a blank, but a wrong length, as in the 17 characters of
  // "20240305T1030000Z", or a letter among the digits makes the whole text unreadable.
  const Case cases[] = {
      {"20240305T103000", T(2024, 3, 5, 10, 30)},
      {"20240305T103000Z", T(2024, 3, 5, 10, 30)},  // the Z is not looked at
      {"20240305 103000", T(2024, 3, 5, 10, 30)},
      {"20240305", now},
      {"20240305T1030000Z", now},
      {"2024030xT103000", now},
  };
  for (const Case& c : cases) {
    const plat::SystemTime t = CCalendarItem::ParseCalendarTime(c.text);
    EXPECT_EQ(CCalendarItem::CompareMinuteTime(t, c.expected), 0) << c.text;
    // CompareMinuteTime leaves out the seconds, so they need their own check.
    EXPECT_EQ(t.second, c.expected.second) << c.text;
  }
}

TEST_F(CalendarItemTest, DisplayTextsOfTimes) {
  // "Today" replaces the date only when the flag asks for it and the day is the clock's own;
  // seconds are not shown in either form.
  EXPECT_EQ(CCalendarItem::FormatDateTimeText(T(2024, 3, 1, 13, 5, 30), true), "Today 13:05");
  EXPECT_EQ(CCalendarItem::FormatDateTimeText(T(2024, 3, 1, 13, 5, 30), false), "03/01/24 13:05");
  EXPECT_EQ(CCalendarItem::FormatDateTimeText(T(2024, 3, 5, 8, 0), true), "03/05/24 08:00");
  EXPECT_EQ(CCalendarItem::FormatCalendarClock(T(2024, 3, 5, 8, 7, 9), 0), "08:07:09");
  EXPECT_EQ(CCalendarItem::FormatCalendarClock(T(2024, 3, 5, 8, 7, 9), CalendarTimeFlags::kNoMinutesOrSeconds), "08");
  plat::SystemTime tuesday = T(2024, 3, 5);
  // T leaves dayOfWeek at 0, which stands for Sunday, so it is set to agree with the date: 5 March
  // 2024 was a Tuesday.
  tuesday.dayOfWeek = 2;
  EXPECT_EQ(CCalendarItem::FormatCalendarDate(tuesday, false, CalendarDateFlags::kLongDate), "Tuesday 5 March 2024");
}

}  // namespace
}  // namespace dravinsel
