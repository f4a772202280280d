#pragma once
// The process-wide identifier counters of detected channels, devices and
// drivers, each under its own monitor. A counter still 0 starts at the
// platform's tick count; each new object takes the counter plus one.
#include <cstdint>

namespace kvcomml {

enum class ObjectCounter { DetectedChannel, Device, Driver };

[[nodiscard]] std::uint32_t NextObjectId(ObjectCounter counter);

}  // namespace kvcomml
