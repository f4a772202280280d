// The device connection on every kind of line, on virtual time: a COM line
// on the phone simulator behind a real pty (at 57600, at the line's speed,
// at the override; a port held by another program) and a silent modem, TAPI
// lines (no such line before any lock wait; a declared modem on the port of
// a simulated phone), infrared lines through the simulated IrDA stack (with
// and without an IrDA layer), and the lines that open nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "connect/device/ATPhoneChannel.h"
#include "connect/device/DeviceConnection.h"
#include "connect/device/GPRSInfoGeneric.h"
#include "connect/device/IRChannel.h"
#include "connect/device/NUVLine.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/TAPIModemChannel.h"
#include "connect/device/WaitSerialMutex.h"
#include "connect/device/tests/DeviceFixture.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/tapi/TapiProvider.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

// The tests build a line record, hand it to a CDeviceConnection and compare the returned channel,
// the code written through the pointer and what the far side saw, such as port writes, infrared
// connections or trace lines. The shared fixture owns a phone simulator and the terminal in front
// of it; two fixtures derived from it add TAPI lines and infrared devices. Where a phone answers,
// GPRSInfo_Generic can then identify it over the same channel, which shows that the channel still
// works after the opening. Ports and phones held as locals are declared ahead of the connection,
// so they are destroyed after it.
CNUVLine ConnectionComLine(std::uint32_t port, std::uint32_t speed) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "Phone");
  line.SetComDevice(port, speed);
  return line;
}

CNUVLine ConnectionLineOfType(std::int32_t type) {
  CNUVLine line;
  // For kTypeNone the record stays as constructed, so that case covers a line nobody has set.
  // Other values, even an unknown one such as 9, go through SetTypeAndName.
  if (type != nuvline::kTypeNone) line.SetTypeAndName(type, "Device");
  return line;
}

nuvtest::PhoneSettings PhoneListeningAt(std::uint32_t speed) {
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.requiredLineSpeed = speed;
  return settings;
}

class DeviceConnectionTest : public devicetest::DeviceFixture {
 protected:
  void TearDown() override {
    // The pty was built on *phone_, so it has to go before the simulator does; the base fixture is
    // torn down last.
    pty_.reset();
    phone_.reset();
    DeviceFixture::TearDown();
  }
  // A phone behind a pty, reached as a COM port; its number.
  std::uint16_t PhoneBehindPty(nuvtest::PhoneSettings settings, nuvtest::PhoneState state = {}) {
    // A test may call this once per round. Assigning phone_ destroys the previous simulator, so
    // the pty that refers to it must be dropped first.
    pty_.reset();
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), std::move(settings));
    pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
    std::uint16_t number = 0;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot stand
    // in a function that returns a number.
    EXPECT_EQ(plat::ComPortMap().AddDevice(pty_->slavePath(), &number), plat::err::Success);
    return number;
  }
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
};

TEST_F(DeviceConnectionTest, AComLineOnAPtyRunsAtTheOverrideTheLinesSpeedOr57600) {
  struct ComSpeedCase {
    const char* name;
    std::uint32_t recorded;
    std::uint32_t override;
    std::uint32_t expected;
  };
  // A non-zero override wins, then a non-zero recorded speed, then 57600. In the last row 115200
  // is recorded and 38400 is the override, so the phone listens at 38400 and hears nothing at the
  // recorded speed.
  const ComSpeedCase cases[] = {
      {"no speed recorded", 0, 0, 57600},
      {"the line's speed", 115200, 0, 115200},
      {"the override", 115200, 38400, 38400},
  };
  for (const ComSpeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The phone only hears the speed it is set to, so a wrong one fails.
    const std::uint16_t com = PhoneBehindPty(PhoneListeningAt(c.expected));
    CDeviceConnection connection(log(), ConnectionComLine(com, c.recorded));
    connection.SetSpeedOverride(c.override);
    // Starts at a value no row expects, so the check for 0 below passes only if Open really wrote
    // the code.
    std::uint32_t code = 99;
    IPortChannel* channel = connection.Open(&code);
    ASSERT_NE(channel, nullptr) << code;
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(channel, connection.channel());
    EXPECT_EQ(connection.GetPort(), com);
    EXPECT_EQ(connection.HasDevice(), 1);
    auto* serial = dynamic_cast<CSerialChannel*>(channel);
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->settings().dteSpeed, c.expected);
    EXPECT_EQ(serial->GetDTESpeed(), c.expected);
    // The channel carries the next commands.
    GPRSInfo_Generic part(channel);
    DeviceInfo info;
    EXPECT_EQ(part.IdentifyDevice(&info), 1);
    connection.Close();
    EXPECT_EQ(connection.channel(), nullptr);
  }
}

TEST_F(DeviceConnectionTest, ASilentModemGives21AndThePortIsClosedAgain) {
  // A port where nothing answers (the in-process port: the synchronisation
  // runs through all its steps on virtual time).
  attest::PhoneOnCom com4(4);
  {
    CDeviceConnection connection(log(), ConnectionComLine(4, 0));
    // Starts at the value a successful open reports, so the kNotReady expected below can only come
    // from Open.
    std::uint32_t code = 0;
    EXPECT_EQ(connection.Open(&code), nullptr);
    EXPECT_EQ(code, CDeviceConnection::kNotReady);
    EXPECT_EQ(connection.channel(), nullptr);
    // Writes on the port show that it was opened and spoken to, so the failure comes from the
    // silence and not from a port that never opened.
    EXPECT_GT(com4.device().writeCalls(), 0u);
    // Checked while the connection still exists: Open itself has to close the port on failure,
    // without waiting for Close or the destructor.
    EXPECT_FALSE(com4.device().IsOpen());
  }
  // Closed again: the port opens (exclusively) for the next one.
  CSerialChannel again(log(), 4);
  EXPECT_EQ(again.IsOpen(nullptr), 1);
}

TEST_F(DeviceConnectionTest, APortHeldByAnotherProgramGivesItsOpenError) {
  const std::uint16_t com = PhoneBehindPty(attest::QuietLine());
  CSerialChannel holder(log(), com);
  ASSERT_EQ(holder.IsOpen(nullptr), 1);
  // The holder already has the port, so this attempt fails at the opening, before any AT dialogue.
  // The port's own error must come through, not kNotReady as for a silent modem.
  CDeviceConnection connection(log(), ConnectionComLine(com, 0));
  std::uint32_t code = 0;
  EXPECT_EQ(connection.Open(&code), nullptr);
  EXPECT_EQ(code, plat::err::AccessDenied);
  plat::ErrorCode error = 0;
  // A further channel is refused with the same error, which shows that the failed attempt did not
  // take the port away from its holder.
  CSerialChannel third(log(), com);
  EXPECT_EQ(third.IsOpen(&error), 0);
  EXPECT_EQ(error, plat::err::AccessDenied);
}

TEST_F(DeviceConnectionTest, LinesWithoutAnOpenableDeviceOpenNothing) {
  struct NoDeviceCase {
    const char* name;
    CNUVLine line;
    bool openChannelToo;
    // The row with negative Functions expects kSuccess although no channel is returned, so a
    // caller must test the pointer and not rely on the code alone.
    std::uint32_t code;
  };
  // COM4 exists and could be opened, and the negative line names it. An opening by mistake would
  // therefore show up as writes or an open device.
  attest::PhoneOnCom com4(4);
  CNUVLine negative = ConnectionComLine(4, 0);
  {
    // A negative Functions value comes with the stored line.
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Line");
    // The operators point the way the data goes: >> stores the record in the key, << loads it
    // back. Functions must be changed between the two, or the store would overwrite it.
    ASSERT_EQ(negative >> key.handle(), 0u);
    // The top bit is set, so the stored value reads as -2147483645 when taken as a signed 32-bit
    // number.
    ASSERT_EQ(key.SetDword("Functions", 0x80000003u), 0u);
    ASSERT_EQ(negative << key.handle(), 0u);
    ASSERT_LT(negative.functions(), 0);
  }
  const NoDeviceCase cases[] = {
      {"no device (-1)", ConnectionLineOfType(nuvline::kTypeNone), true, CDeviceConnection::kNoDevice},
      {"cleared (0)", ConnectionLineOfType(nuvline::kTypeCleared), true, CDeviceConnection::kNoDevice},
      {"controller (2)", ConnectionLineOfType(nuvline::kTypeController), true, CDeviceConnection::kNoDevice},
      {"wireless LAN (7)", ConnectionLineOfType(CNUVLine::kTypeWirelessLan), true, CDeviceConnection::kNoDevice},
      {"an unknown type", ConnectionLineOfType(9), true, CDeviceConnection::kNoDevice},
      {"negative Functions", negative, false, CDeviceConnection::kSuccess},
  };
  for (const NoDeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    CDeviceConnection connection(log(), c.line);
    std::uint32_t code = 99;
    EXPECT_EQ(connection.Open(&code), nullptr);
    EXPECT_EQ(code, c.code);
    if (c.openChannelToo) {
      // Open has just left the same code here; without the reset an OpenChannel that wrote nothing
      // would pass.
      code = 99;
      EXPECT_EQ(connection.OpenChannel(&code), nullptr);
      EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(connection.channel(), nullptr);
    // The port is shared by all rows and its count is not reset, so a write in one row also fails
    // the rows after it.
    EXPECT_EQ(com4.device().writeCalls(), 0u);
    EXPECT_FALSE(com4.device().IsOpen());
  }
}

TEST_F(DeviceConnectionTest, CloseTwiceAndWithNothingOpenIsHarmless) {
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  attest::PhoneOnCom com4(4);  // goes first, with its thread reading the phone
  com4.Attach(phone);
  CDeviceConnection connection(log(), ConnectionComLine(4, 0));
  connection.Close();
  EXPECT_FALSE(connection.simCheckDone());
  // The code pointer is optional; a caller that only needs the channel passes null.
  ASSERT_NE(connection.Open(nullptr), nullptr);
  connection.SetSimCheckDone(true);
  connection.Close();
  connection.Close();
  EXPECT_EQ(connection.channel(), nullptr);
  EXPECT_FALSE(com4.device().IsOpen());
  // The connection opens again after a close.
  EXPECT_NE(connection.Open(nullptr), nullptr);
}

class TapiConnectionTest : public DeviceConnectionTest {
 protected:
  void TearDown() override {
    // Lines and the registry's Class subtree are removed before the base fixture goes, so that
    // entries made there do not carry over into the next test.
    tapi_.Reset();
    (void)plat::RegKey::Open(plat::HKeyLocalMachine, "SYSTEM\\CurrentControlSet\\Control", plat::regaccess::AllAccess)
        .DeleteSubTree("Class");
    DeviceConnectionTest::TearDown();
  }
  dravinsel::tapitest::ScopedTapiLines tapi_;
};

TEST_F(TapiConnectionTest, ALineWhoseIdentifierMatchesNothingGives1168BeforeAnyLockWait) {
  tapi_.AddModem(0x5A, 5);
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeTapi, "Modem");
  // Only the identifier differs from the modem added above, 0x77 against 0x5A, while the 5 is the
  // same. A lookup that settled for the second number would wrongly succeed.
  line.SetTapiDevice(0x77, 5);
  CDeviceConnection connection(log(), line);
  std::uint32_t code = 0;
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(connection.OpenChannel(&code), nullptr);
  EXPECT_EQ(code, CDeviceConnection::kNoSuchLine);
  // The trace shows that no wait was started, and the elapsed time below confirms it independently
  // of the trace text.
  EXPECT_EQ(TraceCount("CWaitSerialMutex::Wait on"), 0u) << Trace();
  EXPECT_LT(Elapsed() - start, CWaitSerialMutex::kHoldMs);
  code = 0;
  EXPECT_EQ(connection.Open(&code), nullptr);
  EXPECT_EQ(code, CDeviceConnection::kNoSuchLine);
}

TEST_F(TapiConnectionTest, ALineOnADeclaredModemReachesTheSimulatorWithinTheCallsWait) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  attest::PhoneOnCom com5(5);
  com5.Attach(phone);
  {
    // The modem as the installer declares it, with its permanent identifier.
    plat::RegKey modem =
        plat::RegKey::Create(plat::HKeyLocalMachine, std::string(plat::tapi::TapiProvider::kModemClassKey) + "\\0000");
    ASSERT_EQ(modem.SetString("FriendlyName", "NUV Generic Mobile"), 0u);
    ASSERT_EQ(modem.SetString("AttachedTo", "COM5"), 0u);
    // Stored as four raw bytes in the machine's own order, 5A 00 00 00 on a little-endian one. It
    // must equal the identifier given to SetTapiDevice below, or the line is not found.
    const std::uint32_t id = 0x5A;
    plat::RegBytes bytes(4);
    std::memcpy(bytes.data(), &id, 4);
    ASSERT_EQ(modem.SetBinary("ID", bytes), 0u);
  }
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeTapi, "NUV Generic Mobile");
  line.SetTapiDevice(0x5A, 5);
  CDeviceConnection connection(log(), line);
  std::uint32_t code = 99;
  const std::uint64_t start = Elapsed();
  IPortChannel* channel = connection.OpenChannel(&code);
  ASSERT_NE(channel, nullptr) << code << "\n" << Trace();
  EXPECT_LT(Elapsed() - start, CDeviceConnection::kTapiConnectWaitMs);
  EXPECT_EQ(code, 0u);
  auto* serial = dynamic_cast<CSerialChannel*>(channel);
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->tapiLine(), 1);
  EXPECT_EQ(serial->tapiModemPort(), 5);
  ASSERT_NE(connection.tapiModemLine(), nullptr);
  // The speed is compared with what the modem line reports instead of a fixed number, because on
  // this road it comes from TAPI and not from the line record.
  EXPECT_EQ(serial->settings().dteSpeed, connection.tapiModemLine()->dteSpeed());
  EXPECT_EQ(TraceCount("CWaitSerialMutex::Wait on"), 1u);

  // Open adds the AT check on the same road, and the driver part identifies.
  ASSERT_NE(connection.Open(&code), nullptr) << code;
  // The channel is fetched anew, since Open has run since the earlier pointer was returned.
  GPRSInfo_Generic part(connection.channel());
  DeviceInfo info;
  EXPECT_EQ(part.IdentifyDevice(&info), 1);
  EXPECT_EQ(info.manufacturer, "Velmoran");
  connection.Close();
  connection.Close();
  EXPECT_EQ(connection.tapiModemLine(), nullptr);
  com5.Detach();
}

class IrdaConnectionTest : public DeviceConnectionTest {
 protected:
  // The dot adds phones through the helper; the arrow reaches the simulated stack for its
  // counters, for clearing it and for switching the layer off.
  dravinsel::irdatest::ScopedIrdaDevices irda_;
};

TEST_F(IrdaConnectionTest, AnInfraredLineWaitsForTheLockOfItsIndexAndOpensThatDevice) {
  nuvtest::PhoneState ann;
  ann.identity.manufacturer = "Velmoran";
  nuvtest::PhoneState bob;
  bob.identity.manufacturer = "Kaldrun";
  nuvtest::PhoneSim first(ann, attest::QuietLine());
  nuvtest::PhoneSim second(bob, attest::QuietLine());
  // The order of adding gives the index: Ann's phone is 0, Bob's is 1. The different makers tell
  // at the end which of them answered.
  irda_.AddPhone(0x11, "Phone of Ann", first);
  irda_.AddPhone(0x12, "Phone of Bob", second);
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeIrda, "Phone of Bob");
  line.SetIrdaDevice(1);
  CDeviceConnection connection(log(), line);
  std::uint32_t code = 99;
  IPortChannel* channel = connection.Open(&code);
  ASSERT_NE(channel, nullptr) << code;
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(channel->IsIrDA(), 1);
  EXPECT_EQ(irda_->connections(), 1);
  EXPECT_TRUE(irda_->lastConnectNineWire());
  EXPECT_EQ(TraceCount("CWaitSerialMutex::Wait on"), 1u) << "another program of the suite may be using it";
  // The phone of index 1 answers on it.
  GPRSInfo_Generic part(channel);
  DeviceInfo info;
  EXPECT_EQ(part.IdentifyDevice(&info), 1);
  EXPECT_EQ(info.manufacturer, "Kaldrun");
}

TEST_F(IrdaConnectionTest, InfraredFailuresSayWhy) {
  struct IrdaOpenCase {
    const char* name;
    bool layer;
    bool device;
    // The byte string begins with a zero, so its row passes an explicit length of 3; built from
    // the bare literal it would be empty.
    std::string parameters;
    // At most one phone is added per row, so 0 is the only index in range and 3 lies past the end.
    std::uint32_t index;
    std::uint32_t code;
  };
  const IrdaOpenCase cases[] = {
      {"no IrDA layer on this machine", false, false, {}, 0, CDeviceConnection::kNoTransportLayer},
      {"nothing in range", true, false, {}, 0, CDeviceConnection::kNoDeviceFound},
      {"a device without 9-wire IrCOMM", true, true, std::string("\x00\x01\x02", 3), 0, CDeviceConnection::kNotReady},
      {"an index past the list", true, true, plat::irda::NineWireParameters(), 3, CDeviceConnection::kNotReady},
  };
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  for (const IrdaOpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the row's own setup. The first row switches the layer off, and the later
    // rows need it present again with no device left over.
    irda_->Clear();
    if (!c.layer) irda_->SetStackPresent(false);
    if (c.device) irda_.AddPhone(0x11, "Phone", phone, c.parameters);
    CNUVLine line;
    line.SetTypeAndName(nuvline::kTypeIrda, "Phone");
    line.SetIrdaDevice(c.index);
    CDeviceConnection connection(log(), line);
    std::uint32_t code = 0;
    EXPECT_EQ(connection.Open(&code), nullptr);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(connection.channel(), nullptr);
    EXPECT_EQ(irda_->connections(), 0);
    // Every socket layer started for the attempt was cleaned up.
    EXPECT_EQ(plat::irda::Cleanup(), plat::irda::kSocketError);
  }
}

}  // namespace
}  // namespace nuvgprs
