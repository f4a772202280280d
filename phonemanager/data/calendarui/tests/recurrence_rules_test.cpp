// The recurrence rules of events as one table: the recurrence dialog's
// choices, the vCalendar 1.0 rule built from them, the choices read back
// from the rule, the rule in words, and what python3-gammu (run as a
// process) reads of the rule inside a vCalendar of our writer. Then the
// rules that cannot be built, and rules written by other programs.
#include <gtest/gtest.h>

#include <map>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/Recurrence.h"
#include "phonemanager/data/calendarui/tests/CalendarUiTestSupport.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

using calendartest::CalendarAt;

// 2026-12-16 is a Wednesday.
const plat::SystemTime kRuleStart = CalendarAt(2026, 12, 16, 10, 0);

struct RuleCase {
  const char* name;
  RecurrenceChoices choices;
  const char* rule;
  const char* words;
  // What gammu reads: every REPEAT_* entry and its values, in its order.
  std::multimap<std::string, std::string> gammu;
};

RecurrenceChoices RuleChoices(int frequency, int interval, int endMode) {
  RecurrenceChoices c = DefaultRecurrenceChoices(kRuleStart);
  c.frequency = frequency;
  c.interval = interval;
  c.endMode = endMode;
  c.weekdays.fill(false);
  c.months.fill(false);
  return c;
}

std::vector<RuleCase> RecurrenceRuleCases() {
  std::vector<RuleCase> cases;
  {
    RecurrenceChoices c = RuleChoices(recurrence::kWeekly, 1, recurrence::kEndsAfter);
    c.weekdays[0] = c.weekdays[4] = true;
    c.occurrences = 5;
    cases.push_back({"weekly Monday and Friday, five times", c, "W1 MO FR #5",
                     "Every 1 weeks the Monday, Friday, for 5 occurrences",
                     {{"REPEAT_FREQUENCY", "1"}, {"REPEAT_DAYOFWEEK", "1"}, {"REPEAT_DAYOFWEEK", "5"}, {"REPEAT_COUNT", "5"}}});
  }
  {
    RecurrenceChoices c = RuleChoices(recurrence::kWeekly, 2, recurrence::kNoEnd);
    c.weekdays[6] = true;
    cases.push_back({"every second Sunday for ever", c, "W2 SU #0", "Every 2 weeks the Sunday, indefinitely",
                     {{"REPEAT_FREQUENCY", "2"}, {"REPEAT_DAYOFWEEK", "7"}, {"REPEAT_COUNT", "0"}}});
  }
  {
    RecurrenceChoices c = RuleChoices(recurrence::kMonthly, 1, recurrence::kNoEnd);
    c.monthlyMode = recurrence::kByPosition;
    c.positionChoice = 4;
    c.weekdayChoice = 1;
    // gammu takes the position's digit only ("1-" reads as the first week).
    cases.push_back({"monthly on the last Sunday", c, "MP1 1- SU #0", "Every 1 months the last Sunday, indefinitely",
                     {{"REPEAT_FREQUENCY", "1"}, {"REPEAT_WEEKOFMONTH", "1"}, {"REPEAT_DAYOFWEEK", "7"}, {"REPEAT_COUNT", "0"}}});
  }
  {
    RecurrenceChoices c = RuleChoices(recurrence::kMonthly, 2, recurrence::kEndsAfter);
    c.monthlyMode = recurrence::kByPosition;
    c.positionChoice = 1;
    c.weekdayChoice = 3;
    c.occurrences = 4;
    cases.push_back({"every two months on the second Tuesday", c, "MP2 2+ TU #4",
                     "Every 2 months the second Tuesday, for 4 occurrences",
                     {{"REPEAT_FREQUENCY", "2"}, {"REPEAT_WEEKOFMONTH", "2"}, {"REPEAT_DAYOFWEEK", "2"}, {"REPEAT_COUNT", "4"}}});
  }
  {
    RecurrenceChoices c = RuleChoices(recurrence::kMonthly, 1, recurrence::kEndsAfter);
    c.monthlyMode = recurrence::kByDayNumber;
    c.dayOfMonth = 15;
    c.occurrences = 3;
    cases.push_back({"monthly on the 15th, three times", c, "MD1 15+ #3", "Every 1 months the 15 days, for 3 occurrences",
                     {{"REPEAT_FREQUENCY", "1"}, {"REPEAT_DAY", "15"}, {"REPEAT_COUNT", "3"}}});
  }
  {
    RecurrenceChoices c = RuleChoices(recurrence::kAnnual, 1, recurrence::kNoEnd);
    c.months[0] = c.months[5] = true;
    // gammu adds the start's day to an annual rule.
    cases.push_back({"every year in January and June", c, "YM1 1 6 #0", "Every 1 years on January, June, indefinitely",
                     {{"REPEAT_FREQUENCY", "1"}, {"REPEAT_DAY", "16"}, {"REPEAT_MONTH", "1"}, {"REPEAT_MONTH", "6"},
                      {"REPEAT_COUNT", "0"}}});
  }
  {
    RecurrenceChoices c = RuleChoices(recurrence::kDaily, 2, recurrence::kEndsOn);
    c.endDate = CalendarAt(2026, 12, 31);
    cases.push_back({"every other day until the end of the year", c, "D2 20261231T000000",
                     "Every 2 days, until 31/12/2026",
                     {{"REPEAT_FREQUENCY", "2"}, {"REPEAT_STOPDATE", "20261231T000000"}}});
  }
  return cases;
}

// The fields a rule of the choices' frequency carries.
void ExpectSameRuleChoices(const RecurrenceChoices& read, const RecurrenceChoices& built, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(read.frequency, built.frequency);
  EXPECT_EQ(read.interval, built.interval);
  EXPECT_EQ(read.endMode, built.endMode);
  if (built.endMode == recurrence::kEndsAfter) EXPECT_EQ(read.occurrences, built.occurrences);
  if (built.endMode == recurrence::kEndsOn) {
    EXPECT_EQ(read.endDate.year, built.endDate.year);
    EXPECT_EQ(read.endDate.month, built.endDate.month);
    EXPECT_EQ(read.endDate.day, built.endDate.day);
  }
  if (built.frequency == recurrence::kWeekly) EXPECT_EQ(read.weekdays, built.weekdays);
  if (built.frequency == recurrence::kAnnual) EXPECT_EQ(read.months, built.months);
  if (built.frequency == recurrence::kMonthly) {
    EXPECT_EQ(read.monthlyMode, built.monthlyMode);
    if (built.monthlyMode == recurrence::kByPosition) {
      EXPECT_EQ(read.positionChoice, built.positionChoice);
      EXPECT_EQ(read.weekdayChoice, built.weekdayChoice);
    } else {
      EXPECT_EQ(read.dayOfMonth, built.dayOfMonth);
    }
  }
}

class RecurrenceRuleTest : public ::testing::Test {
 protected:
  test::ScopedTz utc{"UTC"};
  calendartest::ScopedCalendarDateForm dates;
};

TEST_F(RecurrenceRuleTest, ChoicesRuleWordsAndGammuAgree) {
  nuvtest::TempDir dir;
  for (const RuleCase& c : RecurrenceRuleCases()) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> rule = BuildRecurrenceRule(c.choices);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(*rule, c.rule);
    ExpectSameRuleChoices(ParseRecurrenceRule(*rule, kRuleStart, DefaultRecurrenceChoices(kRuleStart)), c.choices,
                          c.name);
    EXPECT_EQ(DescribeRecurrence(*rule, kRuleStart), c.words);

    CCalendarItem event(CCalendarItem::kEvent);
    event.summary = "Rule";
    event.start = kRuleStart;
    event.end = CalendarAt(2026, 12, 16, 11, 0);
    event.alarmOn = false;
    event.recurrenceRule = *rule;
    const std::string text = CCalendarVCalendar::ToVCalendar(event, false);
    std::multimap<std::string, std::string> seen;
    for (const test::GammuEntry& e : test::RunGammuDecode(dir, "vcs", text, "ansi")) {
      if (e.type.rfind("REPEAT_", 0) == 0) seen.emplace(e.type, e.value);
    }
    EXPECT_EQ(seen, c.gammu) << text;
  }
}

TEST_F(RecurrenceRuleTest, RulesThatSayNothingAreRefused) {
  RecurrenceChoices weekly = RuleChoices(recurrence::kWeekly, 1, recurrence::kNoEnd);
  RecurrenceChoices annual = RuleChoices(recurrence::kAnnual, 1, recurrence::kNoEnd);
  // "The first day" names no weekday: the rule would read "MP1 1+  #0".
  RecurrenceChoices firstDay = RuleChoices(recurrence::kMonthly, 1, recurrence::kNoEnd);
  firstDay.monthlyMode = recurrence::kByPosition;
  firstDay.weekdayChoice = 0;
  for (const RecurrenceChoices& c : {weekly, annual, firstDay}) EXPECT_FALSE(BuildRecurrenceRule(c).has_value());
  weekly.weekdays[2] = true;
  annual.months[11] = true;
  firstDay.weekdayChoice = 7;
  EXPECT_EQ(BuildRecurrenceRule(weekly).value_or(""), "W1 WE #0");
  EXPECT_EQ(BuildRecurrenceRule(annual).value_or(""), "YM1 12 #0");
  EXPECT_EQ(BuildRecurrenceRule(firstDay).value_or(""), "MP1 1+ SA #0");
}

TEST_F(RecurrenceRuleTest, NewRulesStartFromToday) {
  const RecurrenceChoices c = DefaultRecurrenceChoices(CalendarAt(2026, 12, 16, 14, 37, 25));
  EXPECT_EQ(c.frequency, recurrence::kWeekly);
  EXPECT_EQ(c.occurrences, 10);
  EXPECT_EQ(c.weekdayChoice, 4);  // Wednesday, Sunday being 1
  EXPECT_EQ(c.weekdays, (std::array<bool, 7>{false, false, true, false, false, false, false}));
  EXPECT_TRUE(c.months[11]);
  EXPECT_EQ(c.dayOfMonth, 16);
  EXPECT_EQ(c.endDate.hour + c.endDate.minute + c.endDate.second, 0);
  // An empty rule keeps them.
  EXPECT_EQ(ParseRecurrenceRule("", kRuleStart, c), c);
}

// Rules as phones and other programs write them.
TEST_F(RecurrenceRuleTest, ForeignRulesReadAndTellTheirEnd) {
  struct Foreign {
    const char* rule;
    const char* words;
    int endMode;
    int occurrences;
  };
  const Foreign foreign[] = {
      // No end token: vCalendar's default of two occurrences.
      {"W1 FR", "Every 1 weeks the Friday, for 2 occurrences", recurrence::kEndsAfter, 2},
      {"D1 #1", "Every 1 days, for 1 occurrences", recurrence::kEndsAfter, 1},
      // A trailing blank and a date with its Z.
      {"W1 MO TU 20270105T235959Z ", "Every 1 weeks the Monday, Tuesday, until 05/01/2027", recurrence::kEndsOn, 10},
      // The first day of the month, as another program may write it.
      {"MP1 1+ #3", "Every 1 months the first days, for 3 occurrences", recurrence::kEndsAfter, 3},
      // A day number without its sign, and one missing (the start's day).
      {"MD3 7 #0", "Every 3 months the 7 days, indefinitely", recurrence::kNoEnd, 10},
      {"MD1 #0", "Every 1 months the 16 days, indefinitely", recurrence::kNoEnd, 10},
  };
  const RecurrenceChoices defaults = DefaultRecurrenceChoices(kRuleStart);
  for (const Foreign& f : foreign) {
    SCOPED_TRACE(f.rule);
    EXPECT_EQ(DescribeRecurrence(f.rule, kRuleStart), f.words);
    const RecurrenceChoices c = ParseRecurrenceRule(f.rule, kRuleStart, defaults);
    EXPECT_EQ(c.endMode, f.endMode);
    EXPECT_EQ(c.occurrences, f.occurrences);
  }
  EXPECT_EQ(ParseRecurrenceRule("MD3 7 #0", kRuleStart, defaults).dayOfMonth, 7);
  EXPECT_EQ(ParseRecurrenceRule("MD1 #0", kRuleStart, defaults).dayOfMonth, 16);
  EXPECT_EQ(ParseRecurrenceRule("W1 MO TU 20270105T235959Z ", kRuleStart, defaults).endDate.year, 2027);
  // Nothing a frequency could be made of.
  EXPECT_EQ(DescribeRecurrence("X1 #0", kRuleStart), "");
}

// Rules from a phone or a file may be cut short or carry anything: they
// read as far as they make sense and never reach past their text.
TEST_F(RecurrenceRuleTest, BrokenRulesReadSafely) {
  struct Broken {
    const char* rule;
    const char* words;
  };
  const Broken broken[] = {
      {"W", "Every  weeks, for 2 occurrences"},
      {"M", "Every  months the 16 days, for 2 occurrences"},
      {"MP", "Every  months the first days, for 2 occurrences"},
      {"MP1 ", "Every 1 months the first days, for 2 occurrences"},
      {"YM1 99 0 -3 #x", "Every 1 years, for 2 occurrences"},
      {"D1 #", "Every 1 days, for 2 occurrences"},
      {"D1 #99999999999999", "Every 1 days, for 999999999 occurrences"},
      {"D1 2026123", "Every 1 days, for 2 occurrences"},
      {"Dx SU   ", "Every x days the Sunday, for 2 occurrences"},
  };
  const RecurrenceChoices defaults = DefaultRecurrenceChoices(kRuleStart);
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.rule);
    EXPECT_EQ(DescribeRecurrence(b.rule, kRuleStart), b.words);
    const RecurrenceChoices c = ParseRecurrenceRule(b.rule, kRuleStart, defaults);
    EXPECT_GE(c.interval, 0);
    EXPECT_TRUE(BuildRecurrenceRule(c).has_value() || c.frequency == recurrence::kWeekly ||
                c.frequency == recurrence::kAnnual || c.monthlyMode == recurrence::kByPosition);
  }
  const std::string huge(100000, '1');
  EXPECT_FALSE(DescribeRecurrence("D" + huge, kRuleStart).empty());
  EXPECT_EQ(ParseRecurrenceRule("D" + huge, kRuleStart, defaults).interval, 111111111);
}

}  // namespace
}  // namespace dravinsel
