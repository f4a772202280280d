#include "platform/sync/DescriptorReady.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/clock/VirtualClock.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

// A pipe, and a forked child that writes one byte into it after `delayMs`
// of real time.
class Pipe {
 public:
  Pipe() {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    if (child_ > 0) waitpid(child_, nullptr, 0);
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void ChildWritesAfter(int delayMs) {
    child_ = fork();
    if (child_ == 0) {
      usleep(static_cast<useconds_t>(delayMs) * 1000);
      _exit(write(fds_[1], "x", 1) == 1 ? 0 : 1);
    }
    close(fds_[1]);
    fds_[1] = -1;
  }
  [[nodiscard]] int reader() const { return fds_[0]; }
  [[nodiscard]] int writer() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
  pid_t child_ = -1;
};

class DescriptorTest : public nuvtest::VirtualTimeTest {};

TEST_F(DescriptorTest, SilenceTimesOutInSmallSteps) {
  Pipe p;
  EXPECT_EQ(WaitForDescriptor(p.reader(), POLLIN, 1000), kWaitTimeout);
  EXPECT_VIRTUAL_ELAPSED_WITHIN(*this, 1000, 1000 + VirtualClock::kPollStepMs);
}

// Each polling step gives the outside world its real slice first, so
// virtual time runs at most kPollStepMs / kPollSliceRealMs times faster than
// real time: a peer process cannot be outrun however fast the steps go.
// Alone with its own waits the clock had let a whole minute pass in a
// fraction of a second, and a child answering after 30 ms was timed out.
TEST_F(DescriptorTest, PollingStepsGiveTheOutsideWorldRealTime) {
  Pipe p;
  constexpr std::uint32_t kWaitMs = 500;
  const auto realStart = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForDescriptor(p.reader(), POLLIN, kWaitMs), kWaitTimeout);
  const auto realMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart).count();
  EXPECT_GE(realMs, kWaitMs / VirtualClock::kPollStepMs * VirtualClock::kPollSliceRealMs);
  EXPECT_VIRTUAL_ELAPSED_WITHIN(*this, kWaitMs, kWaitMs + VirtualClock::kPollStepMs);
}

// The real child gets real time to answer although the wait is virtual.
TEST_F(DescriptorTest, ARealPeerCanAnswer) {
  Pipe p;
  p.ChildWritesAfter(30);
  EXPECT_EQ(WaitForDescriptor(p.reader(), POLLIN, 60'000), kWaitObject0);
  EXPECT_LT(ElapsedMs(), 60'000u);
}

TEST_F(DescriptorTest, DataOrStop) {
  Pipe p;
  Thread worker([&](StopToken stop) {
    DescriptorReady data(p.reader(), POLLIN);
    return WaitAny({&stop.StopEvent(), &data}, 10'000);
  });
  Thread stopper([&] {
    Sleep(500);
    worker.RequestStop();
  });
  ASSERT_TRUE(worker.Join());
  EXPECT_EQ(worker.ExitCode(), kWaitObject0);
  EXPECT_VIRTUAL_ELAPSED_WITHIN(*this, 500, 500 + VirtualClock::kPollStepMs);
}

TEST_F(DescriptorTest, ReadyDataIsSeenAtOnce) {
  Pipe p;
  ASSERT_EQ(write(p.writer(), "x", 1), 1);
  Event never(EventReset::Manual);
  DescriptorReady data(p.reader(), POLLIN);
  EXPECT_EQ(WaitAny({&never, &data}, 1000), kWaitObject0 + 1);
  EXPECT_VIRTUAL_ELAPSED(*this, 0);
}

TEST(DescriptorRealTimeTest, WaitsForAChild) {
  Pipe p;
  p.ChildWritesAfter(20);
  EXPECT_EQ(WaitForDescriptor(p.reader(), POLLIN, 5000), kWaitObject0);
  char c = 0;
  EXPECT_EQ(read(p.reader(), &c, 1), 1);
  // The child has exited: the pipe reports the hang-up as ready.
  EXPECT_EQ(WaitForDescriptor(p.reader(), POLLIN, 5000), kWaitObject0);
}

TEST(DescriptorRealTimeTest, TimesOutAndRejectsBadDescriptors) {
  Pipe p;
  EXPECT_EQ(WaitForDescriptor(p.reader(), POLLIN, 20), kWaitTimeout);
  SetLastError(err::Success);
  EXPECT_EQ(WaitForDescriptor(-1, POLLIN, 20), kWaitFailed);
  EXPECT_EQ(LastError(), err::InvalidHandle);
}

}  // namespace
}  // namespace plat
