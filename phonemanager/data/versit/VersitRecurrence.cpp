/*
 * Turns an iCalendar recurrence rule into the text of a vCalendar 1.0 basic rule, or into nothing
 * when the basic form would mean something else. The text is first parsed into an ICalendarRule,
 * which is where the ranges are checked; BasicBody then writes the frequency part and RuleEnd the
 * closing part, and the two strings are joined as they are. The later steps index arrays by
 * weekday and month without checking again, so they depend on the parser's checks. A step that
 * fails gives nullopt, which goes straight up to the caller.
 */
#include "phonemanager/data/versit/VersitRecurrence.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "phonemanager/data/versit/VersitEncoding.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"

namespace dravinsel {
namespace {

// The basic grammar's weekday codes, Monday first (the order the event
// dialog writes them).
constexpr std::array<std::string_view, 7> kRuleWeekdays = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
// A value past these limits makes the whole rule fail; it is not clamped, since a clamped rule
// would repeat on other days.
constexpr int kMaxRuleInterval = 999;
constexpr int kMaxRuleCount = 99999;

std::vector<std::string> RuleList(std::string_view text) {
  std::vector<std::string> items;
  SplitString(items, text, ',');
  return items;
}

// The match is exact and in capitals; ParseICalendarRule upper-cases the values before they get
// here.
int WeekdayIndex(std::string_view code) {
  for (std::size_t i = 0; i < kRuleWeekdays.size(); ++i) {
    if (kRuleWeekdays[i] == code) return static_cast<int>(i);
  }
  return -1;
}

// Monday 0 ... Sunday 6 of a date; -1 when it is no date.
int StartWeekday(const plat::SystemTime& start) {
  // The trip through the file time computes the weekday from the date itself, so the dayOfWeek
  // field of start need not be filled in.
  const auto ft = plat::ToFileTime(start);
  if (!ft) return -1;
  const auto t = plat::ToSystemTime(*ft);
  if (!t) return -1;
  // SystemTime counts from Sunday 0, the rule table from Monday 0: Sunday gives (0 + 6) % 7 = 6,
  // Monday (1 + 6) % 7 = 0.
  return (t->dayOfWeek + 6) % 7;
}

// One BYDAY item: an optional signed ordinal and a weekday code.
struct RuleDay {
  int ordinal = 0;  // 0: every such weekday
  int weekday = -1;
};

// Splits the item from its end, because the code is the last two characters: "-1SU" gives ordinal
// -1 and weekday 6, "MO" gives ordinal 0 and weekday 0.
std::optional<RuleDay> ParseRuleDay(std::string_view item) {
  if (item.size() < 2) return std::nullopt;
  RuleDay day;
  day.weekday = WeekdayIndex(item.substr(item.size() - 2));
  if (day.weekday < 0) return std::nullopt;
  const std::string_view ordinal = item.substr(0, item.size() - 2);
  if (!ordinal.empty()) {
    const std::optional<int> n = ParseVersitInteger(ordinal);
    // A written 0 is refused because 0 already stands for "no ordinal" in RuleDay. No weekday
    // occurs more than five times in a month, hence the limit of 5 either way.
    if (!n || *n == 0 || *n < -5 || *n > 5) return std::nullopt;
    day.ordinal = *n;
  }
  return day;
}

// The basic grammar's week of the month: "1+" .. "5+", "1-" .. "5-".
std::string WeekText(int ordinal) { return ordinal > 0 ? plat::Format("%d+", ordinal) : plat::Format("%d-", -ordinal); }

struct ICalendarRule {
  std::string freq;
  int interval = 1;
  std::optional<int> count;
  std::string until;
  std::vector<RuleDay> days;
  std::vector<int> monthDays;
  std::vector<int> months;
  std::optional<int> setPos;
};

// Parts may come in any order. When one is repeated, the last single value wins, while the day and
// month lists grow.
std::optional<ICalendarRule> ParseICalendarRule(std::string_view text) {
  ICalendarRule rule;
  std::vector<std::string> parts;
  SplitString(parts, text, ';');
  for (const std::string& part : parts) {
    // Lets a stray or trailing ";" pass without failing the rule.
    if (part.empty()) continue;
    const std::size_t eq = part.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string name = plat::AsciiUpper(part.substr(0, eq));
    const std::string value = plat::AsciiUpper(part.substr(eq + 1));
    if (name == "FREQ") {
      rule.freq = value;
    } else if (name == "INTERVAL") {
      const std::optional<int> n = ParseVersitInteger(value);
      if (!n || *n < 1 || *n > kMaxRuleInterval) return std::nullopt;
      rule.interval = *n;
    } else if (name == "COUNT") {
      const std::optional<int> n = ParseVersitInteger(value);
      if (!n || *n < 1 || *n > kMaxRuleCount) return std::nullopt;
      rule.count = *n;
    } else if (name == "UNTIL") {
      rule.until = value;
    } else if (name == "BYDAY") {
      for (const std::string& item : RuleList(value)) {
        const std::optional<RuleDay> day = ParseRuleDay(item);
        if (!day) return std::nullopt;
        rule.days.push_back(*day);
      }
    } else if (name == "BYMONTHDAY") {
      for (const std::string& item : RuleList(value)) {
        const std::optional<int> n = ParseVersitInteger(item);
        if (!n || *n == 0 || *n < -31 || *n > 31) return std::nullopt;
        rule.monthDays.push_back(*n);
      }
    } else if (name == "BYMONTH") {
      for (const std::string& item : RuleList(value)) {
        const std::optional<int> n = ParseVersitInteger(item);
        if (!n || *n < 1 || *n > 12) return std::nullopt;
        rule.months.push_back(*n);
      }
    } else if (name == "BYSETPOS") {
      const std::optional<int> n = ParseVersitInteger(value);
      if (!n || *n == 0 || *n < -5 || *n > 5) return std::nullopt;
      rule.setPos = n;
    } else if (name == "WKST") {
      // The week start changes nothing for the rules the basic grammar holds.
    } else {
      // An unknown part could narrow or widen the set of occurrences, so the rule is refused
      // instead of being stored with the part left out.
      return std::nullopt;
    }
  }
  // The basic rule has room for one end only, so a rule with both a count and an until date has no
  // equivalent.
  if (rule.count && !rule.until.empty()) return std::nullopt;
  return rule;
}

// The end of a basic rule: "#n", the until time (local, no Z) or "#0".
std::optional<std::string> RuleEnd(const ICalendarRule& rule) {
  if (rule.count) return plat::Format("#%d", *rule.count);
  if (rule.until.empty()) return std::string("#0");
  plat::SystemTime until = ParseVersitDateTime(rule.until);
  // An all-zero time is taken as an unreadable UNTIL. The rule then fails, as writing "#0" would
  // make it repeat without end.
  if (until == plat::SystemTime{}) return std::nullopt;
  // Eight characters are a bare YYYYMMDD. For example, "20250305" becomes "20250305T235959".
  if (rule.until.size() == 8) {
    // A date alone: every occurrence of that day still counts.
    until.hour = 23;
    until.minute = 59;
    until.second = 59;
  }
  return plat::Format("%.4d%.2d%.2dT%.2d%.2d%.2d", until.year, until.month, until.day, until.hour, until.minute,
                      until.second);
}

// Marking the days in a table sorts them and drops duplicates: FR, MO, FR comes out as "MO FR ".
// Ordinals are ignored, so callers rule them out with AnyOrdinal first.
std::string WeekdayList(const std::vector<RuleDay>& days) {
  std::array<bool, 7> set{};
  for (const RuleDay& d : days) set[static_cast<std::size_t>(d.weekday)] = true;
  std::string out;
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (set[i]) out += std::string(kRuleWeekdays[i]) + " ";
  }
  return out;
}

bool AnyOrdinal(const std::vector<RuleDay>& days) {
  for (const RuleDay& d : days) {
    if (d.ordinal != 0) return true;
  }
  return false;
}

// Each body ends in a space, because the caller appends the end part directly. Parts that a
// frequency cannot express lead to nullopt, never to a body that omits them.
std::optional<std::string> BasicBody(const ICalendarRule& rule, const plat::SystemTime& start) {
  const bool validStart = plat::ToFileTime(start).has_value();
  if (rule.freq == "DAILY") {
    if (!rule.monthDays.empty() || !rule.months.empty() || rule.setPos) return std::nullopt;
    if (rule.days.empty()) return plat::Format("D%d ", rule.interval);
    // Every weekday (or some days) of every week.
    if (rule.interval != 1 || AnyOrdinal(rule.days)) return std::nullopt;
    return "W1 " + WeekdayList(rule.days);
  }
  if (rule.freq == "WEEKLY") {
    if (!rule.monthDays.empty() || !rule.months.empty() || rule.setPos || AnyOrdinal(rule.days)) {
      return std::nullopt;
    }
    if (!rule.days.empty()) return plat::Format("W%d ", rule.interval) + WeekdayList(rule.days);
    // Without BYDAY the start supplies the day: a start on 24 December 2024, a Tuesday, gives "W1
    // TU ". An all-zero start has no weekday, so the rule fails.
    const int weekday = StartWeekday(start);
    if (weekday < 0) return std::nullopt;
    return plat::Format("W%d %s ", rule.interval, std::string(kRuleWeekdays[static_cast<std::size_t>(weekday)]));
  }
  if (rule.freq == "MONTHLY") {
    if (!rule.months.empty()) return std::nullopt;
    if (!rule.days.empty()) {
      // The MP form is written with a single week and weekday, so several days, or a day mixed
      // with month days, are refused.
      if (!rule.monthDays.empty() || rule.days.size() != 1) return std::nullopt;
      const RuleDay& day = rule.days.front();
      const int ordinal = day.ordinal != 0 ? day.ordinal : rule.setPos.value_or(0);
      // Exactly one source must name the week. BYDAY=-1SU and BYDAY=SU with BYSETPOS=-1 both give
      // "MP1 1- SU "; with neither the rule would mean every Sunday of the month, and with both
      // the meaning is another one.
      if (ordinal == 0 || (day.ordinal != 0 && rule.setPos)) return std::nullopt;
      return plat::Format("MP%d %s %s ", rule.interval, WeekText(ordinal),
                          std::string(kRuleWeekdays[static_cast<std::size_t>(day.weekday)]));
    }
    if (rule.setPos) return std::nullopt;
    std::string out = plat::Format("MD%d ", rule.interval);
    if (rule.monthDays.empty()) {
      if (!validStart) return std::nullopt;
      return out + plat::Format("%d+ ", start.day);
    }
    // The sign moves behind the number: 15 gives "15+ " and -1, the last day, gives "1- ".
    for (int d : rule.monthDays) out += d > 0 ? plat::Format("%d+ ", d) : plat::Format("%d- ", -d);
    return out;
  }
  if (rule.freq == "YEARLY") {
    if (!rule.days.empty() || rule.setPos) return std::nullopt;
    // The basic annual rule repeats the start's day in the months it names.
    for (int d : rule.monthDays) {
      // The YM text carries no day of its own, so a month day is accepted only when it equals the
      // start's day; a negative one never does.
      if (!validStart || d != start.day) return std::nullopt;
    }
    std::vector<int> months = rule.months;
    if (months.empty()) {
      if (!validStart) return std::nullopt;
      months.push_back(start.month);
    }
    // Thirteen slots let a month number be used as the index, with slot 0 unused. The table also
    // sorts the months and drops repeats: 12, 6, 12 gives "6 12 ".
    std::array<bool, 13> set{};
    for (int m : months) set[static_cast<std::size_t>(m)] = true;
    std::string out = plat::Format("YM%d ", rule.interval);
    for (int m = 1; m <= 12; ++m) {
      if (set[static_cast<std::size_t>(m)]) out += plat::Format("%d ", m);
    }
    return out;
  }
  // Reached for other frequencies and for a rule without FREQ, whose freq is still empty.
  return std::nullopt;
}

}  // namespace

bool IsICalendarRule(std::string_view rule) { return rule.find('=') != std::string_view::npos; }

// Example: "FREQ=WEEKLY;BYDAY=FR,MO;COUNT=5" gives the body "W1 MO FR " and the end "#5", joined
// to "W1 MO FR #5".
std::optional<std::string> ICalendarRuleToBasic(std::string_view text, const plat::SystemTime& start) {
  const std::optional<ICalendarRule> rule = ParseICalendarRule(text);
  if (!rule) return std::nullopt;
  const std::optional<std::string> body = BasicBody(*rule, start);
  if (!body) return std::nullopt;
  const std::optional<std::string> end = RuleEnd(*rule);
  if (!end) return std::nullopt;
  return *body + *end;
}

// A text without "=" is handed back unchecked, so a result here does not prove that a basic rule
// is well formed.
std::optional<std::string> BasicRecurrenceRule(std::string_view rule, const plat::SystemTime& start) {
  if (!IsICalendarRule(rule)) return std::string(rule);
  return ICalendarRuleToBasic(rule, start);
}

}  // namespace dravinsel
