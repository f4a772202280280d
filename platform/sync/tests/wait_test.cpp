/*
 * Exercises waits for one, any or all of several objects, together with the events and semaphores
 * they consume. Fixture tests use a virtual clock: worker threads queue their waits during a short
 * Sleep, the test thread then signals, and the elapsed time must match to the millisecond. Results
 * written by workers are read after a Join or, for atomic counters, after a Sleep that lets the
 * released thread run. The last test repeats the basics in real time.
 */
#include "platform/sync/Wait.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/sync/Event.h"
#include "platform/sync/Semaphore.h"
#include "platform/sync/Thread.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

class WaitTest : public nuvtest::VirtualTimeTest {};

TEST_F(WaitTest, WaitAnyOfThreeTimesOutOnVirtualTime) {
  Event a(EventReset::Auto), b(EventReset::Manual), c(EventReset::Auto);
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(WaitAny({&a, &b, &c}, 30'000), kWaitTimeout);
  EXPECT_VIRTUAL_ELAPSED(watch, 30'000);
  // A zero time-out only looks at the objects, so the clock stays at 30,000.
  EXPECT_EQ(WaitAny({&a, &b, &c}, 0), kWaitTimeout);
  EXPECT_VIRTUAL_ELAPSED(watch, 30'000);
}

TEST_F(WaitTest, WaitAnyReturnsTheLowestSignalledIndex) {
  struct Case {
    std::array<bool, 4> set;
    WaitResult expected;
  };
  const Case cases[] = {
      {{true, false, false, false}, kWaitObject0},
      {{false, false, false, true}, kWaitObject0 + 3},
      {{false, true, true, true}, kWaitObject0 + 1},
      {{true, true, true, true}, kWaitObject0},
      {{false, false, true, false}, kWaitObject0 + 2},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<Event>> events;
    std::vector<Waitable*> objects;
    for (bool set : c.set) {
      events.push_back(std::make_unique<Event>(EventReset::Auto, set));
      objects.push_back(events.back().get());
    }
    EXPECT_EQ(WaitAny(objects, 1000), c.expected);
    // Only the event that satisfied the wait was consumed.
    for (std::size_t i = 0; i < events.size(); ++i)
      EXPECT_EQ(events[i]->IsSet(), c.set[i] && i != c.expected) << i;
  }
}

TEST_F(WaitTest, WaitAllTakesAllOrNothing) {
  Event a(EventReset::Auto, true), b(EventReset::Auto, false);
  Semaphore s(1, 5);
  nuvtest::VirtualStopwatch watch;
  // The first event and the semaphore are ready, but the second event is not, so the wait runs its
  // full 500 ms and must leave the ready ones as they were.
  EXPECT_EQ(WaitAll({&a, &b, &s}, 500), kWaitTimeout);
  EXPECT_VIRTUAL_ELAPSED(watch, 500);
  EXPECT_TRUE(a.IsSet());  // not consumed by the wait that failed
  EXPECT_EQ(s.count(), 1);
  b.Set();
  EXPECT_EQ(WaitAll({&a, &b, &s}, 500), kWaitObject0);
  EXPECT_FALSE(a.IsSet());
  EXPECT_FALSE(b.IsSet());
  EXPECT_EQ(s.count(), 0);
  EXPECT_VIRTUAL_ELAPSED(watch, 500);
}

// A waiter for all must not take an auto-reset event that another waiter,
// for that event alone, can use; and it gets everything at once later.
TEST_F(WaitTest, WaitAllDoesNotStealFromAnotherWaiter) {
  Event a(EventReset::Auto), b(EventReset::Auto);
  WaitResult allResult = 0, oneResult = 0;
  Thread all([&] { allResult = WaitAll({&a, &b}, 10'000); });
  Thread one([&] { oneResult = WaitOne(a, 10'000); });
  Sleep(100);  // both are waiting now
  a.Set();     // only `one` can be satisfied
  // Joining here makes sure the first signal is used up before the event is set again; otherwise
  // the two Sets could merge into one.
  ASSERT_TRUE(one.Join(kInfinite));
  EXPECT_EQ(oneResult, kWaitObject0);
  // This alone does not satisfy the waiter for both, so the event stays set until the other one
  // follows.
  a.Set();
  b.Set();
  ASSERT_TRUE(all.Join(kInfinite));
  EXPECT_EQ(allResult, kWaitObject0);
  EXPECT_FALSE(a.IsSet());
  EXPECT_FALSE(b.IsSet());
  EXPECT_VIRTUAL_ELAPSED(*this, 100);
}

TEST_F(WaitTest, ManualAndAutoReset) {
  struct Case {
    EventReset reset;
    bool stillSetAfterWait;
  };
  for (const Case c : {Case{EventReset::Manual, true}, Case{EventReset::Auto, false}}) {
    Event e(c.reset);
    EXPECT_EQ(WaitOne(e, 0), kWaitTimeout);
    e.Set();
    EXPECT_EQ(WaitOne(e, 0), kWaitObject0);
    EXPECT_EQ(e.IsSet(), c.stillSetAfterWait);
    // A manual-reset event satisfies a second wait too, while the auto-reset one was used up by
    // the first.
    EXPECT_EQ(WaitOne(e, 0), c.stillSetAfterWait ? kWaitObject0 : kWaitTimeout);
    e.Set();
    e.Reset();
    EXPECT_EQ(WaitOne(e, 0), kWaitTimeout);
  }
}

TEST_F(WaitTest, AutoResetReleasesOneWaiterPerSet) {
  Event e(EventReset::Auto);
  std::atomic<int> released{0};
  std::vector<std::unique_ptr<Thread>> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.push_back(std::make_unique<Thread>([&] {
      if (WaitOne(e, 60'000) == kWaitObject0) ++released;
    }));
  // Lets all three waiters queue. With the three sleeps in the loop this makes the 40 ms checked
  // at the end.
  Sleep(10);
  for (int expected = 1; expected <= 3; ++expected) {
    e.Set();
    Sleep(10);  // the released waiter has run by now: it was counted running at once
    EXPECT_EQ(released.load(), expected);
    EXPECT_FALSE(e.IsSet());
  }
  for (auto& w : waiters) ASSERT_TRUE(w->Join(kInfinite));
  EXPECT_VIRTUAL_ELAPSED(*this, 40);
}

TEST_F(WaitTest, Pulse) {
  struct Case {
    EventReset reset;
    int released;
  };
  for (const Case c : {Case{EventReset::Manual, 3}, Case{EventReset::Auto, 1}}) {
    Event e(c.reset);
    e.Pulse();  // nobody waits: it only resets
    EXPECT_FALSE(e.IsSet());
    std::atomic<int> released{0};
    std::vector<std::unique_ptr<Thread>> waiters;
    for (int i = 0; i < 3; ++i)
      waiters.push_back(std::make_unique<Thread>([&] {
        if (WaitOne(e, 1000) == kWaitObject0) ++released;
      }));
    // The waiters must be queued before the pulse, because a pulse leaves nothing set for a later
    // wait. With auto reset, the two that are not released end by their time-out, so the joins
    // return.
    Sleep(10);
    e.Pulse();
    EXPECT_FALSE(e.IsSet());
    for (auto& w : waiters) ASSERT_TRUE(w->Join(kInfinite));
    EXPECT_EQ(released.load(), c.released);
  }
}

TEST_F(WaitTest, SemaphoreCounts) {
  Semaphore s(2, 3);
  EXPECT_EQ(WaitOne(s, 0), kWaitObject0);
  EXPECT_EQ(WaitOne(s, 0), kWaitObject0);
  EXPECT_EQ(WaitOne(s, 0), kWaitTimeout);
  std::int32_t previous = -1;
  // The count goes from 0 to the maximum of 3, and `previous` gets the count before the release.
  EXPECT_TRUE(s.Release(3, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(s.Release(1, &previous));  // past the maximum: nothing changes
  EXPECT_EQ(LastError(), kErrorTooManyPosts);
  EXPECT_EQ(s.count(), 3);
  EXPECT_FALSE(s.Release(0));
  EXPECT_EQ(LastError(), err::InvalidParameter);
  // The constructor rejects an initial count above the maximum, a negative one, and a maximum of
  // zero.
  EXPECT_THROW(Semaphore(4, 3), std::invalid_argument);
  EXPECT_THROW(Semaphore(-1, 3), std::invalid_argument);
  EXPECT_THROW(Semaphore(0, 0), std::invalid_argument);
}

TEST_F(WaitTest, SemaphoreReleaseWakesAsManyWaiters) {
  Semaphore s(0, 10);
  std::atomic<int> got{0};
  std::vector<std::unique_ptr<Thread>> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.push_back(std::make_unique<Thread>([&] {
      if (WaitOne(s, 1000) == kWaitObject0) ++got;
    }));
  Sleep(10);
  // Three permits meet four waiters, so one keeps waiting until its own deadline at 1000 ms.
  ASSERT_TRUE(s.Release(3));
  for (auto& w : waiters) ASSERT_TRUE(w->Join(kInfinite));
  EXPECT_EQ(got.load(), 3);
  EXPECT_EQ(s.count(), 0);
  EXPECT_VIRTUAL_ELAPSED(*this, 1000);  // the fourth timed out
}

TEST_F(WaitTest, BadArgumentsFail) {
  // The event is set, so a wait that accepted one of the lists holding it could succeed instead of
  // failing.
  Event e(EventReset::Manual, true);
  std::vector<Waitable*> tooMany(kMaxWaitObjects + 1, &e);
  std::vector<Waitable*> withNull{&e, nullptr};
  std::vector<Waitable*> twice{&e, &e};
  struct Case {
    const char* what;
    // Only a view: the vectors above must outlive the table.
    std::span<Waitable* const> objects;
    bool waitAll;
  };
  const Case cases[] = {
      {"none", {}, false},
      {"65 objects", tooMany, false},
      {"a null", withNull, false},
      {"the same object twice, all", twice, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the error left by the previous case, so each one has to set its own.
    SetLastError(err::Success);
    EXPECT_EQ(WaitMultiple(c.objects, c.waitAll, 100), kWaitFailed);
    EXPECT_EQ(LastError(), err::InvalidParameter);
  }
  EXPECT_VIRTUAL_ELAPSED(*this, 0);
}

TEST_F(WaitTest, SixtyFourObjectsAtOnce) {
  std::vector<std::unique_ptr<Event>> events;
  std::vector<Waitable*> objects;
  for (std::size_t i = 0; i < kMaxWaitObjects; ++i) {
    events.push_back(std::make_unique<Event>(EventReset::Manual));
    objects.push_back(events.back().get());
  }
  Thread setter([&] {
    // One event is set per virtual millisecond, so the last of the 64 completes the wait at 64 ms,
    // well before its time-out.
    for (auto& e : events) {
      Sleep(1);
      e->Set();
    }
  });
  EXPECT_EQ(WaitAll(objects, 1000), kWaitObject0);
  EXPECT_VIRTUAL_ELAPSED(*this, 64);
  // Manual-reset events stay set after the wait for all, so with the first one reset the lowest
  // signalled index is 1.
  events.front()->Reset();
  EXPECT_EQ(WaitAny(objects, 0), kWaitObject0 + 1);
}

// Real time, no virtual clock: a time-out that passes, and a signal from
// another thread.
TEST(RealTimeWaitTest, TimeOutAndSignal) {
  Event e(EventReset::Auto);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitOne(e, 30), kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  Thread setter([&] { e.Set(); });
  // The order of the two threads does not matter: if Set comes first, the event stays set until
  // this wait takes it.
  EXPECT_EQ(WaitOne(e, 5000), kWaitObject0);
}

}  // namespace
}  // namespace plat
