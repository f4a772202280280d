// A channel through the library's exports, with its own discovery, on a
// real pty to the phone simulator, on virtual time. A phone or cable that
// refuses a setting of the channel's init (hardware flow control, the
// character set, or both) is still usable: the channel becomes ready once,
// the phone's clock is set, its pictures are listed, and each refusal
// leaves a warning in the log. A phone whose side of the line closes under
// a running operation ends that operation with the channel's loss (2032),
// not with the command's time-out, and the loss is told to the session. A
// phone on a pty mapped by hand is found by the first detection cycle, and
// an empty port beside it is left after one "AT" per speed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commserver/frameworklib/Log.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/transport/CommSerial.h"
#include "platform/clock/Clock.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "testing/SilentPty.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

// The "finished" events of the channel's operations.
struct ChannelPtyDone {
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t) {
    auto* self = static_cast<ChannelPtyDone*>(const_cast<void*>(user));
    if (code != kKvsEvent_ClockDone && code != kKvsEvent_ListDone) return;
    std::lock_guard lock(self->mutex);
    Result result{code, *reinterpret_cast<const KvsErrorRecord*>(a1), 0};
    if (code == kKvsEvent_ListDone && a2 != 0) result.listed = reinterpret_cast<const KvsObjectList*>(a2)->Count;
    self->results.push_back(result);
  }
  struct Result {
    std::uint32_t code;
    KvsErrorRecord error;
    std::uint32_t listed;
  };
  // The event with that code (platform time, about a minute at most).
  std::optional<Result> Wait(std::uint32_t code) {
    for (int i = 0; i < 600; ++i) {
      {
        std::lock_guard lock(mutex);
        for (const Result& r : results) {
          if (r.code == code) return r;
        }
      }
      plat::Sleep(100);
    }
    return std::nullopt;
  }
  std::mutex mutex;
  std::vector<Result> results;
};

class ChannelPtyTest : public kvcommltest::TransportFixture {
 protected:
  ChannelPtyTest() : TransportFixture(nuvtest::RegistryKind::Files) {}
};

TEST_F(ChannelPtyTest, APhoneRefusingFlowControlOrCharsetBecomesReadyAndServes) {
  struct RefusalCase {
    const char* name;
    bool refuseFlowControl;
    bool refuseCharset;
  };
  const RefusalCase cases[] = {
      {"refusing AT&K3", true, false},
      {"refusing AT+CSCS", false, true},
      {"refusing both", true, true},
  };
  ProbeEveryKind();
  // The init's end is logged at verbose severity.
  const std::uint32_t level = System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogAtAnal, 3);
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state = kvcommltest::DevicePhoneState("351234567890123");
    state.objectStore.objects.push_back({"00000000000000000001", 0, "JPEG", "Sunset", std::string(300, 'x'), false, 0, {}});
    state.objectStore.nextId = 2;
    if (c.refuseFlowControl) state.refusedCommands["&K"] = 3;
    if (c.refuseCharset) state.refusedCommands["+CSCS"] = 4;
    nuvtest::PhoneSim phone(state, kvcommltest::DevicePhoneLine());
    nuvtest::PhonePty pty(phone);
    const std::uint16_t com = kvcommltest::MapPtyPort(pty.slavePath());
    ASSERT_NE(com, 0u);
    kvcommltest::LogLines log;
    System::Diagnostics::FLog::RegisterProc(&kvcommltest::LogLines::Collect, &log);
    ChannelPtyDone done;
    {
      nuvtest::VirtualTimeScope clock;
      KvsErrorRecord error{};
      ASSERT_TRUE(KvsInit(nullptr, &error));
      const unsigned int session = KvsInitSession(&error);
      kvcommltest::FirstDeviceFound found;
      ASSERT_TRUE(KvsStartDetection(session, &kvcommltest::FirstDeviceFound::Callback, &found, &error));
      const unsigned int device = found.Wait();
      ASSERT_NE(device, 0u);
      const unsigned int channel = kvcommltest::OpenReadyChannel(session, device);
      ASSERT_NE(channel, 0u);
      // Ready: the clock update starts at once, not 2022 while the init
      // is sent again and again.
      ASSERT_NE(KvsUpdateClock(channel, &ChannelPtyDone::Callback, &done, &error), 0u)
          << error.Error << " " << error.AddInfo;
      const std::optional<ChannelPtyDone::Result> clockSet = done.Wait(kKvsEvent_ClockDone);
      ASSERT_TRUE(clockSet.has_value());
      EXPECT_EQ(clockSet->error.Error, 0u) << clockSet->error.AddInfo;
      ASSERT_NE(KvsListObjects(channel, 1, "", &ChannelPtyDone::Callback, &done, &error), 0u)
          << error.Error << " " << error.AddInfo;
      const std::optional<ChannelPtyDone::Result> listed = done.Wait(kKvsEvent_ListDone);
      ASSERT_TRUE(listed.has_value());
      EXPECT_EQ(listed->error.Error, 0u) << listed->error.AddInfo;
      EXPECT_EQ(listed->listed, 1u);
      EXPECT_FALSE(KvsIsChannelBusy(channel));
      kvcommltest::EndKvsSession(channel, session);
    }
    (void)System::Diagnostics::FLog::UnregisterProc(&kvcommltest::LogLines::Collect, &log);
    EXPECT_TRUE(phone.WithState([](nuvtest::PhoneState& s) { return s.clockLocalSeconds.has_value(); }));
    EXPECT_EQ(log.Count("CATTask::EndInit"), 1);
    EXPECT_EQ(log.Count("PR_SETHARDFLOWCONTROL refused by the phone"), c.refuseFlowControl ? 1 : 0);
    EXPECT_EQ(log.Count("PR_SETENCODING refused by the phone"), c.refuseCharset ? 1 : 0);
  }
  (void)System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogAtAnal, level);
}

// The device events of the test's session, in order.
struct ChannelPtyEvents {
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t, std::uintptr_t) {
    auto* self = static_cast<ChannelPtyEvents*>(const_cast<void*>(user));
    std::lock_guard lock(self->mutex);
    self->codes.push_back(code);
    if (code == kKvsEvent_DeviceDiscovered && self->device == 0) self->device = static_cast<unsigned int>(a1);
  }
  bool Wait(std::uint32_t code) {
    for (int i = 0; i < 600; ++i) {
      {
        std::lock_guard lock(mutex);
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) return true;
      }
      plat::Sleep(100);
    }
    return false;
  }
  std::mutex mutex;
  std::vector<std::uint32_t> codes;
  unsigned int device = 0;
};

// The library started with a session whose events go to `events`, once it
// heard of a phone; 0 when none came.
unsigned int StartListening(ChannelPtyEvents& events) {
  KvsErrorRecord error{};
  if (!KvsInit(nullptr, &error)) return 0;
  const unsigned int session = KvsInitSession(&error);
  if (!KvsStartDetection(session, &ChannelPtyEvents::Callback, &events, &error) ||
      !events.Wait(kKvsEvent_DeviceDiscovered)) {
    kvcommltest::EndKvsSession(0, session);
    return 0;
  }
  return session;
}

// The detection's verbose lines, collected while the object lives.
struct DetectionLog {
  DetectionLog() : level(System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogDetect, 3)) {
    System::Diagnostics::FLog::RegisterProc(&kvcommltest::LogLines::Collect, &log);
  }
  ~DetectionLog() {
    (void)System::Diagnostics::FLog::UnregisterProc(&kvcommltest::LogLines::Collect, &log);
    (void)System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogDetect, level);
  }
  DetectionLog(const DetectionLog&) = delete;
  DetectionLog& operator=(const DetectionLog&) = delete;
  std::uint32_t level;
  kvcommltest::LogLines log;
};

// A fresh data root whose COM map names the simulated phone's pty, as the
// run scripts import it (the map only, no serial-port list yet): the first
// detection cycle finds the phone.
TEST_F(ChannelPtyTest, APhoneMappedAsTheRunScriptsMapItIsFoundByTheFirstDetection) {
  ProbeEveryKind();
  nuvtest::PhoneSim phone(kvcommltest::DevicePhoneState("351234567890123"), kvcommltest::DevicePhoneLine());
  nuvtest::PhonePty pty(phone);
  plat::RegKey map = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\SerialPorts");
  ASSERT_EQ(map.SetString("COM9", pty.slavePath()), plat::err::Success);
  DetectionLog detection;
  nuvtest::VirtualTimeScope clock;
  ChannelPtyEvents events;
  const unsigned int session = StartListening(events);
  ASSERT_NE(session, 0u);
  EXPECT_EQ(detection.log.Count("IN CDeviceManager::DetectDevices"), 1);
  kvcommltest::EndKvsSession(0, session);
}

// The explorer before was killed in the middle of an object write: the
// phone still waits for the rest of the body and takes every "AT" as
// data. The first detection cycle brings it back and finds it; nothing of
// the cut body is stored.
TEST_F(ChannelPtyTest, APhoneLeftInsideAWriteByAKilledHostIsFoundByTheFirstDetection) {
  ProbeEveryKind();
  nuvtest::PhoneSim phone(kvcommltest::DevicePhoneState("351234567890123"), kvcommltest::DevicePhoneLine());
  nuvtest::PhonePty pty(phone);
  {
    // The killed host's side of the wire: header, CONNECT, part of the body.
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const std::string header = "AT+KPSW=\"JPEG\",4000\r";
    ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    std::string answer;
    for (int i = 0; i < 50 && answer.find("CONNECT") == std::string::npos; ++i) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char bytes[256];
      const ssize_t n = ::read(fd, bytes, sizeof bytes);
      if (n > 0) answer.append(bytes, static_cast<std::size_t>(n));
    }
    ASSERT_NE(answer.find("CONNECT"), std::string::npos) << answer;
    const std::string body(1500, '\x5A');
    ASSERT_EQ(::write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
    plat::Sleep(200);
    ::close(fd);
  }
  plat::RegKey map = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\SerialPorts");
  ASSERT_EQ(map.SetString("COM9", pty.slavePath()), plat::err::Success);
  // On the real clock: the escape is told from data by the silence around
  // it, which a virtual clock would squeeze to nothing on the pty.
  DetectionLog detection;
  ChannelPtyEvents events;
  const unsigned int session = StartListening(events);
  EXPECT_NE(session, 0u) << "the phone was never found";
  EXPECT_EQ(detection.log.Count("IN CDeviceManager::DetectDevices"), 1);
  phone.WithState([](nuvtest::PhoneState& s) {
    EXPECT_TRUE(s.objectStore.received.empty());
    EXPECT_TRUE(s.objectStore.objects.empty());
  });
  if (session != 0) kvcommltest::EndKvsSession(0, session);
}

// An empty pty beside the phone's in the COM map, as a machine's serial
// port with nothing plugged in: the first detection cycle leaves it after
// one "AT" per speed of the identification's list, never starting the
// speed search there, and finds the phone. A phone that listens at 9600
// only answers that quick probe at its speed and gets the whole procedure.
TEST_F(ChannelPtyTest, AnEmptyPortIsLeftAfterOneAtPerSpeedAndThePhoneBesideItIsFound) {
  struct Case {
    const char* name;
    std::uint32_t phoneSpeed;  // the rate the phone listens at (0: any)
  } const cases[] = {
      {"a phone at any rate", 0},
      {"a phone fixed at 9600", 9600},
  };
  ProbeEveryKind();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneSettings settings = kvcommltest::DevicePhoneLine();
    settings.requiredLineSpeed = c.phoneSpeed;
    settings.quirks.automaticRateCommand = true;
    nuvtest::PhoneSim phone(kvcommltest::DevicePhoneState("351234567890123"), settings);
    nuvtest::EmptyPortBesidePhone ports(phone);
    ASSERT_TRUE(ports.ok());
    const std::string emptyPort = "COM" + std::to_string(ports.emptyCom()) + " ";
    const std::string phonePort = "COM" + std::to_string(ports.phoneCom()) + " ";
    {
      DetectionLog detection;
      kvcommltest::LogLines& log = detection.log;
      nuvtest::VirtualTimeScope clock;
      ChannelPtyEvents events;
      const unsigned int session = StartListening(events);
      EXPECT_NE(session, 0u);
      EXPECT_TRUE(log.Wait("nothing answers on " + emptyPort));
      EXPECT_EQ(log.Count("IN CDeviceManager::DetectDevices"), 1);
      // One "AT" per speed, the way out of a transfer a phone could still
      // be inside, and the probe once more. (The escape's bytes, which
      // nobody reads here, may go with the next probe's purge.)
      std::string asked = ports.AskedOfEmptyPort();
      const std::size_t escape = asked.find("+++");
      if (escape != std::string::npos) asked.erase(escape, 3);
      EXPECT_EQ(asked, "AT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\rAT\r");
      EXPECT_EQ(log.Count("LooksEmpty - nothing answers: leave a transfer"), 1);
      EXPECT_EQ(log.Count("detection start for " + emptyPort), 0);
      EXPECT_EQ(log.Count("detection start for " + phonePort), 1);
      EXPECT_EQ(log.Count("nothing answers on " + phonePort), 0);
      if (c.phoneSpeed == 0) {
        // A phone plugged into the port later may have been left inside a
        // transfer too: the way out is tried again after minutes of
        // silence, not at every cycle.
        const int cycles = log.Count("IN CDeviceManager::DetectDevices");
        nuvtest::VirtualStopwatch watch;
        while (log.Count("LooksEmpty - nothing answers: leave a transfer") < 2 &&
               watch.ElapsedMs() < 2 * TransportLayer::kTransferRetryMs) {
          plat::Sleep(1000);
        }
        EXPECT_EQ(log.Count("LooksEmpty - nothing answers: leave a transfer"), 2);
        EXPECT_GE(watch.ElapsedMs() + 60'000, TransportLayer::kTransferRetryMs);
        EXPECT_GT(log.Count("IN CDeviceManager::DetectDevices"), cycles + 3);
      }
      kvcommltest::EndKvsSession(0, session);
    }
    plat::ComPortMap map;
    (void)map.RemoveNumber(ports.emptyCom());
    (void)map.RemoveNumber(ports.phoneCom());
  }
}

TEST_F(ChannelPtyTest, APhoneGoneUnderARunningOperationEndsItWithTheChannelsLoss) {
  ProbeEveryKind();
  nuvtest::PhoneSettings settings = kvcommltest::DevicePhoneLine();
  // The clock's answer would come long after every time-out of the command.
  settings.commandTiming["+CCLK"].latencyMs = 600'000;
  nuvtest::PhoneSim phone(kvcommltest::DevicePhoneState("351234567890123"), settings);
  auto pty = std::make_unique<nuvtest::PhonePty>(phone);
  ASSERT_NE(kvcommltest::MapPtyPort(pty->slavePath()), 0u);
  nuvtest::VirtualTimeScope clock;
  ChannelPtyEvents events;
  const unsigned int session = StartListening(events);
  ASSERT_NE(session, 0u);
  KvsErrorRecord error{};
  const unsigned int channel = kvcommltest::OpenReadyChannel(session, events.device);
  ASSERT_NE(channel, 0u);
  ChannelPtyDone done;
  ASSERT_NE(KvsUpdateClock(channel, &ChannelPtyDone::Callback, &done, &error), 0u) << error.Error;
  plat::Sleep(500);
  pty.reset();  // the phone's side of the line closes
  const std::optional<ChannelPtyDone::Result> ended = done.Wait(kKvsEvent_ClockDone);
  ASSERT_TRUE(ended.has_value());
  // The channel's loss, not a time-out of the command.
  EXPECT_EQ(ended->error.Error, static_cast<std::uint32_t>(kKvsError_NotConnected));
  EXPECT_TRUE(events.Wait(kKvsEvent_ChannelLost));
  // What is refused on a channel that is gone says so at once.
  EXPECT_EQ(KvsListObjects(channel, 1, "", &ChannelPtyDone::Callback, &done, &error), 0u);
  EXPECT_NE(error.Error, 0u);
  kvcommltest::EndKvsSession(channel, session);
}

}  // namespace
