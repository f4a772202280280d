#pragma once
// The time texts of the calendar: the vCalendar date-time form and the
// display texts of the lists and dialogs. Pure apart from reading the
// current local time and the user's locale.
//
// vCalendar form: "YYYYMMDDThhmmss", with a trailing "Z" for UTC.
//  - FormatVCalendarTime with utc converts the local record to UTC first; a
//    record that is no real date is written as it stands (with the Z).
//  - ParseVCalendarTime reads a text of exactly 15 or 16 characters: date at
//    0-7, hour 9-10, minute 11-12, second 13-14; the character at 8 and a
//    16th are not looked at (a "Z" is not converted). Day of week and
//    milliseconds come from the current local time. Another length, or a
//    non-digit where a digit belongs, gives the current local time.
//
// Display texts use the user's date forms where the program installed them
// (platform/clock/LocaleDates.h, from the user-interface layer's locale),
// else the LC_TIME locale of the environment (the C locale when that one is
// not installed):
//  - FormatLocaleDate: with todayCheck and today's date, "Today"; else the
//    user's long or short date form; from the C library, the locale's date
//    form (short) or weekday, day, month name and year (long).
//  - FormatLocaleClock: the locale's time form, with the flags of
//    CalendarItem.h: no seconds, no minutes or seconds, no AM/PM marker,
//    24-hour form.
#include <string>
#include <string_view>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

inline constexpr const char* kTodayText = "Today";  // string 219

[[nodiscard]] std::string FormatVCalendarTime(const plat::SystemTime& t, bool utc);
[[nodiscard]] plat::SystemTime ParseVCalendarTime(std::string_view text);

[[nodiscard]] std::string FormatLocaleDate(const plat::SystemTime& t, bool todayCheck, unsigned dateFlags);
[[nodiscard]] std::string FormatLocaleClock(const plat::SystemTime& t, unsigned timeFlags);

}  // namespace dravinsel
