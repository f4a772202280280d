// The TAPI application's message thread against a caller that places,
// drops and closes data calls and destroys its line objects meanwhile: rings,
// offered calls and raw messages keep arriving for lines that come and go.
// Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "connect/device/TAPIModemChannel.h"
#include "connect/device/TAPISerialDev.h"
#include "connect/device/tests/DeviceFixture.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "platform/clock/Clock.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/sync/Thread.h"
#include "platform/tapi/TapiProvider.h"

namespace nuvgprs {
namespace {

namespace tapi = plat::tapi;

class TapiMessageThreadTest : public devicetest::DeviceFixture {
 protected:
  void TearDown() override {
    lines_.Reset();
    DeviceFixture::TearDown();
  }
  dravinsel::tapitest::ScopedTapiLines lines_;
};

TEST_F(TapiMessageThreadTest, MessagesKeepComingWhileTheCallerDropsAndCloses) {
  auto card = plat::FakeSerialDevice::Create("card");
  plat::FakeComPortRegistration com5(5, card);
  lines_.AddModem(1, 5);
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  ASSERT_TRUE(app.HasMessageThread());

  // The network's side: rings, offered calls and messages naming whatever
  // object last opened the line, alive or not.
  std::atomic<int> sent{0};
  plat::Thread network([&](plat::StopToken stop) -> std::uint32_t {
    while (!stop.StopRequested()) {
      auto& provider = tapi::TapiProvider::Instance();
      provider.Ring(0);
      (void)provider.OfferCall(0);
      const std::uintptr_t target = provider.OpenInstance(0);
      provider.PostRawMessage(0, tapi::kLineLineDevState, target, tapi::kDevStateRinging, 1, 0);
      provider.PostRawMessage(0, tapi::kLineCallInfo, target, tapi::kCallInfoStateBearerMode, 0, 0);
      provider.PostRawMessage(0, tapi::kLineReply, 0, 1, 0, 0);
      ++sent;
      plat::Sleep(1);
    }
    return 0;
  });

  int connected = 0;
  for (int round = 0; round < 40; ++round) {
    auto line = std::make_unique<CTAPIModemChannel>(log(), &app, 0);
    if (round % 2 == 0) {
      if (line->MakeDataCall() > 0 && line->WaitConnected(1000, nullptr) == 1) ++connected;
    } else {
      (void)line->Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem);
      plat::Sleep(2);
    }
    if (round % 3 == 0) line->Close();
    line.reset();  // with messages for it still queued
  }
  network.RequestStop();
  ASSERT_TRUE(network.Join());
  EXPECT_GT(sent.load(), 0);
  EXPECT_GT(connected, 0);
  EXPECT_FALSE(card->IsOpen()) << "every call's port was closed";
  EXPECT_EQ(lines_->openLines(), 0);
}

// The shutdown signals the application's event so that the message thread
// wakes and ends; the thread is still inside its wait on that event when
// lineShutdown returns, so the event must outlive the application.
TEST_F(TapiMessageThreadTest, ShutdownWhileTheMessageThreadWaitsOnItsEvent) {
  lines_.AddModem(1, 5);
  for (int round = 0; round < 60; ++round) {
    CTAPISerialDev app(log());
    ASSERT_EQ(app.Initialize(), 1);
    ASSERT_TRUE(app.HasMessageThread());
    if (round % 2 == 0) plat::Sleep(1);  // let the thread reach its wait
    app.ShutDown();
  }
}

}  // namespace
}  // namespace nuvgprs
