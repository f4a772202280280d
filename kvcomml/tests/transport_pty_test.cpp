// The port object on real pseudo-terminals (the device on the master side)
// and on the phone simulator behind a pty: exclusive opens and the port
// lock, probes, line settings as the device sees them, bulk traffic both
// ways, AT traffic, a stalled device, a stop during a write and a device
// that vanishes. Everything runs on virtual time; the test thread waits for
// its real peers in idle scopes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commserver/frameworklib/DataBlockLinkedList.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/transport/CommSerial.h"
#include "platform/clock/Clock.h"
#include "platform/clock/IdleScope.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/serial/ComPortMap.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/tests/PtyPair.h"
#include "platform/text/Unicode.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using TransportLayer::CCommSerial;
using TransportLayer::CPortDescriptor;
using TransportLayer::CSerialComm;

using kvcommltest::FillPtyPortDescriptor;
using kvcommltest::MapPtyPort;

// Everything the port received so far, drained from its input queue.
std::string TakeReceived(CCommSerial& port) {
  // A successful pop hands the whole list over, and this function owns it from then on, hence the
  // delete below. When nothing has arrived the result is an empty string, so callers can append it
  // without a check.
  System::Collection::FDataBlockLinkedList* list = nullptr;
  if (!port.PopDataList_NF(list) || list == nullptr) return {};
  // The string is sized for the full data length first and then cut to the count really copied, so
  // no padding zeros reach a comparison.
  std::string bytes(static_cast<std::size_t>(list->GetFullDataLength()), '\0');
  std::uint64_t copied = 0;
  (void)list->GetDataBlock(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), copied);
  bytes.resize(copied);
  delete list;
  return bytes;
}

// Waits on virtual time (in steps of 5 ms, at most `limitMs`) for `done`.
bool WaitVirtual(const std::function<bool()>& done, std::uint32_t limitMs) {
  // The condition is checked before each sleep, so one that already holds costs no virtual time.
  // It may be called many times, and once more after the loop, so a predicate that collects bytes
  // has to add to its string rather than replace it.
  for (std::uint32_t waited = 0; waited <= limitMs; waited += 5) {
    if (done()) return true;
    plat::Sleep(5);
  }
  return done();
}

// Error output is merged into the result, so a caller that finds no "speed" in it can show why.
// The idle scope spans the child's whole run, because stty is a real process that virtual time
// does not drive.
std::string RunStty(const std::string& path) {
  plat::IdleScope idle;
  std::string command = "stty -a -F " + path + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  (void)::pclose(pipe);
  return out;
}

class TransportPtyTest : public kvcommltest::TransportFixture {
 protected:
  // The virtual clock is in place before any port object is made. The pty is a member, so its path
  // already exists when it is mapped to a COM number here.
  void SetUp() override {
    TransportFixture::SetUp();
    clock_.emplace();
    com_ = MapPtyPort(pty_.path());
  }
  // Reverse order of the set-up: both ports are destroyed while the virtual clock is still there,
  // and the base fixture goes last.
  void TearDown() override {
    port_.reset();
    other_.reset();
    clock_.reset();
    TransportFixture::TearDown();
  }
  // The port comes back initialised but not open. A failed Init is recorded without ending the
  // test, so the caller still gets the object.
  std::unique_ptr<CCommSerial> MakePort(std::uint16_t com, std::uint32_t speed = 115200) {
    auto port = std::make_unique<CCommSerial>();
    CPortDescriptor d;
    FillPtyPortDescriptor(d, com);
    EXPECT_TRUE(port->Init(speed, &d));
    port->put_ContextName("Detect");
    return port;
  }
  // Gives up at the first empty Receive, so lost bytes show up as a short string instead of a
  // hang. The last piece is not trimmed, so the result can also be longer than `size`, and an
  // exact comparison then catches surplus bytes.
  std::string ReceiveAtDevice(std::size_t size) {
    plat::IdleScope idle;
    std::string got;
    while (got.size() < size) {
      const std::string more = pty_.Receive(50);
      if (more.empty()) break;
      got += more;
    }
    return got;
  }

  serialtest::PtyPair pty_;
  std::optional<nuvtest::VirtualTimeScope> clock_;
  std::uint16_t com_ = 0;
  std::unique_ptr<CCommSerial> port_;
  std::unique_ptr<CCommSerial> other_;
};

TEST_F(TransportPtyTest, OpensAreExclusiveAndTheLockFollowsTheOpenPort) {
  port_ = MakePort(com_);
  // The lock's name carries the COM number: for port 7 it would be Global\ZRQ_COM7. The same name
  // has to be gone after the close.
  const std::string mutexName = "Global\\ZRQ_COM" + std::to_string(com_);
  ASSERT_TRUE(port_->Open());
  EXPECT_TRUE(port_->HoldsPortLock());
  EXPECT_NE(plat::NamedMutex::Open(mutexName), nullptr);
  EXPECT_TRUE(port_->Open());  // already open: nothing happens

  // A second port object of this process is refused, and keeps no lock.
  other_ = MakePort(com_);
  EXPECT_FALSE(other_->Open());
  EXPECT_FALSE(other_->HoldsPortLock());
  EXPECT_EQ(other_->Probe(), CSerialComm::kProbeInUse);

  // A second real process that follows the suite's rule (flock) is refused too.
  const std::string python = "python3 -c \"import fcntl,os,sys\nfd=os.open('" + pty_.path() +
                             "',os.O_RDWR|os.O_NOCTTY|os.O_NONBLOCK)\ntry:\n fcntl.flock(fd,fcntl.LOCK_EX|fcntl.LOCK_NB)\n "
                             "sys.exit(0)\nexcept OSError:\n sys.exit(3)\"";
  // The script exits with 0 if it gets the lock and 3 if flock refuses it. The open stands outside
  // the try, so a failure there ends Python with 1 and cannot pass for a refusal.
  int status = 0;
  {
    plat::IdleScope idle;
    status = std::system(python.c_str());
  }
  EXPECT_EQ(WEXITSTATUS(status), 3);

  EXPECT_TRUE(port_->Close());
  EXPECT_FALSE(port_->HoldsPortLock());
  EXPECT_EQ(plat::NamedMutex::Open(mutexName), nullptr);
  EXPECT_TRUE(port_->Close());  // closed already
  EXPECT_TRUE(other_->Open());  // free again
}

TEST_F(TransportPtyTest, ProbesTellWhatIsOnThePort) {
  auto fake = plat::FakeSerialDevice::Create("phone with CTS");
  fake->SetModemStatus(plat::modem::CtsOn);
  plat::FakeComPortRegistration signal(200, fake);
  auto quiet = plat::FakeSerialDevice::Create("modem without CTS");
  quiet->SetModemStatus(0);
  plat::FakeComPortRegistration noSignal(201, quiet);

  // Made here but opened only after the loop. Were it open earlier, the first case would report
  // the port in use, as the last line of this test shows.
  port_ = MakePort(com_);
  struct ProbeCase {
    const char* name;
    std::uint16_t com;
    int expected;
  };
  // Ports 200 and 201 exist only through the registrations above, which live until the test ends.
  // Nothing registers 250, so its probe fails at the open.
  const ProbeCase cases[] = {
      {"pty: no CTS", com_, CSerialComm::kProbeNoSignal},
      {"CTS on", 200, CSerialComm::kProbeSignal},
      {"CTS off", 201, CSerialComm::kProbeNoSignal},
      {"absent port", 250, CSerialComm::kProbeOpenFailed},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto probe = MakePort(c.com);
    EXPECT_EQ(probe->Probe(), c.expected);
    EXPECT_FALSE(probe->HoldsPortLock());  // given back after the probe
  }
  ASSERT_TRUE(port_->Open());
  // The answer depends on who asks: the object that holds the port open reports it as open here,
  // while a second object on the same port gets "in use".
  EXPECT_EQ(port_->Probe(), CSerialComm::kProbeOpenHere);
  EXPECT_FALSE(port_->IsModemReady());
  EXPECT_EQ(MakePort(com_)->Probe(), CSerialComm::kProbeInUse);
}

TEST_F(TransportPtyTest, SpeedAndFlowControlAreWhatTheDeviceSees) {
  port_ = MakePort(com_, 0);
  port_->set_SerialSpeed(57600);  // stored while closed, used by the open
  ASSERT_TRUE(port_->Open());
  std::string stty = RunStty(pty_.path());
  if (stty.find("speed") == std::string::npos) GTEST_SKIP() << "stty cannot read the pty: " << stty;
  EXPECT_NE(stty.find("speed 57600 baud"), std::string::npos) << stty;
  EXPECT_NE(stty.find("-crtscts"), std::string::npos) << stty;

  struct LineCase {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> seen;
  };
  // The leading space matters: a search for "crtscts" would also match "-crtscts", so " crtscts"
  // proves the flag is on. The cases run in order on one open port, and each change has to reach
  // the line without a reopen.
  const std::vector<LineCase> cases = {
      {"hardware flow", [&] { port_->set_FlowControl(TransportLayer::FlowControlHard); }, {" crtscts", "-ixon", "-ixoff"}},
      {"software flow", [&] { port_->set_FlowControl(TransportLayer::FlowControlSoft); }, {"-crtscts", " ixon", " ixoff"}},
      {"no flow", [&] { port_->set_FlowControl(TransportLayer::FlowControlNone); }, {"-crtscts", "-ixon", "-ixoff"}},
      {"speed", [&] { port_->set_SerialSpeed(9600); }, {"speed 9600 baud"}},
      {"speed 0 is 2400", [&] { port_->set_SerialSpeed(0); }, {"speed 2400 baud"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    stty = RunStty(pty_.path());
    for (const std::string& text : c.seen) EXPECT_NE(stty.find(text), std::string::npos) << text << "\n" << stty;
  }
  // State left by the cases above: the last one asked for speed 0 and reads back as 2400, and the
  // flow control is still that of the "no flow" case.
  EXPECT_EQ(port_->SerialComm()->get_SerialSpeed(), 2400u);
  EXPECT_EQ(port_->get_FlowControl(), TransportLayer::FlowControlNone);
}

TEST_F(TransportPtyTest, A100KilobyteStreamGoesBothWaysWhole) {
  port_ = MakePort(com_);
  ASSERT_TRUE(port_->Open());
  std::string pattern(100 * 1024, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes: index 0 gives 0, while
  // index 256 gives 1792 + 1, which is 1 after the mask. A lost or swapped block therefore changes
  // the comparison.
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);

  ASSERT_TRUE(port_->SendData(reinterpret_cast<const unsigned char*>(pattern.data()),
                              static_cast<std::uint32_t>(pattern.size()), 0));
  // The device has to read before the wait for an empty out buffer, since a pty holds far less
  // than these 102400 bytes and the writer would otherwise be stuck.
  EXPECT_EQ(ReceiveAtDevice(pattern.size()), pattern);
  EXPECT_TRUE(WaitVirtual([&] { return port_->IsOutBufferEmpty(); }, 5000));
  EXPECT_EQ(port_->BytesWritten(), pattern.size());

  std::string got;
  {
    plat::IdleScope idle;
    pty_.Send(pattern);
  }
  EXPECT_TRUE(WaitVirtual(
      [&] {
        // Each call drains the input queue, so the pieces are joined here. Stopping at "at least"
        // the size lets the exact comparison below notice extra bytes.
        got += TakeReceived(*port_);
        return got.size() >= pattern.size();
      },
      60000));
  EXPECT_EQ(got, pattern);
  EXPECT_EQ(port_->BytesRead(), pattern.size());
  EXPECT_TRUE(port_->IsCommInBufferEmpty());
  EXPECT_FALSE(port_->IsWriteStalled());
}

TEST_F(TransportPtyTest, ASimulatedPhoneAnswersAtCommands) {
  nuvtest::PhoneSim phone;
  // The server is a local and is gone when the test body ends, whereas port_ stays open until
  // TearDown.
  nuvtest::PhonePty server(phone);
  port_ = MakePort(MapPtyPort(server.slavePath()));
  ASSERT_TRUE(port_->Open());
  struct AtCase {
    std::string command, answer;
  };
  const AtCase cases[] = {{"AT\r", "OK\r\n"}, {"ATE0\r", "OK\r\n"}, {"AT+CGMI\r", "OK\r\n"}, {"AT+NOSUCH\r", "ERROR\r\n"}};
  for (const AtCase& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(port_->SendData(reinterpret_cast<const unsigned char*>(c.command.data()),
                                static_cast<std::uint32_t>(c.command.size()), 0));
    // Starts empty for each command, so an earlier OK cannot satisfy a later case. The answer is
    // searched for, not compared whole, which allows for other text before the final result.
    std::string got;
    EXPECT_TRUE(WaitVirtual(
        [&] {
          got += TakeReceived(*port_);
          return got.find(c.answer) != std::string::npos;
        },
        5000))
        << got;
  }
}

TEST_F(TransportPtyTest, AStopDuringAWriteDoesNotWaitForTheWritesTimeOut) {
  port_ = MakePort(com_);
  ASSERT_TRUE(port_->Open());
  const std::string lot(256 * 1024, 'x');  // far more than the pty holds
  ASSERT_TRUE(port_->SendData(reinterpret_cast<const unsigned char*>(lot.data()),
                              static_cast<std::uint32_t>(lot.size()), 0));
  // The device reads nothing: the writer soon waits inside a write.
  plat::Sleep(1000);
  EXPECT_FALSE(port_->IsOutBufferEmpty());
  EXPECT_LT(port_->BytesWritten(), lot.size());
  // Started right before the close, so only the stop is timed. For a full chunk of 4096 bytes the
  // bound is 300 + 20480 = 20780 ms, and the close has to finish sooner.
  nuvtest::VirtualStopwatch watch;
  EXPECT_TRUE(port_->Close());
  // The chunk's own time-out is 300 ms + 5 ms a byte.
  EXPECT_LT(watch.ElapsedMs(), 300u + 5u * 4096u);
  // Empty here does not mean sent: the unsent rest was dropped.
  EXPECT_TRUE(port_->IsOutBufferEmpty());  // cleared with the close
  EXPECT_FALSE(port_->HoldsPortLock());
}

TEST_F(TransportPtyTest, AWriteThatMovesNothingForASecondMarksTheWriterStalled) {
  auto device = plat::FakeSerialDevice::Create("stalling phone");
  plat::FakeComPortRegistration registration(210, device);
  port_ = MakePort(210);
  ASSERT_TRUE(port_->Open());
  const std::string command = "AT+CPBR=1,250\r";
  ASSERT_TRUE(port_->SendData(reinterpret_cast<const unsigned char*>(command.data()),
                              static_cast<std::uint32_t>(command.size()), 0));
  EXPECT_TRUE(WaitVirtual([&] { return port_->IsOutBufferEmpty(); }, 2000));
  EXPECT_FALSE(port_->IsWriteStalled());
  // Taking the bytes also clears them from the device, so the last check of this test sees the
  // second command alone.
  EXPECT_EQ(device->TakeWritten(), command);

  // Set before the send, so that no byte of the second command slips through.
  device->SetWriteStalled(true);
  ASSERT_TRUE(port_->SendData(reinterpret_cast<const unsigned char*>(command.data()),
                              static_cast<std::uint32_t>(command.size()), 0));
  nuvtest::VirtualStopwatch watch;
  EXPECT_TRUE(WaitVirtual([&] { return port_->IsWriteStalled(); }, 60000));
  EXPECT_GE(watch.ElapsedMs(), 1000u);  // the budget is spent first
  EXPECT_FALSE(port_->IsOutBufferEmpty());  // the bytes stay queued

  // Nothing is sent again from here on. The queued bytes have to go out by themselves once the
  // device accepts data, and the equality below shows the command arriving exactly once.
  device->SetWriteStalled(false);
  EXPECT_TRUE(WaitVirtual([&] { return !port_->IsWriteStalled(); }, 60000));
  EXPECT_TRUE(WaitVirtual([&] { return port_->IsOutBufferEmpty(); }, 60000));
  EXPECT_EQ(device->TakeWritten(), command);
}

TEST_F(TransportPtyTest, AVanishedDeviceEndsTheReadingAndRefusesWritesAtOnce) {
  port_ = MakePort(com_);
  ASSERT_TRUE(port_->Open());
  {
    plat::IdleScope idle;
    pty_.Send("partial answer");
  }
  std::string got;
  EXPECT_TRUE(WaitVirtual(
      [&] {
        got += TakeReceived(*port_);
        // 14 is the length of "partial answer". The text is collected before the master closes, so
        // the hang-up cannot affect it.
        return got.size() >= 14;
      },
      5000));
  EXPECT_EQ(got, "partial answer");
  EXPECT_FALSE(port_->IsPortLost());
  pty_.CloseMaster();
  // No write is needed to find the loss: the port has to notice it by itself.
  EXPECT_TRUE(WaitVirtual([&] { return port_->IsPortLost(); }, 1000));
  // Bytes for the device that went away are refused at once, not queued
  // for a writer that can never send them.
  const std::string command = "AT\r";
  EXPECT_FALSE(port_->SendData(reinterpret_cast<const unsigned char*>(command.data()),
                               static_cast<std::uint32_t>(command.size()), 0));
  // Closing still succeeds on a lost port, and it is the close that gives the lock back.
  EXPECT_TRUE(port_->Close());
  EXPECT_FALSE(port_->HoldsPortLock());
}

}  // namespace
