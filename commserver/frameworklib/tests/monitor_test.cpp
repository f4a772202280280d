// The recursive monitor: counts, ownership, take-over and misuse.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/Monitor.h"
#include "commserver/frameworklib/WaitHandle.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/sync/Thread.h"

namespace {

using System::Threading::CManualResetEvent;
using System::Threading::CMonitor;

class MonitorTest : public kvfrmkltest::FrameworkTest {
 protected:
  // Keeps only "ERR" messages of severity 0 and cuts each before " (", leaving the failed
  // condition. A message without " (" is kept whole, because substr then receives npos.
  std::vector<std::string> Reports() {
    std::vector<std::string> texts;
    for (const auto& m : log().Messages()) {
      if (m.component == "ERR" && m.severity == 0) texts.push_back(m.message.substr(0, m.message.find(" (")));
    }
    return texts;
  }
};

TEST_F(MonitorTest, ThreeLocksNeedThreeUnlocks) {
  CMonitor monitor;
  EXPECT_FALSE(monitor.Init());
  std::vector<std::uint32_t> counts;
  std::vector<bool> locked;
  for (int i = 0; i < 3; ++i) {
    monitor.Lock();
    counts.push_back(monitor.LockCount());
    locked.push_back(monitor.Locked());
  }
  for (int i = 0; i < 3; ++i) {
    monitor.Unlock();
    counts.push_back(monitor.LockCount());
    locked.push_back(monitor.Locked());
  }
  // One entry per step: the count climbs to 3 and falls back, while the monitor stays locked until
  // the last Unlock.
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{1, 2, 3, 2, 1, 0}));
  EXPECT_EQ(locked, (std::vector<bool>{true, true, true, true, true, false}));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MonitorTest, AnotherThreadWaitsUntilTheLastUnlock) {
  CMonitor monitor;
  monitor.Enter();
  monitor.Enter();
  std::atomic<bool> got{false};
  plat::Thread other([&] {
    monitor.Lock();
    got.store(true);
    // The new owner starts with a count of its own; nothing of the first thread's two entries is
    // left.
    EXPECT_EQ(monitor.LockCount(), 1u);
    monitor.Unlock();
  });
  // The pause gives the other thread time to reach Lock. If it starts late the check still passes,
  // so a slow machine cannot cause a false failure.
  plat::Sleep(50);
  EXPECT_FALSE(got.load());
  // One of two entries is given back, so the monitor is still held and the waiter must not get in.
  monitor.Leave();
  plat::Sleep(50);
  EXPECT_FALSE(got.load());
  monitor.Leave();
  ASSERT_TRUE(other.Join(5000));
  EXPECT_TRUE(got.load());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MonitorTest, AMonitorWhoseOwnerEndedIsTakenOverWithCountOne) {
  CMonitor monitor;
  plat::Thread owner([&] {
    monitor.Lock();
    monitor.Lock();  // ends holding it twice
  });
  // The join makes sure that the owner has ended before the monitor is tried.
  ASSERT_TRUE(owner.Join(5000));
  EXPECT_FALSE(monitor.Locked());
  // Nobody is left to unlock, so a plain wait would never end. Lock takes the monitor over and
  // reports it once.
  monitor.Lock();
  EXPECT_TRUE(monitor.Locked());
  // The dead owner's two entries are dropped, not added to, so the count is 1 and not 3, and a
  // single Unlock frees it.
  EXPECT_EQ(monitor.LockCount(), 1u);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"m_Thread == GetCurrentThreadId()"}));
  monitor.Unlock();
  EXPECT_EQ(monitor.LockCount(), 0u);
  // Usable as ever afterwards.
  plat::Thread next([&] {
    monitor.Lock();
    monitor.Unlock();
  });
  ASSERT_TRUE(next.Join(5000));
  // Still the one report from the take-over: ordinary use by a third thread adds none.
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(MonitorTest, AnUnlockByAnotherThreadIsReportedAndChangesNothing) {
  CMonitor monitor;
  monitor.Lock();
  plat::Thread stranger([&] { monitor.Unlock(); });
  ASSERT_TRUE(stranger.Join(5000));
  EXPECT_EQ(Reports(), (std::vector<std::string>{"m_Thread == GetCurrentThreadId()"}));
  EXPECT_TRUE(monitor.Locked());
  EXPECT_EQ(monitor.LockCount(), 1u);
  // The rightful owner's Unlock still works, so the stranger's call took neither the ownership nor
  // the count.
  monitor.Unlock();
  EXPECT_EQ(monitor.LockCount(), 0u);
}

TEST_F(MonitorTest, DestroyingAHeldMonitorIsReported) {
  {
    CMonitor monitor;
    monitor.Lock();
  }
  // The destructor checks the count first and the owning thread second, and this comparison
  // depends on that order.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"m_LockCount == 0", "m_Thread == 0"}));
}

}  // namespace
