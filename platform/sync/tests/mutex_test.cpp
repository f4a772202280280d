/*
 * Checks who owns a lock, how often it was taken, and what happens when its owner ends without
 * releasing it. The fixture tests run on virtual time, where short sleeps put the threads in a
 * known order and elapsed time shows exactly when a blocked wait ended. A separate test uses a
 * plain std::thread and no fixture, and the last two cover CriticalSection, including a Leave by a
 * thread that does not hold it.
 */
#include "platform/sync/Mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/sync/CriticalSection.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

class MutexTest : public nuvtest::VirtualTimeTest {};

TEST_F(MutexTest, OwnerRecursionAndRelease) {
  Mutex m;
  EXPECT_EQ(m.owner(), 0u);
  EXPECT_EQ(WaitOne(m, 0), kWaitObject0);
  EXPECT_EQ(WaitOne(m, 0), kWaitObject0);  // the owner takes it again
  EXPECT_EQ(m.owner(), CurrentThreadId());
  EXPECT_EQ(m.recursion(), 2u);
  WaitResult other = 0;
  // A second thread is needed here, because a wait by the owner would succeed by recursion.
  Thread t([&] { other = WaitOne(m, 100); });
  ASSERT_TRUE(t.Join());
  EXPECT_EQ(other, kWaitTimeout);
  // Two waits need two releases: the first lowers the recursion count from 2 to 1 and keeps the
  // owner.
  EXPECT_TRUE(m.Release());
  EXPECT_EQ(m.owner(), CurrentThreadId());
  EXPECT_TRUE(m.Release());
  EXPECT_EQ(m.owner(), 0u);
  EXPECT_FALSE(m.Release());
  EXPECT_EQ(LastError(), kErrorNotOwner);
}

TEST_F(MutexTest, ReleaseByAnotherThreadFails) {
  Mutex m(true);
  bool released = true;
  ErrorCode error = 0;
  Thread t([&] {
    released = m.Release();
    error = LastError();
  });
  ASSERT_TRUE(t.Join());
  EXPECT_FALSE(released);
  EXPECT_EQ(error, kErrorNotOwner);
  EXPECT_EQ(m.owner(), CurrentThreadId());
  EXPECT_TRUE(m.Release());
}

TEST_F(MutexTest, AbandonedWhenTheOwnerEnds) {
  Mutex m;
  Event other(EventReset::Manual);
  Thread owner([&] { (void)WaitOne(m, 0); });  // ends holding it
  ASSERT_TRUE(owner.Join());
  // Reported once, to the wait that takes it, at its own index.
  EXPECT_EQ(WaitAny({&other, &m}, 0), kWaitAbandoned0 + 1);
  // An abandoned result still hands over ownership, so this thread has to release the mutex. The
  // next wait then reports a normal result.
  EXPECT_EQ(m.owner(), CurrentThreadId());
  EXPECT_TRUE(m.Release());
  EXPECT_EQ(WaitOne(m, 0), kWaitObject0);
  EXPECT_TRUE(m.Release());
}

// A thread blocked on the mutex is released the moment the owner ends.
TEST_F(MutexTest, AbandonmentReleasesAWaiter) {
  Mutex m;
  Thread owner([&] {
    (void)WaitOne(m, 0);
    Sleep(2000);
  });
  // Lets the owner take the mutex first. It ends at 2000 ms and the wait below starts at 1 ms,
  // hence 1999.
  Sleep(1);
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(WaitOne(m, 10'000), kWaitAbandoned0);
  EXPECT_VIRTUAL_ELAPSED(watch, 1999);
  EXPECT_TRUE(m.Release());
}

TEST_F(MutexTest, WaitAllWithAnAbandonedMutex) {
  Mutex m;
  Event e(EventReset::Manual, true);
  Thread owner([&] { (void)WaitOne(m, 0); });
  ASSERT_TRUE(owner.Join());
  EXPECT_EQ(WaitAll({&e, &m}, 0), kWaitAbandoned0 + 1);
  EXPECT_TRUE(m.Release());
}

// Threads not started through plat::Thread abandon what they hold too.
TEST(MutexOutsideThreadTest, AbandonedWhenAStdThreadEnds) {
  Mutex m;
  std::thread t([&] { (void)WaitOne(m, 0); });
  t.join();
  EXPECT_EQ(WaitOne(m, 0), kWaitAbandoned0);
  EXPECT_TRUE(m.Release());
}

TEST_F(MutexTest, CriticalSectionUnderTheVirtualClock) {
  CriticalSection section;
  int inside = 0;
  Thread holder([&] {
    std::lock_guard<CriticalSection> guard(section);
    ++inside;
    Sleep(1000);  // ends although another thread waits to enter
  });
  // The holder enters at 0 and leaves at 1000, so this thread blocks from 1 to 1000.
  Sleep(1);
  {
    std::lock_guard<CriticalSection> guard(section);
    EXPECT_EQ(inside, 1);
    std::lock_guard<CriticalSection> again(section);  // recursive
  }
  EXPECT_VIRTUAL_ELAPSED(*this, 1000);
  EXPECT_TRUE(section.TryEnter());
  section.Leave();
}

TEST_F(MutexTest, CriticalSectionLeftByANonHolderThrows) {
  CriticalSection section;
  EXPECT_THROW(section.Leave(), std::logic_error);
  section.Enter();
  bool threw = false;
  // The section is now held, but by the test thread; the first Leave covered a section held by
  // nobody.
  Thread other([&] {
    try {
      section.Leave();
    } catch (const std::logic_error&) {
      threw = true;
    }
  });
  ASSERT_TRUE(other.Join());
  EXPECT_TRUE(threw);
  section.Leave();
}

}  // namespace
}  // namespace plat
