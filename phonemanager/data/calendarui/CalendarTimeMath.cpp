/*
 * Does calendar arithmetic by turning system times into file-time ticks and back, or by copying
 * the clock fields from one time to another.
 */
#include "phonemanager/data/calendarui/CalendarTimeMath.h"

namespace dravinsel {
namespace {

std::int64_t CalendarTicksOf(const plat::SystemTime& t) {
  return static_cast<std::int64_t>(plat::ToFileTime(t).value_or(0));
}

}  // namespace

std::int64_t CalendarTimeDifference(const plat::SystemTime& later, const plat::SystemTime& earlier) {
  return CalendarTicksOf(later) - CalendarTicksOf(earlier);
}

plat::SystemTime CalendarTimePlus(const plat::SystemTime& t, std::int64_t ticks) {
  // A sum below zero is held at tick 0 before the cast; if the ticks give no system time, t comes
  // back unchanged.
  const std::int64_t sum = CalendarTicksOf(t) + ticks;
  return plat::ToSystemTime(static_cast<plat::FileTime>(sum < 0 ? 0 : sum)).value_or(t);
}

plat::SystemTime CalendarDateWithClock(const plat::SystemTime& date, const plat::SystemTime& clock) {
  plat::SystemTime t = date;
  t.hour = clock.hour;
  t.minute = clock.minute;
  t.second = clock.second;
  t.milliseconds = 0;
  return t;
}

}  // namespace dravinsel
