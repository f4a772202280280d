// The status poller and the controller's checks, which take turns on the
// phone's port: the poller started twice stays one poller, and a check
// suspends it and waits for its reading before it opens the port, and
// resumes it when the port is free again. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include "connect/device/BackGSMInfo.h"
#include "connect/device/DeviceConnection.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "platform/clock/Clock.h"

namespace nuvgprs::controllertest {
namespace {

class ControllerThreadsTest : public ControllerFixture {};

TEST_F(ControllerThreadsTest, StartingThePollerTwiceKeepsOnePoller) {
  // No mobile: no poller, nothing left open.
  Record(StartFakePhone(std::nullopt), "Velmoran", "VX-1");
  Controller().StartBackGSM();
  EXPECT_EQ(Controller().poller(), nullptr);
  fakeCom_.reset();

  Record(StartFakePhone(nuvtest::PhoneState{}), "Velmoran", "VX-1");
  Controller().StartBackGSM();
  CBackGSMInfo* first = Controller().poller();
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 1200 && first->readings() < 1; ++i) plat::Sleep(100);
  const std::uint32_t before = first->readings();
  Controller().StartBackGSM();
  EXPECT_EQ(Controller().poller(), first);
  EXPECT_FALSE(first->IsSuspended());
  EXPECT_EQ(TraceCount("CBackGSMInfo::SetNewFreq : 4294967295 -> 30000 ms"), 1u) << Trace();
  EXPECT_EQ(TraceCount("CBackGSMInfo::SetNewFreq : 30000 -> 30000 ms"), 1u);
  for (int i = 0; i < 1200 && first->readings() <= before; ++i) plat::Sleep(100);
  EXPECT_GT(first->readings(), before);
  EXPECT_TRUE(first->CopySnapshot().valid) << "the port was free for every reading";
}

TEST_F(ControllerThreadsTest, APollerReadingIsWaitedForBeforeTheCheckOpensThePort) {
  Record(StartFakePhone(nuvtest::PhoneState{}), "Velmoran", "VX-1");
  Controller().StartBackGSM();
  CBackGSMInfo* poller = Controller().poller();
  ASSERT_NE(poller, nullptr);
  for (int round = 0; round < 3; ++round) {
    (void)poller->ReadNow();
    std::uint32_t speed = 115200;
    EXPECT_EQ(Controller().OpenAndCheckMobile(speed, nullptr), 1) << round;
    EXPECT_FALSE(poller->IsSuspended()) << "resumed after the check";
  }
  // A check that hands its connection over keeps the poller away until the
  // caller gives the port back.
  (void)poller->ReadNow();
  std::unique_ptr<CDeviceConnection> device;
  std::uint32_t speed = 115200;
  ASSERT_EQ(Controller().OpenAndCheckMobile(speed, &device), 1);
  EXPECT_TRUE(poller->IsSuspended());
  device.reset();
  Controller().ReleaseBackGSM();
  const std::uint32_t before = poller->readings();
  Controller().ReadBackGSMNow();
  // The pty phone answers in real time, slow under a sanitizer: wait for the
  // reading itself, with a bound only against a hang.
  for (int i = 0; i < 1200 && poller->readings() <= before; ++i) plat::Sleep(100);
  ASSERT_GT(poller->readings(), before);
  EXPECT_TRUE(poller->CopySnapshot().valid) << "no reading found the port held by a check";
  EXPECT_GE(TraceCount("CBackGSMInfo::Suspend"), 4u);
  EXPECT_GE(TraceCount("CBackGSMInfo::WaitCurrentReading -> Begin Waiting 20000 ms max"), 4u);
}

}  // namespace
}  // namespace nuvgprs::controllertest
