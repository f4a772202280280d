/*
 * Checks the tick, sleep and wall-time functions on the real clock and on a virtual one. Tests
 * that declare a VirtualClock switch the whole process to it until the scope ends, so exact
 * equality can be asserted there, while real-time tests only assert bounds. The last two tests use
 * plain std::thread, whose sleeps do not hold the clock back, and so depend on what the main
 * thread does meanwhile.
 */
#include "platform/clock/Clock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/clock/IdleScope.h"
#include "platform/clock/VirtualClock.h"

namespace plat {
namespace {

TEST(ClockTest, TicksSinceIsRightAcrossTheWrap) {
  struct Case {
    std::uint32_t start, now, elapsed;
  };
  const Case cases[] = {
      {100, 250, 150},
      {0xFFFFFFF0u, 0x10u, 0x20u},
      {0xFFFFFFFFu, 0u, 1u},
      {5, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TicksSince(c.start, c.now), c.elapsed) << c.start << " " << c.now;
}

TEST(ClockTest, TickCountWrapsOnTheVirtualClock) {
  // Starts 0x100 ms before the 32-bit wrap, so a sleep of 0x180 ends 0x80 past it.
  VirtualClock clock({.startTick = 0xFFFFFF00ULL, .startWall = {}});
  const std::uint32_t start = TickCount();
  EXPECT_EQ(start, 0xFFFFFF00u);
  Sleep(0x180);
  EXPECT_EQ(TickCount(), 0x80u);
  EXPECT_EQ(TickCount64(), 0x100000080ULL);  // the 64-bit count goes on
  EXPECT_EQ(TicksSince(start), 0x180u);
}

TEST(ClockTest, Sleep0OnlyYields) {
  VirtualClock clock;
  Sleep(0);
  EXPECT_EQ(clock.ElapsedMs(), 0u);
}

// A stamp written by one process means the same to another one.
TEST(ClockTest, Ticks64AgreeBetweenProcesses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The parent's readings bracket the child's: one is taken before the fork and one after the
  // child was reaped.
  const std::uint64_t before = TickCount64();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::uint64_t stamp = TickCount64();
    // _exit ends the child at once, so it neither runs the remaining tests nor flushes buffers
    // copied from the parent.
    _exit(write(fds[1], &stamp, sizeof stamp) == sizeof stamp ? 0 : 1);
  }
  // With the parent's write end closed, the read sees end of file instead of blocking if the child
  // dies without writing.
  close(fds[1]);
  std::uint64_t stamp = 0;
  ASSERT_EQ(read(fds[0], &stamp, sizeof stamp), static_cast<ssize_t>(sizeof stamp));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::uint64_t after = TickCount64();
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(static_cast<std::uint32_t>(stamp), static_cast<std::uint32_t>(stamp & 0xFFFFFFFFu));
}

TEST(ClockTest, RealSleepDoesNotReturnEarly) {
  const auto start = std::chrono::steady_clock::now();
  Sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(VirtualClockTest, WallTimeMovesWithTheTicks) {
  const FileTime start = *ToFileTime({2024, 3, 0, 1, 12, 0, 0, 0});
  VirtualClock clock({.startTick = 5000, .startWall = start});
  EXPECT_EQ(FileTimeNow(), start);
  Sleep(90'061'001);  // a day, an hour, a minute, a second and a millisecond
  EXPECT_EQ(clock.NowTick(), 5000u + 90'061'001u);
  // The day of the week comes out as 6, a Saturday, although the start record passed 0, because
  // ToFileTime ignores that field.
  EXPECT_EQ(UtcNow(), (SystemTime{2024, 3, 6, 2, 13, 1, 1, 1}));
  clock.Advance(999);
  EXPECT_EQ(FileTimeNow(), start + (90'061'001ULL + 999) * kFileTimeTicksPerMs);
}

TEST(VirtualClockTest, OnlyOneAtATime) {
  EXPECT_FALSE(VirtualClock::Active());
  {
    VirtualClock clock;
    EXPECT_TRUE(VirtualClock::Active());
    // The failed construction must also leave the first clock installed, which the next check
    // confirms.
    EXPECT_THROW(VirtualClock second, std::logic_error);
    EXPECT_TRUE(VirtualClock::Active());
  }
  EXPECT_FALSE(VirtualClock::Active());
}

TEST(VirtualClockTest, DefaultsStartFromTheRealClock) {
  const std::uint64_t realBefore = TickCount64();
  const FileTime wallBefore = FileTimeNow();
  VirtualClock clock;
  // Only a lower bound holds, since real time may pass between the readings above and the
  // construction.
  EXPECT_GE(clock.NowTick(), realBefore);
  EXPECT_GE(clock.NowWall(), wallBefore);
  EXPECT_EQ(clock.ElapsedMs(), 0u);
}

// A thread not started through plat::Thread takes no part: it sleeps on
// virtual time, but the clock does not wait for it, and a participant that
// waits for it outside the platform must say it is idle meanwhile.
TEST(VirtualClockTest, OutsideThreadsSleepOnVirtualTime) {
  VirtualClock clock({.startTick = 0, .startWall = {}});
  std::atomic<std::uint64_t> otherWoke{0};
  std::thread other([&] {
    Sleep(5000);
    otherWoke = TickCount64();
  });
  {
    // join() blocks outside the platform, so without this scope the main thread would count as
    // running, time would stand still and the sleeper would never wake.
    IdleScope idle;
    other.join();
  }
  EXPECT_GE(otherWoke.load(), 5000u);
  Sleep(10'000);
  // The clock started at tick 0, so elapsed time and tick count are the same number, and only the
  // main thread's own sleep adds to it after the join.
  EXPECT_EQ(clock.ElapsedMs(), otherWoke.load() + 10'000u);
}

TEST(VirtualClockTest, AdvanceByHandEndsDueSleeps) {
  VirtualClock clock({.startTick = 0, .startWall = {}});
  std::atomic<std::uint64_t> woke{0};
  std::thread other([&] {
    Sleep(3000);
    woke = TickCount64();
  });
  while (woke == 0) clock.Advance(1000);  // this thread never idles
  other.join();
  // The sleep may begin after some steps have already been made, so the wake-up can come later
  // than 3000 but not earlier.
  EXPECT_GE(woke.load(), 3000u);
  // Time moves here only in steps of 1000 from tick 0, so any tick the thread reads is a multiple
  // of 1000.
  EXPECT_EQ(woke.load() % 1000, 0u);
}

}  // namespace
}  // namespace plat
