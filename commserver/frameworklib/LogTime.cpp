/*
 * Turns message times into local calendar time and supplies the current time in Unix seconds.
 */
#include "commserver/frameworklib/LogTime.h"

#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"

namespace System::Diagnostics::detail {

plat::SystemTime LocalTimeOf(std::int32_t unixSeconds) {
  thread_local bool cached = false;
  thread_local std::int32_t cachedSeconds = 0;
  thread_local plat::SystemTime cachedTime{};
  if (cached && cachedSeconds == unixSeconds) return cachedTime;
  plat::SystemTime result{};
  if (const auto utc = plat::FileTimeFromUnix(unixSeconds)) {
    // Falls back to UTC when the local conversion fails. If the other conversions fail, the result
    // stays zeroed, and that is cached too.
    const auto local = plat::UtcToLocal(*utc);
    if (const auto broken = plat::ToSystemTime(local ? *local : *utc)) result = *broken;
  }
  cached = true;
  cachedSeconds = unixSeconds;
  cachedTime = result;
  return result;
}

std::int32_t NowUnixSeconds() { return static_cast<std::int32_t>(plat::FileTimeToUnix(plat::FileTimeNow())); }

}  // namespace System::Diagnostics::detail
