#pragma once
// Local time of a log message, for the line formats of the log's outputs.
// Internal to the framework library.
#include <cstddef>
#include <cstdint>

#include "platform/clock/SystemTime.h"

namespace System::Diagnostics::detail {

// The local broken-down time of `unixSeconds` (UTC), through the platform's
// time zone. Each thread keeps the last second it converted, since a log
// writes many lines within one second.
[[nodiscard]] plat::SystemTime LocalTimeOf(std::int32_t unixSeconds);
// The current time as the message time Put hands to its procedures.
[[nodiscard]] std::int32_t NowUnixSeconds();

}  // namespace System::Diagnostics::detail
