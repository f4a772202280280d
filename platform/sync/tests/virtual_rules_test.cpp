// How the virtual clock treats threads that block outside the platform, and
// waits that outlive the clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/clock/IdleScope.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

class VirtualRulesTest : public nuvtest::VirtualTimeTest {};

// A participant computing or blocked in a system call holds time still.
TEST_F(VirtualRulesTest, BlockingOutsideHoldsTimeStill) {
  std::atomic<bool> slept{false};
  Thread sleeper([&] {
    Sleep(1000);
    slept = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // outside the platform: running
  EXPECT_FALSE(slept.load());
  EXPECT_VIRTUAL_ELAPSED(*this, 0);
  ASSERT_TRUE(sleeper.Join());
  EXPECT_VIRTUAL_ELAPSED(*this, 1000);
}

// ... unless it declares itself idle: then others' time-outs go on, and a
// real read ends when a participant's sleep is over.
TEST_F(VirtualRulesTest, IdleScopeLetsTimeGoOnDuringARealRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Thread writer([&] {
    Sleep(5000);
    (void)!write(fds[1], "x", 1);
  });
  char c = 0;
  ssize_t n;
  {
    IdleScope idle;
    n = read(fds[0], &c, 1);
  }
  EXPECT_EQ(n, 1);
  EXPECT_VIRTUAL_ELAPSED(*this, 5000);
  ASSERT_TRUE(writer.Join());
  close(fds[0]);
  close(fds[1]);
}

// Waits still blocked when the clock goes away carry on in real time with
// what they had left.
TEST(VirtualClockGoneTest, PendingWaitsCarryOnInRealTime) {
  std::optional<VirtualClock> clock;
  clock.emplace(VirtualClock::Options{.startTick = 0, .startWall = {}});
  Event never(EventReset::Manual), later(EventReset::Manual);
  std::optional<WaitResult> timed, untimed;
  Thread a([&] { timed = WaitOne(never, 50); });
  Thread b([&] { untimed = WaitOne(later, kInfinite); });
  Sleep(10);  // both wait now: 40 ms are left to the first
  const auto start = std::chrono::steady_clock::now();
  clock.reset();
  ASSERT_TRUE(a.Join(5000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_EQ(timed, kWaitTimeout);
  later.Set();
  ASSERT_TRUE(b.Join(5000));
  EXPECT_EQ(untimed, kWaitObject0);
}

}  // namespace
}  // namespace plat
