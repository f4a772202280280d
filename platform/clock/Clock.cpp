/*
 * Serves ticks and wall time from virtual time while that is active, else from the system clocks;
 * the 32-bit ticks and the broken-down times derive from those two readings.
 */
#include "platform/clock/Clock.h"

#include <time.h>

#include <thread>

#include "platform/clock/Scheduler.h"
#include "platform/clock/TimeZone.h"
#include "platform/clock/VirtualTimeState.h"

namespace plat {

namespace sched::vt {

std::uint64_t RealTick() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

FileTime RealWall() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // File times count units of 100 ns, so a tv_nsec of 1,550 adds 15 and the rest is dropped.
  return kUnixEpochAsFileTime + static_cast<FileTime>(ts.tv_sec) * kFileTimeTicksPerSecond +
         static_cast<FileTime>(ts.tv_nsec) / 100;
}

}  // namespace sched::vt

std::uint64_t TickCount64() noexcept {
  return sched::vt::Active() ? sched::vt::NowTick() : sched::vt::RealTick();
}

std::uint32_t TickCount() noexcept { return static_cast<std::uint32_t>(TickCount64()); }

std::uint32_t TicksSince(std::uint32_t start) noexcept { return TicksSince(start, TickCount()); }

void Sleep(std::uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  sched::KernelLock lock = sched::LockKernel();
  sched::WaitSlot slot;
  sched::Deadline deadline = sched::DeadlineAfter(ms);
  // Any result but TimedOut waits again on the same deadline, so an early wake-up neither shortens
  // the sleep nor restarts it.
  while (sched::Block(lock, slot, deadline) != sched::BlockResult::TimedOut) {
  }
}

FileTime FileTimeNow() noexcept {
  return sched::vt::Active() ? sched::vt::NowWall() : sched::vt::RealWall();
}

SystemTime UtcNow() {
  // The clock never reads past the SystemTime range.
  return ToSystemTime(FileTimeNow()).value_or(SystemTime{});
}

SystemTime LocalNow() {
  // The shift to local time and the conversion can each yield no value; both cases return a
  // default SystemTime.
  const std::optional<FileTime> local = UtcToLocal(FileTimeNow());
  return local ? ToSystemTime(*local).value_or(SystemTime{}) : SystemTime{};
}

}  // namespace plat
