/*
 * Translates between a recurrence rule text, the dialog's choices and a sentence for display.
 * BuildRecurrenceRule writes frequency, interval, details and end in that order, separated by
 * blanks. ParseRecurrenceRule and DescribeRecurrence read the same layout through shared helpers:
 * the first letters choose the frequency, the middle tokens give days or months, and the last
 * token gives the end. The two readers repeat the logic for the end token, so a change to one
 * needs the same change in the other, or the dialog and the description would disagree.
 */
#include "phonemanager/data/calendarui/Recurrence.h"

#include <cstdio>
#include <vector>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/CalendarUiText.h"

namespace dravinsel {
namespace {

// Monday first, as the dialog's boxes and the texts 530-536.
constexpr const char* kRuleWeekdays[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
// By weekday choice 1-7 (Sunday first).
constexpr const char* kChoiceWeekdays[8] = {"", "SU", "MO", "TU", "WE", "TH", "FR", "SA"};
// Indexed by positionChoice; the last entry counts from the end of the month, hence its minus
// sign.
constexpr const char* kRulePositions[5] = {"1+", "2+", "3+", "4+", "1-"};

// First of four consecutive unit texts, reached by adding the frequency: 477 for daily up to 480
// for annual.
constexpr std::uint32_t kDaysText = 477;
constexpr std::uint32_t kUntilText = 481;
constexpr std::uint32_t kOccurrencesText = 482;
constexpr std::uint32_t kTheText = 483;
constexpr std::uint32_t kIndefinitelyText = 484;
constexpr std::uint32_t kOnText = 485;
constexpr std::uint32_t kEveryText = 488;
constexpr std::uint32_t kEveryWeekText = 489;
// First of seven texts in the order of kRuleWeekdays, so Sunday is 536.
constexpr std::uint32_t kFirstWeekdayText = 530;
constexpr std::uint32_t kFirstMonthText = 537;
// First of five texts in the order that PositionOf returns, so "last" is 553.
constexpr std::uint32_t kFirstPositionText = 549;
// The length vCalendar gives a rule without an end.
constexpr int kDefaultOccurrences = 2;

// Splits at blanks and drops empty pieces, so doubled or trailing blanks make no tokens. The
// tokens are views into the rule and must not outlive its text.
std::vector<std::string_view> RuleTokens(std::string_view rule) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < rule.size()) {
    const std::size_t blank = rule.find(' ', at);
    const std::size_t end = blank == std::string_view::npos ? rule.size() : blank;
    if (end > at) tokens.push_back(rule.substr(at, end - at));
    at = end + 1;
  }
  return tokens;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading number of a text; nullopt without a digit or past 9 digits.
std::optional<int> LeadingNumber(std::string_view text) {
  // Reading stops after nine digits, so the value is at most 999999999 and cannot overflow an int.
  int value = 0;
  std::size_t n = 0;
  while (n < text.size() && IsDigit(text[n]) && n < 9) value = value * 10 + (text[n++] - '0');
  if (n == 0) return std::nullopt;
  return value;
}

int FrequencyOf(char c) {
  switch (c) {
    case 'D': return recurrence::kDaily;
    case 'W': return recurrence::kWeekly;
    case 'M': return recurrence::kMonthly;
    case 'Y': return recurrence::kAnnual;
    default: return -1;
  }
}

// The interval's digits: from position 1 (D, W) or 2 (M, Y) up to the
// first blank.
std::string_view IntervalDigits(std::string_view rule, int frequency) {
  // Daily and weekly rules have one letter before the interval, monthly and annual rules two: "W2
  // MO #0" and "MP2 1+ MO #0" both give "2".
  const std::size_t from = frequency == recurrence::kDaily || frequency == recurrence::kWeekly ? 1 : 2;
  if (rule.size() <= from) return {};
  const std::size_t blank = rule.find(' ', from);
  return rule.substr(from, (blank == std::string_view::npos ? rule.size() : blank) - from);
}

// Accepts forms such as 20240305T093000, with or without one more character at the end. Position
// 8, the separator, and that extra character are not checked.
bool IsDateToken(std::string_view token) {
  if (token.size() != 15 && token.size() != 16) return false;
  for (std::size_t i = 0; i < 15; ++i) {
    if (i == 8) continue;
    if (!IsDigit(token[i])) return false;
  }
  return true;
}

// The part of the rule after its first blank.
std::string_view AfterFirstBlank(std::string_view rule) {
  const std::size_t blank = rule.find(' ');
  return blank == std::string_view::npos ? std::string_view{} : rule.substr(blank + 1);
}

// 0 first ... 3 fourth, 4 last, from "1+", "1-", "2", "3", "4".
int PositionOf(std::string_view tail) {
  // Expects the text after the interval. For "3+ FR #0" the result is '3' - '1' = 2, the third;
  // only a leading 1 has its sign looked at, and anything unreadable counts as the first.
  if (tail.empty()) return 0;
  if (tail[0] == '1') return tail.size() > 1 && tail[1] == '-' ? 4 : 0;
  if (tail[0] >= '2' && tail[0] <= '4') return tail[0] - '1';
  return 0;
}

// The day of a rule by day number, or the start's.
int MonthDayOf(std::string_view rule, const plat::SystemTime& start) {
  std::string_view tail = AfterFirstBlank(rule);
  // Cuts the tail at the first sign, blank or '#', so "MD1 15+ #0" leaves "15" and "MD1 #0" leaves
  // nothing.
  const std::size_t stop = tail.find_first_of("# +-");
  tail = tail.substr(0, stop == std::string_view::npos ? tail.size() : stop);
  const std::optional<int> day = LeadingNumber(tail);
  // The number must fill the whole piece. In "MD1 20240305T093000" the piece is the end date,
  // whose leading digits are shorter than the piece, so the start's day is used.
  return day && tail.size() == std::to_string(*day).size() ? *day : start.day;
}

std::string Format(const char* pattern, int value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::string WithArgument(std::string pattern, std::string_view value) {
  // Replaces the mark by hand, so the resource text never serves as a printf format; a text
  // without "%s" is returned unchanged.
  const std::size_t at = pattern.find("%s");
  if (at != std::string::npos) pattern.replace(at, 2, value);
  return pattern;
}

}  // namespace

RecurrenceChoices DefaultRecurrenceChoices(const plat::SystemTime& today) {
  RecurrenceChoices c;
  const int weekday = today.dayOfWeek % 7;  // 0 Sunday
  c.weekdayChoice = weekday + 1;
  // Moves from Sunday first to Monday first: Sunday 0 becomes (0 + 6) % 7 = 6, and Wednesday 3
  // becomes 2.
  c.weekdays[static_cast<std::size_t>((weekday + 6) % 7)] = true;
  if (today.month >= 1 && today.month <= 12) c.months[today.month - 1u] = true;
  c.dayOfMonth = today.day >= 1 && today.day <= 31 ? today.day : 1;
  c.endDate = today;
  c.endDate.hour = c.endDate.minute = c.endDate.second = c.endDate.milliseconds = 0;
  return c;
}

std::optional<std::string> BuildRecurrenceRule(const RecurrenceChoices& c) {
  std::string rule;
  switch (c.frequency) {
    case recurrence::kDaily: rule = Format("D%d ", c.interval); break;
    case recurrence::kWeekly: {
      rule = Format("W%d ", c.interval);
      bool any = false;
      // Days are written Monday first, each followed by a blank, so the end token can be appended
      // directly.
      for (std::size_t d = 0; d < 7; ++d) {
        if (!c.weekdays[d]) continue;
        rule += kRuleWeekdays[d];
        rule += ' ';
        any = true;
      }
      if (!any) return std::nullopt;
      break;
    }
    case recurrence::kMonthly:
      if (c.monthlyMode == recurrence::kByPosition) {
        // "day" names no weekday: the rule would carry an empty one.
        if (c.weekdayChoice < 1 || c.weekdayChoice > 7 || c.positionChoice < 0 || c.positionChoice > 4) {
          return std::nullopt;
        }
        // Interval 1, position 4 and weekday choice 6 give "MP1 1- FR ". The range check above
        // guards both table lookups.
        rule = Format("MP%d ", c.interval) + kRulePositions[c.positionChoice] + ' ' + kChoiceWeekdays[c.weekdayChoice] + ' ';
      } else {
        rule = Format("MD%d ", c.interval) + Format("%d+ ", c.dayOfMonth);
      }
      break;
    case recurrence::kAnnual: {
      rule = Format("YM%d ", c.interval);
      bool any = false;
      for (std::size_t m = 0; m < 12; ++m) {
        if (!c.months[m]) continue;
        // Months are numbered from 1 in the rule, so index 2 is written as "3 ".
        rule += Format("%d ", static_cast<int>(m + 1));
        any = true;
      }
      if (!any) return std::nullopt;
      break;
    }
    default: return std::nullopt;
  }
  switch (c.endMode) {
    case recurrence::kEndsAfter: rule += Format("#%d", c.occurrences); break;
    case recurrence::kEndsOn: rule += CCalendarItem::FormatCalendarTime(c.endDate, false); break;
    default: rule += "#0"; break;
  }
  if (rule.size() > recurrence::kMaxRuleLength) return std::nullopt;
  return rule;
}

RecurrenceChoices ParseRecurrenceRule(std::string_view rule, const plat::SystemTime& start,
                                      const RecurrenceChoices& defaults) {
  // Starts from the defaults, so whatever the rule leaves open, such as an interval without
  // digits, keeps its default.
  RecurrenceChoices c = defaults;
  if (rule.empty()) return c;
  // Weekdays and months are cleared first, or the defaults' own day and month would be mixed with
  // those of the rule.
  c.weekdays.fill(false);
  c.months.fill(false);
  const int frequency = FrequencyOf(rule[0]);
  if (frequency >= 0) {
    c.frequency = frequency;
    c.interval = LeadingNumber(IntervalDigits(rule, frequency)).value_or(c.interval);
  }
  // Searches the whole rule whatever the frequency; the monthly branch below takes its weekday
  // from this result.
  for (std::size_t d = 0; d < 7; ++d) c.weekdays[d] = rule.find(kRuleWeekdays[d]) != std::string_view::npos;
  const char second = rule.size() > 1 ? rule[1] : '\0';
  if (frequency == recurrence::kMonthly && second == 'P') {
    c.monthlyMode = recurrence::kByPosition;
    c.positionChoice = PositionOf(AfterFirstBlank(rule));
    // Stays 0, "day", when the rule names no weekday.
    c.weekdayChoice = 0;
    for (std::size_t d = 0; d < 7; ++d) {
      if (c.weekdays[d]) {
        // Turns the Monday-first index into the Sunday-first choice: Friday 4 becomes 6 and Sunday
        // 6 becomes 1. The first day found in Monday order wins.
        c.weekdayChoice = d == 6 ? 1 : static_cast<int>(d) + 2;
        break;
      }
    }
  } else if (frequency == recurrence::kMonthly && second == 'D') {
    c.monthlyMode = recurrence::kByDayNumber;
    c.dayOfMonth = MonthDayOf(rule, start);
  }
  const std::vector<std::string_view> tokens = RuleTokens(rule);
  if (frequency == recurrence::kAnnual && second == 'M') {
    // Leaves out the first token, the frequency, and the last, the end: "YM1 3 12 #0" sets March
    // and December.
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
      const std::optional<int> month = LeadingNumber(tokens[i]);
      if (month && *month >= 1 && *month <= 12) c.months[static_cast<std::size_t>(*month - 1)] = true;
    }
  }
  // A lone token is the frequency, so it is not taken for an end.
  const std::string_view last = tokens.size() > 1 ? tokens.back() : std::string_view{};
  if (last.size() > 1 && last[0] == '#') {
    const std::optional<int> count = LeadingNumber(last.substr(1));
    if (count && *count == 0) {
      // "#0" means no end; a '#' followed by something that is no number falls back to the default
      // count.
      c.endMode = recurrence::kNoEnd;
    } else {
      c.endMode = recurrence::kEndsAfter;
      c.occurrences = count.value_or(kDefaultOccurrences);
    }
  } else if (IsDateToken(last)) {
    c.endMode = recurrence::kEndsOn;
    c.endDate = CCalendarItem::ParseCalendarTime(last);
  } else {
    c.endMode = recurrence::kEndsAfter;
    c.occurrences = kDefaultOccurrences;
  }
  return c;
}

std::string DescribeRecurrence(std::string_view rule, const plat::SystemTime& start) {
  if (rule.empty()) return {};
  const int frequency = FrequencyOf(rule[0]);
  if (frequency < 0) return {};
  // Relies on the frequency constants following the order of the unit texts: weekly gives 477 + 1
  // = 478.
  const std::uint32_t unit = kDaysText + static_cast<std::uint32_t>(frequency);
  std::string text = CalendarUiText(frequency == recurrence::kWeekly ? kEveryWeekText : kEveryText) + ' ' +
                     std::string(IntervalDigits(rule, frequency)) + ' ' + CalendarUiText(unit);
  const char second = rule.size() > 1 ? rule[1] : '\0';
  const bool byPosition = frequency == recurrence::kMonthly && second == 'P';
  // Keeps the article to one use: monthly rules write it here, other rules before their first
  // weekday.
  bool theWritten = false;
  if (byPosition) {
    text += CalendarUiText(kTheText) + CalendarUiText(kFirstPositionText + PositionOf(AfterFirstBlank(rule))) + ' ';
    theWritten = true;
  } else if (frequency == recurrence::kMonthly) {
    text += CalendarUiText(kTheText) + std::to_string(MonthDayOf(rule, start));
    theWritten = true;
  }
  bool anyDay = false;
  for (std::size_t d = 0; d < 7; ++d) {
    if (rule.find(kRuleWeekdays[d]) == std::string_view::npos) continue;
    if (!anyDay && !theWritten) text += CalendarUiText(kTheText);
    // A rule by position reads as position and weekday, so it gets no comma between days.
    if (anyDay && !byPosition) text += ", ";
    text += CalendarUiText(kFirstWeekdayText + static_cast<std::uint32_t>(d));
    anyDay = true;
  }
  // A monthly rule without a weekday needs a noun after its number or position, and the daily
  // unit's text serves as that.
  if (!anyDay && frequency == recurrence::kMonthly) {
    if (!byPosition) text += ' ';
    text += CalendarUiText(kDaysText);
  }
  const std::vector<std::string_view> tokens = RuleTokens(rule);
  if (frequency == recurrence::kAnnual) {
    bool anyMonth = false;
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
      const std::optional<int> month = LeadingNumber(tokens[i]);
      if (!month || *month < 1 || *month > 12) continue;
      // The first month is led in by its own text, the later ones by a comma.
      text += anyMonth ? ", " : CalendarUiText(kOnText);
      text += CalendarUiText(kFirstMonthText + static_cast<std::uint32_t>(*month - 1));
      anyMonth = true;
    }
  }
  text += ", ";
  const std::string_view last = tokens.size() > 1 ? tokens.back() : std::string_view{};
  if (last.size() > 1 && last[0] == '#') {
    const std::optional<int> count = LeadingNumber(last.substr(1));
    if (count && *count == 0) return text + CalendarUiText(kIndefinitelyText);
    // A count that cannot be read is told as two occurrences, just as ParseRecurrenceRule reads
    // it.
    return text + WithArgument(CalendarUiText(kOccurrencesText), std::to_string(count.value_or(kDefaultOccurrences)));
  }
  if (IsDateToken(last)) {
    std::string date = CCalendarItem::FormatCalendarDate(CCalendarItem::ParseCalendarTime(last), false);
    // An end the locale cannot write still reads as that date.
    if (date.empty()) date = std::string(last.substr(0, 4)) + '-' + std::string(last.substr(4, 2)) + '-' +
                             std::string(last.substr(6, 2));
    return text + CalendarUiText(kUntilText) + ' ' + date;
  }
  return text + WithArgument(CalendarUiText(kOccurrencesText), std::to_string(kDefaultOccurrences));
}

}  // namespace dravinsel
