// Synchronisation on virtual time against the phone simulator on the
// in-process fake port (its DTR drop reaches the phone): a phone only at
// 9600 bit/s, one in data mode, one with verbose results off, a silent port,
// and a transport that is not serial; what the channel and port hold
// afterwards.
#include "connect/device/ATPhoneChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connect/device/SerialChannel.h"
#include "connect/device/tests/DeviceFixture.h"
#include "connect/device/tests/PhoneTransport.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

class SynchroniseTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    line_ = std::make_unique<attest::PhoneOnCom>(5);
    serial_ = std::make_unique<CSerialChannel>(log(), 5);
    ASSERT_EQ(serial_->CanChangeSpeed(), 1);
    at_ = std::make_unique<CATPhoneChannel>(serial_.get());
    (void)line_->device().TakeWritten();
  }
  void TearDown() override {
    at_.reset();
    line_->Detach();
    serial_.reset();
    phone_.reset();
    line_.reset();
    DeviceFixture::TearDown();
  }

  nuvtest::PhoneSim& Phone(nuvtest::PhoneSettings settings = {}) {
    phone_ = std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, settings);
    line_->Attach(*phone_);
    return *phone_;
  }
  plat::FakeSerialDevice& device() { return line_->device(); }

  // The speeds the port was set to, in order, from the trace.
  std::vector<std::string> SpeedChanges() const {
    std::vector<std::string> changes;
    for (const std::string& line : TraceLines()) {
      const std::size_t at = line.find("Changing DTE speed : ");
      if (at != std::string::npos) changes.push_back(line.substr(at + 21));
    }
    return changes;
  }
  // What the channel and port hold once synchronisation is over.
  void ExpectRestored(std::uint32_t speed, const ATSyntax& syntax = {}) {
    EXPECT_EQ(at_->GetSyntax(), syntax);
    CSerialChannel::Settings settings;
    settings.dteSpeed = speed;
    EXPECT_EQ(serial_->settings(), settings);
    EXPECT_EQ(serial_->GetTimeouts(), (plat::CommTimeouts{25, 0, 3000, 2, 100}));
    EXPECT_EQ(device().dcb().baudRate, speed);
    EXPECT_EQ(serial_->flowControl(), CSerialPort::kFlowHard);
    EXPECT_TRUE(device().dcb().outxCtsFlow);
  }

  std::unique_ptr<attest::PhoneOnCom> line_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<CSerialChannel> serial_;
  std::unique_ptr<CATPhoneChannel> at_;
};

TEST_F(SynchroniseTest, APhoneOnlyAt9600IsFoundInTheFifthQuickProbeAndKeepsIt) {
  nuvtest::PhoneSettings settings;
  settings.requiredLineSpeed = 9600;
  Phone(settings);
  EXPECT_EQ(at_->Synchronise(false), 1);
  EXPECT_EQ(SpeedChanges(), (std::vector<std::string>{"57600 bps -> 115200 bps", "115200 bps -> 57600 bps",
                                                      "57600 bps -> 19200 bps", "19200 bps -> 38400 bps",
                                                      "38400 bps -> 9600 bps"}));
  const std::string written = device().TakeWritten();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 5) << written;  // five "AT\r", nothing else
  ExpectRestored(9600);
  EXPECT_EQ(at_->Execute("", true), 1);  // and it goes on talking at 9600
}

TEST_F(SynchroniseTest, KeepingTheSpeedNeverChangesIt) {
  nuvtest::PhoneSettings settings;
  settings.requiredLineSpeed = 57600;
  Phone(settings);
  EXPECT_EQ(at_->Synchronise(true), 1);
  EXPECT_TRUE(SpeedChanges().empty());
  ExpectRestored(57600);

  // A phone at another speed is not looked for.
  std::vector<std::uint32_t> heard;
  std::mutex mutex;
  line_->Detach();
  settings.requiredLineSpeed = 9600;
  phone_ = std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, settings);
  device().SetWriteHook([&](std::string_view) {
    std::lock_guard lock(mutex);
    heard.push_back(device().dcb().baudRate);
  });
  EXPECT_EQ(at_->Synchronise(true), 0);
  EXPECT_TRUE(SpeedChanges().empty());
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](std::uint32_t s) { return s == 57600; }));
  ExpectRestored(57600);
}

TEST_F(SynchroniseTest, APhoneInDataModeIsBroughtBackByTheDtrDrop) {
  nuvtest::PhoneSim& phone = Phone();
  phone.EnterDataMode(false);  // ignores "+++"
  EXPECT_EQ(at_->Synchronise(true), 1);
  EXPECT_FALSE(phone.InDataMode());
  const std::string trace = Trace();
  const std::size_t drop = trace.find("DTR Signal = 0");
  ASSERT_NE(drop, std::string::npos) << trace;
  EXPECT_NE(trace.find("DTR Signal = 1", drop), std::string::npos);
  const std::string written = device().TakeWritten();
  EXPECT_LT(written.find("+++"), written.find("ATH0\r"));
  ExpectRestored(57600);
}

TEST_F(SynchroniseTest, APhoneInDataModeThatHonoursTheEscape) {
  nuvtest::PhoneSim& phone = Phone();
  phone.EnterDataMode(true);
  EXPECT_EQ(at_->Synchronise(false), 1);
  EXPECT_FALSE(phone.InDataMode());
  ExpectRestored(19200);  // the speed of the step that reached it
}

TEST_F(SynchroniseTest, APhoneWithVerboseResultsOffAnswersAfterQ0V1) {
  nuvtest::PhoneSettings settings;
  settings.line.verbose = false;
  Phone(settings);
  EXPECT_EQ(at_->Synchronise(true), 1);
  const std::string written = device().TakeWritten();
  EXPECT_NE(written.find("ATQ0V1\r"), std::string::npos) << written;
  ExpectRestored(57600);
}

TEST_F(SynchroniseTest, ASilentPortGivesZeroWithEverythingPutBack) {
  ATSyntax syntax;
  syntax.resendCount = 5;
  at_->SetSyntax(syntax);
  const std::uint64_t before = Elapsed();
  EXPECT_EQ(at_->Synchronise(false), 0);
  const std::uint64_t took = Elapsed() - before;
  EXPECT_GT(took, 10'000u);
  EXPECT_LT(took, 60'000u);  // every step bounded by its read time-out
  const std::string written = device().TakeWritten();
  std::size_t at = 0;
  for (const char* step : {"AT\r", "ATZ\r", "\rAT\r", "+++", "ATH0\r", "ATQ0V1\r", "AT\r"}) {
    const std::size_t found = written.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << " in " << written;
    at = found;
  }
  ExpectRestored(57600, syntax);
}

TEST_F(SynchroniseTest, OnATransportThatIsNotSerialOnlyTheLastStepsRun) {
  nuvtest::PhoneSim phone;
  devicetest::PhoneTransport transport(phone);
  CATPhoneChannel at(&transport);
  EXPECT_EQ(at.Synchronise(false), 1);
  EXPECT_EQ(at.GetSyntax().resendCount, 2);  // not put back there
  EXPECT_TRUE(SpeedChanges().empty());

  DeviceIdentity id;
  EXPECT_EQ(at.IdentifyFlowSafe(&id), 0);  // nothing sent on a transport without flow control
}

}  // namespace
}  // namespace nuvgprs
