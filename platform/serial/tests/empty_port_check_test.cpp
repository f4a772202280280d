// Whether a port has nothing behind it, on the in-process fake device and
// virtual time: a line that is on means a device (nothing is sent), silence
// at every speed means none, and any byte back - an answer at the second
// speed, noise, an echo - means one. The port's block and time-outs come
// back as they were.
#include "platform/serial/EmptyPortCheck.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/serial/FakeSerialDevice.h"
#include "testing/VirtualTime.h"

namespace plat {
namespace {

class EmptyPortCheckTest : public nuvtest::VirtualTimeTest {};

TEST_F(EmptyPortCheckTest, OnlyASilentPortWithoutLinesLooksEmpty) {
  struct Case {
    const char* name;
    std::uint32_t lines;
    int answerAfter;  // the "AT" that gets bytes back (0: none)
    std::string answer;
    bool empty;
    int sent;  // "AT" lines written
  } const cases[] = {
      {"nothing plugged in", 0, 0, "", true, 5},
      {"a modem that drives DSR", modem::DsrOn, 0, "", false, 0},
      {"a line with CTS alone", modem::CtsOn, 0, "", false, 0},
      {"carrier", modem::RlsdOn, 0, "", false, 0},
      {"a ring line is no device", modem::RingOn, 0, "", true, 5},
      {"a phone at the second speed", 0, 2, "\r\nOK\r\n", false, 2},
      {"noise at the first speed", 0, 1, "\xF0", false, 1},
      {"an echo at the last speed", 0, 5, "AT\r", false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = FakeSerialDevice::Create("COM1 fake");
    std::shared_ptr<SerialPort> port = device->Open();
    ASSERT_TRUE(port);
    device->SetModemStatus(c.lines);
    int sent = 0;
    FakeSerialDevice* raw = device.get();
    device->SetWriteHook([&sent, &c, raw](std::string_view written) {
      if (written != "AT\r") return;
      if (++sent == c.answerAfter) raw->Feed(c.answer);
    });
    Dcb before;
    ASSERT_TRUE(port->GetCommState(&before));
    before.baudRate = 57600;
    before.outxCtsFlow = true;
    ASSERT_TRUE(port->SetCommState(before));
    const CommTimeouts timeouts{25, 0, 3000, 2, 100};
    ASSERT_TRUE(port->SetCommTimeouts(timeouts));

    EXPECT_EQ(LooksEmpty(*port, kEmptyPortSpeeds, kEmptyPortWaitMs), c.empty);
    EXPECT_EQ(sent, c.sent);
    Dcb after;
    CommTimeouts timeoutsAfter;
    ASSERT_TRUE(port->GetCommState(&after));
    ASSERT_TRUE(port->GetCommTimeouts(&timeoutsAfter));
    EXPECT_EQ(after, before);
    EXPECT_EQ(timeoutsAfter, timeouts);
    // What came back was thrown away: the caller's procedure starts clean.
    ASSERT_TRUE(port->SetCommTimeouts(CommTimeouts{kMaxDword, 0, 0, 0, 0}));
    char rest[16];
    std::uint32_t got = 0;
    EXPECT_TRUE(port->Read(rest, sizeof rest, &got));
    EXPECT_EQ(got, 0u);
  }
}

// A device without modem lines that answers only one wake-up: the typed
// keys (one byte per write), the escape, or "ATQ0V1" after a DTR drop. Each
// is seen; a port that answers none is empty after each was tried once, with
// DTR back on.
TEST_F(EmptyPortCheckTest, ADeviceThatAnswersOnlyAWakeUpIsThere) {
  struct WakeCase {
    const char* name;
    std::string answersTo;  // the write that gets bytes back ("": none)
    bool empty;
    std::string sent;
  } const cases[] = {
      {"typed keys", "T", false, "AT\rAT\rAT\rAT\rAT\r\rAT\r"},
      {"the escape", "+++", false, "AT\rAT\rAT\rAT\rAT\r\rAT\r\rAT\r\rAT\r\rAT\r\rAT\r+++"},
      {"after the DTR drop", "ATQ0V1\r", false,
       "AT\rAT\rAT\rAT\rAT\r\rAT\r\rAT\r\rAT\r\rAT\r\rAT\r+++ATQ0V1\r"},
      {"nothing", "", true, "AT\rAT\rAT\rAT\rAT\r\rAT\r\rAT\r\rAT\r\rAT\r\rAT\r+++ATQ0V1\r"},
  };
  WakeUpProbe wakeUps;
  wakeUps.keyGapMs = 50;
  wakeUps.escapeSpeed = 19200;
  for (const WakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = FakeSerialDevice::Create("COM1 fake");
    std::shared_ptr<SerialPort> port = device->Open();
    ASSERT_TRUE(port);
    device->SetModemStatus(0);
    ASSERT_TRUE(port->EscapeCommFunction(escape::SetDtr));
    std::string sent;
    int typedT = 0;
    FakeSerialDevice* raw = device.get();
    device->SetWriteHook([&](std::string_view written) {
      sent += written;
      // A "T" alone is typed; the burst "AT\r" is not heard.
      if (!c.answersTo.empty() && written == c.answersTo && (written != "T" || ++typedT == 1)) raw->Feed("\r\nOK\r\n");
    });
    EXPECT_EQ(LooksEmpty(*port, kEmptyPortSpeeds, kEmptyPortWaitMs, wakeUps), c.empty);
    EXPECT_EQ(sent, c.sent);
    EXPECT_TRUE(device->dtr());
  }
}

}  // namespace
}  // namespace plat
