// The infrared transport against the platform's simulated IrDA provider, with
// the phone simulator as the device behind the link, on virtual time; the
// device connection's infrared records end to end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/connection/DeviceConnection.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/transport/IRChannel.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

namespace irda = plat::irda;
using irdatest::ScopedIrdaDevices;

// Drives CIRChannel through Open, EnumDev and Connect in that order, then through reads and
// writes, and runs the same path again through CDeviceConnection. Each test places devices on the
// simulated provider held by the fixture, arms failures there where needed, and checks return
// values, virtual time and trace lines. The provider and the trace last for the whole test, so
// loops over cases clear the provider first and compare trace counts as differences.
class IrPortTest : public transporttest::TransportFixture {
 protected:
  ScopedIrdaDevices irda_;
};

// Bytes are appended one at a time because a string built from a literal would end at the first
// 0x00, and most of the parameter lists start with or contain one.
std::string IrParams(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST_F(IrPortTest, NoDeviceInRangeGivesNoneAfterOneSecondAndTwoQueries) {
  CIRChannel port(log());
  ASSERT_EQ(port.Open(), 1);
  // Started after Open, so the 1000 ms measured below belong to EnumDev alone.
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(port.EnumDev(), 0u);
  EXPECT_VIRTUAL_ELAPSED(watch, 1000);
  EXPECT_EQ(irda_->enumQueries(), 2);
  EXPECT_EQ(port.Connect(0), 0);
}

struct IrdaParameterCase {
  const char* name;
  std::string parameters;
  bool connects;
};

// IrCOMM parameters as devices announce them: identifier, length, value.
TEST_F(IrPortTest, ConnectsOnlyWhereTheParametersOfferNineWire) {
  // A parameter counts only if its whole value is present. In 01 01 01 00 01 06 the first three
  // bytes are skipped by their length, then identifier 0 gives 06, which contains the 9-wire bit
  // 04; 03 does not. In 01 09 00 01 04 the length 9 runs past the three bytes left, so the 04
  // there must not be taken for a service type.
  const std::vector<IrdaParameterCase> cases = {
      {"nine-wire first", IrParams({0x00, 0x01, 0x04}), true},
      {"service type after the port type", IrParams({0x01, 0x01, 0x01, 0x00, 0x01, 0x06}), true},
      {"three-wire raw and cooked only", IrParams({0x00, 0x01, 0x03, 0x01, 0x01, 0x01}), false},
      {"port type only", IrParams({0x01, 0x01, 0x01}), false},
      {"length past the end hides a nine-wire byte", IrParams({0x01, 0x09, 0x00, 0x01, 0x04}), false},
      {"service type without a value", IrParams({0x01, 0x01, 0x01, 0x00, 0x00}), false},
      {"service type cut after its length", IrParams({0x01, 0x01, 0x01, 0x00, 0x01}), false},
      {"too short to hold a parameter", IrParams({0x00, 0x01}), false},
  };
  for (const IrdaParameterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Connect(0) takes the first device listed, so the device of the previous case has to be gone.
    irda_->Clear();
    nuvtest::PhoneSim phone;
    irda::SimulatedDevice device;
    device.deviceId = 0x51;
    device.name = "Phone";
    device.iasParameters = c.parameters;
    device.stream = std::make_shared<irdatest::PhoneOverIrda>(phone);
    irda_->AddDevice(device);
    const std::size_t linesBefore = trace().Lines().size();
    CIRChannel port(log());
    ASSERT_EQ(port.Open(), 1);
    ASSERT_EQ(port.EnumDev(), 1u);
    // Counted after EnumDev because listing a device writes trace lines itself; from here on, a
    // new line could only come from Connect.
    const std::size_t listed = trace().Lines().size();
    EXPECT_EQ(port.Connect(0), c.connects ? 1 : 0);
    // A refused device shows zero connections: the parameters are judged before the link is
    // attempted.
    EXPECT_EQ(irda_->connections(), c.connects ? 1 : 0);
    if (c.connects) {
      EXPECT_TRUE(irda_->lastConnectNineWire());
    }
    EXPECT_EQ(trace().Lines().size(), listed) << "a device without 9-wire is no error";
    EXPECT_GT(listed, linesBefore);
  }
}

TEST_F(IrPortTest, AnIasAnswerThatIsNoOctetSequenceIsRefusedQuietly) {
  nuvtest::PhoneSim phone;
  irda::SimulatedDevice device;
  device.deviceId = 7;
  device.name = "Text IAS";
  device.iasType = irda::kIasAttribStr;
  // The same bytes connect in the parameter cases, so the refusal here can only come from the
  // attribute type.
  device.iasParameters = IrParams({0x00, 0x01, 0x04});
  device.stream = std::make_shared<irdatest::PhoneOverIrda>(phone);
  irda_->AddDevice(device);
  CIRChannel port(log());
  ASSERT_EQ(port.Open(), 1);
  ASSERT_EQ(port.EnumDev(), 1u);
  EXPECT_EQ(port.Connect(0), 0);
  EXPECT_EQ(trace().Count("CIRPort::Connect"), 0u);
}

// The buffer is a 4-byte count followed by the records, and the two numbers are independent so
// that the header can lie. RawDeviceList(5, 2) gives a header of 5 followed by only Dev0 and Dev1.
std::string RawDeviceList(std::uint32_t count, std::uint32_t records) {
  std::string bytes(4 + records * sizeof(irda::DeviceInfo), '\0');
  std::memcpy(bytes.data(), &count, 4);
  for (std::uint32_t i = 0; i < records; ++i) {
    irda::DeviceInfo info{};
    info.deviceId[0] = static_cast<std::uint8_t>(i + 1);
    const std::string name = "Dev" + std::to_string(i);
    // The name is copied without its terminator; the zeroed record supplies it.
    std::memcpy(info.deviceName, name.data(), name.size());
    std::memcpy(bytes.data() + 4 + i * sizeof info, &info, sizeof info);
  }
  return bytes;
}

// A stack or peer that claims more devices than the list holds.
TEST_F(IrPortTest, TheDeviceCountIsBoundedByTheListAndItsBytes) {
  struct RawListCase {
    const char* name;
    std::uint32_t count;
    std::uint32_t records;
    // The smallest of the claimed count, the records received and sixteen: 17 claimed with 17
    // records gives 16, and 5 claimed with 2 records gives 2.
    std::uint32_t listed;
  };
  const std::vector<RawListCase> cases = {
      {"seventeen claimed, the buffer holds sixteen", 17, 17, 16},
      {"a huge count", 0xFFFFFFFFu, 16, 16},
      {"five claimed, two records came", 5, 2, 2},
      {"one claimed, one came", 1, 1, 1},
  };
  for (const RawListCase& c : cases) {
    SCOPED_TRACE(c.name);
    irda_->Clear();
    irda_->SetRawDeviceList(RawDeviceList(c.count, c.records));
    CIRChannel port(log());
    ASSERT_EQ(port.Open(), 1);
    EXPECT_EQ(port.EnumDev(), c.listed);
    // The last listed index must still have its name and the next one must give an empty string.
    // No case lists zero devices, which would make the unsigned subtraction wrap.
    EXPECT_EQ(port.GetDeviceName(c.listed - 1), "Dev" + std::to_string(c.listed - 1));
    EXPECT_EQ(port.GetDeviceName(c.listed), "");
  }
}

TEST_F(IrPortTest, ReadsAndWritesReachThePhoneAndReadsEndAtTheTimeout) {
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  irda_.AddPhone(0x99, "Nokia IR", phone);
  CIRChannel port(log());
  ASSERT_EQ(port.Open(), 1);
  ASSERT_EQ(port.EnumDev(), 1u);
  EXPECT_EQ(port.GetDeviceName(0), "Nokia IR");
  ASSERT_EQ(port.Connect(0), 1);
  EXPECT_EQ(port.IsIrDA(), 1);
  EXPECT_EQ(port.IsSerial(), 0);
  EXPECT_EQ(port.IsOpen(), 1);

  EXPECT_EQ(port.WriteString(""), 1);
  ASSERT_EQ(port.WriteString("AT\r"), 1);
  char buffer[64];
  ASSERT_NE(port.Read(buffer, sizeof buffer, nullptr), 0);
  EXPECT_NE(std::string(buffer).find("OK"), std::string::npos);

  // Filled with a non-zero byte so that the zero found in buffer[0] after the timed-out read must
  // have been written by that read.
  std::memset(buffer, 'x', sizeof buffer);
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(port.Read(buffer, sizeof buffer, nullptr), 0);
  EXPECT_VIRTUAL_ELAPSED(watch, 3000);
  EXPECT_EQ(buffer[0], '\0');
  // The setter returns the value it replaces, which confirms that the 3000 ms measured above was
  // the time-out in force.
  EXPECT_EQ(port.SetReadTimeout(500), 3000);
  watch.Restart();
  // Starts at 7 so that the zero expected below has to be stored by Read.
  std::uint32_t count = 7;
  EXPECT_EQ(port.Read(buffer, sizeof buffer, &count), 0);
  EXPECT_VIRTUAL_ELAPSED(watch, 500);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(port.Read(buffer, 1, nullptr), 0) << "no room for a byte and the zero";
}

TEST_F(IrPortTest, FailingSocketCallsAreTracedAndAnswerZero) {
  struct FailingCallCase {
    irda::IrdaCall call;
    // Two calls share the name getsockopt, so the trace alone does not tell the device listing
    // from the IAS query.
    const char* function;
  };
  const std::vector<FailingCallCase> cases = {
      {irda::IrdaCall::OpenSocket, "WSASocket"},
      {irda::IrdaCall::EnumDevices, "getsockopt"},
      {irda::IrdaCall::IasQuery, "getsockopt"},
      {irda::IrdaCall::SetSockOpt, "setsockopt"},
      {irda::IrdaCall::Connect, "connect"},
  };
  for (const FailingCallCase& c : cases) {
    SCOPED_TRACE(c.function);
    irda_->Clear();
    nuvtest::PhoneSim phone;
    irda_.AddPhone(0x42, "Phone", phone);
    // Arms a single failure, and does so before the port exists because the first case already
    // fails while the port is being set up.
    irda_->FailNext(c.call, irda::kWsaETimedOut);
    const std::size_t before = trace().Count(std::string("Function ") + c.function);
    CIRChannel port(log());
    // The && chain stops at the first step that fails, so later steps cannot add trace lines of
    // their own to the one expected.
    const bool done = port.Open() == 1 && port.EnumDev() == 1 && port.Connect(0) == 1;
    EXPECT_FALSE(done);
    EXPECT_EQ(trace().Count(std::string("Function ") + c.function), before + 1);
    port.Close();
    EXPECT_EQ(port.IsOpen(), 0);
  }
  // The port stays usable after a failure.
  irda_->Clear();
  nuvtest::PhoneSim phone;
  irda_.AddPhone(0x42, "Phone", phone);
  CIRChannel port(log());
  irda_->FailNext(irda::IrdaCall::Connect, irda::kWsaEConnRefused);
  ASSERT_EQ(port.Open(), 1);
  ASSERT_EQ(port.EnumDev(), 1u);
  EXPECT_EQ(port.Connect(0), 0);
  // Connect is repeated without a new Open or EnumDev: a refused link leaves the socket layer and
  // the device list usable.
  EXPECT_EQ(port.Connect(0), 1);
}

CNUVLine IrdaLine(std::uint32_t deviceIndex) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeIrda, "Infrared phone");
  line.SetParameters(deviceIndex, 0);
  return line;
}

TEST_F(IrPortTest, AnInfraredRecordOpensAndIdentifiesThePhoneAtItsIndex) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Nokia";
  state.identity.model = "6310i";
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  nuvtest::PhoneSim other;
  // The device at index 0 offers no 9-wire service, so opening the wrong index would fail instead
  // of passing unnoticed.
  irda_.AddPhone(0x10, "Other", other, IrParams({0x00, 0x01, 0x02}));
  irda_.AddPhone(0x11, "Nokia 6310i", phone);
  CDeviceConnection connection(log(), IrdaLine(1));
  // A value no success gives, so Open has to store the zero itself.
  plat::ErrorCode code = 99;
  IPortChannel* port = connection.Open(&code);
  ASSERT_NE(port, nullptr) << code;
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(port->IsIrDA(), 1);
  EXPECT_EQ(connection.identity().identified, 1);
  EXPECT_EQ(connection.identity().manufacturer, "Nokia");
  connection.Close();
  EXPECT_EQ(connection.transport(), nullptr);
}

TEST_F(IrPortTest, AnInfraredRecordThatCannotOpenGivesItsCode) {
  struct IrdaOpenCase {
    const char* name;
    bool deviceInRange;
    std::optional<irda::IrdaCall> failing;
    std::uint32_t deviceIndex;
    plat::ErrorCode code;
  };
  // The code tells how far the opening got: no socket layer or socket, an empty device list, or a
  // listed device that could not be linked. Index 3 with one device in range belongs to the last
  // group.
  const std::vector<IrdaOpenCase> cases = {
      {"no socket layer", true, irda::IrdaCall::Startup, 0, CDeviceConnection::kNoTransportLayer},
      {"no socket", true, irda::IrdaCall::OpenSocket, 0, CDeviceConnection::kNoTransportLayer},
      {"nothing in range", false, std::nullopt, 0, plat::err::FileNotFound},
      {"the link is refused", true, irda::IrdaCall::Connect, 0, plat::err::NotReady},
      {"an index beyond the list", true, std::nullopt, 3, plat::err::NotReady},
  };
  for (const IrdaOpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    irda_->Clear();
    nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
    if (c.deviceInRange) irda_.AddPhone(0x20, "Phone", phone);
    // Each armed failure uses the same socket error, so the differing codes expected come from the
    // step that failed and not from the error itself.
    if (c.failing) irda_->FailNext(*c.failing, irda::kWsaENetDown);
    CDeviceConnection connection(log(), IrdaLine(c.deviceIndex));
    plat::ErrorCode code = 0;
    EXPECT_EQ(connection.Open(&code), nullptr);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(connection.transport(), nullptr);
  }
}

TEST_F(IrPortTest, ACodeSentOverInfraredIsMaskedInBothDumpDirections) {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  // With echo on, the phone sends the command back, which brings the code into the read dump as
  // well as the write dump.
  settings.line.echo = true;
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, settings);
  irda_.AddPhone(0x30, "Phone", phone);
  CIRChannel port(log());
  ASSERT_EQ(port.Open(), 1);
  ASSERT_EQ(port.EnumDev(), 1u);
  ASSERT_EQ(port.Connect(0), 1);
  ASSERT_EQ(port.WriteString("AT+CPIN=\"4711\"\r"), 1);
  char buffer[128];
  (void)port.Read(buffer, sizeof buffer, nullptr);
  for (const std::string& line : trace().Lines()) EXPECT_EQ(line.find("4711"), std::string::npos) << line;
}

}  // namespace
}  // namespace dravinsel
