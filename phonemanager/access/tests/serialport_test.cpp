// The phone manager's serial port and serial channel, on the in-process fake
// device (virtual time throughout): defaults and the wake-up, text and byte
// reads, flow control, ring tracking of both kinds, the error report, stalled
// writes, a device that goes away, opening failures and the port list.
#include "phonemanager/access/transport/SerialChannel.h"
#include "phonemanager/access/transport/SerialPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/tests/TransportFixture.h"
#include "platform/clock/Clock.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/serial/tests/SerialTestSupport.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

using transporttest::ScopedSystemVersion;
namespace commerr = plat::commerr;
namespace modem = plat::modem;

// The trace texts checked below spell this number out ("COM7", "port 7", "COM7 fake"), so a change
// here has to be carried into those strings too.
constexpr std::uint16_t kSerialportCom = 7;

// Fixture in which a test holds both ends of the line: it acts as the phone through device_ and as
// the program through channel_. Nothing is open until a test calls Connect, which lets a test set
// the system version or the device's faults first.
class SerialChannelTest : public transporttest::TransportFixture {
 protected:
  void TearDown() override {
    // The delayed action goes first because it captures the fixture and uses device_ or channel_;
    // were it still pending, it could run on members already reset. The channel then goes before
    // the registration it was opened through.
    later_.reset();
    channel_.reset();
    registration_.reset();
    TransportFixture::TearDown();
  }

  // A phone at COM7; `prepare` runs before the channel opens it.
  void Connect(const std::function<void(plat::FakeSerialDevice&)>& prepare = {}) {
    // The wake-up test calls Connect once per table row, so the old channel and then the old
    // registration are dropped before COM7 is registered again. Otherwise the earlier ones would
    // still hold the number while the new ones are made.
    channel_.reset();
    registration_.reset();
    device_ = plat::FakeSerialDevice::Create("COM7 fake");
    // An empty function means no preparation; calling it unchecked would throw
    // std::bad_function_call. It has to run before the channel is built, because the constructor
    // already writes the wake-up byte and would miss a fault set later.
    if (prepare) prepare(*device_);
    registration_ = std::make_unique<plat::FakeComPortRegistration>(kSerialportCom, device_);
    channel_ = std::make_unique<CSerialChannel>(log(), kSerialportCom);
    // A failed wake-up still counts as open: the stalled and the failing device in
    // TheWakeUpSequence both pass this check.
    ASSERT_EQ(channel_->IsOpen(), 1);
  }
  // There is one slot, so a second call replaces the first action. The time counts from this call,
  // not from the start of the test: after an opening of 100 ms, an action set for 300 runs at 400.
  void Later(std::uint32_t atMs, std::function<void()> action) { later_ = serialtest::RunLater(atMs, std::move(action)); }
  // Passing no count selects a text read. The string is built up to the first zero, and the buffer
  // starts full of '#', so a result of "" proves that Read put a terminator at the front even when
  // it failed or timed out. A size of 0 would leave no place for that zero.
  std::string ReadText(std::uint32_t size = 260, int* result = nullptr) {
    std::vector<char> buffer(size, '#');
    const int r = channel_->Read(buffer.data(), size, nullptr);
    if (result != nullptr) *result = r;
    return std::string(buffer.data());
  }

  std::shared_ptr<plat::FakeSerialDevice> device_;
  std::unique_ptr<plat::FakeComPortRegistration> registration_;
  std::unique_ptr<CSerialChannel> channel_;
  // Declared last, so that plain member destruction would also end the delayed action before the
  // objects it uses.
  std::unique_ptr<plat::Thread> later_;
};

// The unsolicited rings of phones without a ring-indicator line, as they
// come: alone, among other lines, with the call type, and not yet ended.
TEST(SerialPortRingLineTest, RingLinesAsPhonesSendThem) {
  struct Case {
    const char* text;
    bool ring;
  };
  // A bare carriage return is enough to end a ring line, as "RING\r" shows. The word must open its
  // line: RING as a quoted phone book name in a +CPBR line does not count, and neither does
  // RINGTONE, where more letters follow.
  const Case cases[] = {
      {"\r\nRING\r\n", true},
      {"RING\r", true},
      {"\r\n+CRING: VOICE\r\n", true},
      {"\r\n+CRING: REL ASYNC\r\n", true},
      {"\r\n+CMTI: \"SM\",3\r\n\r\nRING\r\n\r\n+CLIP: \"+4917012345\",145\r\n", true},
      {"\r\nRING", false},             // not ended: the next read ends it
      {"\r\nRINGTONE: 3\r\n", false},   // another line that starts alike
      {"\r\n+CPBR: 1,\"RING\",129,\"RING\"\r\n", false},
      {"\r\nOK\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dravinsel::CSerialPort::HasRingLine(c.text), c.ring) << c.text;
}

TEST_F(SerialChannelTest, OpeningPutsTheDefaultsInForceAndWakesThePhone) {
  Connect();
  // A copy of the settings block as the device holds it, so the checks show what reached the
  // device and not just what the channel remembers.
  const plat::Dcb dcb = device_->dcb();
  EXPECT_EQ(dcb.baudRate, 57600u);
  EXPECT_EQ(dcb.byteSize, 8);
  EXPECT_EQ(dcb.parity, plat::Dcb::NoParity);
  EXPECT_EQ(dcb.stopBits, plat::Dcb::OneStopBit);
  EXPECT_EQ(dcb.dtrControl, plat::Dcb::DtrEnable);
  EXPECT_TRUE(dcb.outxCtsFlow);  // hardware flow, both directions
  EXPECT_EQ(dcb.rtsControl, plat::Dcb::RtsHandshake);
  EXPECT_EQ(dcb.xonLim, 256);
  EXPECT_TRUE(device_->dtr());
  EXPECT_EQ(channel_->settings(), CSerialChannel::Settings{});

  plat::CommTimeouts t = channel_->GetTimeouts();
  // In order: 25 ms of quiet ends a read, 0 ms is added per byte asked for, 3000 ms limits the
  // whole read, and a write may take 2 ms per byte plus 100 ms. Later tests rest their exact times
  // on these values.
  EXPECT_EQ(t, (plat::CommTimeouts{25, 0, 3000, 2, 100}));
  EXPECT_EQ(device_->TakeWritten(), "\xFF");
  EXPECT_GE(device_->purgeCalls(), 1u);
  // The wake-up write itself takes no virtual time on a willing device, so the whole opening costs
  // a fixed 100 ms. Other tests add this to their sums.
  EXPECT_EQ(Elapsed(), 100u);
  EXPECT_TRUE(trace().Has("T1 Opening of port \\\\.\\COM7"));
  EXPECT_TRUE(trace().Has("Setting of serial flow control: Hard (I: 1 / O: 1)"));
  EXPECT_TRUE(trace().Has("D1 Protocol : 57600, N, 8, 1"));
  EXPECT_TRUE(trace().Has("Purge of serial I/O buffers (000f)"));
}

TEST_F(SerialChannelTest, TheWakeUpSequence) {
  struct Case {
    const char* what;
    SystemVersion system;
    std::function<void(plat::FakeSerialDevice&)> prepare;
    std::size_t failedAttempts;
    const char* written;
    std::uint64_t elapsedMs;
  };
  // Each total holds the fixed 100 ms of an opening. Windows ME adds 2000, giving 2100. A stalled
  // one-byte write times out after 2 * 1 + 100 = 102, giving 202, and is not repeated. Quick
  // failures give 12 attempts * 250 = 3000, plus 100, giving 3100.
  const Case cases[] = {
      {"the phone takes the byte", SystemVersion::WindowsXp(), {}, 0, "\xFF", 100},
      {"Windows ME waits two seconds more", SystemVersion::WindowsMe(), {}, 0, "\xFF", 2100},
      {"a stalled write ends it: that attempt took 102 ms", SystemVersion::WindowsXp(),
       [](plat::FakeSerialDevice& d) { d.SetWriteStalled(true); }, 1, "", 202},
      {"quick failures are tried again every 250 ms for 3 s", SystemVersion::WindowsXp(),
       [](plat::FakeSerialDevice& d) { d.FailWrites(plat::err::GenFailure); }, 12, "", 3100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedSystemVersion system(c.system);
    // The trace and the clock run on through all rows, so each row measures the difference from
    // its own start.
    const std::size_t failuresBefore = trace().Count("D1 WriteSync !");
    const std::uint64_t start = Elapsed();
    Connect(c.prepare);
    EXPECT_EQ(Elapsed() - start, c.elapsedMs);
    EXPECT_EQ(device_->TakeWritten(), c.written);
    EXPECT_EQ(trace().Count("D1 WriteSync !") - failuresBefore, c.failedAttempts);
    EXPECT_GE(device_->purgeCalls(), 1u);  // purged at the end in every case
  }
}

TEST_F(SerialChannelTest, TextReadsTurnZeroBytesInto255AndEndWithAZero) {
  Connect();
  // The explicit length is needed because a string made from the bare literal would stop at the
  // embedded zero and feed just "O".
  device_->Feed(std::string("O\0K", 3));
  int result = 0;
  EXPECT_EQ(ReadText(16, &result), "O\xFFK");
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(trace().Has("(    3) <- \"O[FF]K\""));

  // With a count, the bytes stay as they came.
  device_->Feed(std::string("\0\x01", 2));
  char bytes[8] = {};
  std::uint32_t count = 0;
  EXPECT_EQ(channel_->Read(bytes, sizeof bytes, &count), 1);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(bytes, 2), std::string("\0\x01", 2));
}

TEST_F(SerialChannelTest, TinyBuffersAndFloodsStayInsideTheBuffer) {
  Connect();
  device_->Feed("X");
  char one[1] = {'#'};
  // One byte has room for the terminator but not for data as well, so the read is refused and the
  // buffer left untouched. The X stays queued in the device and turns up in the total below.
  EXPECT_EQ(channel_->Read(one, 1, nullptr), 0);
  EXPECT_EQ(one[0], '#');
  EXPECT_EQ(channel_->Read(nullptr, 100, nullptr), 0);

  device_->Feed(std::string(10000, 'A'));
  std::size_t total = 0;  // the X comes first
  for (;;) {
    // Eight guard bytes follow the 260 that Read is told about; if any of them changes, Read has
    // written past its limit.
    char buffer[260 + 8];
    std::memset(buffer, '#', sizeof buffer);
    std::uint32_t count = 0;
    if (channel_->Read(buffer, 260, &count) == 0) break;
    // One byte of the 260 is kept free even when a count is asked for, so a read brings at most
    // 259. The 10001 bytes therefore take at least 39 reads, and the loop ends with the read that
    // times out empty.
    ASSERT_LE(count, 259u);
    EXPECT_EQ(std::string(buffer + 260, 8), std::string(8, '#'));
    total += count;
  }
  EXPECT_EQ(total, 10001u);
}

TEST_F(SerialChannelTest, EmptyWritesWriteNothingAfterTheDelay) {
  Connect();
  (void)device_->TakeWritten();
  // Counted after the opening, since the wake-up has already written to the device.
  const std::uint32_t before = device_->writeCalls();
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(channel_->WriteString(""), 1);
  // The length decides, not the text: with 0 the "x" is never sent, yet the call succeeds and
  // still waits its 20 ms like any other write.
  EXPECT_EQ(channel_->WriteBytes("x", 0), 1);
  EXPECT_EQ(Elapsed() - start, 40u);  // two inter-command delays
  EXPECT_EQ(device_->writeCalls(), before);

  EXPECT_EQ(channel_->WriteString("AT\r"), 1);
  EXPECT_EQ(device_->TakeWritten(), "AT\r");
  EXPECT_TRUE(trace().Has("(    3) -> \"AT[0D]\""));
}

TEST_F(SerialChannelTest, ReadTimeoutRules) {
  Connect();
  // The return value is the time-out that was in force before, so a caller can put it back later;
  // the last line of this test does so and gets the 500 set here.
  EXPECT_EQ(channel_->SetReadTimeout(500), 3000);
  EXPECT_EQ(channel_->GetTimeouts().readTotalTimeoutConstant, 500u);

  std::uint64_t start = Elapsed();
  int result = 1;
  EXPECT_EQ(ReadText(260, &result), "");  // nothing
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Elapsed() - start, 500u);

  device_->Feed("\r\nOK");  // a partial answer: one interval of quiet ends it
  start = Elapsed();
  EXPECT_EQ(ReadText(), "\r\nOK");
  EXPECT_EQ(Elapsed() - start, 25u);

  // An answer after the interval comes with the next read.
  device_->Feed("AT+CSQ");
  // The first read ends 25 ms after the echo, well before the rest arrives at 100 ms. The second
  // read is then already waiting and has some 75 ms to go, far below its limit of 500.
  Later(100, [this] { device_->Feed("\r\n+CSQ: 20,99\r\n"); });
  EXPECT_EQ(ReadText(), "AT+CSQ");
  EXPECT_EQ(ReadText(), "\r\n+CSQ: 20,99\r\n");
  EXPECT_EQ(channel_->SetReadTimeout(3000), 500);
}

TEST_F(SerialChannelTest, SpeedChanges) {
  Connect();
  // Counts how often the device's settings were written, which tells a skipped change from one
  // that rewrites the same value.
  const std::uint32_t changes = device_->stateChanges();
  EXPECT_EQ(channel_->SetDTESpeed(57600), 1);  // the speed in force: nothing changes
  EXPECT_EQ(device_->stateChanges(), changes);
  EXPECT_TRUE(trace().Has("DTE speed change 57600 bps -> 57600 bps."));

  EXPECT_EQ(channel_->SetSpeed(115200), 1);
  EXPECT_EQ(device_->dcb().baudRate, 115200u);
  EXPECT_EQ(channel_->GetSpeed(), 115200u);
  EXPECT_EQ(channel_->settings().dteSpeed, 115200u);
  EXPECT_EQ(channel_->SetSpeed(0), 0);  // refused by the port
  // The remembered speed moves on success alone, so after a refusal it still matches what the
  // device runs at.
  EXPECT_EQ(channel_->settings().dteSpeed, 115200u);
  EXPECT_TRUE(trace().Has("Error Method CSerialPort::SetDTESpeed / Function SetCommState"));
}

TEST_F(SerialChannelTest, FlowControlModes) {
  Connect();
  struct Case {
    std::uint32_t mode;
    bool input, output;
    const char* traced;
    bool cts, outX, inX, continueOnXoff;
    std::uint8_t rts;
  };
  // With hardware flow, output is governed by CTS and input by the RTS handshake, so switching off
  // one direction clears just its own half. Software flow splits the same way into outX and inX.
  // In mode 3 the input side is left to XON/XOFF: RTS stays plainly enabled although input control
  // is on.
  const Case cases[] = {
      {0, true, true, "None (I: 1 / O: 1)", false, false, false, false, plat::Dcb::RtsEnable},
      {1, true, true, "Hard (I: 1 / O: 1)", true, false, false, false, plat::Dcb::RtsHandshake},
      {1, false, true, "Hard (I: 0 / O: 1)", true, false, false, false, plat::Dcb::RtsEnable},
      {1, true, false, "Hard (I: 1 / O: 0)", false, false, false, false, plat::Dcb::RtsHandshake},
      {2, true, true, "Soft (I: 1 / O: 1)", false, true, true, true, plat::Dcb::RtsEnable},
      {2, false, true, "Soft (I: 0 / O: 1)", false, true, false, true, plat::Dcb::RtsEnable},
      {3, true, true, "Hard+Soft (I: 1 / O: 1)", true, true, true, true, plat::Dcb::RtsEnable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.traced);
    // Without this reset, a field left over from the row before could satisfy a check that the
    // row's own mode never set.
    channel_->SetFlowControl(CSerialPort::kFlowNone, true, true);  // from a known block
    channel_->SetFlowControl(c.mode, c.input, c.output);
    const plat::Dcb dcb = device_->dcb();
    EXPECT_TRUE(trace().Has(std::string("Setting of serial flow control: ") + c.traced));
    EXPECT_EQ(channel_->flowControl(), c.mode);
    EXPECT_EQ(dcb.outxCtsFlow, c.cts);
    EXPECT_EQ(dcb.outX, c.outX);
    EXPECT_EQ(dcb.inX, c.inX);
    EXPECT_EQ(dcb.rtsControl, c.rts);
    // The XON/XOFF characters and limits matter when software flow is part of the mode, so rows
    // with mode 0 or 1 skip them, and their continueOnXoff column is not compared.
    if (c.mode >= 2) {
      EXPECT_EQ(dcb.txContinueOnXoff, c.continueOnXoff);
      EXPECT_EQ(dcb.xonChar, 17);
      EXPECT_EQ(dcb.xoffChar, 19);
      EXPECT_EQ(dcb.xonLim, 256);
      EXPECT_EQ(dcb.xoffLim, 256);
    }
  }
  // An unknown mode writes the block back as it was; its name is taken modulo 4.
  const plat::Dcb before = device_->dcb();
  channel_->SetFlowControl(7, true, true);
  EXPECT_EQ(device_->dcb(), before);
  EXPECT_TRUE(trace().Has("Setting of serial flow control: Hard+Soft (I: 1 / O: 1)"));
  // ApplySettings applies the mode last set.
  channel_->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  channel_->ApplySettings();
  EXPECT_TRUE(device_->dcb().outX);
}

TEST_F(SerialChannelTest, RingTrackingByPortEvent) {
  Connect();
  EXPECT_EQ(channel_->StartRITrack(), 1);
  const auto ring = channel_->GetRIEvent();
  ASSERT_TRUE(ring);
  EXPECT_TRUE(trace().Has("Activation of serial events: 00000100"));
  // Arming alone must not signal; the event is still unset before the line has changed.
  EXPECT_EQ(plat::WaitOne(*ring, 0), plat::kWaitTimeout);

  // Settings applied meanwhile leave the watch armed.
  channel_->ApplySettings();
  Later(300, [this] { device_->SetModemStatus(modem::CtsOn | modem::DsrOn | modem::RingOn); });
  EXPECT_EQ(plat::WaitOne(*ring, 5000), plat::kWaitObject0);
  // The exact sum, 100 for the opening and 300 for the delay, shows that the ring is reported the
  // moment the line changes and not at some polling step.
  EXPECT_EQ(Elapsed(), 100u + 300u);

  // One ring per arming: the ring thread arms it again after each.
  device_->SetModemStatus(modem::CtsOn | modem::DsrOn);
  // The line is dropped and raised again to make a real second ring. The wait still times out,
  // which also shows that the earlier successful wait used up the signal.
  device_->SetModemStatus(modem::CtsOn | modem::DsrOn | modem::RingOn);
  EXPECT_EQ(plat::WaitOne(*ring, 1000), plat::kWaitTimeout);
  // The indicator must be off before arming, so that raising it afterwards is a change the watch
  // can notice.
  device_->SetModemStatus(modem::CtsOn | modem::DsrOn);
  EXPECT_EQ(channel_->StartRITrack(), 1);
  // The event is fetched anew after each StartRITrack; code that arms again should not go on
  // waiting on the one it got before.
  const auto again = channel_->GetRIEvent();
  device_->SetModemStatus(modem::CtsOn | modem::DsrOn | modem::RingOn);
  EXPECT_EQ(plat::WaitOne(*again, 1000), plat::kWaitObject0);

  // Stopping, or losing the phone, is no ring.
  device_->SetModemStatus(modem::CtsOn | modem::DsrOn);
  EXPECT_EQ(channel_->StartRITrack(), 1);
  // This copy keeps the event usable after StopRITrack, when GetRIEvent returns null, so the test
  // can still prove that stopping did not signal it.
  const auto last = channel_->GetRIEvent();
  device_->Unplug();
  EXPECT_EQ(plat::WaitOne(*last, 1000), plat::kWaitTimeout);
  EXPECT_EQ(channel_->StopRITrack(), 1);
  EXPECT_EQ(channel_->GetRIEvent(), nullptr);
  EXPECT_EQ(plat::WaitOne(*last, 0), plat::kWaitTimeout);
  // Nothing is being tracked any more, and a second stop reports that with 0.
  EXPECT_EQ(channel_->StopRITrack(), 0);
}

TEST_F(SerialChannelTest, RingTrackingByStatusPollOnOlderSystems) {
  // Set before Connect so that both the opening and StartRITrack run as on Windows 98, where the
  // port is polled by a thread instead of being watched for an event.
  ScopedSystemVersion system(SystemVersion::Windows98());
  Connect();
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(channel_->StartRITrack(), 1);
  const auto ring = channel_->GetRIEvent();
  ASSERT_TRUE(ring);
  Later(500, [this] { device_->SetModemStatus(modem::CtsOn | modem::DsrOn | modem::RingOn); });
  EXPECT_EQ(plat::WaitOne(*ring, 5000), plat::kWaitObject0);
  const std::uint64_t seen = Elapsed() - start;
  EXPECT_GE(seen, 500u);
  // The line can change just after a poll has looked, so the ring may be seen up to one full
  // interval late; an exact time as in the event test cannot be asked for here.
  EXPECT_LE(seen, 500u + CSerialPort::kRingPollMs);
  // While the indicator stays on, each poll sees it again.
  EXPECT_EQ(plat::WaitOne(*ring, 2 * CSerialPort::kRingPollMs), plat::kWaitObject0);

  // Stopping comes before the trace checks because the line about the end of the thread is written
  // only once the polling thread has finished.
  EXPECT_EQ(channel_->StopRITrack(), 1);
  EXPECT_TRUE(trace().Has("Start of thread for function CSerialPort::RITrack"));
  EXPECT_TRUE(trace().Has("End of thread for function CSerialPort::RITrack"));
}

TEST(SerialErrorNamesTest, NamesInTheirOrder) {
  struct Case {
    std::uint32_t errors;
    const char* names;
  };
  // Each name is followed by a space, the last one too, and the order is alphabetical. A bit
  // without a name is left out when others are named, but alone it gives "?", so that it can be
  // told from no error at all, which gives "None".
  const Case cases[] = {
      {0, "None"},
      {commerr::RxParity | commerr::Frame, "FRAME RXPARITY "},
      {commerr::Break | commerr::Frame | commerr::Ioe | commerr::Mode | commerr::Overrun | commerr::RxOver |
           commerr::RxParity | commerr::TxFull,
       "BREAK FRAME IOE MODE OVERRUN RXOVER RXPARITY TXFULL "},
      {commerr::Pto, "?"},
      {commerr::Pto | commerr::TxFull, "TXFULL "},
  };
  for (const Case& c : cases) EXPECT_EQ(CSerialPort::ErrorNames(c.errors), c.names) << c.errors;
}

TEST_F(SerialChannelTest, AFailedReadReportsTheErrorBitsAndClearsThem) {
  Connect();
  // The bits wait in the device until something fails. The failed read reports and clears them, so
  // the failed write further down finds none left and reports "None".
  device_->RaiseErrors(commerr::Frame | commerr::Overrun);
  Later(100, [this] { device_->Unplug(); });
  const std::uint64_t start = Elapsed();
  int result = 1;
  EXPECT_EQ(ReadText(260, &result), "");  // the default 3 s would be the limit
  EXPECT_EQ(result, 0);
  // The read ends as soon as the device goes, at 100 ms, and does not sit out its time-out.
  EXPECT_EQ(Elapsed() - start, 100u);
  EXPECT_TRUE(trace().Has("Error Method CSerialPort::Read / Function ReadFile"));
  EXPECT_TRUE(trace().Has("W1 Serial input/output errors: FRAME OVERRUN "));
  EXPECT_EQ(channel_->WriteString("AT\r"), 0);
  EXPECT_TRUE(trace().Has("Serial input/output errors: None"));
}

TEST_F(SerialChannelTest, AStalledWriteFailsAfterItsTimeout) {
  Connect();
  device_->SetWriteStalled(true);
  const std::uint64_t start = Elapsed();
  EXPECT_EQ(channel_->WriteString("AT\r"), 0);
  // Three bytes at 2 ms make 6, plus 100 gives 106; the 20 ms pause before each command comes on
  // top, 126 in all.
  EXPECT_EQ(Elapsed() - start, 20u + 106u);  // delay, then 2 ms per byte + 100 ms
  EXPECT_TRUE(trace().Has("Error Method CSerialPort::WaitAsyncWriteCompletion / Function GetOverlappedResult"));
  device_->SetWriteStalled(false);
  // The same channel works again at once, so a write that timed out must not leave anything
  // pending on the port.
  EXPECT_EQ(channel_->WriteString("AT\r"), 1);
}

TEST_F(SerialChannelTest, ALongReadCanBeEndedFromAnotherThread) {
  Connect();
  (void)channel_->SetReadTimeout(60000);
  Later(200, [this] { channel_->CancelIo(); });
  const std::uint64_t start = Elapsed();
  // The temporary vector lives until the whole statement ends, so the buffer stays valid while the
  // read is blocked. A cancelled read returns 0, just as a timed-out one does.
  EXPECT_EQ(channel_->Read(std::vector<char>(64).data(), 64, nullptr), 0);
  EXPECT_EQ(Elapsed() - start, 200u);
}

TEST_F(SerialChannelTest, SimCodesNeverReachTheTraceInEitherDirection) {
  Connect();
  device_->SetWriteHook([this](std::string_view sent) {
    // Ten characters are the eight of AT+CPIN=, the quote and the first digit, so the code is
    // split between two reads. Neither piece holds the full command, which means masking one read
    // at a time by its own text would not be enough.
    if (sent.starts_with("AT+CPIN=")) device_->Feed(std::string(sent).substr(0, 10));  // echo, cut in two
  });
  // The 50 ms is chosen to fall after the first read: the write waits 20, the echo comes at once,
  // and 25 of quiet end that read at 45. Below 45 both pieces would arrive together and the split
  // would go untested.
  Later(50, [this] { device_->Feed("837\"\r\r\nOK\r\n"); });
  EXPECT_EQ(channel_->WriteString("AT+CPIN=\"4837\"\r"), 1);
  std::string answer = ReadText();
  answer += ReadText();
  EXPECT_EQ(answer, "AT+CPIN=\"4837\"\r\r\nOK\r\n");
  const std::string all = trace().All();
  EXPECT_EQ(all.find("4837"), std::string::npos) << all;
  EXPECT_EQ(all.find("483"), std::string::npos) << all;
  EXPECT_NE(all.find("AT+CPIN=***"), std::string::npos) << all;
}

TEST_F(SerialChannelTest, OpeningFailuresLeaveAChannelThatSaysSo) {
  struct Case {
    const char* what;
    std::uint16_t number;
    plat::ErrorCode error;
  };
  // The numbers differ in kind: 250 is a usable number with nothing registered, while 0 and 300
  // lie outside the range. All three end in the same error, so callers need no separate range
  // check to learn that the port is missing.
  const Case cases[] = {
      {"no such port", 250, plat::err::FileNotFound},
      {"COM0", 0, plat::err::FileNotFound},
      {"beyond COM255", 300, plat::err::FileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The constructor does not throw on failure. The object stays usable: calls on it return 0,
    // its settings are the defaults, and CheckOpen gives the reason.
    CSerialChannel channel(log(), c.number);
    plat::ErrorCode error = 0;
    EXPECT_FALSE(channel.CheckOpen(&error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(channel.IsOpen(), 0);
    EXPECT_EQ(channel.settings(), CSerialChannel::Settings{});
    EXPECT_EQ(channel.WriteString("AT\r"), 0);
    char buffer[16];
    EXPECT_EQ(channel.Read(buffer, sizeof buffer, nullptr), 0);
    EXPECT_EQ(channel.GetSpeed(), 0u);
  }
  EXPECT_TRUE(trace().Has("Error Method CSerialPort::CSerialPort / Function CreateFile"));

  // A second channel on a port in use is refused with 5.
  Connect();
  // The fixture's channel still holds the port at this point; that, and not a missing device, is
  // what makes this opening fail.
  CSerialChannel second(log(), kSerialportCom);
  plat::ErrorCode error = 0;
  EXPECT_FALSE(second.CheckOpen(&error));
  EXPECT_EQ(error, plat::err::AccessDenied);
}

TEST_F(SerialChannelTest, AChannelOnALentHandleLeavesItOpen) {
  auto device = plat::FakeSerialDevice::Create();
  std::shared_ptr<plat::SerialPort> handle = device->Open();
  ASSERT_TRUE(handle);
  {
    // Built on a handle instead of a number, the channel has no COM number and reports 0, but it
    // still sends the wake-up byte. The inner block destroys it before the checks, which show that
    // closing remains the lender's task.
    CSerialChannel channel(log(), handle);
    EXPECT_EQ(channel.comNumber(), 0);
    EXPECT_EQ(channel.IsOpen(), 1);
    EXPECT_EQ(device->TakeWritten(), "\xFF");
  }
  EXPECT_TRUE(device->IsOpen());
  EXPECT_TRUE(handle->IsOpen());

  Connect();
  // The contrast: a channel that opened its port by number owns it and closes it when destroyed.
  channel_.reset();
  EXPECT_FALSE(device_->IsOpen());
  EXPECT_TRUE(trace().Has("Closure of port 7"));
}

TEST_F(SerialChannelTest, ThePortListAndItsCache) {
  std::vector<std::uint16_t> list;
  // The last argument asks for the remembered list. It is false here because EnumPorts is called
  // without an object, so what it remembers is not tied to this test's fixture.
  EXPECT_EQ(CSerialPort::EnumPorts(&list, log(), false), 0u);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(trace().Has("W1 No serial port"));

  auto a = plat::FakeSerialDevice::Create();
  auto b = plat::FakeSerialDevice::Create();
  plat::FakeComPortRegistration com4(4, a);
  auto com9 = std::make_unique<plat::FakeComPortRegistration>(9, b);
  auto inUse = b->Open();  // a port held open counts too
  EXPECT_EQ(CSerialPort::EnumPorts(&list, log(), false), 2u);
  EXPECT_EQ(list, (std::vector<std::uint16_t>{4, 9}));
  EXPECT_TRUE(trace().Has("D1 2 serial ports COM4 -> COM9"));

  inUse.reset();
  // COM9 is now gone, yet the cached call below still counts 2. The uncached one looks again and
  // finds 1, and it replaces the contents of the list instead of adding to them.
  com9.reset();
  EXPECT_EQ(CSerialPort::EnumPorts(&list, nullptr, true), 2u);  // the cached list
  EXPECT_EQ(CSerialPort::EnumPorts(&list, nullptr, false), 1u);
  EXPECT_EQ(list, (std::vector<std::uint16_t>{4}));
}

// The simulated phone on the far side of the fake device: what the port
// writes goes to the phone, what the phone says is fed to the port.
class PhoneOnFakeDevice {
 public:
  // Both device and phone are held by reference and must outlive this object. The write hook
  // carries bytes to the phone, and a thread of its own carries the answers back, so the test can
  // block in a read while the phone talks.
  PhoneOnFakeDevice(plat::FakeSerialDevice& device, nuvtest::PhoneSim& phone) : device_(device) {
    device.SetWriteHook([&phone](std::string_view bytes) { phone.Receive(bytes); });
    pump_ = std::make_unique<plat::Thread>([&device, &phone](plat::StopToken stop) {
      char buffer[256];
      // A read that brings nothing feeds nothing and leads back to the stop check, so a silent
      // phone does not keep the thread from ending.
      while (!stop.StopRequested()) {
        const std::size_t n = phone.Read(buffer, sizeof buffer, 20);
        if (n > 0) device.Feed(std::string_view(buffer, n));
      }
    });
  }
  ~PhoneOnFakeDevice() {
    // The thread goes first, as it uses both phone and device. The hook must then be cleared
    // because the device lives on in the fixture, and a later write would otherwise call into a
    // phone that no longer exists.
    pump_.reset();
    device_.SetWriteHook({});
  }

 private:
  plat::FakeSerialDevice& device_;
  std::unique_ptr<plat::Thread> pump_;
};

TEST_F(SerialChannelTest, TheSimulatedPhoneAnswersInProcess) {
  nuvtest::PhoneSim phone;
  // Connecting comes before the line is joined, so the wake-up byte goes to the bare device and
  // the phone never receives it. The phone is declared before the line, so it is destroyed after
  // it.
  Connect();
  PhoneOnFakeDevice line(*device_, phone);
  std::string answer;
  // Echo is switched off and the reply read away first; otherwise the answer compared below would
  // begin with the command itself.
  ASSERT_EQ(channel_->WriteString("ATE0\r"), 1);
  (void)ReadText();
  ASSERT_EQ(channel_->WriteString("AT+CGSN\r"), 1);
  // The pump may deliver the answer in pieces, so reads are joined until the final OK. The limit
  // of ten ends the loop if the phone stays silent.
  for (int i = 0; i < 10 && answer.find("OK\r\n") == std::string::npos; ++i) answer += ReadText();
  EXPECT_EQ(answer, "\r\n351234567890125\r\n\r\nOK\r\n");
  EXPECT_TRUE(trace().Has("O2 (    8) -> \"AT+CGSN[0D]\""));
}

}  // namespace
}  // namespace dravinsel
