// The status poller against the connection flow on the phone's port: the
// poller reads the pty phone, then is asked for readings again and again
// from another thread while the flow checks the mobile and dials; the flow
// dials and every reading either waited or kept away from the port. Run
// under ThreadSanitizer too.
//
// On real time (the fixture's virtual clock goes before any thread starts):
// the phone answers in real time, and a poller woken again and again would
// otherwise let virtual time run past the dial's wait for the modem.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "connect/device/BackGSMInfo.h"
#include "connect/network/controller/tests/ConnectFlowFixture.h"

namespace nuvgprs::connecttest {
namespace {

class ConnectThreadsTest : public ConnectFlowTest {
 protected:
  // On real time: the pty phone answers in real time, and the poller's own
  // waits would otherwise let virtual time run past the dial's answer wait.
  void SetUp() override {
    ConnectFlowTest::SetUp();
    time_.reset();
  }
  // Until the poller has made `count` readings, with a bound only against a hang.
  static void AwaitPollerReadings(const CBackGSMInfo& poller, std::uint32_t count) {
    for (int i = 0; i < 12000 && poller.readings() < count; ++i) plat::Sleep(10);
  }
};

TEST_F(ConnectThreadsTest, ThePollerAndTheFlowNeverUseThePortTogether) {
  StartPhone();
  // The modem's driver block: its dial talks at 57600, the speed the flow's
  // check leaves the phone at (the poller's first check moved it to its
  // fastest; the flow's own moves it back).
  std::vector<std::uint8_t> dcb(28, 0);
  const std::uint32_t length = 28;
  const std::uint32_t rate = 57600;
  std::memcpy(dcb.data(), &length, 4);
  std::memcpy(dcb.data() + 4, &rate, 4);
  ASSERT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, kFlowModemKey, plat::regaccess::AllAccess).SetBinary("DCB", dcb),
            plat::err::Success);
  controller_->StartBackGSM();
  CBackGSMInfo* poller = controller_->poller();
  ASSERT_NE(poller, nullptr);
  AwaitPollerReadings(*poller, 1);
  ASSERT_GE(poller->readings(), 1u);
  ASSERT_TRUE(poller->CopySnapshot().valid) << "the pty phone answered the poller\n" << trace_->All();
  EXPECT_EQ(poller->fresh(), 1u);

  std::atomic<bool> flowDone{false};
  std::atomic<int> asked{0};
  std::thread asker([&] {
    while (!flowDone.load()) {
      asked += poller->ReadNow();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const int result = controller_->Connect(0);
  flowDone = true;
  asker.join();

  EXPECT_EQ(result, 1) << trace_->All();
  ExpectPutBack();
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }),
            (std::vector<std::string>{"*99***1#"}));
  EXPECT_GT(asked.load(), 0) << "readings were asked for while the poller ran";
  // A reading that found the port held by the flow would have emptied the
  // status; one made while connected keeps it.
  const std::uint32_t before = poller->readings();
  (void)poller->ReadNow();
  AwaitPollerReadings(*poller, before + 1);
  EXPECT_TRUE(poller->CopySnapshot().valid) << trace_->All();
  EXPECT_EQ(poller->CopySnapshot().manufacturer, "Velmoran");
}

}  // namespace
}  // namespace nuvgprs::connecttest
