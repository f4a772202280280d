// The device connection's TAPI line and IrDA records end to end: the phone
// simulator behind a modem line on a fake COM port and behind an infrared
// link, the codes of what fails, and the port lock (a real owner process)
// waited for on the line's COM port but not for an infrared device.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "phonemanager/access/connection/DeviceConnection.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/IrdaTestPhone.h"
#include "phonemanager/access/tests/PortLockOwnerProcess.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

namespace tapi = plat::tapi;

// Runs a connection from a line record to an identified phone and back down again. The fixture
// puts a simulated phone on a fake COM port and registers a modem line for it. A test then wraps
// the line's id in a record, opens a CDeviceConnection on it, and checks the returned code and
// what the provider still holds. The lock tests use a derived fixture whose base gets the fork
// flag, and they take the lock before opening, so that the elapsed time shows whether Open waited.
constexpr std::uint32_t kTapiLineId = 0x4E555631;
constexpr std::uint32_t kModemCom = 5;

// The port defaults to the modem's real one. A test passes another value to show that the record's
// port does not decide which COM port is used.
CNUVLine TapiRecordLine(std::uint32_t permanentId, std::uint32_t port = kModemCom) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeTapi, "Data card");
  line.SetParameters(permanentId, port);
  return line;
}

class TapiConnectionTest : public transporttest::TransportFixture {
 protected:
  explicit TapiConnectionTest(bool forkOwner = false) : TransportFixture(forkOwner) {}
  // The port side goes first because it was attached to the phone by reference. The base fixture
  // is torn down last, after the objects built on top of it.
  void TearDown() override {
    line_.reset();
    phone_.reset();
    owner_.reset();
    TransportFixture::TearDown();
  }
  // A phone on the modem's COM port behind a TAPI line.
  nuvtest::PhoneSim& ModemPhone(tapi::TapiLineConfig config = {}) {
    nuvtest::PhoneState state;
    state.identity.manufacturer = "Novatel Wireless";
    state.identity.model = "Merlin U630";
    phone_ = std::make_unique<nuvtest::PhoneSim>(state, attest::QuietLine());
    line_ = std::make_unique<attest::PhoneOnCom>(kModemCom);
    line_->Attach(*phone_);
    tapi_.AddModem(kTapiLineId, kModemCom, config);
    return *phone_;
  }
  // A real owner process holding COM<port>'s lock with a fresh stamp.
  void OwnerHolds(std::uint32_t port) {
    owner_ = transporttest::StartPortLockOwner(static_cast<std::int32_t>(port));
    // Waits for the owner's sign that it is ready, so a test cannot open its connection before the
    // lock is taken.
    ASSERT_TRUE(owner_->Await('o'));
    Begin();
  }

  tapitest::ScopedTapiLines tapi_;
  irdatest::ScopedIrdaDevices irda_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<attest::PhoneOnCom> line_;
  std::unique_ptr<ipctest::ChildProcess> owner_;
};

TEST_F(TapiConnectionTest, ATapiLineRecordOpensTheCallsPortAndIdentifiesThePhone) {
  ModemPhone();
  tapi_.SetDriverDcb(0, 28, 28, 115200);
  CDeviceConnection connection(log(), TapiRecordLine(kTapiLineId));
  // Preset to a value that is not success, so the 0 expected below must have been written by Open.
  plat::ErrorCode code = 99;
  IPortChannel* port = connection.Open(&code);
  ASSERT_NE(port, nullptr) << code;
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(connection.identity().identified, 1);
  EXPECT_EQ(connection.identity().manufacturer, "Novatel Wireless");
  // Open returns only the channel interface; the TAPI flag and COM number are read from the
  // concrete serial channel.
  auto* serial = dynamic_cast<CSerialChannel*>(port);
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->tapiFlag(), 1);
  EXPECT_EQ(serial->tapiComNumber(), static_cast<int>(kModemCom));
  EXPECT_EQ(line_->device().dcb().baudRate, 115200u) << "the driver's DTE speed";
  EXPECT_GE(trace().Count("Dev  1 : Line ID      = 4e555631"), 1u);
  connection.Close();
  // Close has to undo all three layers: the device handle, the call (one drop) and the line.
  EXPECT_FALSE(line_->device().IsOpen());
  EXPECT_EQ(tapi_->drops(), 1);
  EXPECT_EQ(tapi_->openLines(), 0);
}

TEST_F(TapiConnectionTest, ATapiLineRecordThatCannotOpenGivesItsCode) {
  struct TapiOpenCase {
    const char* name;
    bool lineThere;
    std::uint32_t permanentId;
    tapi::CallScript script;
    std::vector<tapi::LineResult> init;
    plat::ErrorCode code;
  };
  // The first three rows fail before any call is made, the last two during the call. A wrong id
  // and an empty line list give the same code, and so do a call that never connects and one that
  // is refused.
  const std::vector<TapiOpenCase> cases = {
      {"no line has the DevID", true, 0x1111, tapi::CallScript::Connects, {}, CDeviceConnection::kNoSuchLine},
      {"no line at all", false, kTapiLineId, tapi::CallScript::Connects, {}, CDeviceConnection::kNoSuchLine},
      {"TAPI does not start", true, kTapiLineId, tapi::CallScript::Connects, {tapi::kLineErrNoDriver},
       CDeviceConnection::kNoTransportLayer},
      {"the call never connects", true, kTapiLineId, tapi::CallScript::NeverConnects, {}, plat::err::FileNotFound},
      {"the call is refused", true, kTapiLineId, tapi::CallScript::Disconnects, {}, plat::err::FileNotFound},
  };
  for (const TapiOpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    tapi_.Reset();
    // The old port must go before ModemPhone builds the next phone, because assigning phone_
    // destroys the phone that the port is attached to.
    line_.reset();
    tapi::TapiLineConfig config;
    config.callScript = c.script;
    if (c.lineThere) ModemPhone(config);
    tapi_->ScriptInitialize(c.init);
    CDeviceConnection connection(log(), TapiRecordLine(c.permanentId));
    plat::ErrorCode code = 0;
    EXPECT_EQ(connection.Open(&code), nullptr);
    EXPECT_EQ(code, c.code);
    // These checks run while the connection object is still alive, so the failed Open itself must
    // have cleaned up, not the destructor.
    EXPECT_EQ(connection.transport(), nullptr);
    EXPECT_EQ(tapi_->openLines(), 0) << "nothing stays open";
    EXPECT_EQ(tapi_->initializedApps(), 0);
  }
}

class TapiConnectionLockTest : public TapiConnectionTest {
 protected:
  TapiConnectionLockTest() : TapiConnectionTest(true) {}
};

TEST_F(TapiConnectionLockTest, TheLockOfTheLinesComPortIsWaitedFor) {
  OwnerHolds(kModemCom);
  ModemPhone();
  // The record says port 1 while the modem and the held lock are on COM5. Open can only be delayed
  // if it takes the port from the line.
  CDeviceConnection connection(log(), TapiRecordLine(kTapiLineId, 1));
  plat::ErrorCode code = 99;
  const std::uint64_t start = Elapsed();
  EXPECT_NE(connection.Open(&code), nullptr) << code;
  // The owner is not told to let go, so Open waits out the full time and still returns a port.
  EXPECT_GE(Elapsed() - start, CDeviceConnection::kPortLockWaitMs);
}

TEST_F(TapiConnectionLockTest, AnInfraredDeviceWaitsForNoComPortLock) {
  // The record's port value 1 is an index in the device list, not COM1.
  OwnerHolds(1);
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, attest::QuietLine());
  nuvtest::PhoneSim other;
  irda_.AddPhone(0x10, "Other", other);
  irda_.AddPhone(0x11, "Phone", phone);
  CNUVLine record;
  record.SetTypeAndName(nuvline::kTypeIrda, "Infrared phone");
  record.SetParameters(1, 0);
  CDeviceConnection connection(log(), record);
  plat::ErrorCode code = 99;
  const std::uint64_t start = Elapsed();
  EXPECT_NE(connection.Open(&code), nullptr) << code;
  // With COM1 held, reading the record's 1 as a COM number would cost the full wait and break this
  // bound.
  EXPECT_LT(Elapsed() - start, CDeviceConnection::kPortLockWaitMs);
}

}  // namespace
}  // namespace dravinsel
