// The serial port and channel on the in-process fake device: what they put
// in force, the wake-up, text and byte reads, time-outs, the ports present,
// secrets in the trace and a device that goes away.
#include "connect/device/SerialChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connect/device/tests/DeviceFixture.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/serial/tests/SerialTestSupport.h"

namespace nuvgprs {
namespace {

using namespace std::string_literals;

// Runs the serial channel against a fake device registered as COM4 and checks it from three sides:
// the bytes and settings that reach the device, the time that passes on the fixture's clock, and
// the text left in the trace. A test usually takes its channel from Open(), then feeds, stalls,
// fails or unplugs the device and looks at what the channel returns. The registration must be in
// place before a channel is built, because the constructor itself opens the port and sends the
// wake-up. Trace and elapsed time add up over a test, so durations are taken as differences from a
// saved start.
class SerialChannelTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    device_ = plat::FakeSerialDevice::Create("COM4 fake");
    registration_.emplace(4, device_);
  }
  // The order matters: later_ goes first because its function reaches device_ through this
  // fixture, and the channel goes before the base tear-down because it was built on the fixture's
  // log().
  void TearDown() override {
    later_.reset();
    channel_.reset();
    registration_.reset();
    DeviceFixture::TearDown();
  }
  // Checks with EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
  // value. The wake-up byte is taken off the device here, so a later TakeWritten() shows just what
  // the test itself wrote.
  CSerialChannel& Open() {
    channel_ = std::make_unique<CSerialChannel>(log(), 4);
    EXPECT_EQ(channel_->CanChangeSpeed(), 1) << channel_->openError();
    (void)device_->TakeWritten();
    return *channel_;
  }

  std::shared_ptr<plat::FakeSerialDevice> device_;
  // Optional so that a test can take COM4 away while device_ lives on.
  std::optional<plat::FakeComPortRegistration> registration_;
  std::unique_ptr<CSerialChannel> channel_;
  std::unique_ptr<plat::Thread> later_;
};

TEST_F(SerialChannelTest, OpensAppliesTheDefaultsAndWakesTheDevice) {
  channel_ = std::make_unique<CSerialChannel>(log(), 4);
  ASSERT_TRUE(channel_->IsHandleValid());
  // The wake-up is this single byte, sent by the constructor.
  EXPECT_EQ(device_->TakeWritten(), "\xFF");
  const plat::Dcb dcb = device_->dcb();
  EXPECT_EQ(dcb.baudRate, 57600u);
  EXPECT_EQ(dcb.byteSize, 8);
  EXPECT_EQ(dcb.parity, plat::Dcb::NoParity);
  EXPECT_EQ(dcb.stopBits, plat::Dcb::OneStopBit);
  EXPECT_EQ(dcb.dtrControl, plat::Dcb::DtrEnable);
  EXPECT_TRUE(dcb.outxCtsFlow);  // hardware flow control from construction
  EXPECT_EQ(dcb.rtsControl, plat::Dcb::RtsHandshake);
  // In order: the gap between bytes, read time per byte, read constant, write time per byte, write
  // constant, all in ms. An empty read thus lasts 3000 ms, and a write of n bytes may take 2 * n +
  // 100 ms.
  EXPECT_EQ(channel_->GetTimeouts(), (plat::CommTimeouts{25, 0, 3000, 2, 100}));
  EXPECT_EQ(channel_->settings(), CSerialChannel::Settings{});
  EXPECT_GE(device_->purgeCalls(), 1u);
  EXPECT_GE(Elapsed(), CSerialChannel::kPurgeDelayMs);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("T1 Opening port \\\\.\\COM4"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Protocol : 57600, N, 8, 1"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Setting serial flow control : Hard (E : 1 / S : 1)"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Flushing serial I/O buffers (000f)"), std::string::npos) << trace;

  channel_.reset();
  EXPECT_NE(Trace().find("T1 Closing port 4"), std::string::npos);
  EXPECT_FALSE(device_->IsOpen());
}

TEST_F(SerialChannelTest, AWakeUpThatCannotWriteTriesForThreeSecondsAndGivesUpOnASlowFailure) {
  device_->FailWrites(plat::err::GenFailure);  // fails at once: tried again every 250 ms
  channel_ = std::make_unique<CSerialChannel>(log(), 4);
  // One try every 250 ms over 3000 ms gives 12 tries, and each failed one leaves its own trace
  // line.
  EXPECT_EQ(device_->writeCalls(), 12u);
  EXPECT_EQ(TraceCount("WriteSync !"), 12u);
  EXPECT_GE(Elapsed(), CSerialChannel::kWakeUpMs);
  // The port must be closed before the next channel is built, or that open would be refused with
  // access denied.
  channel_.reset();

  const std::uint64_t before = Elapsed();
  device_->FailWrites(plat::err::Success);
  device_->SetWriteStalled(true);  // a write waits out its 102 ms: no second try
  channel_ = std::make_unique<CSerialChannel>(log(), 4);
  // The wake-up is one byte, so its write times out after 2 * 1 + 100 = 102 ms. A retry would add
  // at least another 250 ms pause.
  EXPECT_EQ(Elapsed() - before, 102u + CSerialChannel::kPurgeDelayMs);
  // The trace still holds the 12 failures of the first channel; the stalled write adds one.
  EXPECT_EQ(TraceCount("WriteSync !"), 13u);
}

TEST_F(SerialChannelTest, AFailedOpenKeepsItsErrorAndNeverTouchesAnotherPort) {
  // Nothing is registered as COM9, so the open fails; the object stays usable and its calls return
  // 0.
  CSerialChannel missing(log(), 9);
  EXPECT_FALSE(missing.IsHandleValid());
  EXPECT_EQ(missing.openError(), plat::err::FileNotFound);
  EXPECT_EQ(missing.CanChangeSpeed(), 0);
  EXPECT_EQ(missing.WriteString("AT\r"), 0);
  char buffer[8];
  EXPECT_EQ(missing.Read(buffer, sizeof buffer, nullptr), 0);
  EXPECT_NE(Trace().find("E1 Error method CSerialPort::CSerialPort / Function CreateFile"), std::string::npos)
      << Trace();

  Open();
  CSerialChannel second(log(), 4);  // held by the first: access denied
  EXPECT_EQ(second.openError(), plat::err::AccessDenied);
}

TEST_F(SerialChannelTest, WritesSleepTheDelayAndAnEmptyTextWritesNothing) {
  CSerialChannel& channel = Open();
  const std::uint64_t before = Elapsed();
  // An empty text counts as a success and still costs the 20 ms delay between commands.
  EXPECT_EQ(channel.WriteString(""), 1);
  EXPECT_EQ(Elapsed() - before, 20u);
  EXPECT_EQ(device_->TakeWritten(), "");
  EXPECT_EQ(channel.WriteString("AT\r"), 1);
  EXPECT_EQ(channel.WriteBytes("A\0T", 3), 1);
  // The s suffix keeps the embedded zero in the expected value; as a plain literal it would end
  // after four of the six bytes.
  EXPECT_EQ(device_->TakeWritten(), "AT\rA\0T"s);
}

TEST_F(SerialChannelTest, TextAndByteReads) {
  CSerialChannel& channel = Open();
  char one[1] = {'#'};
  device_->Feed("OK");
  // A null count selects the text form, which needs room for a closing zero. The refused read
  // takes nothing from the device, so "OK" is still waiting for the next one.
  EXPECT_EQ(channel.Read(one, 1, nullptr), 0);  // no room for a byte and the zero
  EXPECT_EQ(one[0], '#');

  char text[8];
  std::memset(text, '#', sizeof text);
  device_->Feed("O\0K"s);
  ASSERT_EQ(channel.Read(text, 4, nullptr), 1);  // "OK" fed first is read too, at most 3 bytes
  EXPECT_EQ(std::string(text), "OKO");
  std::memset(text, '#', sizeof text);
  // The waiting bytes were O, K, O, 0, K and the first read took three. The zero left over arrives
  // as 0xFF, so that it cannot end the text early.
  ASSERT_EQ(channel.Read(text, sizeof text, nullptr), 1);
  EXPECT_EQ(std::string(text), "\xFFK");
  // The closing zero went to index 2; what lies behind it is untouched.
  EXPECT_EQ(text[3], '#');

  device_->Feed("A\0B"s);
  std::uint32_t count = 99;
  // Passing a count selects the byte form: no zero is appended or replaced, and the length comes
  // from count alone.
  ASSERT_EQ(channel.Read(text, sizeof text, &count), 1);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string(text, 3), "A\0B"s);  // bytes are kept as they came

  const std::uint64_t before = Elapsed();
  EXPECT_EQ(channel.Read(text, sizeof text, &count), 0);  // nothing within the read time-out
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Elapsed() - before, 3000u);
}

TEST_F(SerialChannelTest, AReadTimeOutOfItsOwnIsPutBackAfterTheRead) {
  CSerialChannel& channel = Open();
  char buffer[8];
  std::uint32_t count = 0;
  const std::uint64_t before = Elapsed();
  // Calls the base class's read by name to pass a time-out of 40 ms for this read alone.
  EXPECT_EQ(channel.CSerialPort::Read(buffer, sizeof buffer, &count, 40), 0);
  EXPECT_EQ(Elapsed() - before, 40u);
  EXPECT_EQ(channel.GetTimeouts(), (plat::CommTimeouts{25, 0, 3000, 2, 100}));
  // Returns the read time-out that was in force, here the default, which also shows that the 40 ms
  // did not stay.
  EXPECT_EQ(channel.SetReadTimeout(250), 3000);
  EXPECT_EQ(channel.GetTimeouts(), (plat::CommTimeouts{25, 0, 250, 2, 100}));
}

TEST_F(SerialChannelTest, SpeedChangesAndTheSameSpeedWritesNoBlock) {
  CSerialChannel& channel = Open();
  // Counts the settings blocks the device has received, to tell a skipped change from one that was
  // written again with equal values.
  const std::uint32_t blocks = device_->stateChanges();
  EXPECT_EQ(channel.SetSpeed(57600), 1);
  EXPECT_EQ(device_->stateChanges(), blocks);
  EXPECT_NE(Trace().find("T2 Changing DTE speed : 57600 bps -> 57600 bps"), std::string::npos);
  EXPECT_EQ(channel.SetSpeed(9600), 1);
  EXPECT_EQ(device_->dcb().baudRate, 9600u);
  EXPECT_EQ(channel.settings().dteSpeed, 9600u);
  EXPECT_EQ(channel.GetDTESpeed(), 9600u);
  EXPECT_EQ(channel.SetSpeed(0), 0);  // refused by the port: the channel keeps its speed
  EXPECT_EQ(channel.settings().dteSpeed, 9600u);
}

// One call of SetFlowControl and the settings it must leave. In the trace E stands for the input
// flag and S for the output flag.
struct FlowCase {
  std::uint32_t mode;
  bool input, output;
  bool cts;
  std::uint8_t rts;
  bool outX, inX;
  const char* trace;
};

TEST_F(SerialChannelTest, FlowControlModes) {
  CSerialChannel& channel = Open();
  // Output drives cts and outX, input drives the RTS handshake and inX. With mode 1, input off and
  // output on, CTS is obeyed but RTS just stays enabled.
  const std::vector<FlowCase> cases = {
      {0, true, true, false, plat::Dcb::RtsEnable, false, false, "None (E : 1 / S : 1)"},
      {1, true, true, true, plat::Dcb::RtsHandshake, false, false, "Hard (E : 1 / S : 1)"},
      {1, false, true, true, plat::Dcb::RtsEnable, false, false, "Hard (E : 0 / S : 1)"},
      {1, true, false, false, plat::Dcb::RtsHandshake, false, false, "Hard (E : 1 / S : 0)"},
      {2, true, true, false, plat::Dcb::RtsEnable, true, true, "Soft (E : 1 / S : 1)"},
      {2, false, true, false, plat::Dcb::RtsEnable, true, false, "Soft (E : 0 / S : 1)"},
      {3, true, true, true, plat::Dcb::RtsEnable, true, true, "Hard+Soft (E : 1 / S : 1)"},
  };
  // The cases share one channel, so each must also clear what the one before it set; the first has
  // to switch off the hardware flow control left by construction.
  for (const FlowCase& c : cases) {
    channel.SetFlowControl(c.mode, c.input, c.output);
    const plat::Dcb dcb = device_->dcb();
    EXPECT_EQ(dcb.outxCtsFlow, c.cts) << c.trace;
    EXPECT_EQ(dcb.rtsControl, c.rts) << c.trace;
    EXPECT_EQ(dcb.outX, c.outX) << c.trace;
    EXPECT_EQ(dcb.inX, c.inX) << c.trace;
    EXPECT_EQ(channel.flowControl(), c.mode);
    EXPECT_NE(Trace().find(std::string("Setting serial flow control : ") + c.trace), std::string::npos) << c.trace;
    // The XON and XOFF characters matter only in the modes with software flow control, 2 and 3.
    if (c.mode >= 2) {
      EXPECT_EQ(dcb.xonChar, 0x11);
      EXPECT_EQ(dcb.xoffChar, 0x13);
      EXPECT_TRUE(dcb.txContinueOnXoff);
    }
  }
  const plat::Dcb before = device_->dcb();
  channel.SetFlowControl(7, true, true);  // unknown: the block goes back unchanged
  EXPECT_EQ(device_->dcb(), before);
}

TEST_F(SerialChannelTest, SimCodesNeverReachTheTraceInAnyForm) {
  CSerialChannel& channel = Open();
  // Sent as text and as bytes.
  ASSERT_EQ(channel.WriteString("AT+CPIN=\"9731\"\r"), 1);
  // This command carries two codes, and both must be hidden.
  const std::string bytes = "AT+CPWD=\"SC\",\"9731\",\"8642\"\r";
  ASSERT_EQ(channel.WriteBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 1);
  // The echo comes back split inside the code, over two text reads ...
  char buffer[64];
  // The first read ends inside the quotes, so the channel must hide an unfinished code and
  // remember, for the next read, that it is still within one.
  device_->Feed("AT+CPIN=\"97");
  ASSERT_EQ(channel.Read(buffer, sizeof buffer, nullptr), 1);
  device_->Feed("31\"\r\r\nOK\r\n");
  ASSERT_EQ(channel.Read(buffer, sizeof buffer, nullptr), 1);
  // ... and over two byte reads.
  std::uint32_t count = 0;
  device_->Feed("AT+CLCK=\"SC\",1,\"97");
  ASSERT_EQ(channel.Read(buffer, sizeof buffer, &count), 1);
  device_->Feed("31\"\r\r\nOK\r\n");
  ASSERT_EQ(channel.Read(buffer, sizeof buffer, &count), 1);

  const std::string trace = Trace();
  // Fragments are searched too, since half a code is already a leak. The bracketed forms are the
  // digits as hexadecimal character codes, 39 being '9'.
  for (const char* form : {"9731", "8642", "97", "31\"", "[39][37]", "[33][31]", "[38][36]"}) {
    EXPECT_EQ(trace.find(form), std::string::npos) << form << " in\n" << trace;
  }
  EXPECT_NE(trace.find("AT+CPIN="), std::string::npos) << trace;  // what precedes the code stays
  EXPECT_NE(trace.find("***"), std::string::npos) << trace;        // marked as hidden
}

TEST_F(SerialChannelTest, ADeviceThatGoesAwayInTheMiddleOfAReadFailsAtOnce) {
  CSerialChannel& channel = Open();
  // The unplugging runs on another thread, 500 ms into a read that would otherwise wait 3000 ms.
  later_ = serialtest::RunLater(500, [this] { device_->Unplug(); });
  char buffer[64];
  const std::uint64_t before = Elapsed();
  EXPECT_EQ(channel.Read(buffer, sizeof buffer, nullptr), 0);
  EXPECT_EQ(Elapsed() - before, 500u);
  // A failed text read still leaves an empty, terminated string.
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(channel.CanChangeSpeed(), 0);
  EXPECT_EQ(channel.WriteString("AT\r"), 0);
  EXPECT_EQ(Elapsed() - before, 520u);  // the inter-command delay, then the failure at once
  // 1167 is the Windows error for a device that is not connected.
  EXPECT_NE(Trace().find("Error method CSerialPort::Read / Function ReadFile { 1167"), std::string::npos) << Trace();
}

TEST_F(SerialChannelTest, AChannelOnAnotherOwnersHandleLeavesItOpen) {
  std::shared_ptr<plat::SerialPort> handle = device_->Open();
  {
    // A channel given a handle has no port number of its own, hence 0, and must not close the port
    // when it ends.
    CSerialChannel channel(log(), handle);
    EXPECT_EQ(channel.comNumber(), 0);
    EXPECT_EQ(channel.WriteString("AT\r"), 1);
  }
  EXPECT_TRUE(handle->IsOpen());
  EXPECT_TRUE(device_->IsOpen());
}

TEST_F(SerialChannelTest, EnumPortsListsTheMappedPortsWithoutOpeningThem) {
  auto held = plat::FakeSerialDevice::Create("COM7 fake");
  plat::FakeComPortRegistration com7(7, held);
  std::unique_ptr<plat::SerialPort> other = held->Open();  // another program holds COM7

  std::vector<std::uint16_t> ports;
  EXPECT_EQ(CSerialPort::EnumPorts(&ports, log(), false), 2u);
  EXPECT_EQ(ports, (std::vector<std::uint16_t>{4, 7}));
  EXPECT_FALSE(device_->IsOpen());  // looking opened nothing
  EXPECT_NE(Trace().find("D1 2 serial ports COM4 -> COM7"), std::string::npos) << Trace();

  auto later = plat::FakeSerialDevice::Create("COM9 fake");
  plat::FakeComPortRegistration com9(9, later);
  // With true the earlier list is returned without a new search, so COM9, registered since, is
  // missing from it.
  EXPECT_EQ(CSerialPort::EnumPorts(&ports, nullptr, true), 2u);  // the kept list
  EXPECT_EQ(ports, (std::vector<std::uint16_t>{4, 7}));
  EXPECT_EQ(CSerialPort::EnumPorts(&ports, nullptr, false), 3u);  // looked again
  EXPECT_EQ(ports.back(), 9);
}

TEST_F(SerialChannelTest, EnumPortsWithNoPortAtAll) {
  registration_.reset();
  // Starts with an entry to show that the list is emptied even when nothing is found.
  std::vector<std::uint16_t> ports = {1};
  EXPECT_EQ(CSerialPort::EnumPorts(&ports, log(), false), 0u);
  EXPECT_TRUE(ports.empty());
  EXPECT_NE(Trace().find("W1 No serial ports"), std::string::npos);
}

TEST_F(SerialChannelTest, LineErrorsAreNamedInTheTrace) {
  EXPECT_EQ(CSerialPort::ErrorNames(0), "None");
  // Each name is followed by a space, the last one included; a flag without a name gives "?".
  EXPECT_EQ(CSerialPort::ErrorNames(plat::commerr::Frame | plat::commerr::RxParity), "FRAME RXPARITY ");
  EXPECT_EQ(CSerialPort::ErrorNames(plat::commerr::Dns), "?");
  CSerialChannel& channel = Open();
  device_->RaiseErrors(plat::commerr::Overrun);
  // Set after Open(), because failing writes would also make the wake-up retry for three seconds.
  // The failed write is what brings the raised line error into the trace.
  device_->FailWrites(plat::err::GenFailure);
  EXPECT_EQ(channel.WriteString("AT\r"), 0);
  EXPECT_NE(Trace().find("W2 Serial Input/Output errors : OVERRUN "), std::string::npos) << Trace();
}

}  // namespace
}  // namespace nuvgprs
