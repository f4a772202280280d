/*
 * Exercises sending, where the caller waits until the window's procedure has run and gets its
 * result. Within one thread the procedure is called directly; otherwise the message is handed to
 * the owning thread, handled there, and the result travels back. The tests also cover sends that
 * cross each other, targets that vanish while a sender waits, copied data and timeouts. Objects a
 * handler refers to are declared before the thread that runs it, so they outlive it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/messages/Messages.h"
#include "platform/messages/tests/MessageTestSupport.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

using testsupport::RecordingClass;
using testsupport::WindowThread;

// Answers WM_USER with twice its wParam, so 21 gives 42. For a nonzero wParam the answer also
// differs from the 0 that a failed send returns.
LResult Doubled(WindowHandle h, MessageId m, WParam w, LParam l) {
  if (m == WM_USER) return static_cast<LResult>(w * 2);
  return DefWindowProc(h, m, w, l);
}

TEST(Sending, ToAWindowOfTheSameThreadCallsItDirectly) {
  RecordingClass cls("SendSelf", Doubled);
  const WindowHandle hwnd = CreateWindow(cls.name());
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 21, 0), 42);
  // A handler may itself answer 0, so the last error is what tells a failed send from a handled
  // one.
  EXPECT_EQ(LastError(), err::Success);
  ASSERT_EQ(cls.UserMessages().size(), 1u);
  EXPECT_EQ(cls.UserMessages()[0].thread, CurrentThreadId());
  DestroyWindow(hwnd);
}

TEST(Sending, AcrossThreadsRunsOnTheOwnerAndReturnsItsResult) {
  RecordingClass cls("SendOther", Doubled);
  WindowThread worker(cls.name());
  for (WParam i = 1; i <= 20; ++i) EXPECT_EQ(SendMessage(worker.hwnd(), WM_USER, i, 0), static_cast<LResult>(2 * i));
  const auto received = cls.UserMessages();
  ASSERT_EQ(received.size(), 20u);
  // The procedure must run on the thread that owns the window, whichever thread sends.
  for (const auto& r : received) EXPECT_EQ(r.thread, worker.tid());
}

TEST(Sending, BothWaysBetweenTwoThreadsDoesNotDeadlock) {
  RecordingClass mainClass("SendBackMain", [](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
    return m == WM_USER ? 10 : DefWindowProc(h, m, w, l);
  });
  // Created before the worker's class because the handler below captures the handle by value.
  const WindowHandle mainWindow = CreateWindow(mainClass.name());
  // The worker's handler sends back to the main thread while the main thread
  // is still waiting for its own send to be handled.
  RecordingClass workerClass("SendBackWorker", [mainWindow](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
    if (m != WM_USER + 1) return DefWindowProc(h, m, w, l);
    // The main thread can answer only if it handles incoming sends while it waits for its own. It
    // returns 10, this adds 1, and the outer send yields 11.
    return SendMessage(mainWindow, WM_USER, 0, 0) + 1;
  });
  WindowThread worker(workerClass.name());
  EXPECT_EQ(SendMessage(worker.hwnd(), WM_USER + 1, 0, 0), 11);
  ASSERT_EQ(mainClass.UserMessages().size(), 1u);
  EXPECT_EQ(mainClass.UserMessages()[0].thread, CurrentThreadId());
  DestroyWindow(mainWindow);
}

TEST(Sending, ToAWindowWhoseThreadEndedFails) {
  RecordingClass cls("SendEnded", Doubled);
  WindowHandle hwnd;
  // The window is deliberately not destroyed here, since the end of its thread must take it along.
  // The handle keeps its nonzero value but no longer names a window.
  Thread owner([&] { hwnd = CreateWindow(cls.name()); });
  ASSERT_TRUE(owner.Join());
  ASSERT_TRUE(hwnd);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 0), 0);
  EXPECT_EQ(LastError(), err::InvalidWindowHandle);
  EXPECT_FALSE(PostMessage(hwnd, WM_USER, 1, 0));
  EXPECT_EQ(LastError(), err::InvalidWindowHandle);
  EXPECT_TRUE(cls.UserMessages().empty());
}

TEST(Sending, AWaitingSendFailsWhenItsTargetGoesBeforeHandlingIt) {
  const struct {
    const char* what;
    bool destroyWindow;  // else the thread ends
  } cases[] = {{"the owning thread ends", false}, {"the window is destroyed", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingClass cls("SendGone", Doubled);
    Event ready(EventReset::Manual);
    WindowHandle target;
    Thread owner([&] {
      target = CreateWindow(cls.name());
      ready.Set();
      // Returns once the send has arrived, without handling it.
      Waitable* none[1] = {};
      // A message is reported as kWaitObject0 plus the number of objects. With none, that is
      // kWaitObject0 itself, so this result means the send has arrived.
      EXPECT_EQ(MsgWaitForMultipleObjects(std::span<Waitable* const>(none, 0), kInfinite), kWaitObject0);
      if (c.destroyWindow) {
        EXPECT_TRUE(DestroyWindow(target));
        (void)DispatchPendingMessages();
      }
    });
    // The target is written before ready is set, so it can be read from here on.
    ASSERT_EQ(WaitOne(ready, kInfinite), kWaitObject0);
    EXPECT_EQ(SendMessage(target, WM_USER, 1, 0), 0);
    EXPECT_EQ(LastError(), err::InvalidWindowHandle);
    ASSERT_TRUE(owner.Join());
    EXPECT_TRUE(cls.UserMessages().empty());
  }
}

TEST(Sending, CopyDataReachesAnotherThreadAsACopy) {
  std::string seen;
  std::uint64_t seenTag = 0;
  RecordingClass cls("SendCopy", [&](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
    if (m != WM_COPYDATA) return DefWindowProc(h, m, w, l);
    const auto* copy = reinterpret_cast<const CopyData*>(l);
    // The length comes from cbData because the data carries no terminating zero. The bytes are
    // copied out so that they can be compared after the handler has returned.
    seen.assign(static_cast<const char*>(copy->lpData), copy->cbData);
    seenTag = copy->dwData;
    return 1;
  });
  WindowThread worker(cls.name());
  char text[] = "C:\\temp\\profile.nuvgprs";
  // strlen leaves out the terminating zero, so only the characters themselves are sent.
  CopyData copy{0x4E55, static_cast<std::uint32_t>(std::strlen(text)), text};
  EXPECT_EQ(SendMessage(worker.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LParam>(&copy)), 1);
  EXPECT_EQ(seen, text);
  EXPECT_EQ(seenTag, 0x4E55u);
}

TEST(Sending, ToNoWindowFailsAtOnce) {
  // With an infinite timeout, a send that waited for a missing window would hang the test, so
  // returning at all shows that the handle was checked first.
  for (const WindowHandle h : {WindowHandle(), WindowHandle(12345), kThreadMessagesOnly}) {
    // Starts at a value no handler gives, to show that a failed send resets the result to 0.
    LResult result = 99;
    EXPECT_FALSE(SendMessageTimeout(h, WM_USER, 0, 0, kInfinite, &result));
    EXPECT_EQ(result, 0);
  }
}

// Virtual time lets the length of the timeout be checked exactly.
class SendTimeout : public nuvtest::VirtualTimeTest {};

TEST_F(SendTimeout, GivesUpOnAThreadThatDoesNotPumpAndWithdrawsTheMessage) {
  RecordingClass cls("SendTimeout", Doubled);
  Event release(EventReset::Manual);
  Event ready(EventReset::Manual);
  WindowHandle hwnd;
  // Starts at 99 so that the 0 expected later must come from the pump call.
  std::size_t pumpedLater = 99;
  Thread busy([&] {
    hwnd = CreateWindow(cls.name());
    ready.Set();
    (void)WaitOne(release, kInfinite);  // busy elsewhere, not looking at its queue
    pumpedLater = DispatchPendingMessages().dispatched;
    DestroyWindow(hwnd);
  });
  ASSERT_EQ(WaitOne(ready, kInfinite), kWaitObject0);
  // Started only once the window exists, so the time spent creating it is not counted.
  nuvtest::VirtualStopwatch watch;
  LResult result = 7;
  EXPECT_FALSE(SendMessageTimeout(hwnd, WM_USER, 5, 0, 1500, &result));
  EXPECT_EQ(LastError(), err::Timeout);
  EXPECT_EQ(result, 0);
  EXPECT_VIRTUAL_ELAPSED(watch, 1500);
  // The thread looks at its queue only now, after the send has timed out, so a message not
  // withdrawn would be dispatched there and show up in pumpedLater.
  release.Set();
  ASSERT_TRUE(busy.Join());
  EXPECT_EQ(pumpedLater, 0u) << "a send given up before it started is never handled";
  EXPECT_TRUE(cls.UserMessages().empty());
}

}  // namespace
}  // namespace plat
