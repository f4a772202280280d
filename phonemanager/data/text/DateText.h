#pragma once
// The date texts of the phone manager's files and the UTC to local time
// conversion of its calendar.
//
// Times in seconds are Unix times (UTC); "local" is the zone of TZ / tzdata
// (platform/clock/TimeZone.h), with the rules in force at the date
// converted. The 14-digit form is "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d": year,
// month, day, hour, minute, second of local time.
//
// Failure modes:
//  - ParseTime14 gives the current time for a text that is not 14 digits
//    forming a real date and time (the files use that for "no date").
//  - ParseDateText gives the zero record for a text of another length or
//    with a non-digit where a digit belongs.
//  - FormatDateTime14 of a time outside the calendar's range gives 14 zeros.
//  - UtcToLocal fails (false, `local` untouched) for a record that is not a
//    real date and time.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock/SystemTime.h"
#include "platform/clock/TimeZone.h"

namespace dravinsel {

// The decimal value of text[at, at + count), which must lie inside text;
// nothing when one of those characters is not a digit.
[[nodiscard]] std::optional<int> DecimalDigits(std::string_view text, std::size_t at, std::size_t count);

[[nodiscard]] std::string FormatDateTime14(std::time_t seconds);
[[nodiscard]] std::string FormatSystemTime14(const plat::SystemTime& t);
[[nodiscard]] std::time_t ParseTime14(std::string_view text);

// Reads year, month and day (and the time) of a date text; other fields 0:
//   10 characters  year 0-3, month 5-6, day 8-9 (any separators)
//    8 characters  year 0-3, month 4-5, day 6-7
//   14 characters  as 8, then hour 8-9, minute 10-11, second 12-13
[[nodiscard]] plat::SystemTime ParseDateText(std::string_view text);

// Converts a UTC date and time to local time. Without a zone record the
// system's zone is used (tzdata, the rules of that date). With one, the
// record's rules: a daylight period exists when its standard transition
// month is not 0; a transition is an absolute date when its year is set,
// else the given weekday of the given week of the month (week 5: the last
// such weekday); northern zones (daylight month first) are on daylight time
// between the two transitions, southern zones outside them.
[[nodiscard]] bool UtcToLocal(const plat::TimeZoneInfo* zone, const plat::SystemTime& utc, plat::SystemTime& local);

}  // namespace dravinsel
