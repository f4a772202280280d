// The real-phone device object over the transports other than a COM port:
// a simulated phone behind an infrared link is connected, identified, its
// phone book read and a message sent through it, on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel::gsmtest {
namespace {

nuvtest::PhoneState TransportsPhoneState() {
  nuvtest::PhoneState state;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  state.phoneBooks[0].entries[3] = {"0301234", "Carla"};
  return state;
}

// The phone book is read and a message sent through a connected device.
void ReadPhoneBookAndSend(CGSMPhoneDevice& device, FakeManager& manager, nuvtest::PhoneSim& phone) {
  ASSERT_EQ(device.SuspendPolling(), 1);
  ASSERT_EQ(device.ReadPhoneBook(1, 1, 250), 1);
  EXPECT_EQ(manager.entries, (std::vector<ReadEntry>{{1, 1, "Anna", "+4917012345"}, {1, 3, "Carla", "0301234"}}));
  CMessageRecord message = devtest::NewMessage(msgaction::kSend, 0, "Across the link");
  ASSERT_EQ(device.ProcessMessage(&message), 1);
  EXPECT_EQ(message.pendingAction, msgaction::kDone);
  EXPECT_EQ(phone.WithState([](nuvtest::PhoneState& s) { return s.sent.size(); }), 1u);
}

class GsmDeviceIrdaTest : public GsmDeviceFixture {
 protected:
  irdatest::ScopedIrdaDevices irda_;
};

TEST_F(GsmDeviceIrdaTest, APhoneBehindAnInfraredLinkIsConnectedReadAndSentThrough) {
  nuvtest::PhoneSim phone(TransportsPhoneState(), attest::QuietLine());
  irda_.AddPhone(0x4711, "Velmoran VX-1", phone);
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeIrda, "Infrared phone");
  line.SetParameters(0, 0);
  (void)Profile(line);
  CGSMPhoneDevice& device = Device();
  int port = -1;
  ASSERT_EQ(device.ConnectProfile(&port), 1);
  EXPECT_EQ(device.ReadProfileInt(profilekey::kProfileCheck), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 1);
  ReadPhoneBookAndSend(device, manager_, phone);
  device.Disconnect();
  EXPECT_EQ(irda_->connections(), 1);
}

}  // namespace
}  // namespace dravinsel::gsmtest
