#include "platform/ras/RasConnections.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <linux/capability.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/clock/Clock.h"
#include "platform/core/DebugOutput.h"
#include "platform/messages/Messages.h"
#include "platform/messages/RegisteredMessages.h"
#include "platform/ras/CarrierWatch.h"
#include "platform/ras/LinkHelperClient.h"
#include "platform/ras/LinkSetup.h"
#include "platform/ras/PppEndpoint.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/ras/TunInterface.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPorts.h"
#include "platform/serial/SerialPort.h"
#include "platform/sync/DescriptorReady.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/TapiProvider.h"
#include "platform/tapi/TapiRecords.h"
#include "platform/text/CaseMapping.h"

namespace plat::ras {
namespace {

constexpr std::uint32_t kReadSliceMs = 50;
// Ending a call left open: the terminate's answer awaited, the escape's
// guard times and its answer.
constexpr std::uint64_t kLeaveCallMs = 4000;
constexpr std::uint32_t kEscapeGuardMs = 1100;
constexpr std::uint32_t kEscapeAnswerMs = 1500;

struct RasLink {
  std::uintptr_t id = 0;
  std::string entryName;
  std::string deviceType;
  std::string deviceName;
  std::string number;
  std::uint32_t options = 0;  // the entry's RASEO_ flags
  std::uint32_t encryptionType = 0;
  // The entry's own addresses (host order; 0: the network's).
  std::uint32_t staticAddress = 0, staticDns1 = 0, staticDns2 = 0;
  std::string user;
  std::string password;  // moved into the PPP end at the dial, wiped there
  WindowHandle notifier;
  std::atomic<std::uint32_t> state{RASCS_OpenPort};
  std::atomic<std::uint32_t> error{0};
  std::atomic<bool> connected{false};
  // The IP traffic of the link: packets (and their bytes) the interface
  // gave to be sent, and those the link received.
  std::atomic<std::uint32_t> bytesSent{0}, bytesReceived{0}, framesSent{0}, framesReceived{0};
  std::atomic<std::uint64_t> connectedTick{0};
  std::atomic<std::uint32_t> bps{0};
  std::mutex portLock;  // the port while it is open; writes
  std::unique_ptr<SerialPort> port;
  std::atomic<bool> stopRequested{false};
  // The PPP end, used by the dial's thread and the interface's reader.
  // Taken before portLock.
  std::mutex pppLock;
  std::unique_ptr<ppp::PppEndpoint> ppp;
  // The link's interface, made here (LinkSetup) or by the link helper; `tun`
  // is the one of the two, set before the reader starts, kept until it
  // stopped.
  std::unique_ptr<LinkSetup> setup;
  std::unique_ptr<LinkHelperClient> helper;
  TunInterface* tun = nullptr;
  // How the call's end shows, chosen at CONNECT (the dial's thread only).
  std::optional<CarrierWatch> carrier;
  // The call ended (the modem said so, or its carrier went): the phone is
  // in command mode again. The dial's thread only.
  bool callOver = false;
  std::mutex addressLock;
  std::string interfaceName;
  std::uint32_t localAddress = 0, peerAddress = 0, primaryDns = 0, secondaryDns = 0;
  std::string nameServerNote;
};

struct RasLinkTable {
  std::mutex lock;
  std::map<std::uintptr_t, std::shared_ptr<RasLink>> links;
  std::uintptr_t nextId = 0x5A000;
  DialTimings timings;
};

// Never destroyed: a dial's thread may still be closing its line when the
// process ends.
RasLinkTable& Links() {
  static RasLinkTable* table = new RasLinkTable;
  return *table;
}

bool Stopping(const RasLink& link) { return link.stopRequested.load(); }

std::shared_ptr<RasLink> FindLink(HRASCONN connection) {
  RasLinkTable& t = Links();
  const std::lock_guard guard(t.lock);
  const auto it = t.links.find(reinterpret_cast<std::uintptr_t>(connection));
  return it == t.links.end() ? nullptr : it->second;
}

void ForgetLink(std::uintptr_t id) {
  RasLinkTable& t = Links();
  const std::lock_guard guard(t.lock);
  t.links.erase(id);
}

void CopyText(char* field, std::size_t size, std::string_view text) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  const void* end = std::memchr(field, '\0', N);
  return std::string(field, end ? static_cast<const char*>(end) - field : N);
}

// The machine's modem of that name: its COM port and driver key.
struct RasModem {
  std::uint32_t comPort = 0;
  std::string driverKey;
  std::uint32_t speed = 0;
};

std::optional<RasModem> FindModem(std::string_view name) {
  for (const tapi::TapiLineConfig& line : tapi::MachineModemLines()) {
    if (line.comPort == 0 || plat::AnsiCompareNoCase(line.name, name) != 0) continue;
    return RasModem{line.comPort, line.driverKey, line.dteSpeed};
  }
  return std::nullopt;
}

// The driver's own init commands (Init\1, Init\2, ...) and the user's.
std::vector<std::string> ModemCommands(const RasModem& modem) {
  std::vector<std::string> commands{"AT"};
  if (modem.driverKey.empty()) return commands;
  // A modem declared by a user who may not write the machine hive has its
  // key in the user's (platform/setup).
  const HKey hive = RegKey::Open(HKeyLocalMachine, modem.driverKey) ? HKeyLocalMachine : HKeyCurrentUser;
  const RegKey init = RegKey::Open(hive, modem.driverKey + "\\Init");
  if (init) {
    std::vector<std::pair<int, std::string>> numbered;
    for (const std::string& name : init.ValueNames()) {
      int n = 0;
      bool digits = !name.empty();
      for (const char c : name) {
        if (c < '0' || c > '9' || n > 1000) digits = false;
        if (digits) n = n * 10 + (c - '0');
      }
      if (digits) numbered.emplace_back(n, init.GetString(name));
    }
    std::sort(numbered.begin(), numbered.end());
    for (auto& [n, text] : numbered) {
      if (!text.empty()) commands.push_back(std::move(text));
    }
  }
  const RegKey driver = RegKey::Open(hive, modem.driverKey);
  std::string user = driver ? driver.GetString("UserInit") : std::string();
  while (!user.empty() && user.front() == ' ') user.erase(0, 1);
  if (!user.empty()) {
    if (user.size() < 2 || plat::AnsiCompareNoCase(user.substr(0, 2), "AT") != 0) user = "AT" + user;
    commands.push_back(std::move(user));
  }
  return commands;
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

void Notify(RasLink& link, std::uint32_t state, std::uint32_t error) {
  link.state.store(state);
  if (error != 0) link.error.store(error);
  if (link.notifier) (void)plat::PostMessage(link.notifier, DialEventMessage(), state, static_cast<LParam>(error));
}

bool WriteLine(RasLink& link, std::string_view command) {
  const std::string text = std::string(command) + "\r";
  const std::lock_guard guard(link.portLock);
  std::uint32_t written = 0;
  return link.port && link.port->Write(text.data(), static_cast<std::uint32_t>(text.size()), &written) &&
         written == text.size();
}

// Reads what is there within one slice; -1 when the port failed.
long ReadSlice(RasLink& link, char* buffer, std::uint32_t size) {
  std::uint32_t read = 0;
  if (!link.port->Read(buffer, size, &read)) return -1;
  return static_cast<long>(read);
}

enum class ChatAnswer { Ok, Connect, Busy, NoCarrier, NoDialTone, NoAnswer, Error, Silent, Stopped, PortFailed };

ChatAnswer ClassifyLine(std::string_view line) {
  if (line == "OK" || line == "0") return ChatAnswer::Ok;
  if (line.starts_with("CONNECT") || line == "1") return ChatAnswer::Connect;
  if (line == "BUSY" || line == "7") return ChatAnswer::Busy;
  if (line == "NO CARRIER" || line == "3") return ChatAnswer::NoCarrier;
  if (line == "NO DIALTONE" || line == "NO DIAL TONE" || line == "6") return ChatAnswer::NoDialTone;
  if (line == "NO ANSWER" || line == "8") return ChatAnswer::NoAnswer;
  if (line == "ERROR" || line == "4" || line.starts_with("+CME ERROR")) return ChatAnswer::Error;
  return ChatAnswer::Silent;  // an echo, an information line
}

// `rest`: what followed the answer line in the same read (after CONNECT,
// the far end's first PPP frame may come with it).
ChatAnswer AwaitAnswer(RasLink& link, std::uint32_t timeoutMs, std::string* rest = nullptr) {
  const RasLink& stopper = link;
  const std::uint64_t end = TickCount64() + timeoutMs;
  std::string pending;
  char buffer[256];
  while (true) {
    if (Stopping(stopper)) return ChatAnswer::Stopped;
    const long got = ReadSlice(link, buffer, sizeof buffer);
    if (got < 0) return ChatAnswer::PortFailed;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t eol = pending.find_first_of("\r\n"); eol != std::string::npos;
         eol = pending.find_first_of("\r\n")) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      if (line.empty()) continue;
      const ChatAnswer answer = ClassifyLine(line);
      if (answer != ChatAnswer::Silent) {
        if (rest != nullptr) *rest = pending;
        return answer;
      }
    }
    if (pending.size() > 4096) pending.erase(0, pending.size() - 64);
    if (TickCount64() >= end) return ChatAnswer::Silent;
  }
}

std::uint32_t AnswerError(ChatAnswer answer) {
  switch (answer) {
    case ChatAnswer::Busy: return raserr::LineBusy;
    case ChatAnswer::NoCarrier: return raserr::NoCarrier;
    case ChatAnswer::NoDialTone: return raserr::NoDialTone;
    case ChatAnswer::NoAnswer: return raserr::NoAnswer;
    case ChatAnswer::Error: return raserr::UnrecognizedResponse;
    case ChatAnswer::PortFailed: return 630;
    default: return raserr::DeviceNotResponding;
  }
}

// Where the machine's own settings of the dial-up links are.
constexpr const char* kRasSettingsKey = "Software\\NUV\\Platform\\Ras";

// Whether a connected link gets a network interface of the machine, so
// that the machine's IP traffic crosses it: always, unless the machine's
// dial-up settings say "LinkInterface" = 0 (a machine whose modems are
// simulated phones with no network behind them).
bool LinkInterfaceWanted() {
  const RegKey settings = RegKey::Open(HKeyLocalMachine, kRasSettingsKey);
  return !settings || !settings.HasValue("LinkInterface") || settings.GetDword("LinkInterface") != 0;
}

// Whether the calling thread may make and configure interfaces itself.
bool HasNetAdmin() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

// The connected link's interface, by the link helper where there is one
// (also for a process that could do it itself: the helper takes the routes
// and name servers back even when this process dies), else here when this
// thread has the right to. 0, or the error that ends the dial: the helper
// missing or without its capability (731) or the interface not made (733).
std::uint32_t MakeLinkInterface(RasLink& link, const LinkRequest& request) {
  std::string why;
  const std::optional<std::string> helper = LinkHelperClient::Find(&why);
  if (helper) {
    int error = 0;
    std::unique_ptr<LinkHelperClient> client = LinkHelperClient::Start(*helper, request, &why, &error);
    // A helper without its capability, or one this user may not run, is
    // one not installed for this user as it must be.
    if (!client) {
      OutputDebugText("Dial-up link " + link.entryName + ": " + why + "\n");
      // The helper ran but the tunnel device is closed to users: another
      // fault than a helper this user may not run, with another remedy.
      if (error == EACCES && why.find("/dev/net/tun") != std::string::npos) return raserr::LinkDeviceClosed;
      return error == EPERM || error == EACCES ? raserr::LinkHelperMissing : raserr::LinkNotMade;
    }
    if (!client->note().empty()) {
      OutputDebugText("Dial-up link " + link.entryName + ", name servers: " + client->note() + "\n");
      const std::lock_guard addresses(link.addressLock);
      link.nameServerNote = client->note();
    }
    const std::lock_guard guard(link.pppLock);
    link.tun = &client->tun();
    link.helper = std::move(client);
    return 0;
  }
  if (!HasNetAdmin()) {
    OutputDebugText("Dial-up link " + link.entryName + ": no link helper (" + why + ")\n");
    return raserr::LinkHelperMissing;
  }
  int error = 0;
  std::unique_ptr<LinkSetup> setup = LinkSetup::Bring(request, static_cast<unsigned>(::getuid()), &why, &error);
  if (!setup) {
    OutputDebugText("Dial-up link " + link.entryName + ": " + why + "\n");
    return error == EACCES && why.find("/dev/net/tun") != std::string::npos ? raserr::LinkDeviceClosed
                                                                            : raserr::LinkNotMade;
  }
  if (!setup->resolverNote().empty()) {
    OutputDebugText("Dial-up link " + link.entryName + ", name servers: " + setup->resolverNote() + "\n");
    const std::lock_guard addresses(link.addressLock);
    link.nameServerNote = setup->resolverNote();
  }
  const std::lock_guard guard(link.pppLock);
  link.tun = &setup->tun();
  link.setup = std::move(setup);
  return 0;
}

void WriteLineBytes(RasLink& link, std::string_view bytes) {
  const std::lock_guard guard(link.portLock);
  std::uint32_t written = 0;
  if (link.port) (void)link.port->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
}

// The call went: DCD off on a port with modem lines, else the modem's own
// "NO CARRIER" between frames. The dial's thread only.
bool CarrierLost(RasLink& link, std::string_view block) {
  if (!link.carrier) return false;
  if (link.callOver) return true;
  std::uint32_t status = 0;
  const bool lost = link.carrier->UsesDcd()
                        ? link.port && link.port->GetCommModemStatus(&status) && link.carrier->LostByLines(status)
                        : link.carrier->LostByText(block);
  if (lost) link.callOver = true;
  return lost;
}

// Feeds the line's bytes to the PPP end and runs its timers.
void FeedPpp(RasLink& link, std::string_view block) {
  const std::lock_guard guard(link.pppLock);
  if (!block.empty()) link.ppp->Receive(block, TickCount64());
  link.ppp->Tick(TickCount64());
}

std::uint32_t PppError(ppp::PppEnd end) {
  switch (end) {
    case ppp::PppEnd::LcpTimeout: return raserr::PppTimeout;
    case ppp::PppEnd::AuthFailed: return raserr::AuthenticationFailure;
    case ppp::PppEnd::IpcpFailed:
    case ppp::PppEnd::NetworkClosed: return raserr::PppNoProtocols;
    default: return raserr::PppLcpTerminated;
  }
}

// Whether the entry asks for data encryption, which needs keys this link
// cannot agree on (no MPPE): such a dial is refused before the line.
bool EncryptionRequired(const RasLink& link) {
  return (link.options & RASEO_RequireDataEncryption) != 0 || link.encryptionType == ET_Require ||
         link.encryptionType == ET_RequireMax;
}

// The protocols the entry lets the dial answer with. Custom security: the
// ones it names; else the typical choices (an encrypted password: no PAP;
// Microsoft's encrypted one: MS-CHAP v2 alone).
void AllowedAuthentication(const RasLink& link, ppp::PppConfig& config) {
  const std::uint32_t o = link.options;
  if ((o & RASEO_Custom) != 0) {
    config.allowPap = (o & RASEO_RequirePAP) != 0;
    config.allowChapMd5 = (o & RASEO_RequireCHAP) != 0;
    config.allowMsChapV2 = (o & RASEO_RequireMsCHAP2) != 0;
  } else {
    config.allowPap = (o & (RASEO_RequireEncryptedPw | RASEO_RequireMsEncryptedPw)) == 0;
    config.allowChapMd5 = (o & RASEO_RequireMsEncryptedPw) == 0;
    config.allowMsChapV2 = true;
  }
}

// PPP after CONNECT: LCP, PAP when the network asks, IPCP. Posts 5 when
// authentication starts (or is not needed) and 14 once done; 0 once IPCP is
// open, else the error (the state it happened in is posted with it).
std::uint32_t NegotiatePpp(RasLink& link, const DialTimings& timings, std::string_view first) {
  const RasLink& stopper = link;
  ppp::PppConfig config;
  config.user = link.user;
  config.password = std::exchange(link.password, {});
  std::fill(link.password.begin(), link.password.end(), '\0');
  config.restartMs = timings.pppRestartMs;
  AllowedAuthentication(link, config);
  config.localAddress = link.staticAddress;
  config.staticNameServers = link.staticDns1 != 0 || link.staticDns2 != 0;
  config.primaryDns = link.staticDns1;
  config.secondaryDns = link.staticDns2;
  config.echoIntervalMs = timings.echoIntervalMs;
  config.echoFailures = timings.echoFailures;
  if (const RegKey settings = RegKey::Open(HKeyLocalMachine, kRasSettingsKey)) {
    // Values a machine's administrator set, kept within sane bounds.
    if (settings.HasValue("LcpEchoInterval")) {
      config.echoIntervalMs = std::min<std::uint32_t>(settings.GetDword("LcpEchoInterval"), 3600) * 1000;
    }
    if (settings.HasValue("LcpEchoFailure")) {
      config.echoFailures = static_cast<int>(std::clamp<std::uint32_t>(settings.GetDword("LcpEchoFailure"), 1, 100));
    }
  }
  {
    const std::lock_guard guard(link.pppLock);
    link.ppp = std::make_unique<ppp::PppEndpoint>(
        std::move(config), [&link](std::string bytes) { WriteLineBytes(link, bytes); },
        [&link](std::string_view packet) {
          // With an interface, what it took (a packet the kernel refuses
          // is not received, as its own counters say).
          if (link.tun && !link.tun->Write(packet)) return;
          link.framesReceived.fetch_add(1);
          link.bytesReceived.fetch_add(static_cast<std::uint32_t>(packet.size()));
        });
    link.ppp->Start(TickCount64());
  }
  // The LF of the CONNECT line's CR LF may still lead.
  while (!first.empty() && (first.front() == '\n' || first.front() == '\r')) first.remove_prefix(1);
  if (!first.empty()) FeedPpp(link, first);
  std::fill(config.password.begin(), config.password.end(), '\0');
  bool authenticating = false, authenticated = false;
  char buffer[2048];
  while (true) {
    if (Stopping(stopper)) return raserr::UserDisconnection;
    const long got = ReadSlice(link, buffer, sizeof buffer);
    if (got < 0) {
      Notify(link, link.state.load(), raserr::Disconnection);
      return raserr::Disconnection;
    }
    const std::string_view block(buffer, static_cast<std::size_t>(got));
    FeedPpp(link, block);
    ppp::PppPhase phase;
    ppp::PppEnd end;
    {
      const std::lock_guard guard(link.pppLock);
      phase = link.ppp->phase();
      end = link.ppp->end();
    }
    if (phase == ppp::PppPhase::Ended) {
      const std::uint32_t error = PppError(end);
      Notify(link, link.state.load(), error);
      return error;
    }
    if (CarrierLost(link, block)) {
      Notify(link, link.state.load(), raserr::Disconnection);
      return raserr::Disconnection;
    }
    if (!authenticating && phase != ppp::PppPhase::Establish) {
      authenticating = true;
      Notify(link, RASCS_Authenticate, 0);
    }
    if (!authenticated && (phase == ppp::PppPhase::Network || phase == ppp::PppPhase::Opened)) {
      authenticated = true;
      Notify(link, RASCS_Authenticated, 0);
    }
    if (phase == ppp::PppPhase::Opened) return 0;
  }
}

// The interface's packets to the line, until stopped.
void ReadInterface(RasLink& link, const StopToken& stop) {
  DescriptorReady ready(link.tun->fd(), POLLIN);
  std::vector<char> packet(65536);
  while (!stop.StopRequested()) {
    if (WaitAny({&stop.StopEvent(), &ready}, kInfinite) != kWaitObject0 + 1) continue;
    while (!stop.StopRequested()) {
      const long n = link.tun->Read(packet.data(), packet.size());
      if (n <= 0) break;
      link.framesSent.fetch_add(1);
      link.bytesSent.fetch_add(static_cast<std::uint32_t>(n));
      const std::lock_guard guard(link.pppLock);
      (void)link.ppp->SendIp(std::string_view(packet.data(), static_cast<std::size_t>(n)));
    }
  }
}

// The connected link: the line's frames to the interface (the reader
// thread does the other way) until hang-up, the far end's terminate
// request or the modem's NO CARRIER (8193 with 668). A hang-up first ends
// PPP (LCP terminate, the peer's answer awaited for its retries).
void RunLink(RasLink& link) {
  const RasLink& stopper = link;
  Thread reader;
  if (link.tun && !reader.Start([&link](StopToken stop) { ReadInterface(link, stop); }, "ras-interface")) {
    Notify(link, RASCS_Disconnected, raserr::Disconnection);
    return;
  }
  char buffer[2048];
  bool closing = false;
  while (true) {
    if (!closing && Stopping(stopper)) {
      closing = true;
      const std::lock_guard guard(link.pppLock);
      link.ppp->Close(TickCount64());
    }
    const long got = ReadSlice(link, buffer, sizeof buffer);
    if (got < 0) {
      if (!closing) Notify(link, RASCS_Disconnected, raserr::Disconnection);
      break;
    }
    const std::string_view block(buffer, static_cast<std::size_t>(got));
    FeedPpp(link, block);
    ppp::PppPhase phase;
    {
      const std::lock_guard guard(link.pppLock);
      phase = link.ppp->phase();
    }
    if (phase == ppp::PppPhase::Ended) {
      if (!closing) Notify(link, RASCS_Disconnected, raserr::Disconnection);
      break;
    }
    if (CarrierLost(link, block)) {
      if (!closing) Notify(link, RASCS_Disconnected, raserr::Disconnection);
      break;
    }
  }
  reader.RequestStop();
  (void)reader.Join();
}

// A dial that ends while the phone is in its data call (CONNECT came and
// the call did not end: a failure after PPP came up, a hang-up whose
// terminate went unanswered) leaves the phone in data mode, where DTR may
// do nothing (a USB phone, a pty) and ATH is only link data: the next dial
// would find it deaf until the network times the call out. The call is
// ended the way a phone understands: PPP's terminate request (the network
// acknowledges and the call ends), else the escape to command mode with
// its guard times. The dial's thread only.
void LeaveCall(RasLink& link) {
  if (!link.carrier || !link.port || link.callOver) return;
  char buffer[2048];
  bool terminating = false;
  {
    const std::lock_guard guard(link.pppLock);
    if (link.ppp && link.ppp->phase() != ppp::PppPhase::Ended) {
      link.ppp->Close(TickCount64());
      terminating = true;
    }
  }
  if (terminating) {
    const std::uint64_t end = TickCount64() + kLeaveCallMs;
    while (!link.callOver && TickCount64() < end) {
      const long got = ReadSlice(link, buffer, sizeof buffer);
      if (got < 0) return;
      const std::string_view block(buffer, static_cast<std::size_t>(got));
      FeedPpp(link, block);
      (void)CarrierLost(link, block);
      const std::lock_guard guard(link.pppLock);
      if (link.ppp->phase() == ppp::PppPhase::Ended && got == 0) break;
    }
  }
  // The phone's word that the call ended may follow PPP's last frame.
  for (int slice = 0; !link.callOver && slice < 10; ++slice) {
    const long got = ReadSlice(link, buffer, sizeof buffer);
    if (got < 0) return;
    (void)CarrierLost(link, std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  if (link.callOver) return;
  // The escape: a second of silence, "+++" alone, a second of silence.
  plat::Sleep(kEscapeGuardMs);
  WriteLineBytes(link, "+++");
  plat::Sleep(kEscapeGuardMs);
  (void)AwaitAnswer(link, kEscapeAnswerMs);
}

void CloseLine(RasLink& link) {
  LeaveCall(link);
  const std::lock_guard guard(link.portLock);
  if (!link.port) return;
  (void)link.port->EscapeCommFunction(escape::ClrDtr);
  plat::Sleep(100);
  (void)link.port->EscapeCommFunction(escape::SetDtr);
  const std::string hangUp = "ATH\r";
  std::uint32_t written = 0;
  (void)link.port->Write(hangUp.data(), static_cast<std::uint32_t>(hangUp.size()), &written);
  link.port->Close();
  link.port.reset();
}

std::uint32_t RunDial(RasLink& link) {
  const RasLink& stopper = link;
  const DialTimings timings = GetDialTimings();
  Notify(link, RASCS_OpenPort, 0);
  if (EncryptionRequired(link)) {
    Notify(link, RASCS_OpenPort, raserr::NoRequiredEncryption);
    return raserr::NoRequiredEncryption;
  }
  const std::optional<RasModem> modem = FindModem(link.deviceName);
  if (!modem) {
    Notify(link, RASCS_OpenPort, raserr::CannotFindDevice);
    return raserr::CannotFindDevice;
  }
  {
    std::unique_ptr<SerialPort> port = OpenComPort(modem->comPort);
    if (!port) {
      const std::uint32_t error = LastError() == err::AccessDenied ? raserr::DeviceInUse : raserr::CannotFindDevice;
      Notify(link, RASCS_OpenPort, error);
      return error;
    }
    Dcb dcb;
    if (port->GetCommState(&dcb)) {
      dcb.baudRate = modem->speed != 0 ? modem->speed : 115200;
      (void)port->SetCommState(dcb);
    }
    link.bps.store(dcb.baudRate);
    CommTimeouts timeouts;
    timeouts.readIntervalTimeout = kMaxDword;
    timeouts.readTotalTimeoutMultiplier = kMaxDword;
    timeouts.readTotalTimeoutConstant = kReadSliceMs;
    timeouts.writeTotalTimeoutConstant = 2000;
    (void)port->SetCommTimeouts(timeouts);
    (void)port->EscapeCommFunction(escape::SetDtr);
    const std::lock_guard guard(link.portLock);
    link.port = std::move(port);
  }
  Notify(link, RASCS_PortOpened, 0);
  if (Stopping(stopper)) return raserr::UserDisconnection;

  Notify(link, RASCS_ConnectDevice, 0);
  for (const std::string& command : ModemCommands(*modem)) {
    if (!WriteLine(link, command)) {
      Notify(link, RASCS_ConnectDevice, 630);
      return 630;
    }
    const ChatAnswer answer = AwaitAnswer(link, timings.answerMs);
    if (answer == ChatAnswer::Stopped) return raserr::UserDisconnection;
    if (answer != ChatAnswer::Ok) {
      const std::uint32_t error = AnswerError(answer);
      Notify(link, RASCS_ConnectDevice, error);
      return error;
    }
  }
  if (!WriteLine(link, "ATD" + link.number)) {
    Notify(link, RASCS_ConnectDevice, 630);
    return 630;
  }
  std::string afterConnect;
  const ChatAnswer answer = AwaitAnswer(link, timings.connectMs, &afterConnect);
  if (answer == ChatAnswer::Stopped) return raserr::UserDisconnection;
  if (answer != ChatAnswer::Connect) {
    const std::uint32_t error = answer == ChatAnswer::Silent ? raserr::NoAnswer : AnswerError(answer);
    Notify(link, RASCS_ConnectDevice, error);
    return error;
  }
  {
    // A modem that raised DCD for the call drops it when the call goes.
    std::uint32_t lines = 0;
    const bool dcd = link.port->GetCommModemStatus(&lines) && (lines & modem::RlsdOn) != 0;
    link.carrier.emplace(dcd);
  }
  for (const std::uint32_t state : {RASCS_DeviceConnected, RASCS_AllDevicesConnected}) {
    if (Stopping(stopper)) return raserr::UserDisconnection;
    Notify(link, state, 0);
  }
  if (const std::uint32_t error = NegotiatePpp(link, timings, afterConnect); error != 0) return error;
  std::uint32_t local = 0, peer = 0, dns1 = 0, dns2 = 0;
  std::uint16_t mtu = 1500;
  {
    const std::lock_guard guard(link.pppLock);
    local = link.ppp->localAddress();
    peer = link.ppp->peerAddress();
    dns1 = link.ppp->primaryDns();
    dns2 = link.ppp->secondaryDns();
    mtu = link.ppp->peerMru();
  }
  if (LinkInterfaceWanted()) {
    // "Use the remote network's gateway": the link becomes the default
    // route, in the place of the machine's own until it ends.
    const LinkRequest request{local, peer, mtu, (link.options & RASEO_RemoteDefaultGateway) != 0, dns1, dns2};
    if (const std::uint32_t error = MakeLinkInterface(link, request); error != 0) {
      // A link that cannot carry the machine's traffic is not a connection.
      Notify(link, RASCS_Authenticated, error);
      return error;
    }
  }
  {
    const std::lock_guard guard(link.addressLock);
    link.localAddress = local;
    link.peerAddress = peer;
    link.primaryDns = dns1;
    link.secondaryDns = dns2;
    if (link.tun) link.interfaceName = link.tun->name();
  }
  link.connectedTick.store(TickCount64());
  link.connected.store(true);
  Notify(link, RASCS_Connected, 0);
  RunLink(link);
  link.connected.store(false);
  std::unique_ptr<LinkSetup> setup;
  std::unique_ptr<LinkHelperClient> helper;
  {
    const std::lock_guard guard(link.pppLock);
    link.tun = nullptr;
    setup = std::move(link.setup);
    helper = std::move(link.helper);
  }
  // The interface goes with the link; the routes and the resolver are as
  // before once these are gone.
  helper.reset();
  setup.reset();
  return 0;
}

}  // namespace

std::uint32_t DialEventMessage() {
  const MessageId id = RegisterWindowMessage(kDialEventName);
  return id != 0 ? id : kDialEventFallback;
}

void SetDialTimings(const DialTimings& timings) {
  RasLinkTable& t = Links();
  const std::lock_guard guard(t.lock);
  t.timings = timings;
}

DialTimings GetDialTimings() {
  RasLinkTable& t = Links();
  const std::lock_guard guard(t.lock);
  return t.timings;
}

std::uint32_t Dial(const RASDIALPARAMSA& params, WindowHandle notifier, HRASCONN* connection) {
  if (connection == nullptr || params.dwSize != sizeof(RASDIALPARAMSA)) return raserr::InvalidSize;
  *connection = nullptr;
  const std::string name = FieldText(params.szEntryName);
  const std::optional<RASENTRYA> entry = ReadEntry(name);
  if (!entry) return raserr::CannotFindEntry;
  std::string number = FieldText(params.szPhoneNumber);
  if (number.empty()) number = FieldText(entry->szLocalPhoneNumber);
  // Nothing from the entry or the caller may end the dial command early.
  if (HasControlCharacter(number) || number.find(';') != std::string::npos) return raserr::BufferInvalid;

  auto link = std::make_shared<RasLink>();
  link->entryName = name;
  link->deviceType = FieldText(entry->szDeviceType);
  link->deviceName = FieldText(entry->szDeviceName);
  link->number = number;
  link->options = entry->dwfOptions;
  link->encryptionType = entry->dwEncryptionType;
  const auto host = [](const RasIpAddr& a) {
    return static_cast<std::uint32_t>(a.a) << 24 | static_cast<std::uint32_t>(a.b) << 16 |
           static_cast<std::uint32_t>(a.c) << 8 | a.d;
  };
  if ((entry->dwfOptions & RASEO_SpecificIpAddr) != 0) link->staticAddress = host(entry->ipaddr);
  if ((entry->dwfOptions & RASEO_SpecificNameServers) != 0) {
    link->staticDns1 = host(entry->ipaddrDns);
    link->staticDns2 = host(entry->ipaddrDnsAlt);
  }
  link->user = FieldText(params.szUserName);
  link->password = FieldText(params.szPassword);
  link->notifier = notifier;
  {
    RasLinkTable& t = Links();
    const std::lock_guard guard(t.lock);
    for (const auto& [id, other] : t.links) {
      if (plat::AnsiCompareNoCase(other->entryName, name) == 0) return raserr::PortAlreadyOpen;
    }
    link->id = t.nextId++;
    t.links.emplace(link->id, link);
  }
  // The dial's thread runs on its own (detached) and keeps the link alive
  // until it has closed the line and taken the connection off the list.
  Thread thread;
  const bool started = thread.Start(
      [link](StopToken) -> std::uint32_t {
        const std::uint32_t result = RunDial(*link);
        const std::uint32_t linger = GetDialTimings().hangUpLingerMs;
        if (Stopping(*link) && linger > 0) plat::Sleep(linger);
        CloseLine(*link);
        std::fill(link->password.begin(), link->password.end(), '\0');
        link->state.store(RASCS_Disconnected);
        ForgetLink(link->id);
        return result;
      },
      "ras-dial");
  if (!started) {
    ForgetLink(link->id);
    return 608;
  }
  thread.Detach();
  *connection = reinterpret_cast<HRASCONN>(link->id);
  return 0;
}

std::uint32_t HangUp(HRASCONN connection) {
  const std::shared_ptr<RasLink> link = FindLink(connection);
  if (!link) return raserr::InvalidHandle;
  // The dial's thread closes the line and leaves the list; the caller does
  // not wait for it (HangUpAndWait watches the status instead).
  link->stopRequested.store(true);
  return 0;
}

std::uint32_t GetConnectStatus(HRASCONN connection, RASCONNSTATUSA* status) {
  if (status == nullptr || status->dwSize != sizeof(RASCONNSTATUSA)) return raserr::InvalidSize;
  const std::shared_ptr<RasLink> link = FindLink(connection);
  if (!link) return raserr::InvalidHandle;
  status->rasconnstate = link->state.load();
  status->dwError = link->error.load();
  CopyText(status->szDeviceType, sizeof status->szDeviceType, link->deviceType);
  CopyText(status->szDeviceName, sizeof status->szDeviceName, link->deviceName);
  return 0;
}

std::uint32_t EnumConnections(RASCONNA* connections, std::uint32_t* size, std::uint32_t* count) {
  if (size == nullptr || count == nullptr) return 87;
  if (connections == nullptr || connections->dwSize != sizeof(RASCONNA)) return raserr::InvalidSize;
  std::vector<std::shared_ptr<RasLink>> live;
  {
    RasLinkTable& t = Links();
    const std::lock_guard guard(t.lock);
    for (const auto& [id, link] : t.links) live.push_back(link);
  }
  const auto needed = static_cast<std::uint32_t>(live.size() * sizeof(RASCONNA));
  *count = static_cast<std::uint32_t>(live.size());
  if (*size < needed) {
    *size = needed;
    return raserr::BufferTooSmall;
  }
  *size = needed;
  for (std::size_t i = 0; i < live.size(); ++i) {
    RASCONNA& out = connections[i];
    out.dwSize = sizeof(RASCONNA);
    out.hrasconn = reinterpret_cast<HRASCONN>(live[i]->id);
    CopyText(out.szEntryName, sizeof out.szEntryName, live[i]->entryName);
    CopyText(out.szDeviceType, sizeof out.szDeviceType, live[i]->deviceType);
    CopyText(out.szDeviceName, sizeof out.szDeviceName, live[i]->deviceName);
  }
  return 0;
}

std::uint32_t GetConnectionStatistics(HRASCONN connection, RAS_STATS* statistics) {
  if (statistics == nullptr || statistics->dwSize != sizeof(RAS_STATS)) return raserr::InvalidSize;
  const std::shared_ptr<RasLink> link = FindLink(connection);
  if (!link) return raserr::InvalidHandle;
  const std::uint32_t size = statistics->dwSize;
  *statistics = RAS_STATS{};
  statistics->dwSize = size;
  statistics->dwBytesXmited = link->bytesSent.load();
  statistics->dwBytesRcved = link->bytesReceived.load();
  statistics->dwFramesXmited = link->framesSent.load();
  statistics->dwFramesRcved = link->framesReceived.load();
  statistics->dwCompressionRatioIn = 100;
  statistics->dwCompressionRatioOut = 100;
  statistics->dwBps = link->bps.load();
  const std::uint64_t since = link->connectedTick.load();
  statistics->dwConnectDuration = since == 0 ? 0 : static_cast<std::uint32_t>(TickCount64() - since);
  return 0;
}

std::optional<LinkAddresses> GetLinkAddresses(HRASCONN connection) {
  const std::shared_ptr<RasLink> link = FindLink(connection);
  if (!link || !link->connected.load()) return std::nullopt;
  const std::lock_guard guard(link->addressLock);
  return LinkAddresses{link->localAddress, link->peerAddress, link->primaryDns, link->secondaryDns, link->interfaceName,
                       link->nameServerNote};
}

}  // namespace plat::ras
