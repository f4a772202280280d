/*
 * Checks that sleeping on the virtual clock moves tick and wall time by exactly the requested
 * amount, and that the clock is active only while a fixture, callback or scope holds it.
 */
#include "testing/VirtualTime.h"

#include <gtest/gtest.h>

#include "platform/clock/Clock.h"

namespace nuvtest {
namespace {

class VirtualTimeFixtureTest : public VirtualTimeTest {};

TEST_F(VirtualTimeFixtureTest, StartsAtTheFixedPointAndMeasures) {
  EXPECT_EQ(plat::TickCount64(), kDefaultStartTick);
  EXPECT_EQ(plat::UtcNow(), (plat::SystemTime{2024, 3, 5, 1, 12, 0, 0, 0}));
  VirtualStopwatch watch;
  plat::Sleep(30'000);
  EXPECT_VIRTUAL_ELAPSED(watch, 30'000);
  watch.Restart();
  plat::Sleep(5);
  EXPECT_VIRTUAL_ELAPSED(watch, 5);
  // The fixture counts from the test's start, so restarting the stopwatch doesn't affect it:
  // 30,000 + 5 = 30,005.
  EXPECT_VIRTUAL_ELAPSED(*this, 30'005);
}

class LateStartTest : public VirtualTimeTest {
 protected:
  // Sixteen ticks below the 32-bit wrap, so the value still fits TickCount() unchanged.
  plat::VirtualClock::Options StartOptions() const override { return {.startTick = 0xFFFFFFF0ULL, .startWall = plat::FileTime{0}}; }
};

TEST_F(LateStartTest, OptionsChooseTheStart) {
  EXPECT_EQ(plat::TickCount(), 0xFFFFFFF0u);
  EXPECT_EQ(plat::FileTimeNow(), 0u);
}

TEST(RunOnVirtualTimeTest, ReturnsTheVirtualTimeTaken) {
  EXPECT_FALSE(plat::VirtualClock::Active());
  const std::uint64_t took = RunOnVirtualTime([] {
    EXPECT_TRUE(plat::VirtualClock::Active());
    plat::Sleep(120'000);
  });
  EXPECT_EQ(took, 120'000u);
  EXPECT_FALSE(plat::VirtualClock::Active());
}

TEST(VirtualTimeScopeTest, InstallsForTheBlock) {
  {
    VirtualTimeScope scope;
    plat::Sleep(42);
    EXPECT_VIRTUAL_ELAPSED(scope, 42);
  }
  // The scope's destructor has run at the closing brace, releasing the clock.
  EXPECT_FALSE(plat::VirtualClock::Active());
}

}  // namespace
}  // namespace nuvtest
