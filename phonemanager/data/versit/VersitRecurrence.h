#pragma once
// Recurrence rules between the two grammars: the calendar item keeps the
// vCalendar 1.0 basic rule ("W1 MO FR #5", "MP1 1- SU #0", "YM1 12 #0"), the
// form the event dialog builds and every phone reads; iCalendar 2.0 writes
// "FREQ=WEEKLY;BYDAY=MO,FR;COUNT=5". An iCalendar rule is turned into the
// basic rule when the basic grammar can say the same thing:
//   DAILY             "D<n>"  (with BYDAY and interval 1: weekly on those days)
//   WEEKLY            "W<n>" and its days, in the order MO..SU (the start's
//                     day when BYDAY is missing)
//   MONTHLY           "MD<n> <day>+" (BYMONTHDAY, "1-" for the last day, the
//                     start's day when neither BYMONTHDAY nor BYDAY is
//                     given) or "MP<n> <week>+|- <day>" (one BYDAY with its
//                     ordinal, or one BYDAY with one BYSETPOS)
//   YEARLY            "YM<n>" and its months (the start's month without
//                     BYMONTH)
// then the end: "#<count>", the UNTIL date as local "YYYYMMDDTHHMMSS" (a
// date-only UNTIL means to the end of that day), or "#0" for none.
// Anything else (hourly and finer rules, BYWEEKNO, BYYEARDAY, BYHOUR, several
// ordinal weekdays, a BYSETPOS that is no single week, an unreadable part)
// cannot be held: the result is nothing, and the caller drops the rule.
//
// Failure modes: none thrown; nullopt as above.
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

// True when the text is written in the iCalendar grammar: it holds "=",
// which the basic grammar never does.
[[nodiscard]] bool IsICalendarRule(std::string_view rule);

// The basic rule of an iCalendar rule; `start` (local, may be all zero)
// gives the day, weekday and month the rule leaves implicit.
[[nodiscard]] std::optional<std::string> ICalendarRuleToBasic(std::string_view rule, const plat::SystemTime& start);

// The rule as the item keeps it: a basic rule as it stands, an iCalendar rule
// turned into one, nullopt when it cannot be held (see above).
[[nodiscard]] std::optional<std::string> BasicRecurrenceRule(std::string_view rule, const plat::SystemTime& start);

}  // namespace dravinsel
