// The connection manager's infrared port against the platform's simulated
// IrDA stack, on virtual time: nothing in range (two requests about 2 s
// apart), a machine without an IrDA layer, devices whose IrCOMM parameters
// do or do not offer 9-wire (wherever the service type stands, with lengths
// that run past the end), device lists whose count says more than is
// there, and the AT channel talking to the phone simulator over the link
// with SIM codes hidden in the trace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connect/device/ATPhoneChannel.h"
#include "connect/device/IRChannel.h"
#include "connect/device/tests/DeviceFixture.h"
#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

namespace irda = plat::irda;

// The count and the number of records are separate so that a list can claim more devices than it
// holds. IrdaListBytes(40, 2) gives four count bytes saying 40, then two whole records.
std::string IrdaListBytes(std::uint32_t count, std::size_t records) {
  std::string bytes(4 + records * sizeof(irda::DeviceInfo), '\0');
  std::memcpy(bytes.data(), &count, 4);
  for (std::size_t i = 0; i < records; ++i) {
    irda::DeviceInfo info{};
    const auto id = static_cast<std::uint32_t>(0x100 + i);
    std::memcpy(info.deviceId, &id, 4);
    const std::string name = "Phone " + std::to_string(i);
    // The name is copied without its terminator; the zeroed record supplies one as long as the
    // name stays shorter than the field.
    std::memcpy(info.deviceName, name.data(), name.size());
    std::memcpy(bytes.data() + 4 + i * sizeof info, &info, sizeof info);
  }
  return bytes;
}

class IrdaPortTest : public devicetest::DeviceFixture {
 protected:
  dravinsel::irdatest::ScopedIrdaDevices irda_;
  nuvtest::PhoneSim phone_{nuvtest::PhoneState{}, QuietIrdaPhone()};

  static nuvtest::PhoneSettings QuietIrdaPhone() {
    nuvtest::PhoneSettings settings;
    settings.line.echo = false;
    return settings;
  }
};

TEST_F(IrdaPortTest, NothingInRangeIsAskedTwiceAboutTwoSecondsInAll) {
  CIRChannel port(log());
  ASSERT_EQ(port.Open(), 1);
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(port.EnumDev(), 0u);
  EXPECT_EQ(irda_->enumQueries(), 2);
  // Two queries and at least two pauses mean that the second empty answer is waited out as well,
  // not just the gap between the queries.
  EXPECT_GE(Elapsed() - start, 2 * CIRPort::kEnumPauseMs);
  EXPECT_LT(Elapsed() - start, 2 * CIRPort::kEnumPauseMs + 500);
  EXPECT_EQ(port.Connect(0), 0);
}

TEST_F(IrdaPortTest, ADeviceInRangeIsListedAtOnceWithItsName) {
  irda_.AddPhone(0x42, "Phone of Ann", phone_);
  CIRChannel port(log());
  ASSERT_EQ(port.Open(), 1);
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(port.EnumDev(), 1u);
  // On virtual time a single pause would show here, so exactly 0 means the first answer ended the
  // search.
  EXPECT_EQ(Elapsed() - start, 0u);
  EXPECT_EQ(irda_->enumQueries(), 1);
  EXPECT_EQ(port.GetDeviceName(0), "Phone of Ann");
  EXPECT_EQ(TraceCount("D2 IRDev  0 : Phone of Ann"), 1u) << Trace();
}

TEST_F(IrdaPortTest, WithoutAnIrdaLayerThePortDoesNotOpen) {
  irda_->SetStackPresent(false);
  CIRChannel port(log());
  EXPECT_EQ(port.Open(), 0);
  EXPECT_FALSE(port.IsSocketValid());
  EXPECT_EQ(TraceCount("Error method CIRPort::Open / Function WSAStartup"), 1u) << Trace();
  port.Close();  // nothing to clean up: the layer never started
  // Cleanup fails when no start-up is outstanding, so its error here shows that the failed Open
  // holds no reference to the layer.
  EXPECT_EQ(irda::Cleanup(), irda::kSocketError);
}

TEST_F(IrdaPortTest, OnlyADeviceOfferingNineWireIrcommIsConnected) {
  struct NineWireCase {
    const char* name;
    std::uint32_t type;
    // Filled with an explicit length below, since the parameters contain zero bytes that would end
    // a plain C string.
    std::string parameters;
    bool connects;
  };
  // A parameter is an id byte, a length byte and that many value bytes. Id 0 is the service type,
  // whose bit 0x04 offers 9-wire: the value 0x06 has it, 0x03 does not. In the case with the
  // hidden service type the length 9 exceeds the 4 bytes left, so the 00 01 04 at the end must not
  // count as a parameter of its own. The literal is split before COM1 because \x04 followed by C
  // would be read as one hex escape.
  const NineWireCase cases[] = {
      {"service type first", irda::kIasAttribOctetSeq, irda::NineWireParameters(), true},
      {"service type after the port type and the fixed port name", irda::kIasAttribOctetSeq,
       std::string("\x01\x01\x01\x02\x04" "COM1" "\x00\x01\x04", 12), true},
      {"a second service type parameter offers it", irda::kIasAttribOctetSeq,
       std::string("\x00\x01\x02\x00\x01\x06", 6), true},
      {"3-wire only", irda::kIasAttribOctetSeq, std::string("\x00\x01\x03\x01\x01\x01", 6), false},
      {"service type without a value byte", irda::kIasAttribOctetSeq, std::string("\x00\x00\x01\x01\x01", 5), false},
      {"a length past the end hides a later service type", irda::kIasAttribOctetSeq,
       std::string("\x01\x09\x01\x00\x01\x04", 6), false},
      {"the service type's value cut off", irda::kIasAttribOctetSeq, std::string("\x01\x01\x01\x00\x02\x04", 6),
       false},
      {"fewer than 3 octets", irda::kIasAttribOctetSeq, std::string("\x00\x01", 2), false},
      {"the parameters as a text", irda::kIasAttribStr, irda::NineWireParameters(), false},
      {"no IrCOMM entry", irda::kIasAttribNoAttrib, {}, false},
  };
  for (const NineWireCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clear also sets the connection count back, which is why each accepted device can expect
    // exactly 1 below.
    irda_->Clear();
    irda::SimulatedDevice device;
    device.deviceId = 0x77;
    device.name = "Phone";
    device.iasType = c.type;
    device.iasParameters = c.parameters;
    // Devices that will be refused get a working stream too, so that a refusal comes from the IAS
    // answer and not from a missing phone.
    device.stream = std::make_shared<dravinsel::irdatest::PhoneOverIrda>(phone_);
    irda_->AddDevice(device);
    // Marks where this case's trace begins, so that lines of earlier cases are not searched.
    const std::size_t before = TraceLines().size();
    CIRChannel port(log());
    ASSERT_EQ(port.Open(), 1);
    ASSERT_EQ(port.EnumDev(), 1u);
    EXPECT_EQ(port.Connect(0), c.connects ? 1 : 0);
    EXPECT_EQ(irda_->connections(), c.connects ? 1 : 0);
    if (c.connects) {
      EXPECT_TRUE(irda_->lastConnectNineWire());
    }
    // Refusing a device that is not ours writes nothing; only an IAS query
    // the stack fails is an error.
    const std::vector<std::string> lines = TraceLines();
    for (std::size_t i = before; i < lines.size(); ++i) {
      if (c.type != irda::kIasAttribNoAttrib) {
        EXPECT_EQ(lines[i].find("CIRPort::Connect"), std::string::npos) << lines[i];
      }
    }
  }
}

TEST_F(IrdaPortTest, TheDeviceCountNeverGoesPastTheRecordsThatCame) {
  struct DeviceCountCase {
    const char* name;
    std::string list;
    std::uint32_t listed;
  };
  // A record counts only when it is whole: the 14 extra bytes behind one record add nothing, and
  // two bytes are too few even for the four-byte count.
  const DeviceCountCase cases[] = {
      {"two records, as counted", IrdaListBytes(2, 2), 2},
      {"a count of 40 with two records", IrdaListBytes(40, 2), 2},
      {"a count of 40 with a buffer full of records", IrdaListBytes(40, 16), 16},
      {"a count of 3 with one record and a half", IrdaListBytes(3, 1) + std::string(14, 'x'), 1},
      {"no count at all", std::string("\x01\x00", 2), 0},
  };
  for (const DeviceCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    irda_->Clear();
    irda_->SetRawDeviceList(c.list);
    CIRChannel port(log());
    ASSERT_EQ(port.Open(), 1);
    EXPECT_EQ(port.EnumDev(), c.listed);
    // The index is held to the records that came, not to the claimed count: with a count of 40 and
    // two records, index 2 is refused.
    EXPECT_EQ(port.Connect(c.listed), 0);  // past the list
    if (c.listed > 0) {
      EXPECT_EQ(port.GetDeviceName(c.listed - 1), "Phone " + std::to_string(c.listed - 1));
    }
    EXPECT_EQ(port.GetDeviceName(c.listed), "");
  }
}

TEST_F(IrdaPortTest, FailingSocketCallsAreTracedWithTheirFunction) {
  struct SocketFailureCase {
    irda::IrdaCall call;
    const char* trace;
  };
  // Device listing and the IAS query both go through getsockopt, so the method name in the trace
  // is what tells them apart.
  const SocketFailureCase cases[] = {
      {irda::IrdaCall::OpenSocket, "W2 Error method CIRPort::Open / Function WSASocket"},
      {irda::IrdaCall::EnumDevices, "W2 Error method CIRPort::EnumDev / Function getsockopt"},
      {irda::IrdaCall::IasQuery, "E2 Error method CIRPort::Connect / Function getsockopt"},
      {irda::IrdaCall::SetSockOpt, "E2 Error method CIRPort::Connect / Function setsockopt"},
      {irda::IrdaCall::Connect, "E2 Error method CIRPort::Connect / Function connect"},
  };
  for (const SocketFailureCase& c : cases) {
    SCOPED_TRACE(c.trace);
    irda_->Clear();
    irda_.AddPhone(0x42, "Phone", phone_);
    irda_->FailNext(c.call, irda::kWsaETimedOut);
    CIRChannel port(log());
    // The calls are chained so that the sequence stops at the step that was made to fail, and no
    // later step runs on a port that is not ready.
    const bool connected = port.Open() == 1 && port.EnumDev() == 1 && port.Connect(0) == 1;
    EXPECT_FALSE(connected);
    EXPECT_EQ(TraceCount(c.trace), 1u) << Trace();
  }
}

TEST_F(IrdaPortTest, TheAtChannelTalksToThePhoneOverTheLinkAndHidesSimCodes) {
  irda_.AddPhone(0x42, "Phone of Ann", phone_);
  CIRChannel port(log());
  ASSERT_EQ(port.Open(), 1);
  ASSERT_EQ(port.EnumDev(), 1u);
  ASSERT_EQ(port.Connect(0), 1);
  EXPECT_EQ(port.IsIrDA(), 1);
  EXPECT_EQ(port.IsSerial(), 0);
  // The answer depends on the link being up: it is 1 here and 0 after the Close at the end.
  EXPECT_EQ(port.CanChangeSpeed(), 1);
  CATPhoneChannel at(&port);
  ASSERT_EQ(at.Synchronise(true), 1);
  DeviceIdentity identity;
  EXPECT_EQ(at.Identify(&identity), 1);
  EXPECT_FALSE(identity.manufacturer.empty());
  // A code goes out as text and as bytes; neither shows in the trace.
  EXPECT_EQ(port.WriteString("AT+CPIN=\"4711\"\r"), 1);
  // This form carries two codes, the PUK and the new PIN, and both have to be hidden.
  const std::string puk = "AT+CPIN=\"97531864\",\"2468\"\r";
  EXPECT_EQ(port.WriteBytes(puk.data(), static_cast<std::uint32_t>(puk.size())), 1);
  char answer[64];
  (void)port.Read(answer, sizeof answer, nullptr);
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("4711"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("97531864"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("2468"), std::string::npos) << trace;
  // The same PIN as a hex dump: the characters 4, 7, 1 and 1 are the bytes 34 37 31 31.
  EXPECT_EQ(trace.find("34 37 31 31"), std::string::npos) << trace;
  port.Close();
  EXPECT_EQ(port.CanChangeSpeed(), 0);
}

TEST_F(IrdaPortTest, AReadWithNothingComingEndsAfterTheReadTimeOut) {
  irda_.AddPhone(0x42, "Phone", phone_);
  CIRChannel port(log());
  ASSERT_EQ(port.Open(), 1);
  ASSERT_EQ(port.EnumDev(), 1u);
  ASSERT_EQ(port.Connect(0), 1);
  struct ReadTimeoutCase {
    std::uint16_t timeout;
  };
  // The order matters because both rows use one port. The 0 row leaves the default alone, and the
  // 250 row expects SetReadTimeout to return that default as the previous value.
  for (const ReadTimeoutCase c : {ReadTimeoutCase{0}, ReadTimeoutCase{250}}) {
    if (c.timeout != 0) {
      EXPECT_EQ(port.SetReadTimeout(c.timeout), CIRPort::kDefaultReadTimeoutMs);
    }
    const std::uint32_t expected = c.timeout != 0 ? c.timeout : CIRPort::kDefaultReadTimeoutMs;
    char buffer[16];
    std::uint32_t count = 0;
    const std::uint64_t start = Elapsed();
    EXPECT_EQ(port.Read(buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_GE(Elapsed() - start, expected);
  }
  port.ResetDefaults();
  EXPECT_EQ(port.portReadTimeout(), CIRPort::kDefaultReadTimeoutMs);
}

TEST_F(IrdaPortTest, CloseOnANeverOpenedPortDoesNothingAndOnAnOpenOneCleansUp) {
  CIRChannel idle(log());
  idle.Close();
  EXPECT_EQ(TraceCount("CIRPort"), 0u) << Trace();
  {
    CIRChannel port(log());
    ASSERT_EQ(port.Open(), 1);
    port.Close();
    port.Close();
  }
  // Every start-up of the socket layer was matched by a clean-up.
  EXPECT_EQ(irda::Cleanup(), irda::kSocketError);
  // The error code separates a layer that is not started from a clean-up that failed for another
  // reason.
  EXPECT_EQ(irda::LastSocketError(), irda::kWsaNotInitialised);
}

}  // namespace
}  // namespace nuvgprs
