/*
 * Checks that PumpWaitingMessage dispatches at most one waiting message per call and returns what
 * the window procedure answered, or 0 when it dispatched nothing. Each test posts to a window
 * whose procedure notes the wParam of WM_USER and answers 7, so the return value and the noted
 * list together show what was dispatched. Waits run on virtual time, which lets the tests check
 * their exact length.
 */
#include "connect/network/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/messages/Messages.h"
#include "platform/sync/Thread.h"
#include "testing/DataRootFixture.h"
#include "testing/VirtualTime.h"

namespace {

using nuvgprs::PumpWaitingMessage;

class MessagePumpTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    clock_.emplace();
    ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{
        "PumpTestWindow", [this](plat::WindowHandle, plat::MessageId message, plat::WParam wParam, plat::LParam) {
          if (message == plat::WM_USER) seen_.push_back(static_cast<int>(wParam));
          // 7 marks a dispatched WM_USER, as 0 is also what the pump returns for an empty queue.
          return plat::LResult{message == plat::WM_USER ? 7 : 0};
        }}));
    window_ = plat::CreateWindow("PumpTestWindow");
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    // The window goes before its class, and the clock before the base fixture: the reverse of
    // SetUp.
    plat::DestroyWindow(window_);
    plat::UnregisterClass("PumpTestWindow");
    clock_.reset();
    DataRootFixture::TearDown();
  }

  std::optional<nuvtest::VirtualTimeScope> clock_;
  plat::WindowHandle window_{};
  std::vector<int> seen_;
};

TEST_F(MessagePumpTest, DispatchesOneWaitingMessageAtATime) {
  EXPECT_EQ(PumpWaitingMessage(), 0);  // nothing waiting
  ASSERT_TRUE(plat::PostMessage(window_, plat::WM_USER, 1, 0));
  ASSERT_TRUE(plat::PostMessage(window_, plat::WM_USER, 2, 0));
  EXPECT_EQ(PumpWaitingMessage(), 7);
  EXPECT_EQ(seen_, std::vector<int>{1});
  EXPECT_EQ(PumpWaitingMessage(), 7);
  EXPECT_EQ(seen_, (std::vector<int>{1, 2}));
  EXPECT_EQ(PumpWaitingMessage(), 0);
}

TEST_F(MessagePumpTest, AQuitRequestStaysForTheThreadsOwnLoop) {
  // The quit code 3 must still be in the queue after the pump has looked, or the thread's own loop
  // would never end.
  plat::PostQuitMessage(3);
  EXPECT_EQ(PumpWaitingMessage(), 0);
  plat::Message msg;
  ASSERT_TRUE(plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(msg.message, plat::WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessagePumpTest, WaitsOnTheQueueUntilAMessageComesOrTheTimeIsUp) {
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(PumpWaitingMessage(250), 0);  // an empty queue: the whole wait, no spinning
  EXPECT_VIRTUAL_ELAPSED(watch, 250);

  watch.Restart();
  // The post comes 40 ms into a wait of 1000, so an elapsed time of 40 proves that the message
  // ended the wait.
  plat::Thread poster([this](plat::StopToken stop) -> std::uint32_t {
    (void)stop.WaitForStop(40);
    (void)plat::PostMessage(window_, plat::WM_USER, 9, 0);
    return 0;
  });
  EXPECT_EQ(PumpWaitingMessage(1000), 7);  // woken by the post
  EXPECT_VIRTUAL_ELAPSED(watch, 40);
  EXPECT_EQ(seen_, std::vector<int>{9});
}

}  // namespace
