// The machine's modems as line devices (the modem class keys the modem
// installer writes), the speed a data call sets from the driver's block, and
// a line closed with LINE_CLOSE when its device goes away; on virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/clock/VirtualClock.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/tapi/CommHandles.h"
#include "platform/tapi/Tapi.h"
#include "platform/tapi/TapiProvider.h"
#include "platform/tapi/TapiRecords.h"
#include "testing/DataRootFixture.h"
#include "testing/VirtualTime.h"

namespace plat::tapi {
namespace {

// Writes modem entries into the registry, lets the provider turn them into lines, and checks what
// an application sees of them. Entries must be declared before Initialize, since the lines are
// counted there. The later tests tie fake devices to COM ports and follow a line through its call,
// the loss of its device and its closing. Registry, provider and virtual clock are set up afresh
// for each test.
class TapiModemsTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    clock_.emplace(VirtualClock::Options{});
    TapiProvider::Instance().Reset();
  }
  void TearDown() override {
    if (app_ != 0) (void)lineShutdown(app_);
    TapiProvider::Instance().Reset();
    // Teardown runs in the reverse order of SetUp: the application and the provider finish while
    // the virtual clock still exists, and the clock goes before the base fixture.
    clock_.reset();
    DataRootFixture::TearDown();
  }
  // A rate or identifier left out writes no value at all, so the provider's own choice can be
  // tested. A failed ASSERT here leaves only this helper; the calling test goes on.
  static void DeclareModem(const std::string& instance, const std::vector<std::pair<std::string, std::string>>& texts,
                           std::optional<std::uint32_t> dcbRate = std::nullopt,
                           std::optional<std::uint32_t> id = std::nullopt) {
    RegKey key = RegKey::Create(HKeyLocalMachine, std::string(TapiProvider::kModemClassKey) + "\\" + instance);
    ASSERT_TRUE(key);
    for (const auto& [name, value] : texts) ASSERT_EQ(key.SetString(name, value), 0u);
    if (dcbRate) {
      // The block is 28 bytes long, with its own length in the first four bytes and the rate in
      // the next four. For 115200 (0x1C200) a little-endian machine stores 00 C2 01 00 at offset
      // 4.
      RegBytes dcb(28, 0);
      const std::uint32_t length = 28;
      std::memcpy(dcb.data(), &length, 4);
      std::memcpy(dcb.data() + 4, &*dcbRate, 4);
      ASSERT_EQ(key.SetBinary("DCB", dcb), 0u);
    }
    if (id) {
      RegBytes bytes(4, 0);
      std::memcpy(bytes.data(), &*id, 4);
      ASSERT_EQ(key.SetBinary("ID", bytes), 0u);
    }
  }
  std::uint32_t Initialize() {
    LineInitializeExParams params{sizeof params, 0, 0, kInitUseEvent, 0, 0};
    std::uint32_t lines = 0;
    std::uint32_t version = 0x00020001;
    EXPECT_EQ(lineInitializeEx(&app_, 0, nullptr, "test", &lines, &version, &params), 0);
    return lines;
  }
  // Only the fixed part is returned by value. The record ends with this method, so both texts are
  // copied out first, and the offsets in the returned copy lead nowhere. The driver key follows 8
  // bytes of the device-specific block; a block no longer than that gives an empty key, because
  // the unsigned subtraction would wrap around.
  LineDevCaps Caps(std::uint32_t device, std::string* name, std::string* driverKey) {
    TapiRecord record = ReallocTapiStruct(nullptr, 4096, 0);
    auto* caps = reinterpret_cast<LineDevCaps*>(record.data());
    EXPECT_EQ(lineGetDevCaps(app_, device, 0x00020001, 0, caps), 0);
    *name = RecordText(record, caps->lineNameOffset, caps->lineNameSize);
    *driverKey = caps->devSpecificSize > 8 ? RecordText(record, caps->devSpecificOffset + 8, caps->devSpecificSize - 8) : "";
    return *caps;
  }
  std::string PortName(HLine line) {
    TapiRecord record = ReallocTapiStruct(nullptr, 256, 0);
    auto* id = reinterpret_cast<VarString*>(record.data());
    // The text is no possible port name, so a failed call shows up as a mismatch in the
    // comparison.
    if (lineGetID(line, 0, 0, kSelectLine, id, "comm/datamodem/portname") != 0) return "<none>";
    return RecordText(record, id->stringOffset, id->stringSize);
  }
  std::vector<LineMessage> TakeMessages() {
    std::vector<LineMessage> got;
    LineMessage m{};
    while (lineGetMessage(app_, &m, 0) == 0) got.push_back(m);
    return got;
  }

  std::optional<VirtualClock> clock_;
  HLineApp app_ = 0;
};

const std::string kModemKey = TapiProvider::kModemClassKey;

TEST_F(TapiModemsTest, TheModemsDeclaredInTheMachineHiveAreLines) {
  DeclareModem("0000", {{"FriendlyName", "Velmoran USB Modem"}, {"AttachedTo", "com3"}, {"UserInit", "+CGDCONT=1"}},
               115200, 0x2A2B2C2Du);
  DeclareModem("0001", {{"DriverDesc", "Generic Mobile"}, {"AttachedTo", "COM12"}});
  DeclareModem("0002", {{"FriendlyName", "Removed modem"}});                         // no port: no line
  DeclareModem("0003", {{"FriendlyName", "Parallel modem"}, {"AttachedTo", "LPT1"}});  // no COM port
  // Four entries give two lines, and the lines are numbered without gaps from 0, in the order of
  // the expected table below.
  ASSERT_EQ(Initialize(), 2u);

  struct ModemLineCase {
    std::string name, driverKey, portName;
    std::uint32_t permanentId, maxRate;
  };
  // The second modem shows what happens when values are absent: its name comes from DriverDesc,
  // its identifier is 0x00010001 and its rate 115200. The port name keeps the spelling of
  // AttachedTo, so "com3" stays in lower case.
  const std::vector<ModemLineCase> expected = {
      {"Velmoran USB Modem", kModemKey + "\\0000", "com3", 0x2A2B2C2Du, 115200},
      {"Generic Mobile", kModemKey + "\\0001", "COM12", 0x00010001u, 115200},
  };
  for (std::uint32_t device = 0; device < expected.size(); ++device) {
    const ModemLineCase& c = expected[device];
    SCOPED_TRACE(c.name);
    std::string name, driverKey;
    const LineDevCaps caps = Caps(device, &name, &driverKey);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(driverKey, c.driverKey);
    EXPECT_EQ(caps.permanentLineId, c.permanentId);
    EXPECT_EQ(caps.maxRate, c.maxRate);
    EXPECT_NE(caps.bearerModes & kBearerPassThrough, 0u);
    EXPECT_NE(caps.mediaModes & kMediaDataModem, 0u);
    HLine line = 0;
    // No COM port is registered in this test, so opening a line and asking for its port name must
    // work without the device.
    ASSERT_EQ(lineOpen(app_, device, &line, 0x00020001, 0, 1, kPrivilegeNone, kMediaUnknown, nullptr), 0);
    EXPECT_EQ(PortName(line), c.portName);
    EXPECT_EQ(lineClose(line), 0);
  }
}

TEST_F(TapiModemsTest, ADataCallSetsTheDriversSpeedOnThePort) {
  auto modem = FakeSerialDevice::Create("modem");
  FakeComPortRegistration com3(3, modem);
  // The rate differs from the 115200 that a modem without a block reports, so finding it on the
  // port proves that it came from the block.
  DeclareModem("0000", {{"FriendlyName", "Card"}, {"AttachedTo", "COM3"}}, 230400);
  ASSERT_EQ(Initialize(), 1u);
  HLine line = 0;
  ASSERT_EQ(lineOpen(app_, 0, &line, 0x00020001, 0, 5, kPrivilegeNone, kMediaDataModem, nullptr), 0);
  LineCallParams params{sizeof params, kBearerPassThrough, 0, 0, kMediaDataModem, 0, 0, 0};
  HCall call = 0;
  // Opening the line leaves the port alone; the call is what opens it and applies the rate, so the
  // device is checked only afterwards.
  ASSERT_GT(lineMakeCall(line, &call, "", 0, &params), 0);
  ASSERT_TRUE(modem->IsOpen());
  EXPECT_EQ(modem->dcb().baudRate, 230400u);
  EXPECT_EQ(lineClose(line), 0);
}

TEST_F(TapiModemsTest, AnUnpluggedModemsLineIsClosedWithLineClose) {
  auto modem = FakeSerialDevice::Create("modem");
  // Held in an optional so that the test can end the registration halfway through, which stands
  // for pulling the device out.
  std::optional<FakeComPortRegistration> com3(std::in_place, 3, modem);
  DeclareModem("0000", {{"FriendlyName", "USB Modem"}, {"AttachedTo", "COM3"}});
  DeclareModem("0001", {{"FriendlyName", "Other modem"}, {"AttachedTo", "COM4"}});  // never present
  ASSERT_EQ(Initialize(), 2u);
  HLine line = 0;
  ASSERT_EQ(lineOpen(app_, 0, &line, 0x00020001, 0, 77, kPrivilegeOwner, kMediaDataModem, nullptr), 0);
  HLine other = 0;
  ASSERT_EQ(lineOpen(app_, 1, &other, 0x00020001, 0, 78, kPrivilegeOwner, kMediaDataModem, nullptr), 0);
  EXPECT_TRUE(TapiProvider::Instance().WatchingPresence());

  // Three check intervals pass with the device in place, and none of them may produce a message.
  Sleep(3 * TapiProvider::kPresenceCheckMs);
  EXPECT_TRUE(TakeMessages().empty()) << "a present device keeps its line";
  com3.reset();  // unplugged
  nuvtest::VirtualStopwatch watch;
  LineMessage closed{};
  // The wait allows five intervals, but the message must come within one interval and one polling
  // step of the clock, counted from the unplugging.
  ASSERT_EQ(lineGetMessage(app_, &closed, 5 * TapiProvider::kPresenceCheckMs), 0);
  EXPECT_LE(watch.ElapsedMs(), TapiProvider::kPresenceCheckMs + VirtualClock::kPollStepMs);
  EXPECT_EQ(closed.messageId, kLineClose);
  EXPECT_EQ(closed.callbackInstance, 77u);
  // The message names the line by its handle, yet that handle is already invalid when the message
  // is read. An application can use it to find its own record, not to close the line.
  EXPECT_EQ(closed.device, line);
  EXPECT_EQ(lineClose(line), kLineErrInvalLineHandle) << "the line is gone";
  // The line that was never on a present port is not watched, and with no
  // watched line left the watcher ends.
  EXPECT_EQ(TapiProvider::Instance().openLines(), 1);
  Sleep(2 * TapiProvider::kPresenceCheckMs);
  EXPECT_FALSE(TapiProvider::Instance().WatchingPresence());
  // Neither a second message for the lost line nor one for the line on COM4 may have come in the
  // meantime.
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(lineClose(other), 0);
}

TEST_F(TapiModemsTest, ClosingTheLastWatchedLineStopsTheWatcher) {
  auto modem = FakeSerialDevice::Create("modem");
  FakeComPortRegistration com3(3, modem);
  DeclareModem("0000", {{"FriendlyName", "USB Modem"}, {"AttachedTo", "COM3"}});
  ASSERT_EQ(Initialize(), 1u);
  // Repeating the round shows that the watcher can start again after it has stopped. There is no
  // sleep after lineClose: the watcher must have ended by the time the call returns.
  for (int round = 0; round < 3; ++round) {
    HLine line = 0;
    ASSERT_EQ(lineOpen(app_, 0, &line, 0x00020001, 0, 1, kPrivilegeNone, kMediaUnknown, nullptr), 0);
    EXPECT_TRUE(TapiProvider::Instance().WatchingPresence());
    EXPECT_EQ(lineClose(line), 0);
    EXPECT_FALSE(TapiProvider::Instance().WatchingPresence());
  }
}

}  // namespace
}  // namespace plat::tapi
