/*
 * Moves dates between digit texts, calendar records, file-time ticks and Unix seconds. Formatting
 * runs from seconds to UTC ticks, local ticks, a record and then digits; ParseTime14 runs the same
 * chain backwards and reads the clock when a step fails. UtcToLocal leaves the work to the
 * platform, or applies a caller's zone record by shifting ticks and testing the result against
 * that year's two transitions. Nothing is kept between calls.
 */
#include "phonemanager/data/text/DateText.h"

#include <cstdint>
#include <optional>

#include "platform/clock/Clock.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

constexpr std::int64_t kTicksPerMinute = 60 * static_cast<std::int64_t>(plat::kFileTimeTicksPerSecond);

std::time_t DateTextNow() { return static_cast<std::time_t>(plat::FileTimeToUnix(plat::FileTimeNow())); }

// The date and time of a transition in a given year.
plat::SystemTime TransitionIn(const plat::SystemTime& rule, int year) {
  // A rule with a year is already a full date and is returned untouched; only a yearly rule needs
  // its day worked out.
  plat::SystemTime t = rule;
  if (rule.year != 0) return t;
  t.year = static_cast<std::uint16_t>(year);
  plat::SystemTime first{};
  first.year = t.year;
  first.month = rule.month;
  first.day = 1;
  const auto firstFt = plat::ToFileTime(first);
  if (!firstFt) return t;
  const int firstWeekday = plat::ToSystemTime(*firstFt)->dayOfWeek;
  // Adding 7 keeps the dividend from going negative. For the last Sunday (weekday 0, week 5) of
  // October 2024, the 1st is a Tuesday (2), so the day is 1 + 5 + 28 = 34, which the loop below
  // brings back to 27.
  int day = 1 + (rule.dayOfWeek - firstWeekday + 7) % 7 + (rule.day - 1) * 7;
  while (day > plat::DaysInMonth(year, rule.month)) day -= 7;
  t.day = static_cast<std::uint16_t>(day);
  return t;
}

// Months first, then within the transition's month the full date and time.
int CompareToTransition(const plat::SystemTime& t, const plat::SystemTime& transition) {
  // The years are not compared: the caller builds the transition for the year of the time it
  // tests.
  if (t.month != transition.month) return t.month < transition.month ? -1 : 1;
  const auto key = [](const plat::SystemTime& s) {
    // The key counts milliseconds in 64 bits because 31 days are 2,678,400,000 of them, more than
    // a 32-bit int holds.
    return ((((static_cast<std::int64_t>(s.day) * 24 + s.hour) * 60 + s.minute) * 60 + s.second) * 1000) +
           s.milliseconds;
  };
  const std::int64_t a = key(t);
  const std::int64_t b = key(transition);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Takes the same instant on two clocks: s on standard time, d on daylight time. Each transition is
// compared with the clock in force just before it, so the start is tested with s and the end with
// d.
bool InDaylightTime(const plat::TimeZoneInfo& zone, const plat::SystemTime& s, const plat::SystemTime& d) {
  const bool afterDaylightStart = CompareToTransition(s, TransitionIn(zone.daylightDate, s.year)) >= 0;
  const bool beforeStandardStart = CompareToTransition(d, TransitionIn(zone.standardDate, d.year)) < 0;
  if (zone.daylightDate.month < zone.standardDate.month) {
    // The month test matters at the turn of the year. With s at 31 December 23:30 and d at 1
    // January 00:30, s is past the spring start and d is before the autumn end, yet it is winter;
    // 1 >= 12 fails and gives the right answer.
    return afterDaylightStart && beforeStandardStart && d.month >= s.month;
  }
  return beforeStandardStart || afterDaylightStart;
}

std::optional<plat::SystemTime> Shift(plat::FileTime ft, std::int64_t minutes) {
  // A bias is the number of minutes to add to local time to get UTC, so it is subtracted here: a
  // bias of -60 moves the time one hour forward. A result before the start of the tick count is
  // refused rather than cast.
  const std::int64_t shifted = static_cast<std::int64_t>(ft) - minutes * kTicksPerMinute;
  if (shifted < 0) return std::nullopt;
  return plat::ToSystemTime(static_cast<plat::FileTime>(shifted));
}

}  // namespace

std::optional<int> DecimalDigits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  // There is no bounds check, so callers test the text's length first. They ask for two or four
  // digits, which cannot overflow an int.
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string FormatSystemTime14(const plat::SystemTime& t) {
  return plat::Format("%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string FormatDateTime14(std::time_t seconds) {
  const auto utc = plat::FileTimeFromUnix(static_cast<std::int64_t>(seconds));
  const auto local = utc ? plat::UtcToLocal(*utc) : std::nullopt;
  const auto record = local ? plat::ToSystemTime(*local) : std::nullopt;
  // A failure in any step above arrives here as an empty optional and is written as the zero
  // record.
  return FormatSystemTime14(record.value_or(plat::SystemTime{}));
}

std::time_t ParseTime14(std::string_view text) {
  if (text.size() != 14) return DateTextNow();
  const auto year = DecimalDigits(text, 0, 4), month = DecimalDigits(text, 4, 2), day = DecimalDigits(text, 6, 2);
  const auto hour = DecimalDigits(text, 8, 2), minute = DecimalDigits(text, 10, 2), second = DecimalDigits(text, 12, 2);
  if (!year || !month || !day || !hour || !minute || !second) return DateTextNow();
  plat::SystemTime local{};
  local.year = static_cast<std::uint16_t>(*year);
  local.month = static_cast<std::uint16_t>(*month);
  local.day = static_cast<std::uint16_t>(*day);
  local.hour = static_cast<std::uint16_t>(*hour);
  local.minute = static_cast<std::uint16_t>(*minute);
  local.second = static_cast<std::uint16_t>(*second);
  // The digits have not been range-checked up to this point; a month of 13 is caught by this
  // conversion.
  const auto localFt = plat::ToFileTime(local);
  const auto utc = localFt ? plat::LocalToUtc(*localFt) : std::nullopt;
  if (!utc) return DateTextNow();
  return static_cast<std::time_t>(plat::FileTimeToUnix(*utc));
}

plat::SystemTime ParseDateText(std::string_view text) {
  std::size_t monthAt = 0, dayAt = 0;
  // The length alone selects the layout. Digits are checked but ranges are not, so a month of 13
  // comes back in the record as it was read.
  switch (text.size()) {
    case 10: monthAt = 5, dayAt = 8; break;
    case 8:
    case 14: monthAt = 4, dayAt = 6; break;
    default: return {};
  }
  const auto year = DecimalDigits(text, 0, 4), month = DecimalDigits(text, monthAt, 2), day = DecimalDigits(text, dayAt, 2);
  if (!year || !month || !day) return {};
  plat::SystemTime t{};
  t.year = static_cast<std::uint16_t>(*year);
  t.month = static_cast<std::uint16_t>(*month);
  t.day = static_cast<std::uint16_t>(*day);
  if (text.size() == 14) {
    const auto hour = DecimalDigits(text, 8, 2), minute = DecimalDigits(text, 10, 2), second = DecimalDigits(text, 12, 2);
    // A bad digit in the time discards the date as well; no half-filled record is returned.
    if (!hour || !minute || !second) return {};
    t.hour = static_cast<std::uint16_t>(*hour);
    t.minute = static_cast<std::uint16_t>(*minute);
    t.second = static_cast<std::uint16_t>(*second);
  }
  return t;
}

bool UtcToLocal(const plat::TimeZoneInfo* zone, const plat::SystemTime& utc, plat::SystemTime& local) {
  if (zone == nullptr) {
    const auto converted = plat::UtcToLocal(utc);
    if (!converted) return false;
    local = *converted;
    return true;
  }
  const auto ft = plat::ToFileTime(utc);
  if (!ft) return false;
  // Standard time is the starting assumption and stays in force when the record has no daylight
  // period.
  std::int64_t offset = zone->bias + zone->standardBias;
  if (zone->standardDate.month != 0) {
    // With a bias of -60 and a daylight bias of -60, 12:00 UTC in July gives 13:00 for s and 14:00
    // for d; the daylight test succeeds, the offset becomes -120 and the result is 14:00.
    const auto s = Shift(*ft, zone->bias);
    const auto d = Shift(*ft, static_cast<std::int64_t>(zone->bias) + zone->daylightBias);
    if (!s || !d) return false;
    if (InDaylightTime(*zone, *s, *d)) offset = static_cast<std::int64_t>(zone->bias) + zone->daylightBias;
  }
  const auto converted = Shift(*ft, offset);
  if (!converted) return false;
  local = *converted;
  return true;
}

}  // namespace dravinsel
