#pragma once
// Running test code on virtual time (platform/clock/VirtualClock.h).
//
//   class PollerTest : public nuvtest::VirtualTimeTest {};
//   TEST_F(PollerTest, GivesUpAfterThirtySeconds) {
//     nuvtest::VirtualStopwatch watch;
//     EXPECT_FALSE(poller.WaitForAnswer());          // waits 30 s: no real time
//     EXPECT_VIRTUAL_ELAPSED(watch, 30'000);
//   }
//
// VirtualTimeTest installs a VirtualClock for the whole test (SetUp to
// TearDown, on the test's own thread, which thus takes part in virtual
// time); override StartOptions() to pick the start tick and wall time.
// VirtualTimeScope does the same for a block of code, and RunOnVirtualTime()
// runs a callable on a fresh virtual clock and returns the virtual
// milliseconds it let pass. Threads of the code under test must be started
// after the clock is installed and have ended before it goes (plat::Thread's
// destructor joins). Only one virtual clock may exist at a time in a process;
// tests that run in parallel under ctest are separate processes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/clock/VirtualClock.h"

namespace nuvtest {

// Measures virtual time between its construction (or Restart()) and now.
class VirtualStopwatch {
 public:
  VirtualStopwatch() : start_(plat::TickCount64()) {}
  void Restart() { start_ = plat::TickCount64(); }
  [[nodiscard]] std::uint64_t ElapsedMs() const { return plat::TickCount64() - start_; }

 private:
  std::uint64_t start_;
};

class VirtualTimeScope {
 public:
  VirtualTimeScope() : clock_(plat::VirtualClock::Options{}) {}
  explicit VirtualTimeScope(const plat::VirtualClock::Options& options) : clock_(options) {}

  [[nodiscard]] plat::VirtualClock& clock() { return clock_; }
  [[nodiscard]] std::uint64_t ElapsedMs() const { return clock_.ElapsedMs(); }

 private:
  plat::VirtualClock clock_;
};

class VirtualTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { clock_.emplace(StartOptions()); }
  void TearDown() override { clock_.reset(); }

  // The start of virtual time: by default a fixed tick (an hour after boot)
  // and 2024-03-01 12:00:00 UTC, so that runs are reproducible.
  [[nodiscard]] virtual plat::VirtualClock::Options StartOptions() const {
    return plat::VirtualClock::Options{kDefaultStartTick, kDefaultStartWall};
  }

  [[nodiscard]] plat::VirtualClock& clock() { return *clock_; }
  // Virtual milliseconds since SetUp (EXPECT_VIRTUAL_ELAPSED(*this, ms) works too).
  [[nodiscard]] std::uint64_t ElapsedMs() const { return clock_->ElapsedMs(); }

  static constexpr std::uint64_t kDefaultStartTick = 3'600'000;
  static constexpr plat::FileTime kDefaultStartWall = 133'537'680'000'000'000ULL;  // 2024-03-01 12:00 UTC

 private:
  std::optional<plat::VirtualClock> clock_;
};

// Runs `body` on a fresh virtual clock; returns the virtual milliseconds it took.
template <class F>
std::uint64_t RunOnVirtualTime(F&& body, const plat::VirtualClock::Options& options = {}) {
  plat::VirtualClock clock(options);
  std::forward<F>(body)();
  return clock.ElapsedMs();
}

}  // namespace nuvtest

// Virtual milliseconds measured by a VirtualStopwatch (or anything with ElapsedMs()).
#define EXPECT_VIRTUAL_ELAPSED(watch, expectedMs) EXPECT_EQ((watch).ElapsedMs(), static_cast<std::uint64_t>(expectedMs))
#define ASSERT_VIRTUAL_ELAPSED(watch, expectedMs) ASSERT_EQ((watch).ElapsedMs(), static_cast<std::uint64_t>(expectedMs))
// For polled waits, which move time on in steps: lo <= elapsed <= hi.
#define EXPECT_VIRTUAL_ELAPSED_WITHIN(watch, lo, hi)              \
  do {                                                            \
    const std::uint64_t nuvElapsed_ = (watch).ElapsedMs();        \
    EXPECT_GE(nuvElapsed_, static_cast<std::uint64_t>(lo));       \
    EXPECT_LE(nuvElapsed_, static_cast<std::uint64_t>(hi));       \
  } while (0)
