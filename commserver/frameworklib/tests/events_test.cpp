// Events, the delay, the clock, the timer object and the delegates.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "commserver/frameworklib/BootTime.h"
#include "commserver/frameworklib/CommTimer.h"
#include "commserver/frameworklib/SimpleDelegate.h"
#include "commserver/frameworklib/WaitHandle.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Thread.h"

namespace {

using System::CCommObject;
using System::CCommTimer;
using System::CGenericNotify;
using System::Threading::CAutoResetEvent;
using System::Threading::CManualResetEvent;
using System::Threading::CWaitHandle;

class EventsTest : public kvfrmkltest::FrameworkTest {};

struct ZeroWaitCase {
  const char* name;
  bool manual;
  bool initiallySet;
  bool firstWait;
  bool secondWait;  // the event after the first wait
};

class ZeroWaitTest : public kvfrmkltest::FrameworkTest, public ::testing::WithParamInterface<ZeroWaitCase> {};

// Each row waits twice, because the first wait may change the event and only the second shows
// whether it did. No virtual time may pass, even when the event is clear.
TEST_P(ZeroWaitTest, AZeroWaitOnlyTestsTheEvent) {
  const ZeroWaitCase& c = GetParam();
  std::unique_ptr<CWaitHandle> event;
  if (c.manual) event = std::make_unique<CManualResetEvent>(c.initiallySet);
  else event = std::make_unique<CAutoResetEvent>(c.initiallySet);
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(event->WaitOne(0), c.firstWait);
  EXPECT_EQ(event->WaitOne(0), c.secondWait);
  EXPECT_VIRTUAL_ELAPSED(watch, 0);
}

// The two set rows show the difference between the kinds: a successful wait clears an auto-reset
// event, so the second wait fails, while a manual-reset event stays set until Reset.
INSTANTIATE_TEST_SUITE_P(Events, ZeroWaitTest,
                         ::testing::Values(ZeroWaitCase{"ClearAuto", false, false, false, false},
                                           ZeroWaitCase{"ClearManual", true, false, false, false},
                                           ZeroWaitCase{"SetAutoIsCleared", false, true, true, false},
                                           ZeroWaitCase{"SetManualStaysSet", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventsTest, ATimedWaitEndsWithTheSetOfAnotherThreadOrItsTime) {
  CAutoResetEvent event;
  nuvtest::VirtualStopwatch watch;
  // Nobody sets the event, so the wait must use up its full 1500 before it returns false.
  EXPECT_FALSE(event.WaitOne(1500));
  EXPECT_VIRTUAL_ELAPSED(watch, 1500);

  watch.Restart();
  plat::Thread setter([&] {
    plat::Sleep(300);
    event.Set();
  });
  // The setter wakes at 300, so the wait must end there and not at its limit of 10,000.
  EXPECT_TRUE(event.WaitOne(10'000));
  EXPECT_VIRTUAL_ELAPSED(watch, 300);
  EXPECT_FALSE(event.WaitOne(0));  // the wait cleared it
  // The thread uses the event by reference, so it must have ended before the event goes out of
  // scope.
  ASSERT_TRUE(setter.Join(5000));
}

TEST_F(EventsTest, ResetClearsAManualEvent) {
  CManualResetEvent event(true);
  event.Reset();
  EXPECT_FALSE(event.WaitOne(0));
  event.Set();
  // The wait without a time comes after Set, so it can return at once. The zero wait after it
  // shows that the event was not cleared.
  EXPECT_TRUE(event.WaitOne());
  EXPECT_TRUE(event.WaitOne(0));
}

// The event was set before it was closed and Set is called again afterwards, yet both waits fail
// without any time passing. A false from WaitOne can therefore mean a closed event as well as a
// time-out.
TEST_F(EventsTest, AClosedEventNeitherWaitsNorFails) {
  CManualResetEvent event(true);
  event.Close();
  event.Close();  // a second close does nothing
  event.Set();
  nuvtest::VirtualStopwatch watch;
  EXPECT_FALSE(event.WaitOne(1000));
  EXPECT_FALSE(event.WaitOne());  // returns at once
  EXPECT_VIRTUAL_ELAPSED(watch, 0);
}

TEST_F(EventsTest, EveryEventIsItsOwnAndCounted) {
  // The counter is static and other tests create events as well, so only the difference is
  // checked.
  const std::uint32_t before = CWaitHandle::WaitHandleEventCount;
  CAutoResetEvent a;
  CAutoResetEvent b;
  CManualResetEvent c;
  EXPECT_EQ(CWaitHandle::WaitHandleEventCount, before + 3);
  a.Set();
  EXPECT_FALSE(b.WaitOne(0));
  EXPECT_FALSE(c.WaitOne(0));
  EXPECT_TRUE(a.WaitOne(0));
}

// These constants are in tenths of a second, while the delays and waits in these tests are given
// in milliseconds. TIMEOUT_1SEC handed to myDelay unchanged would wait 10 ms.
TEST_F(EventsTest, TheTimeOutConstantsCountTenthsOfSeconds) {
  EXPECT_EQ(CCommTimer::TIMEOUT_1SEC, 10u);
  EXPECT_EQ(CCommTimer::TIMEOUT_7SEC, 70u);
  EXPECT_EQ(CCommTimer::TIMEOUT_1MIN, 600u);
  EXPECT_EQ(CCommTimer::TIMEOUT_5MIN, 3000u);
}

TEST_F(EventsTest, DelayReturnsAtOnceForZeroAndWaitsTheTimeOtherwise) {
  nuvtest::VirtualStopwatch watch;
  CCommTimer::myDelay(0, 0);
  CCommTimer::myDelay(0, 1);
  EXPECT_VIRTUAL_ELAPSED(watch, 0);
  CCommTimer::myDelay(600, 0);
  EXPECT_VIRTUAL_ELAPSED(watch, 600);
}

// The second argument of myDelay makes it dispatch messages while it waits. One message is queued
// beforehand and two arrive at about 100 and 200, so all three must be handled within the 1000.
TEST_F(EventsTest, APumpingDelayDispatchesTheThreadsMessagesAndKeepsTheQuit) {
  std::atomic<int> handled{0};
  plat::WindowClass cls;
  cls.name = "kvfrmkl.test.delay";
  // Runs on the thread that created the window, from within myDelay, when that thread dispatches
  // its messages.
  cls.proc = [&](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam w, plat::LParam l) -> plat::LResult {
    if (message == plat::WM_USER + 1) {
      handled.fetch_add(1);
      return 0;
    }
    return plat::DefWindowProc(hwnd, message, w, l);
  };
  ASSERT_TRUE(plat::RegisterClass(cls));
  const plat::WindowHandle window = plat::CreateWindow(cls.name);
  ASSERT_TRUE(window);
  plat::Thread poster([&] {
    plat::Sleep(100);
    (void)plat::PostMessage(window, plat::WM_USER + 1, 0, 0);
    plat::Sleep(100);
    (void)plat::PostMessage(window, plat::WM_USER + 1, 0, 0);
  });
  ASSERT_TRUE(plat::PostMessage(window, plat::WM_USER + 1, 0, 0));
  // The quit is queued before the delay starts. A delay that obeyed it would end early, and one
  // that swallowed it would leave the caller's own loop running.
  plat::PostQuitMessage(4);
  nuvtest::VirtualStopwatch watch;
  CCommTimer::myDelay(1000, 1);
  EXPECT_VIRTUAL_ELAPSED(watch, 1000);
  EXPECT_EQ(handled.load(), 3);
  ASSERT_TRUE(poster.Join(5000));
  // The quit request is still there for the caller's loop.
  plat::Message msg;
  ASSERT_TRUE(plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(msg.message, plat::WM_QUIT);
  // WM_QUIT carries the exit code in wParam, so this is the 4 given to PostQuitMessage.
  EXPECT_EQ(msg.wParam, 4u);
  plat::DestroyWindow(window);
  (void)plat::UnregisterClass(cls.name);
}

// The tick arrives as a message, so it needs the owning thread to dispatch. Only three ticks come
// in 350 although Period() gives 50, so the number of ticks cannot be worked out from Period().
TEST_F(EventsTest, TheTimerObjectTicksToTheLogWhileItsThreadDispatches) {
  System::Diagnostics::FLog::SetSeverityLevel(1, 3);  // the ticks are verbose
  {
    CCommTimer timer;
    timer.Change(50, 1);
    EXPECT_EQ(timer.IsTimeOut(), 1);
    EXPECT_EQ(timer.Period(), 50u);
    EXPECT_EQ(log().Count("tick"), 0);
    CCommTimer::myDelay(350, 1);
    EXPECT_EQ(log().Count("tick"), 3);
    CCommTimer::myDelay(350, 0);  // not dispatching: no tick
    EXPECT_EQ(log().Count("tick"), 3);
  }
  for (const auto& m : log().Messages()) {
    if (m.message == "tick") EXPECT_EQ(m.severity, 3u);
  }
  // The timer was destroyed at the end of the block above. Dispatching again shows that no tick is
  // still queued from the delay that did not dispatch.
  CCommTimer::myDelay(300, 1);  // the timer is gone
  EXPECT_EQ(log().Count("tick"), 3);
}

class BootTimeTest : public kvfrmkltest::FrameworkTest {
 protected:
  // Starts the clock at 0xFFFFFFFA, six milliseconds before the 32-bit tick wraps.
  plat::VirtualClock::Options StartOptions() const override {
    return plat::VirtualClock::Options{0xFFFFFFFFull - 5, kDefaultStartWall};
  }
};

// Ten milliseconds from 0xFFFFFFFA lead to 0x100000004. The 64-bit boot time shows the full value,
// while the 32-bit tick keeps the low part, 4. Comparing two short ticks with "greater than" would
// fail here.
TEST_F(BootTimeTest, TheClockKeepsCountingAcrossTheWrapOfTheShortTick) {
  const std::uint64_t before = FBootTime();
  EXPECT_EQ(before, 0xFFFFFFFFull - 5);
  EXPECT_EQ(plat::TickCount(), 0xFFFFFFFFu - 5);
  plat::Sleep(10);
  const std::uint64_t after = FBootTime();
  EXPECT_GT(after, before);
  EXPECT_EQ(plat::TickCount(), 4u);  // the 32-bit tick wrapped
  EXPECT_EQ(after, 0x100000000ull + 4);
}

class Counter : public CCommObject {
 public:
  bool Add(CCommObject* argument) {
    ++calls;
    last = argument;
    return result;
  }
  int calls = 0;
  CCommObject* last = nullptr;
  bool result = true;
};

// Invoke returns what the target returned, or false when nothing is bound, so false alone does not
// tell the two apart; IsValid does. The argument is fixed when the delegate is made, and the
// binding can change later.
TEST_F(EventsTest, ADelegateCallsItsTargetOnlyWhenBound) {
  CCommObject argument;
  CGenericNotify notify(&argument);
  EXPECT_FALSE(notify.IsValid());
  EXPECT_FALSE(notify.Invoke());

  Counter target;
  // The cast turns a member of Counter into a member of its base class. That is sound only because
  // the object bound with it really is a Counter.
  notify.AddDelegate(&target, static_cast<bool (CCommObject::*)(CCommObject*)>(&Counter::Add));
  EXPECT_TRUE(notify.IsValid());
  EXPECT_TRUE(notify.Invoke());
  target.result = false;
  EXPECT_FALSE(notify.Invoke());
  EXPECT_EQ(target.calls, 2);
  EXPECT_EQ(target.last, &argument);

  // Binding null takes the target off again; the call count of 2 below proves it was not reached.
  notify.AddDelegate(nullptr, nullptr);
  EXPECT_FALSE(notify.Invoke());
  EXPECT_EQ(target.calls, 2);
}

}  // namespace
