#pragma once
// Tick counts, sleeps and the current wall time of the platform.
//
// Ticks are milliseconds since the machine started:
//   TickCount()   32 bits, wraps to 0 after about 49.7 days. Measure an
//                 interval with TicksSince(start, now), which is right across
//                 the wrap as long as the interval itself is shorter than that.
//   TickCount64() 64 bits from CLOCK_BOOTTIME: it keeps counting while the
//                 machine is suspended and it is the same clock in every
//                 process, so a stamp written by one program can be compared
//                 with another program's reading (the port lock relies on it).
//                 TickCount() is its low 32 bits.
//
// Sleep(ms) blocks the calling thread; Sleep(0) only yields; Sleep(kInfinite)
// never returns.
//
// While a plat::VirtualClock lives in the process (tests), every function here
// answers from virtual time instead (see platform/clock/VirtualClock.h): ticks
// and wall time are virtual, and a sleep that nothing else can end moves
// virtual time on at once. A virtual clock is private to its process: stamps
// written under it mean nothing to another process.
//
// None of these functions fails.
#include <cstdint>

#include "platform/clock/SystemTime.h"

namespace plat {

// A time-out that never ends, for Sleep and every wait of the platform.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

[[nodiscard]] std::uint32_t TickCount() noexcept;
[[nodiscard]] std::uint64_t TickCount64() noexcept;

// Milliseconds from `start` to `now`, both 32-bit tick counts, in modular
// arithmetic: TicksSince(0xFFFFFFF0, 0x10) == 0x20.
[[nodiscard]] constexpr std::uint32_t TicksSince(std::uint32_t start, std::uint32_t now) noexcept {
  return static_cast<std::uint32_t>(now - start);
}
// Milliseconds from `start` to the current TickCount().
[[nodiscard]] std::uint32_t TicksSince(std::uint32_t start) noexcept;

void Sleep(std::uint32_t ms);

// The current time: UTC and local (through the time zone of TZ / tzdata), as
// a broken-down record and as a file time (UTC).
[[nodiscard]] SystemTime UtcNow();
[[nodiscard]] SystemTime LocalNow();
[[nodiscard]] FileTime FileTimeNow() noexcept;

}  // namespace plat
