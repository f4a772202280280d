/*
 * Exercises MsgWaitForMultipleObjects, which waits for a set of objects and for the thread's
 * messages at the same time. The result is kWaitObject0 plus the index of the object that ended
 * the wait, or plus the number of objects if a message or a due timer did. Messages stay queued,
 * so the tests take them out themselves.
 */
#include <gtest/gtest.h>

#include "platform/messages/Messages.h"
#include "platform/messages/tests/MessageTestSupport.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

class MessageWait : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    // The queue must exist before another thread posts, or that post would fail.
    EnsureMessageQueue();
  }
  Event event_{EventReset::Auto};
  Event other_{EventReset::Manual};
};

TEST_F(MessageWait, AnEventSetByAnotherThreadEndsTheWait) {
  Thread setter([this] {
    Sleep(300);
    event_.Set();
  });
  Waitable* objects[] = {&other_, &event_};
  // The second object ends the wait, so the 1 added here is its index.
  EXPECT_EQ(MsgWaitForMultipleObjects(objects, 10'000), kWaitObject0 + 1);
  EXPECT_EQ(ElapsedMs(), 300u);
  EXPECT_FALSE(event_.IsSet()) << "the wait takes the auto-reset event";
}

TEST_F(MessageWait, AMessagePostedByAnotherThreadEndsTheWait) {
  const ThreadId self = CurrentThreadId();
  Thread poster([self] {
    Sleep(400);
    EXPECT_TRUE(PostThreadMessage(self, WM_USER + 1002, 1, 0));
  });
  Waitable* objects[] = {&event_};
  // With one object, the only valid index is 0, so 1 stands for a message.
  EXPECT_EQ(MsgWaitForMultipleObjects(objects, 10'000), kWaitObject0 + 1);
  EXPECT_EQ(ElapsedMs(), 400u);
  Message m;
  ASSERT_TRUE(PeekMessage(m, {}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1002);
}

TEST_F(MessageWait, MessagesAlreadyWaitingCountToo) {
  ASSERT_TRUE(PostThreadMessage(CurrentThreadId(), WM_USER, 0, 0));
  Message m;
  // Win32's function of this name by default ignores messages already seen by a peek; here a
  // message counts for as long as it is queued.
  ASSERT_TRUE(PeekMessage(m, {}, 0, 0, PM_NOREMOVE));  // seen, but still there
  Waitable* objects[] = {&event_};
  EXPECT_EQ(MsgWaitForMultipleObjects(objects, 5000), kWaitObject0 + 1);
  EXPECT_EQ(ElapsedMs(), 0u);
  ASSERT_TRUE(PeekMessage(m, {}, 0, 0, PM_REMOVE));
}

TEST_F(MessageWait, ADueTimerEndsTheWait) {
  ASSERT_NE(SetTimer({}, 0, 700), 0u);
  Waitable* objects[] = {&event_};
  EXPECT_EQ(MsgWaitForMultipleObjects(objects, 10'000), kWaitObject0 + 1);
  EXPECT_EQ(ElapsedMs(), 700u);
  Message m;
  ASSERT_TRUE(PeekMessage(m, {}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  // The id was not kept when the timer was set, but WM_TIMER carries it in wParam.
  EXPECT_TRUE(KillTimer({}, m.wParam));
}

TEST_F(MessageWait, NothingHappeningTimesOut) {
  Waitable* objects[] = {&event_, &other_};
  EXPECT_EQ(MsgWaitForMultipleObjects(objects, 2500), kWaitTimeout);
  EXPECT_EQ(ElapsedMs(), 2500u);
  // A timeout of 0 only polls and returns at once.
  EXPECT_EQ(MsgWaitForMultipleObjects(objects, 0), kWaitTimeout);
}

TEST_F(MessageWait, TooManyObjectsFail) {
  // The full kMaxWaitObjects is already refused, so the limit with messages lies below that
  // number.
  std::vector<Waitable*> objects(kMaxWaitObjects, &event_);
  EXPECT_EQ(MsgWaitForMultipleObjects(objects, 0), kWaitFailed);
  EXPECT_EQ(LastError(), err::InvalidParameter);
}

}  // namespace
}  // namespace plat
