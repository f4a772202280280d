// The port rules on the in-process fake device, on virtual time: read and
// write time-outs, stalled and failing writes, a device that goes away,
// aborts, line events and the error report.
#include "platform/serial/FakeSerialDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "platform/serial/tests/SerialTestSupport.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

// What a wait for port events reported to its callback.
class EventSink {
 public:
  // The callback holds a plain pointer to this sink, so the sink must live until the wait has
  // ended or the port is gone.
  SerialPort::CommEventDone Callback() {
    return [this](std::uint32_t events, ErrorCode error) {
      events_ = events;
      error_ = error;
      // Set comes last: once Wait returns true, both values are those of the event that woke it.
      done_.Set();
    };
  }
  // The event resets itself when a wait succeeds, so a second Wait needs a second callback. That
  // is how the tests show that nothing more was reported.
  [[nodiscard]] bool Wait(std::uint32_t ms) { return WaitOne(done_, ms) == kWaitObject0; }
  [[nodiscard]] std::uint32_t events() const { return events_; }
  [[nodiscard]] ErrorCode error() const { return error_; }

 private:
  Event done_{EventReset::Auto};
  // The start values differ from "no events" and from success, so a callback that reports 0 can be
  // told from one that never came.
  std::atomic<std::uint32_t> events_{0xDEAD};
  std::atomic<ErrorCode> error_{0xDEAD};
};

struct Feed {
  std::uint32_t atMs;
  std::string bytes;
};

class FakePortTest : public nuvtest::VirtualTimeTest {
 protected:
  // The base class goes first, so that virtual time is in place before the device and its port are
  // made; TearDown goes the other way round.
  void SetUp() override {
    VirtualTimeTest::SetUp();
    device_ = FakeSerialDevice::Create("COM9 fake");
    port_ = device_->Open();
    ASSERT_TRUE(port_);
  }
  void TearDown() override {
    // The feeder's thread uses the device and the port, so it has to end first. The port is closed
    // here and not left to the destructor: members are destroyed in reverse order, and sink_,
    // declared last, would be gone before the port whose wait may call it.
    feeder_.reset();
    port_.reset();
    VirtualTimeTest::TearDown();
  }

  // The device sends each piece at its time, counted from now.
  void Schedule(std::vector<Feed> feeds) {
    // Taken on the calling thread, so the times count from the call to Schedule and not from the
    // moment the new thread gets to run.
    const std::uint64_t start = TickCount64();
    feeder_ = std::make_unique<Thread>([this, start, feeds = std::move(feeds)](StopToken stop) {
      for (const Feed& f : feeds) {
        const std::uint64_t now = TickCount64() - start;
        // Waits for what is left until the piece's own time and not for the gap to the piece
        // before, so delays do not add up. A piece that is due goes out without a wait, and a stop
        // during a wait drops the rest.
        if (f.atMs > now && stop.WaitForStop(static_cast<std::uint32_t>(f.atMs - now))) return;
        device_->Feed(f.bytes);
      }
    });
  }
  // Shares feeder_ with Schedule: a new call replaces the thread of the one before and cancels
  // what that thread was still waiting to do.
  void Later(std::uint32_t atMs, std::function<void()> action) { feeder_ = serialtest::RunLater(atMs, std::move(action)); }
  std::string ReadOnce(std::uint32_t size, bool* ok = nullptr) { return serialtest::ReadString(*port_, size, ok); }

  std::shared_ptr<FakeSerialDevice> device_;
  std::unique_ptr<SerialPort> port_;
  std::unique_ptr<Thread> feeder_;
  EventSink sink_;  // outlives the port, whose wait may still call it
};

TEST_F(FakePortTest, ReadsFollowTheTimeoutRules) {
  struct Case {
    const char* what;
    CommTimeouts timeouts;
    std::uint32_t size;
    std::vector<Feed> feeds;
    std::string expected;
    std::uint64_t elapsedMs;
  };
  // The fields are the read interval, multiplier and constant, then the write multiplier and
  // constant. In the trickle case the bytes are 20 ms apart, within the interval of 25, so only
  // the total of 100 ends the read, after the bytes at 10, 30, 50, 70 and 90. With an interval
  // only, the clock starts at the first byte: 5000 + 40 = 5040.
  const Case cases[] = {
      {"nothing comes: the total time-out", {25, 0, 300, 0, 0}, 100, {}, "", 300},
      {"a partial answer ends one interval after its last byte", {25, 0, 300, 0, 0}, 100, {{0, "OK"}}, "OK", 25},
      {"an answer after the interval is not waited for", {25, 0, 300, 0, 0}, 100, {{0, "AT"}, {100, "OK"}}, "AT", 25},
      {"the full count ends the read", {25, 0, 300, 0, 0}, 2, {{0, "OKAY"}}, "OK", 0},
      {"the total ends a trickle", {25, 0, 100, 0, 0}, 100,
       {{10, "a"}, {30, "a"}, {50, "a"}, {70, "a"}, {90, "a"}, {110, "a"}, {130, "a"}}, "aaaaa", 100},
      {"MAXDWORD interval: at once, without data", {kMaxDword, 0, 0, 0, 0}, 10, {{50, "late"}}, "", 0},
      {"MAXDWORD interval and multiplier: the first bytes end it", {kMaxDword, kMaxDword, 500, 0, 0}, 10,
       {{200, "OK"}, {210, "more"}}, "OK", 200},
      {"MAXDWORD interval and multiplier: nothing within the constant", {kMaxDword, kMaxDword, 500, 0, 0}, 10, {}, "", 500},
      {"no time-outs: every byte asked for", {0, 0, 0, 0, 0}, 4, {{0, "AB"}, {1000, "CD"}}, "ABCD", 1000},
      {"interval only: waits for the first byte without end", {40, 0, 0, 0, 0}, 10, {{5000, "AB"}}, "AB", 5040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Throws away what the case before left unread, such as the "AY" after a read of two bytes
    // from "OKAY".
    ASSERT_TRUE(port_->PurgeComm(purge::kAll));
    ASSERT_TRUE(port_->SetCommTimeouts(c.timeouts));
    Schedule(c.feeds);
    nuvtest::VirtualStopwatch watch;
    bool ok = false;
    EXPECT_EQ(ReadOnce(c.size, &ok), c.expected);
    // A read that ends at a time-out succeeds, even with no bytes.
    EXPECT_TRUE(ok);
    EXPECT_VIRTUAL_ELAPSED(watch, c.elapsedMs);
    // A case may end before its feeds do: the read that returns at once is over at 0 ms while
    // "late" is due at 50. Ending the thread here keeps such bytes out of the next case.
    feeder_.reset();
  }
}

// The first read ends at 25 ms, one interval after "AT". The second starts with no byte of its
// own, so the interval does not run yet; it gets the answer at 100 and ends at 125.
TEST_F(FakePortTest, TheRestOfAnAnswerComesWithTheNextRead) {
  ASSERT_TRUE(port_->SetCommTimeouts({25, 0, 3000, 0, 0}));
  Schedule({{0, "AT"}, {100, "\r\nOK\r\n"}});
  EXPECT_EQ(ReadOnce(64), "AT");
  EXPECT_EQ(ReadOnce(64), "\r\nOK\r\n");
  EXPECT_VIRTUAL_ELAPSED(*this, 125);
}

TEST_F(FakePortTest, AReadNeverStoresMoreThanItsSize) {
  ASSERT_TRUE(port_->SetCommTimeouts({25, 0, 100, 0, 0}));
  device_->Feed(std::string(1000, 'x'));
  // The buffer is larger than the size passed to Read, and the six marks at its end show that
  // nothing was stored beyond the ten bytes.
  std::string buffer(16, '#');
  std::uint32_t got = 0;
  ASSERT_TRUE(port_->Read(buffer.data(), 10, &got));
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(buffer, std::string(10, 'x') + std::string(6, '#'));
}

TEST_F(FakePortTest, AStalledWriteEndsAtItsTimeoutWithNothingWritten) {
  ASSERT_TRUE(port_->SetCommTimeouts({25, 0, 3000, 2, 100}));
  device_->SetWriteStalled(true);
  // Starts at a value that cannot be right, so the 0 below must have been stored by Write.
  std::uint32_t written = 99;
  nuvtest::VirtualStopwatch watch;
  EXPECT_TRUE(port_->Write("AT\r", 3, &written));
  EXPECT_EQ(written, 0u);
  // The write total is 2 ms * 3 bytes + 100 = 106.
  EXPECT_VIRTUAL_ELAPSED(watch, 106);
  // The bytes of the timed-out write are dropped and not sent later; otherwise "AT\r" would show
  // up twice after the next write.
  EXPECT_EQ(device_->TakeWritten(), "");

  device_->SetWriteStalled(false);
  EXPECT_TRUE(port_->Write("AT\r", 3, &written));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(device_->TakeWritten(), "AT\r");
}

TEST_F(FakePortTest, CtsFlowHoldsAWriteUntilCtsComesOn) {
  Dcb dcb;
  ASSERT_TRUE(port_->GetCommState(&dcb));
  dcb.outxCtsFlow = true;
  ASSERT_TRUE(port_->SetCommState(dcb));
  // The write may take 2 * 4 + 1000 = 1008 ms, so CTS coming on at 50 is what ends the hold and
  // not the time-out.
  ASSERT_TRUE(port_->SetCommTimeouts({0, 0, 0, 2, 1000}));
  device_->SetModemStatus(modem::DsrOn);  // CTS off
  ComStat stat;
  std::uint32_t errors = 0;
  ASSERT_TRUE(port_->ClearCommError(&errors, &stat));
  // The hold is reported from the state of the line and the block, before any write is waiting.
  EXPECT_TRUE(stat.ctsHold);

  Later(50, [this] { device_->SetModemStatus(modem::DsrOn | modem::CtsOn); });
  std::uint32_t written = 0;
  EXPECT_TRUE(port_->Write("ATZ\r", 4, &written));
  EXPECT_EQ(written, 4u);
  EXPECT_VIRTUAL_ELAPSED(*this, 50);
}

TEST_F(FakePortTest, AFailingWriteFailsAtOnce) {
  device_->FailWrites(err::GenFailure);
  std::uint32_t written = 0;
  EXPECT_FALSE(port_->Write("AT", 2, &written));
  EXPECT_EQ(LastError(), err::GenFailure);
  EXPECT_VIRTUAL_ELAPSED(*this, 0);
}

TEST_F(FakePortTest, UnpluggedInTheMiddleOfAReadFailsAndNothingHangs) {
  ASSERT_TRUE(port_->SetCommTimeouts({0, 0, 0, 0, 0}));  // a read that would wait for ever
  Later(100, [this] { device_->Unplug(); });
  // Starts as true, so the false below has to come from the read.
  bool ok = true;
  EXPECT_EQ(ReadOnce(10, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(LastError(), err::DeviceNotConnected);
  EXPECT_VIRTUAL_ELAPSED(*this, 100);

  std::uint32_t n = 0;
  // After the loss, writes and line queries fail with the same error as the read, so a caller can
  // recognise an unplugged device from whichever call it makes next.
  EXPECT_FALSE(port_->Write("AT", 2, &n));
  EXPECT_EQ(LastError(), err::DeviceNotConnected);
  std::uint32_t status = 0;
  EXPECT_FALSE(port_->GetCommModemStatus(&status));
  EXPECT_EQ(LastError(), err::DeviceNotConnected);
}

TEST_F(FakePortTest, BytesThatCameBeforeTheLossAreHandedOverFirst) {
  ASSERT_TRUE(port_->SetCommTimeouts({0, 0, 0, 0, 0}));
  Schedule({{0, "+CPBR: 1"}});
  // Takes over feeder_ from Schedule. The piece due at 0 is fed without waiting for a stop, so
  // replacing that thread does not cancel it.
  Later(10, [this] { device_->Unplug(); });
  bool ok = false;
  // With no time-outs set, this read waits for 100 bytes until the device goes at 10 ms. It then
  // succeeds with the eight it has, and only the next read, with nothing left to hand over,
  // reports the loss.
  EXPECT_EQ(ReadOnce(100, &ok), "+CPBR: 1");
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadOnce(100, &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(LastError(), err::DeviceNotConnected);
}

TEST_F(FakePortTest, CancelAndPurgeAbortAReadInProgress) {
  ASSERT_TRUE(port_->SetCommTimeouts({0, 0, 0, 0, 0}));
  struct Case {
    const char* what;
    std::function<void(SerialPort&)> abort;
  };
  const Case cases[] = {
      {"CancelIo", [](SerialPort& p) { p.CancelIo(); }},
      {"purge of reads", [](SerialPort& p) { (void)p.PurgeComm(purge::RxAbort | purge::RxClear); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nuvtest::VirtualStopwatch watch;
    // The abort comes from the feeder's thread while this one is blocked in Read, which has no
    // time-out that could end it.
    Later(200, [this, &c] { c.abort(*port_); });
    bool ok = true;
    (void)ReadOnce(10, &ok);
    // An abort makes the read fail, unlike a time-out, which also brings no bytes but succeeds.
    EXPECT_FALSE(ok);
    EXPECT_EQ(LastError(), err::OperationAborted);
    EXPECT_VIRTUAL_ELAPSED(watch, 200);
    // The action refers to an element of `cases`, a local array, while feeder_ is a member that
    // outlives it, so the thread must end inside the loop.
    feeder_.reset();
  }
}

TEST_F(FakePortTest, APurgeOfWritesLeavesReadsAlone) {
  ASSERT_TRUE(port_->SetCommTimeouts({25, 0, 300, 0, 0}));
  Later(100, [this] { (void)port_->PurgeComm(purge::TxAbort | purge::TxClear); });
  bool ok = false;
  EXPECT_EQ(ReadOnce(10, &ok), "");
  EXPECT_TRUE(ok);
  // The full 300 ms pass: a purge at 100 that names only the write side does not cut the read
  // short.
  EXPECT_VIRTUAL_ELAPSED(*this, 300);
}

TEST_F(FakePortTest, ARingEndsAWaitForRingEventsOnce) {
  ASSERT_TRUE(port_->SetCommMask(commev::Ring));
  ASSERT_TRUE(port_->StartCommEventWait(sink_.Callback()));
  // The refused call leaves the first wait armed, and the ring below ends it.
  EXPECT_FALSE(port_->StartCommEventWait(sink_.Callback()));  // one wait at a time
  EXPECT_EQ(LastError(), err::InvalidParameter);

  device_->SetModemStatus(modem::CtsOn | modem::DsrOn | modem::RingOn);
  ASSERT_TRUE(sink_.Wait(1000));
  // CTS and DSR are set in the same call, but only events in the mask are reported.
  EXPECT_EQ(sink_.events(), commev::Ring);
  EXPECT_EQ(sink_.error(), err::Success);
  EXPECT_VIRTUAL_ELAPSED(*this, 0);

  // The wait was for one event: the next ring goes unseen until it is armed again.
  device_->SetModemStatus(modem::CtsOn | modem::DsrOn);
  device_->SetModemStatus(modem::CtsOn | modem::DsrOn | modem::RingOn);
  EXPECT_FALSE(sink_.Wait(1000));
  // The ring line goes off before the wait is armed, so that turning it on again is a change that
  // happens during the wait.
  device_->SetModemStatus(modem::CtsOn | modem::DsrOn);
  ASSERT_TRUE(port_->StartCommEventWait(sink_.Callback()));
  device_->SetModemStatus(modem::CtsOn | modem::DsrOn | modem::RingOn);
  ASSERT_TRUE(sink_.Wait(1000));
  EXPECT_EQ(sink_.events(), commev::Ring);
}

TEST_F(FakePortTest, OnlyTheEventsOfTheMaskEndAWait) {
  ASSERT_TRUE(port_->SetCommMask(commev::Ring | commev::Cts | commev::RxChar));
  ASSERT_TRUE(port_->StartCommEventWait(sink_.Callback()));
  device_->SetModemStatus(modem::CtsOn);  // DSR drops: not asked for
  device_->Feed("x");                      // received bytes are never reported
  EXPECT_FALSE(sink_.Wait(500));
  // Going off counts as a change just like coming on, and CTS is in the mask.
  device_->SetModemStatus(0);  // CTS drops
  ASSERT_TRUE(sink_.Wait(500));
  EXPECT_EQ(sink_.events(), commev::Cts);
}

TEST_F(FakePortTest, AWaitEndsWithNoEventsWhenTheMaskChangesOrTheDeviceGoes) {
  struct Case {
    const char* what;
    std::function<void()> end;
    ErrorCode error;
  };
  // Both ways to end the wait report 0 events, so the error is what tells a changed mask from a
  // lost device.
  const Case cases[] = {
      {"mask changed", [this] { ASSERT_TRUE(port_->SetCommMask(0)); }, err::Success},
      {"unplugged", [this] { device_->Unplug(); }, err::DeviceNotConnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a device and a port of its own, so the way one wait ends leaves nothing behind
    // for the next.
    device_ = FakeSerialDevice::Create();
    port_ = device_->Open();
    ASSERT_TRUE(port_);
    ASSERT_TRUE(port_->SetCommMask(commev::Ring));
    ASSERT_TRUE(port_->StartCommEventWait(sink_.Callback()));
    c.end();
    ASSERT_TRUE(sink_.Wait(1000));
    EXPECT_EQ(sink_.events(), 0u);
    EXPECT_EQ(sink_.error(), c.error);
    port_.reset();
  }
}

TEST_F(FakePortTest, ErrorBitsAreReportedOnce) {
  device_->RaiseErrors(commerr::Frame | commerr::Overrun);
  device_->Feed("abc");
  std::uint32_t errors = 0;
  ComStat stat;
  ASSERT_TRUE(port_->ClearCommError(&errors, &stat));
  EXPECT_EQ(errors, commerr::Frame | commerr::Overrun);
  // Raising and reading errors does not touch the received bytes: all three are still queued.
  EXPECT_EQ(stat.inQueue, 3u);
  // The status block is optional. The first call cleared the bits, so this one finds none.
  ASSERT_TRUE(port_->ClearCommError(&errors, nullptr));
  EXPECT_EQ(errors, 0u);
}

TEST_F(FakePortTest, OneOpenPortPerDevice) {
  EXPECT_EQ(device_->Open(), nullptr);
  EXPECT_EQ(LastError(), err::AccessDenied);
  // Closing the port frees the device for the next Open. The same is done after the unplugging
  // below, so the refusal there is due to the loss, hence FileNotFound and not AccessDenied.
  port_.reset();
  EXPECT_FALSE(device_->IsOpen());
  port_ = device_->Open();
  ASSERT_TRUE(port_);
  device_->Unplug();
  port_.reset();
  EXPECT_EQ(device_->Open(), nullptr);
  EXPECT_EQ(LastError(), err::FileNotFound);
}

TEST_F(FakePortTest, DtrAndRtsFollowTheBlockAndTheLineFunctions) {
  EXPECT_TRUE(device_->dtr());
  // A line function changes the line at once without a new block; the block set below then decides
  // again and turns DTR back on.
  ASSERT_TRUE(port_->EscapeCommFunction(escape::ClrDtr));
  EXPECT_FALSE(device_->dtr());
  Dcb dcb;
  ASSERT_TRUE(port_->GetCommState(&dcb));
  dcb.dtrControl = Dcb::DtrEnable;
  dcb.rtsControl = Dcb::RtsDisable;
  ASSERT_TRUE(port_->SetCommState(dcb));
  EXPECT_TRUE(device_->dtr());
  EXPECT_FALSE(device_->rts());
  // 0 is none of the line functions, and an unknown code is refused.
  EXPECT_FALSE(port_->EscapeCommFunction(0));
  EXPECT_EQ(LastError(), err::InvalidParameter);
}

TEST_F(FakePortTest, AClosedPortRefusesEveryCall) {
  // Close leaves the object usable: later calls fail with InvalidHandle instead of being
  // undefined, and the device is free again although port_ still exists.
  port_->Close();
  EXPECT_FALSE(port_->IsOpen());
  std::uint32_t n = 0;
  char buffer[4];
  EXPECT_FALSE(port_->Read(buffer, sizeof buffer, &n));
  EXPECT_EQ(LastError(), err::InvalidHandle);
  EXPECT_FALSE(port_->Write("x", 1, &n));
  EXPECT_EQ(LastError(), err::InvalidHandle);
  EXPECT_FALSE(port_->SetCommMask(commev::Ring));
  EXPECT_EQ(LastError(), err::InvalidHandle);
  EXPECT_FALSE(device_->IsOpen());
}

TEST(DcbValidationTest, BlocksThePortCannotTake) {
  struct Case {
    const char* what;
    // Changes a default block, which is valid by the first case, so a refusal can only come from
    // the fields set here.
    void (*change)(Dcb&);
    ErrorCode expected;
  };
  // Stop bits are checked together with the data bits: 1.5 goes with 5 data bits and not with 8,
  // and 2 is refused with 5. Equal XON and XOFF characters matter only while the flow control that
  // uses them is on.
  const Case cases[] = {
      {"the default block", [](Dcb&) {}, err::Success},
      {"a non-standard speed", [](Dcb& d) { d.baudRate = 250000; }, err::Success},
      {"speed 0", [](Dcb& d) { d.baudRate = 0; }, err::InvalidParameter},
      {"4 data bits", [](Dcb& d) { d.byteSize = 4; }, err::InvalidParameter},
      {"9 data bits", [](Dcb& d) { d.byteSize = 9; }, err::InvalidParameter},
      {"parity 5", [](Dcb& d) { d.parity = 5; }, err::InvalidParameter},
      {"1.5 stop bits with 8 data bits", [](Dcb& d) { d.stopBits = Dcb::One5StopBits; }, err::InvalidParameter},
      {"1.5 stop bits with 5 data bits", [](Dcb& d) { d.stopBits = Dcb::One5StopBits; d.byteSize = 5; }, err::Success},
      {"2 stop bits with 5 data bits", [](Dcb& d) { d.stopBits = Dcb::TwoStopBits; d.byteSize = 5; }, err::InvalidParameter},
      {"DTR control 3", [](Dcb& d) { d.dtrControl = 3; }, err::InvalidParameter},
      {"RTS control 4", [](Dcb& d) { d.rtsControl = 4; }, err::InvalidParameter},
      {"XON equal to XOFF with XON/XOFF on", [](Dcb& d) { d.outX = true; d.xonChar = d.xoffChar; }, err::InvalidParameter},
      {"XON equal to XOFF with XON/XOFF off", [](Dcb& d) { d.xonChar = d.xoffChar; }, err::Success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dcb dcb;
    c.change(dcb);
    EXPECT_EQ(SerialPort::ValidateDcb(dcb), c.expected);
  }
}

}  // namespace
}  // namespace plat
