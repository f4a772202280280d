/*
 * Exercises window and thread timers on virtual time, so due times can be compared to the
 * millisecond. Each test gets a fresh window from the fixture. It then either runs a loop through
 * PumpTimers, which notes the time of each WM_TIMER, or moves the clock by hand and peeks. Missed
 * periods do not pile up, and posted messages come before a due timer.
 */
#include <gtest/gtest.h>

#include "platform/messages/Messages.h"
#include "platform/messages/tests/MessageTestSupport.h"
#include "platform/sync/Thread.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

using testsupport::RecordingClass;

class Timers : public nuvtest::VirtualTimeTest {
 protected:
  // The base class goes first so that the window is created with virtual time already in place;
  // TearDown undoes the steps in reverse.
  void SetUp() override {
    VirtualTimeTest::SetUp();
    cls_.emplace("Timer");
    hwnd_ = CreateWindow(cls_->name());
    ASSERT_TRUE(hwnd_);
  }
  void TearDown() override {
    // The window goes before its class, since a class that still has windows cannot be
    // unregistered. Timers left on the window go with it.
    DestroyWindow(hwnd_);
    cls_.reset();
    VirtualTimeTest::TearDown();
  }

  // Runs the loop until `count` WM_TIMER messages of the window were
  // dispatched; returns the virtual times at which they came.
  std::vector<std::uint64_t> PumpTimers(std::size_t count) {
    std::vector<std::uint64_t> at;
    Message m;
    // The count is tested first, so the loop does not wait for one message too many. A quit
    // request (0) or an error (-1) ends it early with fewer times.
    while (at.size() < count && GetMessage(m) > 0) {
      if (m.message == WM_TIMER && m.hwnd == hwnd_) at.push_back(ElapsedMs());
      DispatchMessage(m);
    }
    return at;
  }

  std::optional<RecordingClass> cls_;
  WindowHandle hwnd_;
};

TEST_F(Timers, AOneSecondTimerFiresTenTimesInTenVirtualSeconds) {
  ASSERT_EQ(SetTimer(hwnd_, 7, 1000), 7u);
  const auto at = PumpTimers(10);
  EXPECT_EQ(at, (std::vector<std::uint64_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}));
  for (const auto& r : cls_->UserMessages()) EXPECT_EQ(r.wParam, 7u);
  EXPECT_TRUE(KillTimer(hwnd_, 7));
}

TEST_F(Timers, PeriodsMissedWhileNobodyLookedGiveOneMessage) {
  ASSERT_TRUE(SetTimer(hwnd_, 1, 100));
  // Ten periods, 100 to 1000, have passed by now, yet only one message may come of them.
  clock().Advance(1050);
  Message m;
  ASSERT_TRUE(PeekMessage(m, {}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_FALSE(PeekMessage(m, {}, 0, 0, PM_REMOVE)) << "no burst of WM_TIMER";
  // The next period counts from when the message was taken, at 1050, so it is due at 1150. Keeping
  // to multiples of 100 would give 50 here.
  EXPECT_EQ(NextTimerDelayMs(), 100u);
}

TEST_F(Timers, KillingATimerDropsItsDueMessageAndUnknownTimersAreAnError) {
  ASSERT_TRUE(SetTimer(hwnd_, 1, 100));
  clock().Advance(100);
  Message m;
  // Looking without removing shows that the message is due, so the later failed peek must be the
  // work of KillTimer.
  ASSERT_TRUE(PeekMessage(m, {}, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(KillTimer(hwnd_, 1));
  EXPECT_FALSE(PeekMessage(m, {}, 0, 0, PM_REMOVE));
  EXPECT_FALSE(KillTimer(hwnd_, 1));
  EXPECT_EQ(LastError(), err::InvalidParameter);
  EXPECT_EQ(SetTimer(WindowHandle(42), 1, 100), 0u);
  EXPECT_EQ(LastError(), err::InvalidWindowHandle);
}

TEST_F(Timers, SettingAnExistingTimerRestartsItWithTheNewPeriod) {
  ASSERT_TRUE(SetTimer(hwnd_, 3, 1000));
  // The restart comes 100 ms before the first due time. The new period runs from 900, giving 1400
  // and 1900, and nothing fires at 1000.
  clock().Advance(900);
  ASSERT_TRUE(SetTimer(hwnd_, 3, 500));
  EXPECT_EQ(PumpTimers(2), (std::vector<std::uint64_t>{1400, 1900}));
}

TEST_F(Timers, PostedMessagesComeBeforeADueTimer) {
  ASSERT_TRUE(SetTimer(hwnd_, 1, 100));
  clock().Advance(100);
  // Posted after the timer fell due, yet it must still come out first.
  ASSERT_TRUE(PostMessage(hwnd_, WM_USER, 0, 0));
  Message m;
  ASSERT_EQ(GetMessage(m), 1);
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_EQ(GetMessage(m), 1);
  EXPECT_EQ(m.message, WM_TIMER);
}

TEST_F(Timers, ThreadTimersGetIdsOfTheirOwn) {
  const std::uintptr_t a = SetTimer({}, 0, 300);
  const std::uintptr_t b = SetTimer({}, 0, 200);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  // The restart moves the first timer from 300 to 250. The second is still due earlier, at 200, so
  // its message comes first.
  EXPECT_EQ(SetTimer({}, a, 250), a) << "naming an existing thread timer restarts it";
  Message m;
  ASSERT_EQ(GetMessage(m), 1);
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_FALSE(m.hwnd);
  EXPECT_EQ(m.wParam, b);
  EXPECT_EQ(ElapsedMs(), 200u);
  EXPECT_TRUE(KillTimer({}, a));
  EXPECT_TRUE(KillTimer({}, b));
}

TEST_F(Timers, ATimerSetFromAnotherThreadWakesAWaitingLoop) {
  const WindowHandle hwnd = hwnd_;
  Thread setter([hwnd] {
    Sleep(250);
    EXPECT_TRUE(SetTimer(hwnd, 9, 500));
  });
  // The loop is already waiting, with no timer to wake for, when the timer is set.
  const auto at = PumpTimers(1);
  // The timer is set at 250 and runs for 500, so it fires at 750.
  EXPECT_EQ(at, (std::vector<std::uint64_t>{750}));
  ASSERT_TRUE(setter.Join());
}

}  // namespace
}  // namespace plat
