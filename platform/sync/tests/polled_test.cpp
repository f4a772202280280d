// Objects whose state changes where no notification comes from (another
// process), checked by polling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock/VirtualClock.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

// Set from outside the platform, as another process would.
class OutsideFlag : public Waitable {
 public:
  // Raised by a plain thread that notifies no one, so a wait can only find the change by checking
  // again.
  std::atomic<bool> up{false};
  mutable std::atomic<int> checks{0};
  int acquired = 0;
  int givenBack = 0;
  bool refuse = false;  // says "maybe", then refuses, like a lock another process won

 protected:
  bool IsSignaled(ThreadId) const override {
    ++checks;
    return up.load();
  }
  // A refusal counts nothing as acquired, and the wait must treat the object as not available
  // although IsSignaled said yes.
  Acquired Acquire(ThreadId) override {
    if (refuse) return Acquired::No;
    ++acquired;
    return Acquired::Yes;
  }
  // Undoes an Acquire when a wait for all cannot get the rest of its objects.
  void Unacquire(ThreadId) override { ++givenBack; }
  std::uint32_t PollIntervalMs() const override { return 10; }
};

// The caller must join `t` before `flag` goes away, since the thread writes to it after a real
// sleep.
void RaiseAfterRealMs(OutsideFlag& flag, int ms, std::thread& t) {
  t = std::thread([&flag, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    flag.up = true;
  });
}

class PolledTest : public nuvtest::VirtualTimeTest {};

TEST_F(PolledTest, TimeMovesOnInStepsNotInOneJump) {
  OutsideFlag flag;
  EXPECT_EQ(WaitOne(flag, 1000), kWaitTimeout);
  EXPECT_VIRTUAL_ELAPSED_WITHIN(*this, 1000, 1000 + VirtualClock::kPollStepMs);
  // One jump to the deadline would need only a check or two; this bound demands at least one per
  // polling step.
  EXPECT_GE(flag.checks.load(), static_cast<int>(1000 / VirtualClock::kPollStepMs));
}

TEST_F(PolledTest, AnOutsideChangeIsSeenBeforeTheTimeOut) {
  OutsideFlag flag;
  std::thread outside;
  RaiseAfterRealMs(flag, 20, outside);
  EXPECT_EQ(WaitOne(flag, 60'000), kWaitObject0);
  outside.join();
  EXPECT_LT(ElapsedMs(), 60'000u);
}

// Notified objects in the same wait still end it at once and exactly.
TEST_F(PolledTest, NotifiedObjectBesidesAPolledOne) {
  OutsideFlag flag;
  Event e(EventReset::Auto);
  Thread setter([&] {
    Sleep(300);
    e.Set();
  });
  // The event must end the wait at exactly 300 ms, not at the next polling step, and the result
  // names its index, 1.
  EXPECT_EQ(WaitAny({&flag, &e}, 10'000), kWaitObject0 + 1);
  EXPECT_VIRTUAL_ELAPSED(*this, 300);
}

TEST_F(PolledTest, WaitAllGivesBackWhatItTookWhenOneRefuses) {
  OutsideFlag taken, refusing;
  taken.up = true;
  refusing.up = true;
  refusing.refuse = true;
  Event e(EventReset::Auto, true);
  // The first flag is taken, the second refuses, so the first is given back and the event stays
  // set.
  EXPECT_EQ(WaitAll({&taken, &refusing, &e}, 0), kWaitTimeout);
  EXPECT_EQ(taken.acquired, 1);
  EXPECT_EQ(taken.givenBack, 1);
  EXPECT_TRUE(e.IsSet());
  refusing.refuse = false;
  // Now all three can be taken: the first flag's acquisitions rise to 2, with nothing more given
  // back.
  EXPECT_EQ(WaitAll({&taken, &refusing, &e}, 0), kWaitObject0);
  EXPECT_EQ(taken.acquired, 2);
  EXPECT_EQ(taken.givenBack, 1);
  EXPECT_FALSE(e.IsSet());
}

TEST(PolledRealTimeTest, AnOutsideChangeIsSeen) {
  OutsideFlag flag;
  std::thread outside;
  RaiseAfterRealMs(flag, 20, outside);
  EXPECT_EQ(WaitOne(flag, 5000), kWaitObject0);
  outside.join();
  OutsideFlag never;
  EXPECT_EQ(WaitOne(never, 30), kWaitTimeout);
}

}  // namespace
}  // namespace plat
