// The real-phone device object over the transports other than a COM port:
// a simulated phone behind an infrared link and behind a TAPI modem line
// (on a fake COM port, and on a real pty) is connected, identified, its
// phone book read and a message sent through it, on virtual time; a data
// card on a TAPI line keeps its ring line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/clock/Clock.h"
#include "platform/serial/ComPortMap.h"
#include "testing/phonesim/PhonePty.h"

namespace dravinsel::gsmtest {
namespace {

// The tests put the same simulated phone behind different links, and only the link set-up and the
// line in the profile differ. The order is fixed: register the phone or modem with the fake link,
// store the profile, connect, use the device, disconnect, and then count what is still open.
// ReadPhoneBookAndSend is the common part and relies on the entries 1 and 3 set here.
nuvtest::PhoneState TransportsPhoneState() {
  nuvtest::PhoneState state;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  state.phoneBooks[0].entries[3] = {"0301234", "Carla"};
  return state;
}

// The phone book is read and a message sent through a connected device.
void ReadPhoneBookAndSend(CGSMPhoneDevice& device, FakeManager& manager, nuvtest::PhoneSim& phone) {
  // Without a connection this answers 0, so it also proves that the helper was given a connected
  // device. A failing ASSERT leaves only this helper, and the calling test goes on to its
  // Disconnect.
  ASSERT_EQ(device.SuspendPolling(), 1);
  ASSERT_EQ(device.ReadPhoneBook(1, 1, 250), 1);
  EXPECT_EQ(manager.entries, (std::vector<ReadEntry>{{1, 1, "Anna", "+4917012345"}, {1, 3, "Carla", "0301234"}}));
  CMessageRecord message = devtest::NewMessage(msgaction::kSend, 0, "Across the link");
  ASSERT_EQ(device.ProcessMessage(&message), 1);
  // The device reports the outcome in the caller's own record, whose action goes from kSend to
  // kDone. The count of sent messages below confirms it from the phone's side.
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
  // The line carries neither the id 0x4711 nor the name under which the phone was added, so the
  // connection has to find the phone without them.
  line.SetParameters(0, 0);
  (void)Profile(line);
  CGSMPhoneDevice& device = Device();
  int port = -1;
  ASSERT_EQ(device.ConnectProfile(&port), 1);
  EXPECT_EQ(device.ReadProfileInt(profilekey::kProfileCheck), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 1);
  ReadPhoneBookAndSend(device, manager_, phone);
  device.Disconnect();
  // Read after Disconnect and still 1, so it counts links made and not links open: identifying,
  // reading and sending shared a single one.
  EXPECT_EQ(irda_->connections(), 1);
}

constexpr std::uint32_t kCardLineId = 0x00C0FFEE;

// The first parameter of a TAPI line is its permanent id, the second its COM port.
CNUVLine CardTapiLine(std::uint32_t permanentId, std::uint32_t port) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeTapi, "Data card");
  line.SetParameters(permanentId, port);
  return line;
}

class GsmDeviceTapiTest : public GsmDeviceFixture {
 protected:
  tapitest::ScopedTapiLines tapi_;
};

TEST_F(GsmDeviceTapiTest, APhoneBehindATapiLineIsConnectedReadAndSentThrough) {
  // The 6 must be the same for the phone, the modem and the profile, and it is also the port
  // ConnectProfile reports.
  nuvtest::PhoneSim& phone = Phone(TransportsPhoneState(), 6);
  tapi_.AddModem(kCardLineId, 6);
  (void)Profile(CardTapiLine(kCardLineId, 6));
  CGSMPhoneDevice& device = Device();
  int port = -1;
  ASSERT_EQ(device.ConnectProfile(&port), 1);
  EXPECT_EQ(port, 6);
  EXPECT_EQ(device.CheckProfileIdentity(), 1);
  EXPECT_EQ(device.ringLine(), nullptr) << "a phone is no data card";
  ReadPhoneBookAndSend(device, manager_, phone);
  device.Disconnect();
  EXPECT_EQ(tapi_->openLines(), 0);
}

TEST_F(GsmDeviceTapiTest, ALineNotFoundByItsIdConnectsNothing) {
  (void)Phone(TransportsPhoneState(), 6);
  tapi_.AddModem(kCardLineId, 6);
  (void)Profile(CardTapiLine(kCardLineId + 1, 6));
  CGSMPhoneDevice& device = Device();
  // The port in the profile is right and a phone answers there, but the id is one too high. The
  // port does not stand in for the id.
  EXPECT_EQ(device.ConnectProfile(nullptr), 0);
  EXPECT_EQ(tapi_->openLines(), 0);
}

TEST_F(GsmDeviceTapiTest, ADataCardKeepsARingLineThatTakesIncomingDataCalls) {
  nuvtest::PhoneState state = TransportsPhoneState();
  // This identity is what sets the test apart from the phone above, for which ringLine() stays
  // null.
  state.identity.manufacturer = "Novatel Wireless";
  state.identity.model = "Merlin U630 (55])";
  (void)Phone(state, 6);
  tapi_.AddModem(kCardLineId, 6);
  (void)Profile(CardTapiLine(kCardLineId, 6));
  CGSMPhoneDevice& device = Device();
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  CTAPIModemChannel* ring = device.ringLine();
  ASSERT_NE(ring, nullptr);
  EXPECT_NE(ring->lineHandle(), 0u);
  EXPECT_EQ(tapi_->openLines(), 2) << "the data call's line and the ring line";
  device.Disconnect();
  EXPECT_EQ(device.ringLine(), ring) << "the ring line outlives the connection";
  EXPECT_EQ(tapi_->openLines(), 1);

  const plat::tapi::HCall offered = tapi_->OfferCall(0);
  ASSERT_NE(offered, 0u);
  tapi_->Ring(0);
  tapi_->Ring(0);
  // The ring line takes the call some time after the rings, so the mode is polled with at most ten
  // pauses. The check after the loop fails if it never changed.
  for (int i = 0; i < 10 && tapi_->CallBearerMode(offered) != plat::tapi::kBearerPassThrough; ++i) plat::Sleep(10);
  EXPECT_EQ(tapi_->CallBearerMode(offered), plat::tapi::kBearerPassThrough);
}

TEST_F(GsmDeviceTapiTest, ATapiLineOverARealPtyWorksToo) {
  nuvtest::PhoneSim phone(TransportsPhoneState(), attest::QuietLine());
  // The server uses the phone, so the phone is declared first and destroyed last.
  nuvtest::PhonePty server(phone);
  plat::ComPortMap map;
  std::uint16_t com = 0;
  // The map chooses the port number, so the modem, the profile and the expected port all use com.
  ASSERT_EQ(map.AddDevice(server.slavePath(), &com), plat::err::Success);
  tapi_.AddModem(kCardLineId, com);
  (void)Profile(CardTapiLine(kCardLineId, com));
  CGSMPhoneDevice& device = Device();
  int port = -1;
  ASSERT_EQ(device.ConnectProfile(&port), 1);
  EXPECT_EQ(port, com);
  ReadPhoneBookAndSend(device, manager_, phone);
  device.Disconnect();
}

}  // namespace
}  // namespace dravinsel::gsmtest
