// The main road once over the real serial path: the phone simulator behind a
// pseudo-terminal, the device object connecting the profile through termios,
// storing the identity, reading the phone book and the messages, sending a
// three-part message, deleting one, and polling beside it.
#include <gtest/gtest.h>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/serial/ComPortMap.h"
#include "testing/phonesim/PhonePty.h"

namespace dravinsel::gsmtest {
namespace {

class GsmDevicePtyTest : public GsmDeviceFixture {
 protected:
  // The profile on the COM number given to `server`'s pty, and a device
  // connected through it; *com is that number.
  CGSMPhoneDevice* ConnectedOver(const nuvtest::PhonePty& server, std::uint16_t* com) {
    plat::ComPortMap map;
    if (map.AddDevice(server.slavePath(), com) != plat::err::Success) return nullptr;
    (void)Profile(ComLine(*com));
    CGSMPhoneDevice& device = Device();
    int port = 0;
    if (device.ConnectProfile(&port) != 1 || port != *com) return nullptr;
    return &device;
  }
};

TEST_F(GsmDevicePtyTest, TheMainRoadWorksThroughARealSerialPort) {
  nuvtest::PhoneState state;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  state.phoneBooks[0].entries[2] = {"0301234", "Bernd"};
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  nuvtest::SmsMessage sms;
  sms.smsc = "+491710760000";
  sms.address = "+4917099887";
  sms.text = "Over the pty";
  ASSERT_TRUE(phone.IncomingMessage(sms).has_value());
  nuvtest::PhonePty server(phone);
  std::uint16_t com = 0;
  CGSMPhoneDevice* connected = ConnectedOver(server, &com);
  ASSERT_NE(connected, nullptr);
  CGSMPhoneDevice& device = *connected;
  EXPECT_EQ(device.ReadProfileInt(profilekey::kProfileCheck), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 1);

  ASSERT_EQ(device.SuspendPolling(), 1);
  ASSERT_EQ(device.ReadPhoneBook(1, 1, 250), 1);
  EXPECT_EQ(manager_.entries, (std::vector<ReadEntry>{{1, 1, "Anna", "+4917012345"}, {1, 2, "Bernd", "0301234"}}));
  ASSERT_EQ(device.ReadMessages(1), 1);
  ASSERT_EQ(manager_.messages.size(), 1u);
  EXPECT_EQ(manager_.messages[0].text, "Over the pty");

  CMessageRecord long_ = devtest::NewMessage(msgaction::kSend, 0, std::string(400, 'p'));
  const std::string first = "(1)";
  const std::string middle = "(2)";
  const std::string last = "(3)";
  long_.SetSubdivision(true, &first, &middle, &last);
  ASSERT_EQ(device.ProcessMessage(&long_), 1);
  EXPECT_EQ(long_.status, msgtype::kStoredSent);
  EXPECT_EQ(phone.WithState([](nuvtest::PhoneState& s) { return s.sent.size(); }), 3u);

  CMessageRecord gone = devtest::NewMessage(msgaction::kDelete);
  gone.memory = msgmemory::kSim;
  gone.position = manager_.messages[0].index;
  ASSERT_EQ(device.ProcessMessage(&gone), 1);
  EXPECT_EQ(gone.pendingAction, msgaction::kDone);
  EXPECT_TRUE(phone.WithState([](nuvtest::PhoneState& s) { return s.memories[0].messages.empty(); }));

  device.ResumePolling();
  EXPECT_EQ(device.GetPollThread()->ReadNow(), 1);
  ASSERT_TRUE(frame_->WaitFor(CGSMPhoneDevice::kPollMessage, 60000));
  const std::optional<plat::Message> end = frame_->WaitFor(CGSMPhoneDevice::kPollMessage, 60000);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->wParam, 1u);
  device_.reset();
}

// A network that confirms late: the message is sent once, reported sent, and
// the simulated network carries exactly one message.
TEST_F(GsmDevicePtyTest, ALateSendConfirmationIsOneSentMessage) {
  for (const std::uint32_t delayMs : {2000u, 5000u, 40000u}) {
    SCOPED_TRACE(delayMs);
    nuvtest::PhoneSettings settings = attest::QuietLine();
    settings.entryTiming["+CMGS"].latencyMs = delayMs;
    nuvtest::PhoneSim phone(nuvtest::PhoneState{}, settings);
    nuvtest::PhonePty server(phone);
    std::uint16_t com = 0;
    CGSMPhoneDevice* connected = ConnectedOver(server, &com);
    ASSERT_NE(connected, nullptr);
    CGSMPhoneDevice& device = *connected;
    ASSERT_EQ(device.SuspendPolling(), 1);

    CMessageRecord message = devtest::NewMessage(msgaction::kSend, 0, "Confirmed late");
    EXPECT_EQ(device.ProcessMessage(&message), 1);
    EXPECT_EQ(message.status, msgtype::kStoredSent);
    const std::vector<nuvtest::SentMessage> sent =
        phone.WithState([](nuvtest::PhoneState& s) { return s.sent; });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message.text, "Confirmed late");
    device.ResumePolling();
    device_.reset();
  }
}

}  // namespace
}  // namespace dravinsel::gsmtest
