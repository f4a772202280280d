/*
 * Exercises a thread's message queue: the order of posted messages, filtered peeks, the quit
 * request, the size limit and the wake hook. Most tests post messages tagged by their wParam, take
 * them back with PeekMessage, GetMessage or Drain, and compare the tags. The queue belongs to the
 * calling thread and outlives a single test, so a message or quit request left behind would turn
 * up in a later one. Where a second message loop is needed, a WindowThread runs it, and its exit
 * code comes back through Join or Quit.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/messages/MessageQueue.h"
#include "platform/messages/Messages.h"
#include "platform/messages/tests/MessageTestSupport.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

namespace plat {
namespace {

using testsupport::RecordingClass;
using testsupport::WindowThread;

// Drains the calling thread's queue without blocking.
std::vector<Message> Drain(WindowHandle hwnd = {}, MessageId first = 0, MessageId last = 0) {
  // An empty handle together with the range 0 to 0 means no filter, so the defaults take
  // everything out. PM_REMOVE is what lets the loop end: a message merely looked at would be found
  // again forever.
  std::vector<Message> out;
  Message m;
  while (PeekMessage(m, hwnd, first, last, PM_REMOVE)) out.push_back(m);
  return out;
}

TEST(Posting, EachSendersMessagesArriveInTheOrderPosted) {
  RecordingClass cls("Order");
  const WindowHandle hwnd = CreateWindow(cls.name());
  ASSERT_TRUE(hwnd);
  constexpr int kPerThread = 500;
  {
    // Leaving this scope destroys the Thread objects and so waits for them. Drain does not block,
    // so calling it before the last post would miss messages.
    std::vector<std::unique_ptr<Thread>> producers;
    for (int p = 0; p < 3; ++p) {
      // Each producer uses its own message id, WM_USER + p, so its messages can be told apart
      // after they mix in the queue. Nothing is removed meanwhile, so all 3 * 500 = 1500 posts
      // must fit at once.
      producers.push_back(std::make_unique<Thread>([hwnd, p] {
        for (int i = 0; i < kPerThread; ++i) EXPECT_TRUE(PostMessage(hwnd, WM_USER + p, static_cast<WParam>(i), 0));
      }));
    }
  }  // joined
  // Grouping by id drops the order between producers, which depends on scheduling, and keeps the
  // order within each one, which must be 0, 1, 2 and so on up to 499.
  std::map<MessageId, std::vector<WParam>> seen;
  for (const Message& m : Drain()) {
    EXPECT_EQ(m.hwnd, hwnd);
    seen[m.message].push_back(m.wParam);
  }
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& [message, sequence] : seen) {
    ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kPerThread)) << message;
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(sequence[static_cast<std::size_t>(i)], static_cast<WParam>(i));
  }
  DestroyWindow(hwnd);
}

TEST(Posting, WindowAndThreadMessagesShareOneOrder) {
  RecordingClass cls("Mixed");
  const WindowHandle hwnd = CreateWindow(cls.name());
  // The wParam numbers the posts 1 to 4 across three ways of posting. Separate queues for window
  // and thread messages would give another order, such as 1, 4, 2, 3.
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostMessage({}, WM_USER + 3, 3, 0));  // null: the calling thread
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 4, 4, 0));
  std::vector<WParam> order;
  for (const Message& m : Drain()) order.push_back(m.wParam);
  EXPECT_EQ(order, (std::vector<WParam>{1, 2, 3, 4}));
  DestroyWindow(hwnd);
}

TEST(Peeking, FiltersAndRemoval) {
  RecordingClass cls("Peek");
  const WindowHandle a = CreateWindow(cls.name());
  const WindowHandle b = CreateWindow(cls.name());
  struct Case {
    const char* what;
    WindowHandle hwnd;
    MessageId first, last;
    unsigned flags;
    bool found;
    WParam wParam;        // of the message found
    std::size_t leftAfter;  // messages left in the queue
  };
  // Every row runs against the same four messages: 1 and 3 for window a, 2 for window b and 4 for
  // the thread. The range from WM_APP to WM_APP + 10, for example, passes over 1 and 2, takes 3
  // and leaves 1, 2 and 4, hence three left.
  const Case cases[] = {
      {"no filter, no remove: the oldest stays", {}, 0, 0, PM_NOREMOVE, true, 1, 4},
      {"no filter, remove: the oldest goes", {}, 0, 0, PM_REMOVE, true, 1, 3},
      {"a range skips older messages outside it", {}, WM_APP, WM_APP + 10, PM_REMOVE, true, 3, 3},
      {"a one-message range", {}, WM_USER + 7, WM_USER + 7, PM_NOREMOVE, true, 2, 4},
      {"a range with nothing in it", {}, WM_USER + 100, WM_USER + 200, PM_REMOVE, false, 0, 4},
      {"one window's messages", b, 0, 0, PM_REMOVE, true, 2, 3},
      {"thread messages only", kThreadMessagesOnly, 0, 0, PM_REMOVE, true, 4, 3},
      {"window and range together", a, WM_APP, WM_APP, PM_REMOVE, true, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counts below cover the whole queue, so each row has to start with an empty one.
    Drain();
    ASSERT_TRUE(PostMessage(a, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessage(b, WM_USER + 7, 2, 0));
    ASSERT_TRUE(PostMessage(a, WM_APP, 3, 0));
    ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), WM_USER + 9, 4, 0));
    Message m;
    EXPECT_EQ(PeekMessage(m, c.hwnd, c.first, c.last, c.flags), c.found);
    if (c.found) {
      EXPECT_EQ(m.wParam, c.wParam);
    }
    // Draining counts what the peek left behind and clears it for the next row.
    EXPECT_EQ(Drain().size(), c.leftAfter);
  }
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Peeking, AFilterOnAnotherThreadsWindowIsAnError) {
  RecordingClass cls("Foreign");
  // This window is owned by the worker's thread, whose queue the calling thread cannot read.
  WindowThread other(cls.name());
  Message m;
  EXPECT_FALSE(PeekMessage(m, other.hwnd(), 0, 0, PM_REMOVE));
  EXPECT_EQ(LastError(), err::InvalidWindowHandle);
  // GetMessage has three outcomes: 1 for a message, 0 for WM_QUIT and -1 for an error. A loop that
  // only tests for nonzero would take the error for a message, so loops should compare with > 0.
  EXPECT_EQ(GetMessage(m, other.hwnd()), -1);
}

TEST(Quit, ComesAfterPostedMessagesAndPassesEveryFilter) {
  // The quit request is made before the post on purpose. If it were queued like an ordinary
  // message, it would come out first.
  PostQuitMessage(7);
  ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), WM_USER, 0, 0));
  Message m;
  // A range that does not hold WM_QUIT still lets it through, after the posted message.
  ASSERT_EQ(GetMessage(m, {}, WM_USER, WM_USER), 1);
  EXPECT_EQ(m.message, WM_USER);
  // No message in this range is queued, so only the quit request can end this call, and it does so
  // with 0.
  ASSERT_EQ(GetMessage(m, {}, WM_APP, WM_APP), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessage(m, {}, 0, 0, PM_REMOVE)) << "the quit request is taken once";
}

TEST(Quit, EndsTheLoopWithItsExitCode) {
  RecordingClass cls("Loop", [](WindowHandle h, MessageId m, WParam w, LParam l) -> LResult {
    if (m == WM_USER + 1) {
      // The handler runs on the worker's thread, so this ends the worker's loop and not that of
      // the test. The wParam becomes the exit code.
      PostQuitMessage(static_cast<int>(w));
      // Posted after the quit request, and still handled before the loop ends.
      EXPECT_TRUE(PostMessage(h, WM_USER + 2, 0, 0));
    }
    return DefWindowProc(h, m, w, l);
  });
  WindowThread worker(cls.name());
  ASSERT_TRUE(PostMessage(worker.hwnd(), WM_USER, 0, 0));
  ASSERT_TRUE(PostMessage(worker.hwnd(), WM_USER + 1, 42, 0));
  // No Quit call is needed, since the handler has already asked the loop to end with 42. The
  // record is read only after the join, when no more messages can be added to it.
  EXPECT_EQ(worker.Join(), 42);
  std::vector<MessageId> got;
  for (const auto& r : cls.UserMessages()) got.push_back(r.message);
  EXPECT_EQ(got, (std::vector<MessageId>{WM_USER, WM_USER + 1, WM_USER + 2}));
}

TEST(Quit, PostedToAWindowEndsItsThreadsLoop) {
  RecordingClass cls("QuitWindow");
  WindowThread worker(cls.name());
  ASSERT_TRUE(PostMessage(worker.hwnd(), WM_QUIT, 3, 0));
  // The result is the 3 carried by the posted WM_QUIT, not the 0 passed here.
  EXPECT_EQ(worker.Quit(0), 3);
}

TEST(Posting, AFullQueueRefusesMore) {
  // Posting to a thread needs its queue to exist already; without one the first post would fail
  // with a different error.
  EnsureMessageQueue();
  // The loop below must start from an empty queue to reach exactly kMaxPosted.
  Drain();
  // Serves both as the wParam and as the number of accepted posts; the first refusal ends the loop
  // without raising it.
  std::size_t posted = 0;
  while (PostThreadMessage(CurrentThreadId(), WM_USER, posted, 0)) ++posted;
  EXPECT_EQ(LastError(), kErrorNotEnoughQuota);
  EXPECT_EQ(posted, MessageQueue::kMaxPosted);
  EXPECT_EQ(Drain().size(), posted) << "nothing already queued is lost";
  // Draining made room again, so the refusal was about the queue's size at that moment and not a
  // lasting state.
  EXPECT_TRUE(PostThreadMessage(CurrentThreadId(), WM_USER, 0, 0));
  Drain();
}

TEST(Posting, ToAThreadWithoutAQueueFails) {
  ThreadId tid = 0;
  Thread quiet([&] { tid = CurrentThreadId(); });
  // The join makes the thread's write to tid visible here. The thread made no message call, and by
  // now it has ended as well.
  ASSERT_TRUE(quiet.Join());
  EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
  EXPECT_EQ(LastError(), kErrorInvalidThreadId);
}

TEST(Posting, CopyDataCanOnlyBeSent) {
  RecordingClass cls("CopyPost");
  const WindowHandle hwnd = CreateWindow(cls.name());
  // The lParam will point at this local. A posted message is handled after the call has returned,
  // when such a pointer may no longer be valid, while a send waits for the handler.
  CopyData copy{1, 0, nullptr};
  EXPECT_FALSE(PostMessage(hwnd, WM_COPYDATA, 0, reinterpret_cast<LParam>(&copy)));
  EXPECT_EQ(LastError(), kErrorMessageSyncOnly);
  DestroyWindow(hwnd);
}

TEST(WakeHook, IsCalledWhenAnotherThreadPosts) {
  EnsureMessageQueue();
  // Atomic so that the hook may raise it from another thread, such as the poster.
  std::atomic<int> wakes{0};
  SetMessageWakeHook([&] { ++wakes; });
  const ThreadId self = CurrentThreadId();
  Thread poster([self] { EXPECT_TRUE(PostThreadMessage(self, WM_USER + 5, 0, 0)); });
  ASSERT_TRUE(poster.Join());
  EXPECT_EQ(wakes.load(), 1);
  // The hook refers to the local wakes, so it has to be removed before that goes out of scope.
  SetMessageWakeHook({});
  const PumpResult pumped = DispatchPendingMessages();
  // A message without a window counts as dispatched too.
  EXPECT_EQ(pumped.dispatched, 1u);
  EXPECT_FALSE(pumped.quitCode);
}

TEST(WakeHook, QuitAndTimerWakeTheLoopToo) {
  EnsureMessageQueue();
  std::atomic<int> wakes{0};
  SetMessageWakeHook([&] { ++wakes; });
  PostQuitMessage(3);
  EXPECT_EQ(wakes.load(), 1);
  // A null window with id 0 asks for a thread timer with a new id. Setting it must wake the loop,
  // because one already asleep has to work out an earlier time to wake.
  const std::uintptr_t timer = SetTimer({}, 0, 1000);
  EXPECT_NE(timer, 0u);
  EXPECT_EQ(wakes.load(), 2);
  SetMessageWakeHook({});
  EXPECT_TRUE(KillTimer({}, timer));
  // This also takes the quit request off the thread; left pending, it would end the loop of a
  // later test.
  EXPECT_EQ(DispatchPendingMessages().quitCode, std::optional<int>(3));
}

TEST(DispatchPending, StopsAtQuitAndReportsIt) {
  RecordingClass cls("Pump");
  const WindowHandle hwnd = CreateWindow(cls.name());
  ASSERT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
  PostQuitMessage(5);
  const PumpResult pumped = DispatchPendingMessages();
  // Only the WM_USER message is counted. The quit request shows up in quitCode instead.
  EXPECT_EQ(pumped.dispatched, 1u);
  ASSERT_TRUE(pumped.quitCode);
  EXPECT_EQ(*pumped.quitCode, 5);
  EXPECT_EQ(cls.UserMessages().size(), 1u);
  DestroyWindow(hwnd);
}

}  // namespace
}  // namespace plat
