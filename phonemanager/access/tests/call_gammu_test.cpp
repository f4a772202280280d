// Our call operations and the real gammu command (a phone tool written by
// others, run as a separate process) on the same simulated phone behind a
// real pty: the forwardings we register are the ones gammu reads back, and
// the call gammu dials is the one our call list shows.
//
// gammu is a Debian package the set-up installs; without it this test fails.
#include "phonemanager/access/info/GSMInfoGeneric.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/serial/ComPortMap.h"
#include "testing/TempDir.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/tests/ChildProcess.h"

namespace dravinsel {
namespace {

constexpr const char* kGammuProgram = "/usr/bin/gammu";
constexpr int kGammuCallTimeoutMs = 120'000;

struct DivertSeen {
  std::string number;
  int timeout = 0;
  friend bool operator==(const DivertSeen&, const DivertSeen&) = default;
};

// The "Response:" part of gammu's "divert get": its number and time-out.
DivertSeen GammuDivert(const std::string& output) {
  DivertSeen seen;
  std::istringstream in(output.substr(std::min(output.size(), output.find("Response:"))));
  const auto value = [](const std::string& line) { return line.substr(line.find(" : ") + 3); };
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("Number ") != std::string::npos && line.find(" : ") != std::string::npos) seen.number = value(line);
    if (line.find("Timeout ") != std::string::npos && line.find(" : ") != std::string::npos) {
      seen.timeout = std::atoi(value(line).c_str());
    }
  }
  return seen;
}

// Real time: gammu is a process of its own, so the fixture's virtual clock
// is never started.
class CallGammuTest : public transporttest::TransportFixture {
 protected:
  CallGammuTest() : TransportFixture(true) {}

  std::string RunGammuCall(const nuvtest::PhonePty& pty, const std::vector<std::string>& command) {
    std::ofstream(dir_ / "gammurc") << "[gammu]\ndevice = " << pty.slavePath() << "\nconnection = at\n";
    std::vector<std::string> argv{kGammuProgram, "-c", (dir_ / "gammurc").string()};
    argv.insert(argv.end(), command.begin(), command.end());
    phonesimtest::ChildProcess gammu(argv, {"LC_ALL=C.UTF-8", "HOME=" + dir_.path().string()});
    gammu.CloseInput();
    const std::string output = gammu.ReadAll(kGammuCallTimeoutMs);
    EXPECT_EQ(gammu.Wait(5000), 0) << output;
    return output;
  }
  // Runs `use` with our information part on the pty.
  template <class Use>
  void Ours(const nuvtest::PhonePty& pty, Use use) {
    transporttest::TraceCapture trace(dataRoot());
    plat::ComPortMap map;
    std::uint16_t com = 0;
    ASSERT_EQ(map.AddDevice(pty.slavePath(), &com), plat::err::Success);
    CSerialChannel serial(trace.client(), com);
    ASSERT_EQ(serial.IsOpen(), 1);
    CGSMInfo_Generic info(&serial);
    use(info);
  }

  nuvtest::TempDir dir_{"gammucall"};
};

TEST_F(CallGammuTest, GammuAndWeSeeTheSameForwardingsAndCalls) {
  ASSERT_EQ(::access(kGammuProgram, X_OK), 0) << "gammu is missing: the set-up installs the Debian package gammu";
  nuvtest::PhoneState state;
  state.callSettings.remoteAnswerMs = 0;  // the far end answers at once
  nuvtest::PhoneSim phone(state);
  nuvtest::PhonePty pty(phone);

  const std::map<std::string, ForwardingEntry> registered{
      {"all", {0, 1, 7, "+4930111001", 145, 0}},
      {"busy", {1, 1, 7, "0301002", 129, 0}},
      {"noans", {2, 1, 7, "+4930111003", 145, 25}},
      {"outofreach", {3, 1, 7, "0301004", 129, 0}},
  };
  Ours(pty, [&](CGSMInfo_Generic& info) {
    for (const auto& [kind, entry] : registered) {
      int value = 0;
      EXPECT_EQ(info.SetCallForwarding(entry, &value), 1) << kind;
    }
  });

  std::map<std::string, DivertSeen> theirs;
  for (const auto& [kind, entry] : registered) theirs[kind] = GammuDivert(RunGammuCall(pty, {"divert", "get", kind, "all"}));
  std::map<std::string, DivertSeen> ours;
  Ours(pty, [&](CGSMInfo_Generic& info) {
    for (const auto& [kind, entry] : registered) {
      ForwardingEntry read;
      EXPECT_EQ(info.GetCallForwarding(entry.reason, 1, &read), 1) << kind;
      EXPECT_EQ(read.status, 1) << kind;
      ours[kind] = {read.number, read.time};
    }
  });
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(ours["noans"], (DivertSeen{"+4930111003", 25}));

  (void)RunGammuCall(pty, {"dialvoice", "+4930999888"});
  Ours(pty, [&](CGSMInfo_Generic& info) {
    std::vector<CallEntry> calls;
    int count = 0;
    ASSERT_EQ(info.ListCalls(&calls, &count), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(calls[0].number, "+4930999888");
    EXPECT_EQ(calls[0].incoming, 0);
    EXPECT_EQ(info.DialVoice("0301 555", true), 1) << "a second call: the first is held";
    ASSERT_EQ(info.ListCalls(&calls, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(calls[0].state, 1);
    EXPECT_EQ(calls[1].number, "0301555");
  });
}

}  // namespace
}  // namespace dravinsel
