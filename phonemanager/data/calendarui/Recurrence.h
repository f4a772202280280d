#pragma once
// The recurrence rules of events: the vCalendar 1.0 basic rule built from the
// choices of the recurrence dialog, read back into those choices, and told in
// words for the event dialog and the event detail window. Pure functions
// (the texts are the program's strings; "today" is an argument).
//
// Rules: "D<n> ", "W<n> " + "MO " ... "SU ", "MD<n> <day>+ ",
// "MP<n> <pos> <weekday> ", "YM<n> " + "1 " ... "12 ", then the end: "#0"
// (no end), "#<count>" or the end date "YYYYMMDDThhmmss" (local time).
//
// Failure modes: BuildRecurrenceRule refuses (nullopt, the caller shows
// message 487 "Frequency invalid") a weekly rule without a day, an annual
// rule without a month, and a monthly rule by position whose weekday choice
// is "day" (which would write an empty weekday no reader understands). A
// rule without an end token has vCalendar's default length of two
// occurrences; ParseRecurrenceRule and DescribeRecurrence read it so.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

namespace recurrence {
inline constexpr int kDaily = 0;
inline constexpr int kWeekly = 1;
inline constexpr int kMonthly = 2;
inline constexpr int kAnnual = 3;
inline constexpr int kNoEnd = 0;
inline constexpr int kEndsAfter = 1;
inline constexpr int kEndsOn = 2;
inline constexpr int kByDayNumber = 0;
inline constexpr int kByPosition = 1;
inline constexpr std::size_t kMaxRuleLength = 260;
}  // namespace recurrence

// The recurrence dialog's members.
struct RecurrenceChoices {
  int frequency = recurrence::kWeekly;
  int endMode = recurrence::kNoEnd;
  int occurrences = 10;
  int interval = 1;
  int monthlyMode = recurrence::kByDayNumber;
  int weekdayChoice = 0;   // 0 "day", 1 Sunday ... 7 Saturday
  int positionChoice = 0;  // 0 first, 1 second, 2 third, 3 fourth, 4 last
  std::array<bool, 7> weekdays{};  // Monday ... Sunday
  std::array<bool, 12> months{};   // January ... December
  int dayOfMonth = 1;
  plat::SystemTime endDate{};

  friend bool operator==(const RecurrenceChoices&, const RecurrenceChoices&) = default;
};

// The choices of a new rule made on `today`: weekly, every week, no end,
// 10 occurrences, today's weekday, month and day, the end date today at
// 00:00:00.
[[nodiscard]] RecurrenceChoices DefaultRecurrenceChoices(const plat::SystemTime& today);

// The rule of the choices (at most 260 characters), or nullopt (message 487).
[[nodiscard]] std::optional<std::string> BuildRecurrenceRule(const RecurrenceChoices& choices);

// The choices a rule stands for, from `defaults`; an empty rule keeps them.
// `start` (the event's start) gives the day of a monthly rule without one.
[[nodiscard]] RecurrenceChoices ParseRecurrenceRule(std::string_view rule, const plat::SystemTime& start,
                                                    const RecurrenceChoices& defaults);

// The rule in words: "Every 1 weeks the Monday, Friday, for 5 occurrences".
// "" for an empty rule or one of no known frequency.
[[nodiscard]] std::string DescribeRecurrence(std::string_view rule, const plat::SystemTime& start);

}  // namespace dravinsel
