// The channel's input and output buffers over a real port interface on the
// platform's fake serial device: packets cut from what the phone sends,
// bytes left queued for the next wait, reply time-outs that wait for the
// command to leave, restart on new data and never fire while data is still
// on its way, released unsolicited waits, stops during a wait, and the
// command lines written. Everything runs on virtual time; the "INBUFF",
// serial and waiting threads also run together under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commserver/frameworklib/Log.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/InputBuffer.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "kvcomml/transport/Packet.h"
#include "platform/clock/Clock.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/sync/Thread.h"
#include "platform/text/Unicode.h"
#include "testing/VirtualTime.h"

namespace {

using namespace TransportLayer;

constexpr std::uint16_t kInputBufferCom = 230;

// A port interface whose driver reports bytes still on their way in (a UART
// FIFO not yet read) for the first `calls` questions.
class InFlightCommSerial : public CCommSerial {
 public:
  bool IsCommInBufferEmpty() override {
    if (m_InFlightAnswers.load() > 0) {
      m_InFlightAnswers.fetch_sub(1);
      return false;
    }
    return CCommSerial::IsCommInBufferEmpty();
  }
  std::atomic<int> m_InFlightAnswers{0};
};

using InputBufferLog = kvcommltest::LogLines;

std::string InputPacketBytes(const CPacketBase& packet) {
  std::string bytes;
  unsigned char byte = 0;
  for (std::uint32_t i = 0; packet.GetAt(i, byte); ++i) bytes.push_back(static_cast<char>(byte));
  return bytes;
}

class InputBufferTest : public kvcommltest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogIop, 3);
    System::Diagnostics::FLog::RegisterProc(&InputBufferLog::Collect, &log_);
    clock_.emplace();
    device_ = plat::FakeSerialDevice::Create("phone");
    registration_.emplace(kInputBufferCom, device_);
  }
  void TearDown() override {
    input_.reset();
    output_.reset();
    port_.reset();
    registration_.reset();
    clock_.reset();
    (void)System::Diagnostics::FLog::UnregisterProc(&InputBufferLog::Collect, &log_);
    TransportFixture::TearDown();
  }
  // Opens the channel's port and starts its buffers.
  void OpenChannel(std::unique_ptr<CCommSerial> port = std::make_unique<CCommSerial>()) {
    port_ = std::move(port);
    CPortDescriptor d;
    const std::u16string name = plat::Utf8ToWide("COM" + std::to_string(kInputBufferCom));
    d.put_PortName(name.c_str());
    d.put_Path((u"\\\\.\\" + name).c_str());
    ASSERT_TRUE(port_->Init(115200, &d));
    ASSERT_TRUE(port_->Open());
    output_ = std::make_unique<COutputBuffer>(port_.get());
    input_ = std::make_unique<CInputBuffer>(port_.get(), output_.get());
    input_->put_ContextName("ATAnal");
    input_->Start();
  }
  // Ends the current wait; the packet goes to `packet_` unless it is free.
  bool EndWait() {
    CPacketBase* packet = nullptr;
    const bool result = input_->EndWaitPacket(packet);
    if (packet != nullptr && !packet->IsState(static_cast<std::uint32_t>(PacketFlag_Free))) {
      packet_.reset(packet);
    } else {
      packet_.reset();
      free_ = packet;
    }
    return result;
  }
  void Feed(const std::string& bytes) { device_->Feed(bytes); }

  InputBufferLog log_;
  std::optional<nuvtest::VirtualTimeScope> clock_;
  std::shared_ptr<plat::FakeSerialDevice> device_;
  std::optional<plat::FakeComPortRegistration> registration_;
  std::unique_ptr<CCommSerial> port_;
  std::unique_ptr<COutputBuffer> output_;
  std::unique_ptr<CInputBuffer> input_;
  std::unique_ptr<CPacketBase> packet_;
  CPacketBase* free_ = nullptr;
};

TEST_F(InputBufferTest, ADataPacketTakesItsLengthAndTheRestStaysQueued) {
  OpenChannel();
  input_->put_ReplyTimeOut(2000);
  input_->SetTimeOutMode(false);
  ASSERT_TRUE(input_->BeginWaitPacket(4, 5));
  Feed("ABCDEFGH");
  EXPECT_TRUE(EndWait());
  ASSERT_NE(packet_, nullptr);
  EXPECT_EQ(packet_->GetState(), PacketState_Complete);
  EXPECT_EQ(InputPacketBytes(*packet_), "ABCDE");
  EXPECT_EQ(input_->QueuedLength(), 3);
  // The next wait is served from what stayed queued.
  ASSERT_TRUE(input_->BeginWaitDataPacket(3));
  EXPECT_TRUE(EndWait());
  EXPECT_EQ(InputPacketBytes(*packet_), "FGH");
  EXPECT_EQ(input_->QueuedLength(), 0);
}

TEST_F(InputBufferTest, AnExchangeGivesTheEchoAsACrLineAndThenTheAnswer) {
  device_->SetWriteHook([this](std::string_view sent) {
    if (sent == "AT+CGMI\r") device_->Feed("AT+CGMI\r\r\n+CGMI: VELMORAN\r\n\r\nOK\r\n");
  });
  OpenChannel();
  input_->put_ReplyTimeOut(1000);
  input_->SetTimeOutMode(true);
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  ASSERT_TRUE(output_->WriteAt("AT+CGMI"));
  EXPECT_TRUE(EndWait());
  ASSERT_NE(packet_, nullptr);
  EXPECT_TRUE(packet_->HasFormat(0x120));
  std::string text;
  EXPECT_TRUE(packet_->GetText(text));
  EXPECT_EQ(text, "AT+CGMI");
  const std::vector<std::string> lines = {"+CGMI: VELMORAN", "OK"};
  for (const std::string& line : lines) {
    input_->SetTimeOutMode(false);
    ASSERT_TRUE(input_->BeginWaitPacket(0x100, 0));
    EXPECT_TRUE(EndWait()) << line;
    ASSERT_NE(packet_, nullptr);
    EXPECT_FALSE(packet_->HasFormat(0x120));
    EXPECT_TRUE(packet_->GetText(text));
    EXPECT_EQ(text, line);
  }
  std::string value;
  EXPECT_EQ(input_->QueuedLength(), 0);
}

TEST_F(InputBufferTest, TheReplyTimeOutWaitsForASlowCommandToLeave) {
  // The phone takes 4 KiB per 200 ms, so a 20 KiB body needs a second; it
  // answers once it has everything. The reply time-out is 300 ms.
  const std::string body(20 * 1024, 'b');
  std::atomic<std::size_t> received{0};
  device_->SetWriteHook([&](std::string_view sent) {
    plat::Sleep(200);
    received.fetch_add(sent.size());
  });
  struct SendCase {
    bool waitForSend;
    bool completes;
    std::uint64_t state;
  };
  for (const SendCase& row : {SendCase{true, true, PacketState_Complete}, SendCase{false, false, PacketState_TimedOut}}) {
    received = 0;
    OpenChannel();
    input_->put_ReplyTimeOut(300);
    input_->SetTimeOutMode(row.waitForSend);
    ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
    output_->SetSendingFlag();
    ASSERT_TRUE(output_->SendData(reinterpret_cast<const unsigned char*>(body.data()),
                                  static_cast<std::uint32_t>(body.size()), 0));
    output_->ClearSendingFlag();
    plat::Thread phone([&] {
      while (received.load() < body.size()) plat::Sleep(5);
      plat::Sleep(20);
      device_->Feed("\r\nOK\r\n");
    });
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(EndWait(), row.completes) << row.waitForSend;
    (void)phone.Join();
    ASSERT_NE(packet_, nullptr);
    EXPECT_EQ(packet_->GetState(), row.state) << row.waitForSend;
    if (row.waitForSend) EXPECT_GE(watch.ElapsedMs(), 1000u);
    input_.reset();
    output_.reset();
    port_.reset();
  }
}

TEST_F(InputBufferTest, ThePacketStaysWaitingWhileTheSendingFlagIsSet) {
  OpenChannel();
  input_->put_ReplyTimeOut(100);
  input_->SetTimeOutMode(true);
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  output_->SetSendingFlag();  // a builder still queues its transfer
  plat::Thread builder([this] {
    plat::Sleep(2000);
    Feed("\r\nOK\r\n");  // the answer comes before the builder is done
    plat::Sleep(50);
    output_->ClearSendingFlag();
  });
  EXPECT_TRUE(EndWait());
  ASSERT_NE(packet_, nullptr);
  EXPECT_TRUE(packet_->IsState(static_cast<std::uint32_t>(PacketState_Complete)));
  EXPECT_TRUE(packet_->IsState(static_cast<std::uint32_t>(PacketFlag_DuringSend)));
  EXPECT_EQ(log_.Count("Packet delivered during send."), 1);
  (void)builder.Join();
}

TEST_F(InputBufferTest, NewDataRestartsTheCountdownAndQueuedDataIsNoTimeOut) {
  OpenChannel(std::make_unique<InFlightCommSerial>());
  // One byte every 80 ms against a time-out of 100 ms: never expires.
  input_->put_ReplyTimeOut(100);
  input_->SetTimeOutMode(false);
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  plat::Thread phone([this] {
    for (char ch : std::string("\r\n+CSQ: 17,99\r\n")) {
      plat::Sleep(80);
      Feed(std::string(1, ch));
    }
  });
  EXPECT_TRUE(EndWait());
  ASSERT_NE(packet_, nullptr);
  std::int64_t number = 0;
  EXPECT_TRUE(packet_->GetNumber(number));
  EXPECT_EQ(number, 17);
  (void)phone.Join();

  // When the time is up while the driver still holds bytes, the countdown
  // starts again; once it holds none, the wait times out.
  static_cast<InFlightCommSerial*>(port_.get())->m_InFlightAnswers = 3;
  input_->SetTimeOutMode(false);
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  nuvtest::VirtualStopwatch watch;
  EXPECT_FALSE(EndWait());
  ASSERT_NE(packet_, nullptr);
  EXPECT_EQ(packet_->GetState(), PacketState_TimedOut);
  EXPECT_EQ(log_.Count("Timeout expired unexpectedly"), 3);
  EXPECT_EQ(log_.Count("Timeout expired ReplyTimeOut 100"), 1);
  EXPECT_GE(watch.ElapsedMs(), 400u);
}

TEST_F(InputBufferTest, AReleasedUnsolicitedWaitKeepsItsFreePacketUntilAborted) {
  OpenChannel();
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  input_->SetUnsolicitedWait();
  input_->TimeOutOff();
  Feed("\r\n+CRE");  // part of an unsolicited line
  std::atomic<bool> result{false};
  plat::Thread analyzer([&] { result = EndWait(); });
  plat::Sleep(5000);  // no time-out: the wait goes on
  EXPECT_TRUE(input_->IsReceiving());
  EXPECT_TRUE(input_->FreeUnsolicitedPacket());
  ASSERT_TRUE(analyzer.Join());
  EXPECT_TRUE(result.load());
  ASSERT_NE(free_, nullptr);
  EXPECT_EQ(packet_, nullptr);
  EXPECT_TRUE(free_->IsState(static_cast<std::uint32_t>(PacketFlag_Free)));
  EXPECT_FALSE(free_->IsState(static_cast<std::uint32_t>(PacketState_Failed)));
  EXPECT_EQ(log_.Count("Free Packet delivered"), 1);
  // It stays the current packet: the next begin fails until the wait is aborted.
  EXPECT_FALSE(input_->BeginWaitStringPacket(0x140));
  EXPECT_FALSE(input_->BeginWaitDataPacket(4));
  EXPECT_EQ(log_.Count("BeginWaitStringPacket - new packet fail"), 1);
  EXPECT_TRUE(input_->AbortWaitPacketOperation(true));
  free_ = nullptr;
  EXPECT_FALSE(input_->FreeUnsolicitedPacket());  // no packet now
  input_->SetTimeOutMode(false);
  input_->put_ReplyTimeOut(500);
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  Feed("\r\nRING\r\n");
  EXPECT_TRUE(EndWait());
  std::string text;
  ASSERT_NE(packet_, nullptr);
  EXPECT_TRUE(packet_->GetText(text));
  EXPECT_EQ(text, "RING");
}

TEST_F(InputBufferTest, AStopDuringAWaitEndsItWithAFailedPacket) {
  OpenChannel();
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  input_->TimeOutOff();
  std::atomic<bool> result{true};
  plat::Thread analyzer([&] { result = EndWait(); });
  plat::Sleep(3000);
  input_->Stop();
  ASSERT_TRUE(analyzer.Join());
  EXPECT_FALSE(result.load());
  ASSERT_NE(packet_, nullptr);
  EXPECT_EQ(packet_->GetState(), PacketState_Failed);
  EXPECT_TRUE(input_->IsStopped());
  // A wait on a stopped buffer ends at once, failed.
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  EXPECT_FALSE(EndWait());
  EXPECT_EQ(packet_->GetState(), PacketState_Failed);
  // Started again, it frames again.
  input_->Start();
  input_->SetTimeOutMode(false);
  input_->put_ReplyTimeOut(500);
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  Feed("\r\nOK\r\n");
  EXPECT_TRUE(EndWait());
}

TEST_F(InputBufferTest, AnAnnouncedBlockAboveTheLimitFailsTheWait) {
  OpenChannel();
  input_->put_ReplyTimeOut(500);
  input_->SetTimeOutMode(false);
  EXPECT_FALSE(input_->BeginWaitDataPacket(1'000'000'000'000ULL));
  EXPECT_FALSE(EndWait());
  ASSERT_NE(packet_, nullptr);
  EXPECT_EQ(packet_->GetState(), PacketState_Failed);
  EXPECT_EQ(static_cast<CRawDataPacket*>(packet_.get())->Capacity(), 0u);
  EXPECT_EQ(log_.Count("above the limit"), 2);  // the packet's line and the wait's
  // The channel goes on.
  ASSERT_TRUE(input_->BeginWaitDataPacket(2));
  Feed("xy");
  EXPECT_TRUE(EndWait());
  EXPECT_EQ(InputPacketBytes(*packet_), "xy");
}

TEST_F(InputBufferTest, AFailedPacketIsPurgedAndACompleteOneReplacedByTheNextBegin) {
  OpenChannel();
  input_->put_ReplyTimeOut(500);
  input_->SetTimeOutMode(false);
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  Feed("\r\nOK\r\n");
  plat::Sleep(100);  // complete, but nobody collects it
  EXPECT_FALSE(input_->IsReceiving());
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));  // replaces it
  Feed("\r\nERROR\r\n");
  EXPECT_TRUE(EndWait());
  std::string text;
  EXPECT_TRUE(packet_->GetText(text));
  EXPECT_EQ(text, "ERROR");
  // A running wait cannot be replaced.
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  EXPECT_FALSE(input_->BeginWaitStringPacket(0x140));
  EXPECT_TRUE(input_->IsReceiving());
  EXPECT_FALSE(EndWait());  // times out
  EXPECT_EQ(packet_->GetState(), PacketState_TimedOut);
}

TEST_F(InputBufferTest, WriteAtAppendsOneCarriageReturnAndWaitsForTheOutput) {
  OpenChannel();
  struct WriteCase {
    const char* command;
    bool initComm;
    std::uint32_t timeoutMs;
    bool result;
    std::string written;
  };
  const std::vector<WriteCase> rows = {
      {"AT+CGMI", false, 200, true, "AT+CGMI\r"},
      {"ATE0Q0V1", true, 200, true, "ATE0Q0V1\r"},
      {"AT&F", false, 0, false, "AT&F\r"},  // queued, but no wait: false
      {"", false, 200, false, ""},
  };
  for (const WriteCase& row : rows) {
    EXPECT_EQ(output_->WriteAt(row.command, row.initComm, row.timeoutMs), row.result) << row.command;
    plat::Sleep(100);
    EXPECT_EQ(device_->TakeWritten(), row.written) << row.command;
  }
  EXPECT_TRUE(output_->WriteAt("AT"));
  plat::Sleep(100);
  EXPECT_EQ(device_->TakeWritten(), "AT\r");
  EXPECT_FALSE(output_->WriteAt(nullptr));
  EXPECT_EQ(log_.Count("the value to string is empty."), 2);
  COutputBuffer none(nullptr);
  EXPECT_FALSE(none.WriteAt("AT"));
  EXPECT_FALSE(none.WriteAt("AT", true, 200));
  EXPECT_EQ(log_.Count("he comm interface pointer is empty."), 1);

  // A device that takes nothing: the drain wait gives up after its time.
  device_->SetWriteStalled(true);
  nuvtest::VirtualStopwatch watch;
  EXPECT_FALSE(output_->WriteAt("AT+CPBR=1,250", false, 200));
  EXPECT_GE(watch.ElapsedMs(), 200u);
  EXPECT_EQ(log_.Count("WriteAT failed because timeout has expired."), 1);
  device_->SetWriteStalled(false);
}

TEST_F(InputBufferTest, DataOnAHardwareFlowLinkTurnsTheFlowControlOff) {
  OpenChannel();
  ASSERT_TRUE(port_->set_FlowControl(FlowControlHard));
  input_->SetLinkValue(2);
  input_->put_ReplyTimeOut(500);
  input_->SetTimeOutMode(false);
  ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
  Feed("\r\nOK\r\n");
  EXPECT_TRUE(EndWait());
  EXPECT_EQ(port_->get_FlowControl(), FlowControlNone);
  EXPECT_FALSE(device_->dcb().outxCtsFlow);
}

TEST_F(InputBufferTest, AnswersInManySmallReadsGiveTheSamePackets) {
  OpenChannel();
  const std::string answer = "\r\n+KPSL: 1,\"Pictures\"\r\n\r\n+KPSL: 2,\"Sounds\"\r\n\r\nOK\r\n";
  plat::Thread phone([&] {
    for (std::size_t i = 0; i < answer.size(); i += 3) {
      Feed(answer.substr(i, 3));
      plat::Sleep(2);
    }
  });
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i) {
    input_->put_ReplyTimeOut(1000);
    input_->SetTimeOutMode(false);
    ASSERT_TRUE(input_->BeginWaitStringPacket(0x140));
    ASSERT_TRUE(EndWait()) << i;
    std::string text;
    EXPECT_TRUE(packet_->GetText(text));
    texts.push_back(text);
  }
  (void)phone.Join();
  EXPECT_EQ(texts, (std::vector<std::string>{"+KPSL: 1,\"Pictures\"", "+KPSL: 2,\"Sounds\"", "OK"}));
}

}  // namespace
