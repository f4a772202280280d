#include "platform/sync/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

class ThreadTest : public nuvtest::VirtualTimeTest {};

// Seconds of sleeping cost no real time, and the waiter sees the end at once.
TEST_F(ThreadTest, SleepingWorkerFinishesWithinTheWaitersTimeOut) {
  int rounds = 0;
  Thread worker([&](StopToken) {
    for (; rounds < 5; ++rounds) Sleep(10'000);
  });
  EXPECT_EQ(WaitOne(worker, 60'000), kWaitObject0);
  EXPECT_EQ(rounds, 5);
  EXPECT_VIRTUAL_ELAPSED(*this, 50'000);
}

TEST_F(ThreadTest, WaiterTimesOutWhenTheWorkerTakesLonger) {
  Thread worker([](StopToken stop) { (void)stop.WaitForStop(90'000); });
  EXPECT_EQ(WaitOne(worker, 60'000), kWaitTimeout);
  EXPECT_VIRTUAL_ELAPSED(*this, 60'000);
  EXPECT_FALSE(worker.Ended());
  worker.RequestStop();
  EXPECT_TRUE(worker.Join());
  EXPECT_VIRTUAL_ELAPSED(*this, 60'000);
}

// Signals sent back and forth, each followed at once by a wait with a
// time-out: if a wake-up in flight did not count as running, the clock would
// jump to a deadline and a wait would time out.
TEST_F(ThreadTest, SignalsAreNeverOvertakenByTimeOuts) {
  Event ping(EventReset::Auto), pong(EventReset::Auto);
  std::atomic<int> missed{0};
  Thread echo([&](StopToken stop) {
    for (int i = 0; i < 2000; ++i) {
      if (WaitAny({&ping, &stop.StopEvent()}, 5000) != kWaitObject0) ++missed;
      pong.Set();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    ping.Set();
    if (WaitOne(pong, 5000) != kWaitObject0) ++missed;
  }
  EXPECT_TRUE(echo.Join(kInfinite));
  EXPECT_EQ(missed.load(), 0);
  EXPECT_VIRTUAL_ELAPSED(*this, 0);
}

// A thread that signals and then sleeps must not let the clock run past the
// waiter it released.
TEST_F(ThreadTest, SignalThenSleepDoesNotSkipTheWokenThread) {
  Event go(EventReset::Manual);
  std::uint64_t wokeAt = 0;
  Thread waiter([&] {
    if (WaitOne(go, kInfinite) == kWaitObject0) wokeAt = TickCount64();
  });
  Sleep(5);
  go.Set();
  Sleep(1000);
  ASSERT_TRUE(waiter.Join());
  EXPECT_EQ(wokeAt, kDefaultStartTick + 5);
}

TEST_F(ThreadTest, SixtyTwoThreadsWaitedOnAtOnce) {
  constexpr int kThreads = 62;
  std::vector<std::unique_ptr<Thread>> threads;
  std::vector<Waitable*> objects;
  for (int i = 0; i < kThreads; ++i) {
    // Thread 40 ends first; the others take 100 ms more each.
    const std::uint32_t ms = i == 40 ? 50 : 100 * static_cast<std::uint32_t>(i + 1);
    threads.push_back(std::make_unique<Thread>([ms] { Sleep(ms); return ms; }));
    objects.push_back(threads.back().get());
  }
  EXPECT_EQ(WaitAny(objects, kInfinite), kWaitObject0 + 40);
  EXPECT_VIRTUAL_ELAPSED(*this, 50);
  EXPECT_EQ(WaitAll(objects, 1000), kWaitTimeout);
  EXPECT_VIRTUAL_ELAPSED(*this, 1050);
  EXPECT_EQ(WaitAll(objects, kInfinite), kWaitObject0);
  EXPECT_VIRTUAL_ELAPSED(*this, 6200);
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(threads[i]->ExitCode(), i == 40 ? 50u : 100u * (i + 1));
}

TEST_F(ThreadTest, JoinWithATimeOutAndCooperativeStop) {
  std::atomic<bool> sawStop{false};
  Thread worker([&](StopToken stop) {
    while (!stop.WaitForStop(250)) {
    }
    sawStop = true;
    return 7;
  });
  EXPECT_FALSE(worker.Join(1000));
  EXPECT_VIRTUAL_ELAPSED(*this, 1000);
  EXPECT_FALSE(worker.ExitCode());
  worker.RequestStop();
  EXPECT_TRUE(worker.Join(1000));
  EXPECT_TRUE(sawStop.load());
  EXPECT_EQ(worker.ExitCode(), 7u);
  EXPECT_TRUE(worker.Join(0));  // joining again is fine
}

TEST_F(ThreadTest, DestructorStopsAndJoins) {
  std::atomic<bool> ended{false};
  {
    Thread worker([&](StopToken stop) {
      (void)stop.WaitForStop(kInfinite);
      ended = true;
    });
  }
  EXPECT_TRUE(ended.load());
}

TEST_F(ThreadTest, IdsAndStartErrors) {
  std::atomic<ThreadId> inside{0};
  Thread worker([&] { inside = CurrentThreadId(); });
  const ThreadId id = worker.id();
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, CurrentThreadId());
  ASSERT_TRUE(worker.Join());
  EXPECT_EQ(inside.load(), id);
  EXPECT_FALSE(worker.Start([] {}));
  EXPECT_EQ(LastError(), err::InvalidFunction);
  Thread idle;
  EXPECT_FALSE(idle.Started());
  EXPECT_EQ(idle.id(), 0u);
  EXPECT_TRUE(idle.Join(0));
}

TEST_F(ThreadTest, JoiningItselfFailsInsteadOfHanging) {
  Thread* self = nullptr;
  Event ready(EventReset::Manual);
  std::atomic<bool> joined{true};
  Thread worker([&] {
    (void)WaitOne(ready, kInfinite);
    joined = self->Join(kInfinite);
  });
  self = &worker;
  ready.Set();
  ASSERT_TRUE(worker.Join());
  EXPECT_FALSE(joined.load());
}

// A thread that does not stop in its grace time is let go, not killed; its
// object can go away while it runs on.
TEST_F(ThreadTest, DetachedThreadOutlivesItsObject) {
  Event release(EventReset::Manual), done(EventReset::Manual);
  {
    Thread stubborn([&] {
      (void)WaitOne(release, kInfinite);  // ignores its stop token
      done.Set();
      return 3;
    });
    stubborn.RequestStop();
    EXPECT_FALSE(stubborn.Join(2000));
    stubborn.Detach();
  }
  release.Set();
  EXPECT_EQ(WaitOne(done, 10'000), kWaitObject0);
  EXPECT_VIRTUAL_ELAPSED(*this, 2000);
}

TEST_F(ThreadTest, ABodyMayDestroyItsOwnObject) {
  Event done(EventReset::Manual);
  auto* self = new Thread;
  Event started(EventReset::Manual);
  ASSERT_TRUE(self->Start([&] {
    (void)WaitOne(started, kInfinite);
    delete self;
    done.Set();
  }));
  started.Set();
  EXPECT_EQ(WaitOne(done, 10'000), kWaitObject0);
}

// A waiter on the stop event together with other objects sees which one.
TEST_F(ThreadTest, StopEventInAWaitForSeveral) {
  Event work(EventReset::Auto);
  std::vector<WaitResult> seen;
  Thread worker([&](StopToken stop) {
    for (;;) {
      const WaitResult r = WaitAny({&stop.StopEvent(), &work}, 10'000);
      seen.push_back(r);
      if (r != kWaitObject0 + 1) return;
    }
  });
  work.Set();
  Sleep(10);
  worker.RequestStop();
  ASSERT_TRUE(worker.Join());
  EXPECT_EQ(seen, (std::vector<WaitResult>{kWaitObject0 + 1, kWaitObject0}));
  EXPECT_VIRTUAL_ELAPSED(*this, 10);
}

TEST(StopTokenTest, CopiesShareTheStopState) {
  StopToken token;
  EXPECT_FALSE(token.StopRequested());
  EXPECT_FALSE(token.WaitForStop(0));
  StopToken copy = token;
  copy.RequestStop();
  EXPECT_TRUE(token.StopRequested());
  EXPECT_TRUE(token.WaitForStop(0));
}

}  // namespace
}  // namespace plat
