// phonesim: the simulated GSM phone on a pty, for any client (a test peer,
// a terminal program, the suite itself). See testing/phonesim/README.md.
//
//   phonesim [--log FILE] [--network NETNS] [SCENARIO]   a stateful phone
//   phonesim [--log FILE] --script FILE                  a replayed dialogue
//
// With --network, the network's end of a packet-data call is a TUN
// interface (10.64.0.1, the phone's side 10.64.0.2, name server 10.64.0.53)
// inside the network namespace whose file NETNS names (/run/netns/NAME as
// "ip netns add" makes it, or /proc/PID/ns/net), so real IP crosses the
// call to whatever runs there; without it the network keeps the packets.
//
// The first line of the output is the pty's slave path. The phone is served
// until SIGTERM or SIGINT arrives or the input ends. Lines of the input are
// the network's doings (see Usage below). Exit status: 0, or 1 when a
// replayed dialogue was not played to its end, 2 for bad arguments or files.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/clock/Clock.h"
#include "platform/sync/DescriptorReady.h"
#include "platform/sync/Wait.h"
#include "testing/NetNamespace.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneScenario.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/phonesim/PppNetwork.h"

namespace {

constexpr const char* kUsage =
    "usage: phonesim [--log FILE] [--network NETNS] [SCENARIO | --script FILE]\n"
    "Serves a simulated phone on a pty; prints the pty's path first.\n"
    "--network: a data call's far end is an interface (10.64.0.1) in that\n"
    "network namespace (its file: /run/netns/NAME or /proc/PID/ns/net).\n"
    "Input lines:\n"
    "  call NUMBER        an incoming call\n"
    "  ring               one more RING for the ringing call\n"
    "  hangup             the far end hangs up\n"
    "  sms NUMBER TEXT    a new message from NUMBER\n"
    "  creg STAT          the network registration changes\n"
    "  raw BYTES          bytes sent as they are (\\r, \\n, \\xHH escapes)\n";

struct Options {
  std::string scenario;
  std::string script;
  std::string log;
  std::string network;
};

std::optional<Options> ParseArguments(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--script" || arg == "--log" || arg == "--network") && i + 1 < argc) {
      (arg == "--script" ? o.script : arg == "--log" ? o.log : o.network) = argv[++i];
    } else if (!arg.starts_with("-") && o.scenario.empty()) {
      o.scenario = arg;
    } else {
      return std::nullopt;
    }
  }
  if (!o.script.empty() && (!o.scenario.empty() || !o.network.empty())) return std::nullopt;
  return o;
}

std::unique_ptr<nuvtest::PhoneSim> MakePhone(const Options& o, std::string& error) {
  if (!o.script.empty()) {
    std::optional<nuvtest::DialogueScript> script = nuvtest::DialogueScript::Load(o.script, &error);
    if (!script) return nullptr;
    return std::make_unique<nuvtest::PhoneSim>(std::move(*script), [](const std::string& report) {
      std::cerr << "phonesim: " << report << std::endl;
    });
  }
  if (o.scenario.empty()) return std::make_unique<nuvtest::PhoneSim>();
  std::optional<nuvtest::PhoneScenario> scenario = nuvtest::PhoneScenario::Load(o.scenario, &error);
  if (!scenario) return nullptr;
  return std::make_unique<nuvtest::PhoneSim>(std::move(scenario->state), std::move(scenario->settings));
}

nuvtest::SmsMessage IncomingText(const std::string& from, const std::string& text) {
  nuvtest::SmsMessage m;
  m.address = from;
  m.text = text;
  m.coding = nuvtest::Utf8ToGsm(text) ? nuvtest::SmsCoding::Gsm7 : nuvtest::SmsCoding::Ucs2;
  const std::optional<plat::SystemTime> now = plat::ToSystemTime(plat::FileTimeNow());
  if (now) m.timestamp = nuvtest::SmsTime{now->year, now->month, now->day, now->hour, now->minute, now->second, 0};
  return m;
}

bool Refuse(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// One line of the input; false with a message for a line it does not know.
bool NetworkEvent(nuvtest::PhoneSim& phone, const std::string& line, std::string& error) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::string rest;
  std::getline(in >> std::ws, rest);
  try {
    if (verb == "call" && !rest.empty()) {
      phone.IncomingCall(rest);
    } else if (verb == "ring") {
      phone.Ring();
    } else if (verb == "hangup") {
      phone.RemoteHangUp();
    } else if (verb == "sms") {
      const std::size_t space = rest.find(' ');
      if (space == std::string::npos) return Refuse(error, "sms NUMBER TEXT");
      if (!phone.IncomingMessage(IncomingText(rest.substr(0, space), rest.substr(space + 1)))) error = "message not stored";
    } else if (verb == "creg" && !rest.empty()) {
      phone.RegistrationChanged(std::stoi(rest));
    } else if (verb == "raw") {
      const std::optional<std::string> bytes = nuvtest::Unescape(rest);
      if (!bytes) return Refuse(error, "bad escape");
      phone.SendRaw(*bytes);
    } else {
      return Refuse(error, "unknown input: " + line);
    }
  } catch (const std::exception& e) {  // a scripted phone has no network side, a bad number
    return Refuse(error, e.what());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseArguments(argc, argv);
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  std::string error;
  std::unique_ptr<nuvtest::PhoneSim> phone = MakePhone(*options, error);
  if (!phone) {
    std::cerr << "phonesim: " << error << "\n";
    return 2;
  }
  std::ofstream log;
  if (!options->log.empty()) {
    log.open(options->log, std::ios::app);
    if (!log) {
      std::cerr << "phonesim: cannot write " << options->log << "\n";
      return 2;
    }
    phone->SetTrace([&log](char direction, std::string_view bytes) {
      log << direction << ": " << nuvtest::Escape(bytes) << std::endl;
    });
  }

  // The signals arrive through a descriptor, blocked before the pty's and
  // the network's threads start so that they inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);

  // The network's side in the namespace named, for the phone's life.
  std::unique_ptr<nuvtest::NetNamespace> network;
  if (!options->network.empty()) {
    network = nuvtest::NetNamespace::Open(options->network, &error);
    auto far = std::make_shared<nuvtest::PppNetwork>();
    if (!network || !far->AttachInterfaceIn(*network, &error)) {
      std::cerr << "phonesim: " << options->network << ": " << error << "\n";
      return 2;
    }
    phone->SetDataCallPeer(far);
  }
  nuvtest::PhonePty pty(*phone);
  std::cout << pty.slavePath() << std::endl;

  plat::DescriptorReady signalled(signals, POLLIN);
  plat::DescriptorReady input(STDIN_FILENO, POLLIN);
  std::string pending;
  for (;;) {
    if (plat::WaitAny({&signalled, &input}, plat::kInfinite) != plat::kWaitObject0 + 1) break;
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && !NetworkEvent(*phone, line, error)) std::cerr << "phonesim: " << error << std::endl;
    }
  }
  if (!options->script.empty() && !phone->ScriptFinished()) {
    std::cerr << "phonesim: " << phone->ScriptReport() << "\n";
    return 1;
  }
  return 0;
}
