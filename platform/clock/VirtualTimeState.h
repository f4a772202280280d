#pragma once
// Internal to the clock area: the state of the virtual clock shared by
// Clock.cpp, Scheduler.cpp and VirtualClock.cpp. Everything else uses
// VirtualClock.h.
#include <cstdint>

#include "platform/clock/SystemTime.h"

namespace plat::sched::vt {

// Readable without the kernel lock.
[[nodiscard]] bool Active() noexcept;
[[nodiscard]] std::uint64_t NowTick() noexcept;
[[nodiscard]] FileTime NowWall() noexcept;
[[nodiscard]] std::uint64_t StartTick() noexcept;

// Take the kernel lock themselves. Install throws std::logic_error when a
// virtual clock is installed already.
void Install(std::uint64_t startTick, FileTime startWall);
void Uninstall();
void Advance(std::uint64_t ms);

// For IdleScope: count the calling participant as idle / running again.
// BeginIdle returns false (and does nothing) when it is no participant or
// already idle; EndIdle only undoes a BeginIdle of the same clock.
[[nodiscard]] bool BeginIdle();
void EndIdle();

// The real readings (CLOCK_BOOTTIME milliseconds, CLOCK_REALTIME as a file
// time), whatever clock is in force.
[[nodiscard]] std::uint64_t RealTick() noexcept;
[[nodiscard]] FileTime RealWall() noexcept;

}  // namespace plat::sched::vt
