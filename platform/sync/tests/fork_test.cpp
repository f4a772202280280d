// A forked child (a real peer process in many tests of the suite) keeps
// working waits, whatever the parent's other threads were doing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/sync/Event.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

// Runs `check` in a forked child; its result is the child's exit status.
// Gives up on a child that hangs after a few real seconds.
int InChild(const std::function<int()>& check) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(check());
  for (int i = 0; i < 5000; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -3;  // hung
}

TEST(ForkTest, ChildsWaitsWorkWhileParentThreadsAreBusy) {
  // Threads that hold the kernel lock most of the time.
  Event e(EventReset::Manual);
  auto hammer = [&](StopToken stop) {
    while (!stop.StopRequested()) {
      e.Set();
      e.Reset();
    }
  };
  Thread busy1(hammer), busy2(hammer), busy3(hammer);
  for (int i = 0; i < 50; ++i) {
    const int result = InChild([] {
      Event e(EventReset::Manual);
      e.Set();
      return WaitOne(e, 1000) == kWaitObject0 ? 0 : 1;
    });
    ASSERT_EQ(result, 0) << "round " << i;
  }
}

TEST(ForkTest, ChildForgetsTheWaitsOfThreadsLeftBehind) {
  Event e(EventReset::Auto);
  Thread waiter([&](StopToken stop) { (void)WaitAny({&e, &stop.StopEvent()}, kInfinite); });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let it queue its wait
  // Without the reset the parent's queued waiter would take the event in the child.
  EXPECT_EQ(InChild([&] {
              e.Set();
              return WaitOne(e, 0) == kWaitObject0 ? 0 : 1;
            }),
            0);
}

TEST(ForkTest, OwnersInTheChild) {
  Mutex mine(true);
  Mutex theirs;
  Event taken(EventReset::Manual);
  Thread holder([&](StopToken stop) {
    (void)WaitOne(theirs, 0);
    taken.Set();
    (void)stop.WaitForStop(kInfinite);
    (void)theirs.Release();
  });
  ASSERT_EQ(WaitOne(taken, 5000), kWaitObject0);
  EXPECT_EQ(InChild([&] {
              int failures = 0;
              if (!mine.Release()) failures |= 1;                      // still the forking thread's
              if (WaitOne(theirs, 0) != kWaitAbandoned0) failures |= 2;  // its owner is not here
              if (CurrentThreadId() != static_cast<ThreadId>(gettid())) failures |= 4;
              return failures;
            }),
            0);
  EXPECT_TRUE(mine.Release());
}

TEST(ForkTest, ChildRunsOnItsOwnVirtualTime) {
  nuvtest::VirtualTimeScope scope;
  Event never(EventReset::Manual);
  Thread sleeper([&](StopToken stop) { (void)WaitAny({&never, &stop.StopEvent()}, 3'600'000); });
  Sleep(1);  // the sleeper waits now
  // A participant that is running (not waiting) when the child is made.
  std::atomic<bool> spin{true};
  Thread spinner([&] {
    while (spin.load()) {
    }
  });
  EXPECT_EQ(InChild([] {
              const std::uint64_t start = TickCount64();
              Sleep(10'000);
              return TickCount64() - start == 10'000 ? 0 : 1;
            }),
            0);
  spin = false;
  sleeper.RequestStop();
  ASSERT_TRUE(sleeper.Join());
  ASSERT_TRUE(spinner.Join());
  EXPECT_VIRTUAL_ELAPSED(scope, 1);
}

}  // namespace
}  // namespace plat
