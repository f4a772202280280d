/*
 * Turns the current UTC time into local time by adding an offset cached per thread, which needs no
 * lock and is renewed when the UTC minute or TZ changes.
 */
#include "connect/app/tracelog/StampClock.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"

namespace nuvgprs::tracelog {

namespace {

constexpr plat::FileTime kTicksPerMinute = 60 * plat::kFileTimeTicksPerSecond;

struct OffsetOfMinute {
  bool valid = false;
  plat::FileTime minute = 0;  // UTC, in whole minutes
  std::int64_t shift = 0;     // local - UTC, in file-time ticks
  bool tzSet = false;
  std::string tz;
};

// An unset TZ and an empty one count as different zones.
bool SameZone(const OffsetOfMinute& cached) {
  const char* tz = std::getenv("TZ");
  return tz == nullptr ? !cached.tzSet : cached.tzSet && cached.tz == tz;
}

}  // namespace

plat::SystemTime LocalTimeForStamp() {
  thread_local OffsetOfMinute cached;
  const plat::FileTime utc = plat::FileTimeNow();
  const plat::FileTime minute = utc / kTicksPerMinute;
  if (!cached.valid || cached.minute != minute || !SameZone(cached)) {
    const plat::FileTime start = minute * kTicksPerMinute;
    const std::optional<plat::FileTime> local = plat::UtcToLocal(start);
    // The cache stays as it was, so a later call in this minute tries the conversion again.
    if (!local) return {};
    const char* tz = std::getenv("TZ");
    cached = OffsetOfMinute{true, minute, static_cast<std::int64_t>(*local - start), tz != nullptr,
                            tz != nullptr ? std::string(tz) : std::string()};
  }
  // The shift is added to the full reading, not to the minute's start, so seconds and fractions
  // survive.
  return plat::ToSystemTime(utc + static_cast<plat::FileTime>(cached.shift)).value_or(plat::SystemTime{});
}

}  // namespace nuvgprs::tracelog
