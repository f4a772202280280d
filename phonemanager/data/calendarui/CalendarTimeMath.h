#pragma once
// Sums and differences of local times in 100-nanosecond units, as the event
// dialog keeps its durations. A record that is no real time counts as the
// start of the file-time era.
#include <cstdint>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

[[nodiscard]] std::int64_t CalendarTimeDifference(const plat::SystemTime& later, const plat::SystemTime& earlier);
[[nodiscard]] plat::SystemTime CalendarTimePlus(const plat::SystemTime& t, std::int64_t ticks);
// The date of `date` (year, month, day, weekday) with the clock of `clock`.
[[nodiscard]] plat::SystemTime CalendarDateWithClock(const plat::SystemTime& date, const plat::SystemTime& clock);

}  // namespace dravinsel
