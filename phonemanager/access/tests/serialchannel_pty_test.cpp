// The serial channel on a real terminal (a pseudo-terminal whose master side
// plays the phone): opened by its COM number, exclusive, the wake-up byte,
// speed and flow control as the device sees them, the read time-outs, zero
// bytes in text reads, and a device that goes away in the middle of a read.
#include "phonemanager/access/transport/SerialChannel.h"

#include <asm/termbits.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/tests/TransportFixture.h"
#include "platform/serial/ComPortMap.h"
#include "platform/serial/TermiosSettings.h"
#include "platform/serial/tests/PtyPair.h"
#include "platform/serial/tests/SerialTestSupport.h"
#include "platform/sync/Thread.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel {
namespace {

class SerialChannelPtyTest : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    plat::ComPortMap map;
    ASSERT_EQ(map.AddDevice(pty_.path(), &number_), plat::err::Success);
    channel_ = std::make_unique<CSerialChannel>(log(), number_);
    ASSERT_EQ(channel_->IsOpen(), 1) << channel_->openError();
  }
  void TearDown() override {
    later_.reset();
    channel_.reset();
    TransportFixture::TearDown();
  }
  void Later(std::uint32_t atMs, std::function<void()> action) { later_ = serialtest::RunLater(atMs, std::move(action)); }
  std::string ReadText(int* result = nullptr) {
    std::vector<char> buffer(260, '#');
    const int r = channel_->Read(buffer.data(), 260, nullptr);
    if (result != nullptr) *result = r;
    return std::string(buffer.data());
  }

  serialtest::PtyPair pty_;
  std::uint16_t number_ = 0;
  std::unique_ptr<CSerialChannel> channel_;
  std::unique_ptr<plat::Thread> later_;
};

TEST_F(SerialChannelPtyTest, OpensByNumberWakesThePhoneAndHoldsThePortAlone) {
  // On a pty the purge that follows the wake-up also empties the master's
  // unread copy, and under virtual time the purge delay passes at once, so
  // the byte may be gone before we read it. Nothing but that byte may come;
  // the fake device checks that it is always written.
  const std::string woke = pty_.Receive();
  EXPECT_TRUE(woke.empty() || woke == "\xFF") << woke.size();
  EXPECT_TRUE(trace().Has("Opening of port \\\\.\\COM" + std::to_string(number_)));

  CSerialChannel second(log(), number_);
  plat::ErrorCode error = 0;
  EXPECT_FALSE(second.CheckOpen(&error));
  EXPECT_EQ(error, plat::err::AccessDenied);
  EXPECT_EQ(second.IsOpen(), 0);
}

TEST_F(SerialChannelPtyTest, TheDeviceSeesSpeedAndFlowControl) {
  termios2 seen = pty_.SlaveSettings();
  EXPECT_EQ(plat::TermiosSpeed(seen), 57600u);
  EXPECT_NE(seen.c_cflag & CRTSCTS, 0u);  // the default: hardware flow
  EXPECT_EQ(seen.c_iflag & (IXON | IXOFF), 0u);

  ASSERT_EQ(channel_->SetSpeed(115200), 1);
  channel_->SetFlowControl(CSerialPort::kFlowSoft, true, true);
  seen = pty_.SlaveSettings();
  EXPECT_EQ(plat::TermiosSpeed(seen), 115200u);
  EXPECT_EQ(seen.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(seen.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_EQ(seen.c_cc[VSTART], 17);
  EXPECT_EQ(seen.c_cc[VSTOP], 19);

  channel_->SetFlowControl(CSerialPort::kFlowNone, true, true);
  ASSERT_EQ(channel_->SetSpeed(230400), 1);
  seen = pty_.SlaveSettings();
  EXPECT_EQ(plat::TermiosSpeed(seen), 230400u);
  EXPECT_EQ(seen.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(seen.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(seen.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
}

TEST_F(SerialChannelPtyTest, ReadTimeouts) {
  (void)pty_.Receive();  // the wake-up byte
  (void)channel_->SetReadTimeout(300);
  std::uint64_t start = Elapsed();
  int result = 1;
  EXPECT_EQ(ReadText(&result), "");  // nothing
  EXPECT_EQ(result, 0);
  EXPECT_GE(Elapsed() - start, 300u);

  ASSERT_EQ(channel_->WriteString("AT\r"), 1);
  EXPECT_EQ(pty_.Receive(), "AT\r");
  pty_.Send("AT\r\r\nOK\r\n");  // a whole answer
  EXPECT_EQ(ReadText(), "AT\r\r\nOK\r\n");

  pty_.Send("\r\n+CSQ: 1");  // the first part; the rest after the interval
  Later(100, [this] { pty_.Send("5,99\r\n\r\nOK\r\n"); });
  EXPECT_EQ(ReadText(), "\r\n+CSQ: 1");
  EXPECT_EQ(ReadText(), "5,99\r\n\r\nOK\r\n");
}

TEST_F(SerialChannelPtyTest, ZeroBytesBecome255InTextReads) {
  pty_.Send(std::string("+CPBR: 1,\"\0x\",129", 17));
  EXPECT_EQ(ReadText(), "+CPBR: 1,\"\xFFx\",129");
}

TEST_F(SerialChannelPtyTest, ADeviceGoneInTheMiddleOfAReadGivesAFailureAndNoHang) {
  (void)channel_->SetReadTimeout(60000);
  Later(100, [this] { pty_.CloseMaster(); });
  const std::uint64_t start = Elapsed();
  int result = 1;
  EXPECT_EQ(ReadText(&result), "");
  EXPECT_EQ(result, 0);
  EXPECT_LT(Elapsed() - start, 60000u);
  EXPECT_TRUE(trace().Has("Error Method CSerialPort::Read / Function ReadFile"));
  EXPECT_TRUE(trace().Has("Serial input/output errors: IOE "));
  EXPECT_EQ(channel_->WriteString("AT\r"), 0);
  EXPECT_EQ(ReadText(&result), "");
  EXPECT_EQ(result, 0);
}

// Reads text until the final "OK" line, or until a read brings nothing.
std::string ReadAnswer(CSerialChannel& channel) {
  std::string answer;
  while (answer.find("\r\nOK\r\n") == std::string::npos) {
    char buffer[260];
    if (channel.Read(buffer, sizeof buffer, nullptr) == 0) break;
    answer += buffer;
  }
  return answer;
}

class SerialChannelPhoneTest : public transporttest::TransportFixture {};

TEST_F(SerialChannelPhoneTest, TheSimulatedPhoneAnswersThroughThePty) {
  nuvtest::PhoneSim phone;
  nuvtest::PhonePty server(phone);
  plat::ComPortMap map;
  std::uint16_t number = 0;
  ASSERT_EQ(map.AddDevice(server.slavePath(), &number), plat::err::Success);
  CSerialChannel channel(log(), number);  // wakes the phone with a byte it ignores
  ASSERT_EQ(channel.IsOpen(), 1);

  ASSERT_EQ(channel.WriteString("ATE0\r"), 1);
  EXPECT_NE(ReadAnswer(channel).find("OK"), std::string::npos);
  ASSERT_EQ(channel.WriteString("AT+CGMI\r"), 1);
  EXPECT_EQ(ReadAnswer(channel), "\r\nVelmoran\r\n\r\nOK\r\n");
  ASSERT_EQ(channel.SetSpeed(115200), 1);
  ASSERT_EQ(channel.WriteString("AT+CGMM\r"), 1);
  EXPECT_EQ(ReadAnswer(channel), "\r\nVX-1\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace dravinsel
