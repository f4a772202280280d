// Real ports on pseudo-terminals: exclusive opening (within the process and
// from another one), COM numbers, the settings as the device sees them, the
// read time-outs, a device that goes away, ports without modem lines.
#include "platform/serial/TermiosPort.h"

#include <asm/termbits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock/Clock.h"
#include "platform/serial/ComPortMap.h"
#include "platform/serial/ComPorts.h"
#include "platform/serial/TermiosSettings.h"
#include "platform/serial/tests/PtyPair.h"
#include "platform/serial/tests/SerialTestSupport.h"
#include "platform/sync/Thread.h"
#include "testing/DataRootFixture.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

using serialtest::PtyPair;

// Holds one pty, the port opened on its device side and a virtual clock. A test talks to the port
// through port_ and plays the device through pty_, while Later lets the device act during a
// blocking read.
class TermiosPortTest : public nuvtest::DataRootFixture {
 protected:
  // The machine's own ports stay out of the tests: the port map sees an
  // empty sysfs.
  void SetUp() override {
    DataRootFixture::SetUp();
    setenv("NUV_SYSFS_ROOT", noDevices_.path().c_str(), 1);
    clock_.emplace();
  }
  void TearDown() override {
    // Torn down in the reverse of the order a test builds them: the delayed action, which may use
    // pty_, goes before the port, and the port before the clock.
    later_.reset();
    port_.reset();
    clock_.reset();
    unsetenv("NUV_SYSFS_ROOT");
    DataRootFixture::TearDown();
  }

  // Stores the port instead of returning it, since ASSERT_TRUE needs a function that returns void.
  void OpenPort() {
    port_ = OpenSerialDevice(pty_.path());
    ASSERT_TRUE(port_) << LastError();
  }
  // There is one slot, so a second call replaces the earlier action's thread.
  void Later(std::uint32_t atMs, std::function<void()> action) { later_ = serialtest::RunLater(atMs, std::move(action)); }
  std::string ReadOnce(std::uint32_t size, bool* ok = nullptr) { return serialtest::ReadString(*port_, size, ok); }
  [[nodiscard]] std::uint64_t Elapsed() const { return clock_->ElapsedMs(); }

  // Built with the fixture, so its path exists before SetUp puts it in the environment.
  nuvtest::TempDir noDevices_{"sysfs"};
  PtyPair pty_;
  std::unique_ptr<SerialPort> port_;
  std::unique_ptr<Thread> later_;
  std::optional<nuvtest::VirtualTimeScope> clock_;
};

TEST_F(TermiosPortTest, ASecondOpenIsRefusedWithAccessDenied) {
  OpenPort();
  EXPECT_EQ(OpenSerialDevice(pty_.path()), nullptr);
  EXPECT_EQ(LastError(), err::AccessDenied);

  // Another process is refused too, for as long as this one holds the port.
  const pid_t child = fork();
  // The child reports through its exit code: 0 if it got the port, else the error number, which
  // must fit in 8 bits. It leaves by _exit so that it doesn't run the parent's test teardown or
  // exit handlers.
  if (child == 0) {
    auto other = OpenSerialDevice(pty_.path());
    _exit(other ? 0 : static_cast<int>(LastError()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(err::AccessDenied));

  // The old port must go first: OpenPort opens the new one before its assignment would destroy the
  // old, and that open would be refused.
  port_.reset();
  OpenPort();
}

TEST_F(TermiosPortTest, OpenFailuresGiveTheCallersNumbers) {
  EXPECT_EQ(OpenSerialDevice("/dev/ttyNUV-no-such-port"), nullptr);
  EXPECT_EQ(LastError(), err::FileNotFound);
  EXPECT_EQ(OpenSerialDevice("/dev/null"), nullptr);  // not a terminal
  EXPECT_EQ(LastError(), err::FileNotFound);
}

TEST_F(TermiosPortTest, APtyAddedToTheMapOpensByItsComNumber) {
  ComPortMap map;
  std::uint16_t number = 0;
  ASSERT_EQ(map.AddDevice(pty_.path(), &number), err::Success);
  ASSERT_GE(number, 1);
  const auto present = PresentComPorts();
  EXPECT_NE(std::find(present.begin(), present.end(), number), present.end());

  port_ = OpenComPort(number);
  ASSERT_TRUE(port_) << LastError();
  EXPECT_EQ(port_->name(), pty_.path());
  EXPECT_EQ(OpenComPort(number), nullptr);
  EXPECT_EQ(LastError(), err::AccessDenied);

  // 0 and 256 lie just outside the range, and 70000 doesn't fit 16 bits: cut down it would become
  // 4464, so the range has to be checked on the full value.
  for (const std::uint32_t bad : {0u, 256u, 65535u, 70000u}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(OpenComPort(bad), nullptr);
    EXPECT_EQ(LastError(), err::FileNotFound);
  }
  // A neighbour that is in range but not mapped. 255 steps down to 254, because 256 would test the
  // range check again.
  const std::uint32_t unmapped = number == 255 ? 254 : number + 1;
  EXPECT_EQ(OpenComPort(unmapped), nullptr);
  EXPECT_EQ(LastError(), err::FileNotFound);
}

TEST_F(TermiosPortTest, TheDeviceSeesTheSpeedAndFlowControlSet) {
  OpenPort();
  struct Case {
    const char* what;
    std::uint32_t speed;
    bool ctsFlow, xonXoff;
  };
  const Case cases[] = {
      {"300 bps", 300, false, false},
      {"57600 bps, hardware flow", 57600, true, false},
      {"230400 bps, software flow", 230400, false, true},
      {"250000 bps (not a standard rate), both", 250000, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dcb dcb;
    // Starts from the port's current state, so the character size, parity and stop bits checked
    // below are those it had after opening.
    ASSERT_TRUE(port_->GetCommState(&dcb));
    dcb.baudRate = c.speed;
    dcb.outxCtsFlow = c.ctsFlow;
    // Both directions are switched together, because CRTSCTS is a single flag for RTS and CTS.
    dcb.rtsControl = c.ctsFlow ? Dcb::RtsHandshake : Dcb::RtsEnable;
    dcb.outX = dcb.inX = c.xonXoff;
    dcb.xonChar = 17;
    dcb.xoffChar = 19;
    ASSERT_TRUE(port_->SetCommState(dcb)) << LastError();
    // Read from the pty instead of port_, so the port can't just echo back the Dcb it was given.
    // termios2 can carry 250000, for which there is no B constant.
    const termios2 seen = pty_.SlaveSettings();
    EXPECT_EQ(TermiosSpeed(seen), c.speed);
    EXPECT_EQ((seen.c_cflag & CRTSCTS) != 0, c.ctsFlow);
    EXPECT_EQ((seen.c_iflag & IXON) != 0, c.xonXoff);
    EXPECT_EQ((seen.c_iflag & IXOFF) != 0, c.xonXoff);
    EXPECT_EQ(seen.c_cc[VSTART], 17);
    EXPECT_EQ(seen.c_cc[VSTOP], 19);
    EXPECT_EQ(seen.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(seen.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(seen.c_lflag & (ICANON | ECHO), 0u);
  }
}

TEST_F(TermiosPortTest, ReadTimeouts) {
  OpenPort();
  // With a multiplier of 0, the total for a 64 byte read is 0 * 64 + 300 = 300 ms, and the quiet
  // interval is 25 ms.
  ASSERT_TRUE(port_->SetCommTimeouts({25, 0, 300, 2, 100}));

  // Nothing: the total time-out passes, and the read still succeeds.
  std::uint64_t start = Elapsed();
  bool ok = false;
  EXPECT_EQ(ReadOnce(64, &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_GE(Elapsed() - start, 300u);

  // A partial answer ends once the line is quiet for the interval.
  pty_.Send("\r\nOK");
  start = Elapsed();
  EXPECT_EQ(ReadOnce(64), "\r\nOK");
  EXPECT_LT(Elapsed() - start, 300u);

  // An answer after the interval comes with the next read.
  pty_.Send("AT");
  // 100 ms is past the 25 ms interval, so the first read ends with "AT" alone, yet well within the
  // 300 ms the second read waits.
  Later(100, [this] { pty_.Send("\r\nERROR\r\n"); });
  EXPECT_EQ(ReadOnce(64), "AT");
  EXPECT_EQ(ReadOnce(64), "\r\nERROR\r\n");
}

TEST_F(TermiosPortTest, EveryByteValuePassesBothWays) {
  OpenPort();
  ASSERT_TRUE(port_->SetCommTimeouts({25, 0, 1000, 0, 0}));
  std::string all;
  // Includes the values a terminal may act on or translate, such as 3, 4, 10, 13, 17 and 19, so
  // leftover line processing would show as a difference.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::uint32_t written = 0;
  ASSERT_TRUE(port_->Write(all.data(), static_cast<std::uint32_t>(all.size()), &written));
  EXPECT_EQ(written, all.size());
  std::string received;
  // The bytes may come in several pieces. An empty piece ends the loop, so lost data fails the
  // comparison instead of hanging the test.
  while (received.size() < all.size()) {
    const std::string piece = pty_.Receive();
    if (piece.empty()) break;
    received += piece;
  }
  EXPECT_EQ(received, all);

  pty_.Send(all);
  std::string got;
  while (got.size() < all.size()) {
    const std::string piece = ReadOnce(512);
    if (piece.empty()) break;
    got += piece;
  }
  EXPECT_EQ(got, all);
}

TEST_F(TermiosPortTest, ADeviceGoneInTheMiddleOfAReadFailsItWithoutAHang) {
  OpenPort();
  ASSERT_TRUE(port_->SetCommTimeouts({0, 0, 0, 0, 0}));  // would wait for ever
  Later(100, [this] { pty_.CloseMaster(); });
  bool ok = true;
  EXPECT_EQ(ReadOnce(10, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(LastError(), err::DeviceNotConnected);

  std::uint32_t n = 0;
  EXPECT_FALSE(port_->Write("AT\r", 3, &n));
  EXPECT_EQ(LastError(), err::DeviceNotConnected);
  std::uint32_t errors = 0;
  ASSERT_TRUE(port_->ClearCommError(&errors, nullptr));
  // Reporting the error clears it: the first call gives Ioe, the next one 0.
  EXPECT_EQ(errors, commerr::Ioe);
  ASSERT_TRUE(port_->ClearCommError(&errors, nullptr));
  EXPECT_EQ(errors, 0u);
}

TEST_F(TermiosPortTest, APortWithoutModemLinesAnswersWithoutFailing) {
  OpenPort();
  std::uint32_t status = 0xFFFF;
  ASSERT_TRUE(port_->GetCommModemStatus(&status));
  EXPECT_EQ(status, 0u);
  for (const std::uint32_t f : {escape::SetDtr, escape::ClrDtr, escape::SetRts, escape::ClrRts, escape::ResetDev}) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(port_->EscapeCommFunction(f)) << LastError();
  }
  // A wait for a ring polls the lines that never change, and ends when asked.
  ASSERT_TRUE(port_->SetCommMask(commev::Ring));
  // Atomic, as the callback may run on another thread than the test's.
  std::atomic<int> calls{0};
  std::atomic<std::uint32_t> events{0xFFFF};
  ASSERT_TRUE(port_->StartCommEventWait([&](std::uint32_t e, ErrorCode) {
    events = e;
    ++calls;
  }));
  Sleep(500);
  EXPECT_EQ(calls.load(), 0);
  // Clearing the mask ends the wait with an event value of 0, and the callback has already run
  // when the call returns, which is why the count is checked without waiting.
  ASSERT_TRUE(port_->SetCommMask(0));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(events.load(), 0u);
}

// A pty, as a USB modem of the communication class or a Bluetooth serial
// link, carries bytes the same at any speed; a UART (ttyS) or a USB
// adapter's UART (ttyUSB) does not.
TEST_F(TermiosPortTest, OnlyAPtyOrACommunicationClassModemHasANominalSpeed) {
  OpenPort();
  EXPECT_TRUE(port_->SpeedIsNominal());
  // 136 and 143 are the two ends of the pty range, and 144 is the first number past it.
  const std::pair<unsigned, bool> majors[] = {{136, true}, {143, true}, {166, true}, {216, true},
                                              {4, false},   {188, false}, {144, false}};
  for (const auto& [major, nominal] : majors) EXPECT_EQ(TermiosPort::NominalSpeedMajor(major), nominal) << major;
}

TEST_F(TermiosPortTest, PurgeDiscardsWhatCameAndTheReportCountsIt) {
  OpenPort();
  pty_.Send("stale answer");
  ComStat stat;
  std::uint32_t errors = 0;
  // Bytes sent on the pty reach the queue a little later, so this polls for all 12 characters of
  // "stale answer", with at most 200 tries to keep a loss from hanging it.
  for (int i = 0; i < 200 && stat.inQueue < 12; ++i) {
    ASSERT_TRUE(port_->ClearCommError(&errors, &stat));
    if (stat.inQueue < 12) usleep(1000);
  }
  EXPECT_EQ(stat.inQueue, 12u);
  ASSERT_TRUE(port_->PurgeComm(purge::kAll));
  ASSERT_TRUE(port_->ClearCommError(&errors, &stat));
  EXPECT_EQ(stat.inQueue, 0u);
  // The largest interval with zero totals makes a read return at once with whatever is queued, so
  // an empty result shows the bytes themselves are gone and not just the count.
  ASSERT_TRUE(port_->SetCommTimeouts({kMaxDword, 0, 0, 0, 0}));
  EXPECT_EQ(ReadOnce(64), "");
}

}  // namespace
}  // namespace plat
