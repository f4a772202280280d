// The serial channel and the AT channel on a real terminal: the phone
// simulator behind a pseudo-terminal, opened by its COM number. The line
// settings are read back with `stty -F`, an oracle of the system's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "connect/device/ATPhoneChannel.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/tests/DeviceFixture.h"
#include "connect/device/tests/PtyPhone.h"
#include "platform/serial/ComPortMap.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

// `stty -F <device> -a`, or nothing when stty cannot open it (a port held
// exclusively can only be opened again by root).
std::optional<std::string> Stty(const std::string& device) {
  const std::string command = "stty -F '" + device + "' -a 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

bool HasFlag(const std::string& stty, const std::string& flag) {
  // Flags stand between blanks or line ends; "-crtscts" is not "crtscts".
  for (std::size_t at = stty.find(flag); at != std::string::npos; at = stty.find(flag, at + 1)) {
    const bool startOk = at == 0 || stty[at - 1] == ' ' || stty[at - 1] == '\n';
    const std::size_t end = at + flag.size();
    const bool endOk = end == stty.size() || stty[end] == ' ' || stty[end] == '\n' || stty[end] == ';';
    if (startOk && endOk) return true;
  }
  return false;
}

class DevicePtyTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    settings_.requiredLineSpeed = 9600;
    phone_ = std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, settings_);
    server_ = std::make_unique<nuvtest::PhonePty>(*phone_);
    plat::ComPortMap map;
    ASSERT_EQ(map.AddDevice(server_->slavePath(), &number_), plat::err::Success);
    serial_ = std::make_unique<CSerialChannel>(log(), number_);
    ASSERT_EQ(serial_->CanChangeSpeed(), 1) << serial_->openError();
  }
  void TearDown() override {
    serial_.reset();
    server_.reset();
    phone_.reset();
    DeviceFixture::TearDown();
  }
  std::string SttyOrSkip() {
    std::optional<std::string> out = Stty(server_->slavePath());
    if (!out) return {};
    return *out;
  }

  nuvtest::PhoneSettings settings_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> server_;
  std::uint16_t number_ = 0;
  std::unique_ptr<CSerialChannel> serial_;
};

TEST_F(DevicePtyTest, SpeedsAndFlowControlAsTheTerminalHasThem) {
  std::string stty = SttyOrSkip();
  if (stty.empty()) GTEST_SKIP() << "stty cannot open a port held exclusively (not root)";
  EXPECT_NE(stty.find("speed 57600 baud"), std::string::npos) << stty;
  EXPECT_TRUE(HasFlag(stty, "crtscts")) << stty;
  EXPECT_TRUE(HasFlag(stty, "cs8")) << stty;
  EXPECT_TRUE(HasFlag(stty, "-parenb")) << stty;
  EXPECT_TRUE(HasFlag(stty, "-cstopb")) << stty;

  serial_->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  stty = SttyOrSkip();
  EXPECT_TRUE(HasFlag(stty, "ixon")) << stty;
  EXPECT_TRUE(HasFlag(stty, "ixoff")) << stty;
  EXPECT_TRUE(HasFlag(stty, "-crtscts")) << stty;

  serial_->SetFlowControl(CSerialPort::kFlowNone, true, true);
  stty = SttyOrSkip();
  EXPECT_TRUE(HasFlag(stty, "-ixon")) << stty;
  EXPECT_TRUE(HasFlag(stty, "-ixoff")) << stty;
  EXPECT_TRUE(HasFlag(stty, "-crtscts")) << stty;

  // The phone listens at 9600 only: found by the speed search, kept, and
  // hardware flow control is back afterwards.
  CATPhoneChannel at(serial_.get());
  ASSERT_EQ(at.Synchronise(false), 1);
  stty = SttyOrSkip();
  EXPECT_NE(stty.find("speed 9600 baud"), std::string::npos) << stty;
  EXPECT_TRUE(HasFlag(stty, "crtscts")) << stty;
  EXPECT_TRUE(HasFlag(stty, "-ixon")) << stty;

  ASSERT_EQ(serial_->SetSpeed(115200), 1);
  stty = SttyOrSkip();
  EXPECT_NE(stty.find("speed 115200 baud"), std::string::npos) << stty;
}

TEST_F(DevicePtyTest, AnATDialogueThroughTheTerminal) {
  CATPhoneChannel at(serial_.get());
  ASSERT_EQ(at.Synchronise(false), 1);
  DeviceIdentity id;
  ASSERT_EQ(at.Identify(&id), 1);
  EXPECT_EQ(id.manufacturer, "Velmoran");
  EXPECT_EQ(id.serialNumber, "351234567890125");
  char value[64];
  EXPECT_EQ(at.QueryValue("+CSQ", value, sizeof value), 1);
  EXPECT_NE(std::string(value).find(','), std::string::npos) << value;
  phone_->WithState([](nuvtest::PhoneState& s) { s.sim.state = nuvtest::SimState::PinNeeded; });
  EXPECT_EQ(at.Execute("+CPIN=\"0000\"", true), 1);
  EXPECT_EQ(Trace().find("0000\""), std::string::npos) << Trace();
}

TEST_F(DevicePtyTest, ATerminalWhoseOtherSideGoesAwayFailsWithoutHanging) {
  CATPhoneChannel at(serial_.get());
  ASSERT_EQ(at.Synchronise(false), 1);
  server_.reset();  // the phone side closes
  const std::uint64_t before = Elapsed();
  EXPECT_EQ(at.Execute("+CSQ", true), 0);
  EXPECT_EQ(at.Synchronise(true), 0);
  EXPECT_LT(Elapsed() - before, 10'000u);
  EXPECT_EQ(serial_->CanChangeSpeed(), 0);
}

class SlowPhonePtyTest : public devicetest::DeviceFixture {};

// A phone that takes its time over every answer, on a terminal, opened as
// the connection manager opens it (synchronised at its speed) and
// identified as the mobile's check does it, the flow-safe form after a
// failed first round. The delays lie below, around and above the channel's
// waits (the quick probe's 250 ms, the typed wake-up's 400 ms, the slow
// steps' 1500 ms, a reading's 3000 ms). Every identity field holds the
// answer to its own command, never another's; above the wake-up's waits
// the phone does not synchronise, and the identity still comes whole.
TEST_F(SlowPhonePtyTest, IdentityReadsTheAnswersOfItsOwnCommands) {
  struct SlowCase {
    std::uint32_t latencyMs;
    bool synchronises;
  } const cases[] = {
      {0, true}, {300, true}, {600, true}, {1600, true}, {2500, true}, {4000, false},
  };
  for (const SlowCase& c : cases) {
    SCOPED_TRACE("answers after " + std::to_string(c.latencyMs) + " ms");
    nuvtest::PhoneState state;
    nuvtest::PhoneSettings settings;
    settings.timing.latencyMs = c.latencyMs;
    devicetest::PtyPhone line(log(), state, settings);
    ASSERT_EQ(line.OpenError(), "");
    CATPhoneChannel at(&line.serial());
    const bool synchronised = at.Synchronise(true) == 1;
    DeviceIdentity id;
    if (at.Identify(&id) == 0 || id.found == 0) (void)at.IdentifyFlowSafe(&id);
    EXPECT_EQ(synchronised, c.synchronises);
    EXPECT_EQ(id.found, 1);
    EXPECT_EQ(id.manufacturer, state.identity.manufacturer);
    EXPECT_EQ(id.model, state.identity.model);
    EXPECT_EQ(id.revision, state.identity.revision);
    EXPECT_EQ(id.serialNumber, state.identity.serialNumber);
    // A command after the identity gets its own answer too.
    char value[64];
    EXPECT_EQ(at.QueryValue("+CGMI", value, sizeof value), 1);
    EXPECT_EQ(std::string(value), state.identity.manufacturer);
  }
}

}  // namespace
}  // namespace nuvgprs
