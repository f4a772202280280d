// Speed synchronisation and identification against the stateful phone
// simulator: on the fake serial port (speed, data mode, DTR), once behind a
// pty, and on a transport that is not serial. All on virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/transport/PhoneWaitPump.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/serial/ComPortMap.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kAtsyncCom = 6;

// What the host sent the phone, as one text. The record is shared with the
// phone's trace, so either may go first.
class HostBytes {
 public:
  explicit HostBytes(nuvtest::PhoneSim& phone) : record_(std::make_shared<Record>()) {
    phone.SetTrace([record = record_](char direction, std::string_view bytes) {
      if (direction != 'H') return;
      std::lock_guard lock(record->mutex);
      record->sent.append(bytes);
    });
  }
  [[nodiscard]] std::string sent() const {
    std::lock_guard lock(record_->mutex);
    return record_->sent;
  }
  [[nodiscard]] bool Has(std::string_view text) const { return sent().find(text) != std::string::npos; }

 private:
  struct Record {
    std::mutex mutex;
    std::string sent;
  };
  std::shared_ptr<Record> record_;
};

using attest::QuietLine;

class ATSyncTest : public transporttest::TransportFixture {
 protected:
  // A stateful phone, kept by the fixture so that it outlives the line.
  nuvtest::PhoneSim& MakePhone(nuvtest::PhoneState state, nuvtest::PhoneSettings settings) {
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), std::move(settings));
    return *phone_;
  }
  // A serial channel on the pty of `server`, entered as a COM port; null when
  // it could not be.
  std::unique_ptr<CSerialChannel> SerialOverPty(const nuvtest::PhonePty& server) {
    plat::ComPortMap map;
    std::uint16_t number = 0;
    if (map.AddDevice(server.slavePath(), &number) != plat::err::Success) return nullptr;
    auto serial = std::make_unique<CSerialChannel>(log(), number);
    if (serial->IsOpen() != 1) return nullptr;
    return serial;
  }
  // The phone on COM6 behind the serial channel.
  void Connect() {
    line_ = std::make_unique<attest::PhoneOnCom>(kAtsyncCom);
    serial_ = std::make_unique<CSerialChannel>(log(), kAtsyncCom);
    ASSERT_EQ(serial_->IsOpen(), 1);
    line_->Attach(*phone_);
    at_ = std::make_unique<CATPhoneChannel>(serial_.get());
  }
  void TearDown() override {
    at_.reset();
    serial_.reset();
    line_.reset();
    phone_.reset();
    TransportFixture::TearDown();
  }
  // What a synchronisation must leave as it found it.
  void ExpectRestored(std::uint32_t speed) {
    EXPECT_EQ(at_->GetSyntax(), ATSyntax{});
    EXPECT_EQ(serial_->settings().readTimeout, CSerialChannel::Settings{}.readTimeout);
    EXPECT_EQ(serial_->settings().dteSpeed, speed);
    EXPECT_EQ(serial_->GetSpeed(), speed);
    EXPECT_EQ(line_->device().dcb().baudRate, speed);
  }

  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<attest::PhoneOnCom> line_;
  std::unique_ptr<CSerialChannel> serial_;
  std::unique_ptr<CATPhoneChannel> at_;
};

TEST_F(ATSyncTest, APhoneThatListensOnlyAt9600IsFoundInTheFirstPhase) {
  nuvtest::PhoneSettings settings = QuietLine();
  settings.requiredLineSpeed = 9600;
  HostBytes host(MakePhone({}, settings));
  Connect();
  EXPECT_EQ(at_->Synchronise(false), 1);
  ExpectRestored(9600);
  EXPECT_EQ(serial_->flowControl(), CSerialPort::kFlowHard);
  EXPECT_TRUE(line_->device().dcb().outxCtsFlow);
  EXPECT_FALSE(host.Has("ATZ"));  // the slow phases never ran
  EXPECT_EQ(at_->Execute("+CGMI", true), 1);
}

TEST_F(ATSyncTest, KeepSpeedNeverChangesTheSpeed) {
  nuvtest::PhoneSettings settings = QuietLine();
  settings.requiredLineSpeed = 9600;
  MakePhone({}, settings);
  Connect();
  const std::uint32_t changes = line_->device().stateChanges();
  EXPECT_EQ(at_->Synchronise(true), 0);
  ExpectRestored(57600);
  EXPECT_GT(line_->device().stateChanges(), changes);  // time-outs were applied, the speed stayed
  EXPECT_EQ(serial_->flowControl(), CSerialPort::kFlowHard);
}

TEST_F(ATSyncTest, ADataModePhoneIsTakenBackToCommands) {
  for (const bool honoursEscape : {true, false}) {
    SCOPED_TRACE(honoursEscape ? "escape" : "DTR drop");
    nuvtest::PhoneSim& phone = MakePhone({}, QuietLine());
    HostBytes host(phone);
    phone.EnterDataMode(honoursEscape);
    Connect();
    EXPECT_EQ(at_->Synchronise(false), 1);
    EXPECT_FALSE(phone.InDataMode());
    EXPECT_TRUE(host.Has("+++"));
    EXPECT_TRUE(host.Has("ATH0\r"));
    EXPECT_TRUE(host.Has("ATZ\r"));
    EXPECT_TRUE(line_->device().dtr());
    ExpectRestored(19200);  // the last phase's speed
    TearDown();
    SetUp();
  }
}

TEST_F(ATSyncTest, APortWithNoAnswerFailsWithinItsBound) {
  attest::PhoneOnCom line(kAtsyncCom);  // nothing attached: every byte goes nowhere
  CSerialChannel serial(log(), kAtsyncCom);
  CATPhoneChannel at(&serial);
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(at.Synchronise(false), 0);
  const std::uint64_t spent = Elapsed() - start;
  // Phase 1 ~1.4 s, phase 2 ~18 s, phase 3 ~11 s of read time-outs and
  // pauses, and before each new command one read for the answer the last
  // one may still be owed (a slow phone's comes after its command gave up).
  EXPECT_GT(spent, 25000u);
  EXPECT_LT(spent, 50000u);
  EXPECT_EQ(at.GetSyntax(), ATSyntax{});
  EXPECT_EQ(serial.settings(), CSerialChannel::Settings{});
  EXPECT_EQ(serial.GetSpeed(), 57600u);
  DeviceIdentity id;
  id.manufacturer = "stale";
  EXPECT_EQ(at.Identify(&id), 0);
  EXPECT_EQ(id.manufacturer, "");
}

// Identity strings as phones of several makers send them.
struct IdentityCase {
  const char* name;
  nuvtest::PhoneIdentity identity;
  bool prefixed;
  DeviceIdentity expected;
};

DeviceIdentity Expect(std::string maker, std::string model, std::string revision, std::string serial,
                      std::uint32_t fax) {
  DeviceIdentity id;
  id.manufacturer = std::move(maker);
  id.model = std::move(model);
  id.revision = std::move(revision);
  id.serialNumber = std::move(serial);
  id.faxClasses = fax;
  id.identified = 1;
  return id;
}

nuvtest::PhoneIdentity Phone(std::string maker, std::string model, std::string revision, std::string serial,
                             std::string fax) {
  nuvtest::PhoneIdentity id;
  id.manufacturer = std::move(maker);
  id.model = std::move(model);
  id.revision = std::move(revision);
  id.serialNumber = std::move(serial);
  id.faxClasses = std::move(fax);
  return id;
}

TEST_F(ATSyncTest, IdentifiesSeveralMakers) {
  const IdentityCase cases[] = {
      {"plain", Phone("Nokia", "Nokia 6230i", "V 03.80\n20-09-05\nRM-72", "354857001234567", "0"), false,
       Expect("Nokia", "Nokia 6230i", "V 03.80", "354857001234567", DeviceIdentity::kFaxClass0)},
      {"prefixed answers", Phone("SIEMENS", "S65", "50", "351234567890125", "0,1,2"), true,
       Expect("SIEMENS", "S65", "50", "351234567890125",
              DeviceIdentity::kFaxClass0 | DeviceIdentity::kFaxClass1 | DeviceIdentity::kFaxClass2)},
      {"odd spacing", Phone("  Sony Ericsson  ", " K750i", "R1CA021     080627 1500", "35 1234 5678", "(0-1)"), false,
       Expect("Sony Ericsson", "K750i", "R1CA021     080627 1500", "35 1234 5678",
              DeviceIdentity::kFaxClass0 | DeviceIdentity::kFaxClass1)},
      {"quotes and a time in the revision", Phone("\"MOTOROLA\"", "\"E398\"", "R373_G_0E.41.C3R 12:30", "IMEI354", ""),
       true, Expect("\"MOTOROLA\"", "\"E398\"", "R373_G_0E.41.C3R 12:30", "IMEI354", 0)},
      {"several lines and a long model", Phone("SAMSUNG", std::string(200, 'M'), "E250\nXXHD1", "354", "0,1,1.0,2,2.0"),
       false,
       Expect("SAMSUNG", std::string(127, 'M'), "E250", "354",
              DeviceIdentity::kFaxClass0 | DeviceIdentity::kFaxClass1 | DeviceIdentity::kFaxClass10 |
                  DeviceIdentity::kFaxClass2 | DeviceIdentity::kFaxClass20)},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    state.identity = c.identity;
    nuvtest::PhoneSettings settings;  // echo on: Identify turns it off
    settings.quirks.identityPrefix = c.prefixed;
    MakePhone(state, settings);
    Connect();
    DeviceIdentity id;
    EXPECT_EQ(at_->Identify(&id), 1);
    EXPECT_EQ(id.manufacturer, c.expected.manufacturer);
    EXPECT_EQ(id.model, c.expected.model);
    EXPECT_EQ(id.revision, c.expected.revision);
    EXPECT_EQ(id.serialNumber, c.expected.serialNumber);
    EXPECT_EQ(id.faxClasses, c.expected.faxClasses);
    EXPECT_EQ(id.identified, 1);
    TearDown();
    SetUp();
  }
}

TEST_F(ATSyncTest, ModemIdentificationAlsoReadsTheV25terValues) {
  nuvtest::PhoneState state;
  state.identity = Phone("WAVECOM MODEM", "MULTIBAND  900E  1800", "641b09gg.Q2406B", "012345678901234", "0,1,2");
  nuvtest::PhoneSim phone(state, QuietLine());
  attest::PhoneOnCom line(kAtsyncCom);
  CSerialChannel serial(log(), kAtsyncCom);
  line.Attach(phone);
  CATModemChannel modem(&serial);
  DeviceIdentity id;
  EXPECT_EQ(modem.Identify(&id), 1);
  EXPECT_EQ(id.manufacturer, "WAVECOM MODEM");
  EXPECT_EQ(id.model, "MULTIBAND  900E  1800");
  EXPECT_EQ(id.capabilities, "+GCAP: +CGSM,+FCLASS,+DS");
  EXPECT_EQ(id.faxClasses, DeviceIdentity::kFaxClass0 | DeviceIdentity::kFaxClass1 | DeviceIdentity::kFaxClass2);
  // IdentifyFlowSafe ends on hardware flow control.
  serial.SetFlowControl(CSerialPort::kFlowNone, true, true);
  EXPECT_EQ(modem.IdentifyFlowSafe(&id), 1);
  EXPECT_EQ(serial.flowControl(), CSerialPort::kFlowHard);
}

// A phone that rejects +FCLASS=? and +CGMR still identifies, and the hook
// sees the finished record.
class HookedChannel : public CATPhoneChannel {
 public:
  using CATPhoneChannel::CATPhoneChannel;
  void OnIdentified(DeviceIdentity* identity) override { seen = *identity; }
  DeviceIdentity seen;
};

TEST_F(ATSyncTest, RejectedQueriesLeaveTheirFieldsEmpty) {
  nuvtest::PhoneSim phone(attest::Script(
      "> ATE0\n< \\r\\nOK\\r\\n\n"
      "> AT+FCLASS=?\n< \\r\\nERROR\\r\\n\n"
      "> AT+CGMI\n< \\r\\n+CGMI: Maker\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CGMM\n< \\r\\nModel X\\r\\n\\r\\nOK\\r\\n\n"
      "> AT+CGMR\n< \\r\\n+CME ERROR: 4\\r\\n\n"
      "> AT+CGSN\n< \\r\\n\"3512\"\\r\\n\\r\\nOK\\r\\n\n"));
  attest::PhoneOnCom line(kAtsyncCom);
  CSerialChannel serial(log(), kAtsyncCom);
  line.Attach(phone);
  HookedChannel at(&serial);
  DeviceIdentity id;
  EXPECT_EQ(at.Identify(&id), 1);
  EXPECT_EQ(id.manufacturer, "Maker");
  EXPECT_EQ(id.model, "Model X");
  EXPECT_EQ(id.revision, "");
  EXPECT_EQ(id.serialNumber, "\"3512\"");
  EXPECT_EQ(id.faxClasses, 0u);
  EXPECT_EQ(at.seen.model, "Model X");
  EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
}

TEST_F(ATSyncTest, BehindAPtyThe9600PhoneIsFoundToo) {
  nuvtest::PhoneSettings settings = QuietLine();
  settings.requiredLineSpeed = 9600;
  nuvtest::PhoneSim phone({}, settings);
  nuvtest::PhonePty server(phone);
  const std::unique_ptr<CSerialChannel> serial = SerialOverPty(server);
  ASSERT_TRUE(serial);
  CATPhoneChannel at(serial.get());
  EXPECT_EQ(at.Synchronise(false), 1);
  EXPECT_EQ(serial->GetSpeed(), 9600u);
  DeviceIdentity id;
  EXPECT_EQ(at.Identify(&id), 1);
  EXPECT_EQ(id.manufacturer, "Velmoran");
}

// A USB phone (behind a pty, as behind ttyACM, the speed set changes nothing
// on the line) that answers after the quick waits: the answers the speed
// search's first probes gave up on still come, and are read away instead of
// being taken for the identity questions', which would each read the answer
// before its own.
TEST_F(ATSyncTest, BehindAPtyASlowPhoneFoundBySpeedSearchIsIdentifiedInStep) {
  struct Case {
    const char* what;
    bool echo;
    std::uint32_t latencyMs;
  } const cases[] = {
      {"echoing", true, 300},
      {"without echo", false, 300},
      {"slower than the second phase's wait", false, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nuvtest::PhoneSettings settings;
    settings.line.echo = c.echo;
    settings.timing.latencyMs = c.latencyMs;
    nuvtest::PhoneState state;
    state.identity.model = "VX-9";
    nuvtest::PhoneSim phone(state, settings);
    nuvtest::PhonePty server(phone);
    const std::unique_ptr<CSerialChannel> serial = SerialOverPty(server);
    ASSERT_TRUE(serial);
    CATPhoneChannel at(serial.get());
    ASSERT_EQ(at.Synchronise(false), 1);
    DeviceIdentity id;
    EXPECT_EQ(at.Identify(&id), 1);
    EXPECT_EQ(id.manufacturer, "Velmoran");
    EXPECT_EQ(id.model, "VX-9");
    EXPECT_EQ(id.revision, state.identity.revision);
    EXPECT_EQ(id.serialNumber, state.identity.serialNumber);
  }
}

// A transport that is not serial (as the IrDA link): the phone simulator
// straight behind the IPortChannel interface.
class LinkTransport : public IPortChannel {
 public:
  explicit LinkTransport(nuvtest::PhoneSim& phone) : phone_(phone) {}
  int WriteString(std::string_view text) override {
    ++writes;
    phone_.Receive(text);
    return 1;
  }
  int WriteBytes(const void* bytes, std::uint32_t length) override {
    return WriteString(std::string_view(static_cast<const char*>(bytes), length));
  }
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override {
    const std::size_t n = phone_.Read(buffer, size - 1, timeout_);
    if (count != nullptr) *count = static_cast<std::uint32_t>(n);
    std::replace(buffer, buffer + n, '\0', static_cast<char>(0xFF));
    buffer[n] = '\0';
    return n != 0 ? 1 : 0;
  }
  void ResetDefaults() override {}
  std::uint16_t SetReadTimeout(std::uint16_t ms) override { return std::exchange(timeout_, ms); }
  int IsIrDA() override { return 1; }
  int IsSerial() override { return 0; }
  int IsOpen() override { return 1; }
  nuvgprs::CLogClient* GetLogger() override { return nullptr; }
  int writes = 0;

 private:
  nuvtest::PhoneSim& phone_;
  std::uint16_t timeout_ = 3000;
};

TEST_F(ATSyncTest, ATransportThatIsNotSerialGetsTheLastPhaseOnly) {
  nuvtest::PhoneSim phone({}, QuietLine());
  HostBytes host(phone);
  LinkTransport link(phone);
  CATPhoneChannel at(&link);
  EXPECT_EQ(at.Synchronise(false), 1);
  EXPECT_EQ(host.sent(), "\rAT\r");  // no speed list, no "+++"
  EXPECT_EQ(at.GetSyntax(), ATSyntax{});
  DeviceIdentity id;
  const int before = link.writes;
  EXPECT_EQ(at.IdentifyFlowSafe(&id), 0);
  EXPECT_EQ(link.writes, before);
}


// A phone slower than the quick waits: the wake-up's probes give up before
// its OK comes, and every later command still gets its own answer (the
// answers still owed are read away before another command goes out), on
// this channel and on another one built on the same port afterwards.
TEST_F(ATSyncTest, AfterAWakeUpThatGaveUpEveryCommandGetsItsOwnAnswer) {
  nuvtest::PhoneState state;
  nuvtest::PhoneSettings settings = QuietLine();
  settings.timing.latencyMs = 1500;
  MakePhone(state, settings);
  Connect();
  EXPECT_EQ(at_->Synchronise(true), 1);
  const std::pair<const char*, std::string> queries[] = {
      {"+CGMI", state.identity.manufacturer}, {"+CGMM", state.identity.model},
      {"+CGMR", state.identity.revision},     {"+CGSN", state.identity.serialNumber},
  };
  for (const auto& [command, expected] : queries) {
    char value[64];
    EXPECT_EQ(at_->QueryValue(command, value, sizeof value), 1) << command;
    EXPECT_EQ(std::string(value), expected) << command;
  }
  CATPhoneChannel next(serial_.get());
  char value[64];
  EXPECT_EQ(next.QueryValue("+CIMI", value, sizeof value), 1);
  EXPECT_EQ(std::string(value), state.identity.imsi);
}

// Cancel pressed while the channel waits for a slow phone (the waiting
// thread's pump says stop): nothing more is written, neither a resend nor
// the operation's next command; once the wait is over, the cancelled
// command's late answer is read away and the next command gets its own.
TEST_F(ATSyncTest, CancelWritesNothingMoreAndTheLineStaysInStep) {
  nuvtest::PhoneState state;
  nuvtest::PhoneSettings settings = QuietLine();
  settings.timing.latencyMs = 1500;
  HostBytes host(MakePhone(state, settings));
  Connect();
  ASSERT_EQ(at_->Execute("", true), 1);
  // Pressed once the first command is out and its answer awaited.
  int asks = 0;
  bool cancelled = false;
  SetPhoneWaitPump([&asks, &cancelled] {
    cancelled = ++asks > 2;
    return !cancelled;
  });
  EXPECT_EQ(at_->Execute("+CSCS=?", true), 0);
  EXPECT_EQ(at_->Execute("+CPBW=1,\"0301234\",129,\"Anna\"", true), 0);
  SetPhoneWaitPump({});
  EXPECT_TRUE(cancelled);
  const std::string sent = host.sent();
  std::size_t asked = 0;
  for (std::size_t at = sent.find("AT+CSCS=?"); at != std::string::npos; at = sent.find("AT+CSCS=?", at + 1)) ++asked;
  EXPECT_EQ(asked, 1u) << sent;
  EXPECT_FALSE(host.Has("+CPBW")) << sent;
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.phoneBooks[0].entries.size(); }), 0u);
  char value[64];
  EXPECT_EQ(at_->QueryValue("+CGMM", value, sizeof value), 1);
  EXPECT_EQ(std::string(value), state.identity.model);
}

}  // namespace
}  // namespace dravinsel
