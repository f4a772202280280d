/*
 * Turns a link request into a configured network interface, and undoes that when the link ends. A
 * request can travel as program arguments: LinkHelperArguments writes them and
 * ParseLinkHelperArguments reads them back under the rules of CheckLinkRequest. Bring then makes
 * the interface, takes the default route if asked and announces the name servers, in that order.
 * The object records what it really changed, and its destructor takes back just that in reverse
 * order. Addresses are held in host byte order and converted where the kernel or the bus takes
 * them.
 */
#include "platform/ras/LinkSetup.h"

#include <fcntl.h>
#include <linux/route.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace plat::ras {
namespace {

constexpr const char* kResolvConf = "/etc/resolv.conf";

// Strict decimal: no sign, no blanks and no leading zero, so "0" passes and "010" does not. Five
// digits at most keep v at or below 99999, so it cannot overflow before the comparison with max.
// The value is left untouched on failure.
bool ParseDecimal(std::string_view text, unsigned max, unsigned* value) {
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text.front() == '0')) return false;
  unsigned v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

// The flag tells whether the file could be opened; an empty file is readable and gives an empty
// text.
std::string ReadWhole(const char* path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// In place, so that the file keeps its owner, mode and whatever is mounted
// or linked there.
bool WriteInPlace(const char* path, const std::string& text) {
  // There is no O_CREAT, so a missing file is a failure and is not created.
  const int target = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (target < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(target, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == text.size() && ::fsync(target) == 0;
  ::close(target);
  return ok;
}

std::vector<std::uint32_t> Servers(const LinkRequest& request) {
  std::vector<std::uint32_t> servers;
  // Zero stands for no server and is left out; the order of the others is kept.
  for (const std::uint32_t s : {request.dns1, request.dns2}) {
    if (s != 0) servers.push_back(s);
  }
  return servers;
}

// Runs a program of the system (a full path, no shell, an empty
// environment) with `input` on its standard input; its exit status, -1
// when it could not run.
int RunSystemProgram(const std::vector<std::string>& argv, const std::string& input) {
  int pipeFds[2];
  // Close-on-exec matters for the write end: if the child inherited it, its standard input would
  // never reach its end and the wait below could last for ever. The copy at descriptor 0 does not
  // carry the flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char* environment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  if (spawned != 0) {
    ::close(pipeFds[1]);
    return -1;
  }
  (void)!::write(pipeFds[1], input.data(), input.size());
  ::close(pipeFds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit status and counts as one that could not run.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first candidate that root owns, that neither group nor others may write and that its owner
// may execute; null when neither path qualifies. The file is examined anew at each call.
const char* ResolvconfProgram() {
  for (const char* path : {"/usr/sbin/resolvconf", "/sbin/resolvconf"}) {
    struct stat st {};
    if (::stat(path, &st) == 0 && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & S_IXUSR))
      return path;
  }
  return nullptr;
}

// Adds or deletes a default route, as the request says: destination and mask keep their zero
// addresses, which match everything. The gateway is in host order, and 0 means a route straight to
// the device, as a point-to-point link needs. The error may be null and is written only on
// failure.
bool RouteIoctl(unsigned long request, const std::string& device, std::uint32_t gateway, std::uint32_t metric,
                int* error) {
  rtentry route{};
  auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  destination->sin_family = AF_INET;
  auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
  mask->sin_family = AF_INET;
  route.rt_flags = RTF_UP;
  if (gateway != 0) {
    auto* via = reinterpret_cast<sockaddr_in*>(&route.rt_gateway);
    via->sin_family = AF_INET;
    via->sin_addr.s_addr = htonl(gateway);
    route.rt_flags |= RTF_GATEWAY;
  }
  // The ioctl's metric is the route's priority plus one (0: the default).
  route.rt_metric = static_cast<short>(metric + 1);
  std::string name = device;
  route.rt_dev = name.data();
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const bool ok = s >= 0 && ::ioctl(s, request, &route) == 0;
  // Read before the close below, which could change errno.
  if (!ok && error != nullptr) *error = errno;
  if (s >= 0) ::close(s);
  return ok;
}

}  // namespace

bool ParseIpv4(std::string_view text, std::uint32_t* address) {
  std::uint32_t value = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    unsigned octet = 0;
    if (!ParseDecimal(text.substr(0, dot), 255, &octet)) return false;
    value = value << 8 | octet;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  if (!text.empty()) return false;
  *address = value;
  return true;
}

bool IsHostAddress(std::uint32_t a) {
  const std::uint32_t first = a >> 24;
  if (first == 0 || first == 127 || first >= 224) return false;  // this network, loopback, multicast, reserved
  if ((a & 0xFFFF0000) == 0xA9FE0000) return false;             // link-local 169.254/16
  return true;
}

// Returns the first problem found, or an empty string for a usable request. Both the argument
// parser and Bring call it, so a request built directly meets the same rules.
std::string CheckLinkRequest(const LinkRequest& r) {
  if (!IsHostAddress(r.local)) return "the local address is not a host address";
  if (!IsHostAddress(r.peer)) return "the peer address is not a host address";
  if (r.local == r.peer) return "the local and the peer address are the same";
  if (r.mtu < 128 || r.mtu > 16384) return "the MTU is not between 128 and 16384";
  // The argument form drops zero servers, so a lone second server would come back from the parser
  // as the first.
  if (r.dns1 == 0 && r.dns2 != 0) return "a second name server without a first";
  for (const std::uint32_t s : {r.dns1, r.dns2}) {
    if (s != 0 && !IsHostAddress(s)) return "a name server is not a host address";
  }
  return "";
}

// The inverse of ParseLinkHelperArguments. Name servers are written in order under the same
// option, since the parser tells first from second by position alone.
std::vector<std::string> LinkHelperArguments(const LinkRequest& r) {
  std::vector<std::string> args{"--local", TunInterface::AddressText(r.local), "--peer", TunInterface::AddressText(r.peer),
                                "--mtu", std::to_string(r.mtu)};
  if (r.defaultRoute) args.emplace_back("--default-route");
  for (const std::uint32_t s : Servers(r)) {
    args.emplace_back("--dns");
    args.push_back(TunInterface::AddressText(s));
  }
  return args;
}

// Reads the arguments strictly: an unknown option, a missing value or a repeat is refused, except
// that --dns may come twice. Options may stand in any order. A null why is allowed.
std::optional<LinkRequest> ParseLinkHelperArguments(const std::vector<std::string_view>& args, std::string* why) {
  auto refuse = [why](std::string text) -> std::optional<LinkRequest> {
    if (why != nullptr) *why = std::move(text);
    return std::nullopt;
  };
  LinkRequest request;
  bool haveLocal = false, havePeer = false, haveMtu = false;
  int servers = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option == "--default-route") {
      if (request.defaultRoute) return refuse("--default-route given twice");
      request.defaultRoute = true;
      continue;
    }
    if (option != "--local" && option != "--peer" && option != "--mtu" && option != "--dns") {
      return refuse("unknown argument");
    }
    if (i + 1 >= args.size()) return refuse(std::string(option) + " without its value");
    const std::string_view value = args[++i];
    if (option == "--mtu") {
      unsigned mtu = 0;
      if (haveMtu) return refuse("--mtu given twice");
      // The limit is what 16 bits hold, so the cast below loses nothing; the narrower range of a
      // usable MTU is left to CheckLinkRequest.
      if (!ParseDecimal(value, 65535, &mtu)) return refuse("--mtu is not a number");
      request.mtu = static_cast<std::uint16_t>(mtu);
      haveMtu = true;
      continue;
    }
    std::uint32_t address = 0;
    if (!ParseIpv4(value, &address)) return refuse(std::string(option) + " is not an IPv4 address");
    if (option == "--local") {
      if (haveLocal) return refuse("--local given twice");
      request.local = address;
      haveLocal = true;
    } else if (option == "--peer") {
      if (havePeer) return refuse("--peer given twice");
      request.peer = address;
      havePeer = true;
    } else {
      if (servers == 2) return refuse("more than two name servers");
      (servers++ == 0 ? request.dns1 : request.dns2) = address;
      if (address == 0) return refuse("a name server is not a host address");
    }
  }
  if (!haveLocal || !havePeer || !haveMtu) return refuse("--local, --peer and --mtu are needed");
  if (std::string problem = CheckLinkRequest(request); !problem.empty()) return refuse(std::move(problem));
  return request;
}

// Any failure after the object exists returns through its destructor, which undoes the steps
// already done. Resolver trouble is no failure: the link comes up all the same and the reason is
// left in resolverNote_.
std::unique_ptr<LinkSetup> LinkSetup::Bring(const LinkRequest& request, unsigned owner, std::string* why, int* error) {
  auto fail = [why, error](std::string text, int e) -> std::unique_ptr<LinkSetup> {
    if (why != nullptr) *why = std::move(text);
    if (error != nullptr) *error = e;
    return nullptr;
  };
  if (std::string problem = CheckLinkRequest(request); !problem.empty()) return fail(problem, EINVAL);
  std::unique_ptr<LinkSetup> setup(new LinkSetup);
  int e = 0;
  setup->tun_ = TunInterface::Create("nuvppp%d", request.local, request.peer, request.mtu, &e, owner);
  if (!setup->tun_) {
    if (e == ENOENT) return fail("the kernel has no TUN driver (/dev/net/tun)", e);
    // udev's own rule opens the device to every user (mode 0666).
    if (e == EACCES) return fail("/dev/net/tun is not open to users (udev makes it mode 0666)", e);
    return fail(std::string("the interface cannot be made: ") + std::strerror(e), e);
  }
  if (request.defaultRoute && !setup->TakeDefaultRoute(&e)) {
    return fail(std::string("the default route cannot be set: ") + std::strerror(e), e);
  }
  setup->TellResolver(request);
  return setup;
}

// The interface goes last, because taking back the name servers and the route still needs its name
// or index.
LinkSetup::~LinkSetup() {
  TakeBackResolver();
  GiveBackDefaultRoute();
  tun_.reset();
}

bool LinkSetup::TakeDefaultRoute(int* error) {
  // The machine's default routes step aside (as pppd's replacedefaultroute):
  // kept here to come back when the link ends.
  std::ifstream routes("/proc/thread-self/net/route");
  std::string line;
  std::getline(routes, line);  // the heading
  while (std::getline(routes, line)) {
    char iface[64] = {};
    unsigned destination = 1, gateway = 0, flags = 0, refs = 0, use = 0, metric = 0, mask = 1;
    if (std::sscanf(line.c_str(), "%63s %x %x %x %u %u %u %x", iface, &destination, &gateway, &flags, &refs, &use,
                    &metric, &mask) == 8 &&
        destination == 0 && mask == 0 && (flags & RTF_UP) != 0) {
      // The file gives the gateway in network order.
      saved_.push_back(SavedRoute{iface, ntohl(gateway), metric});
    }
  }
  // The old routes are removed before the link's own is added. Single failures are ignored here;
  // only the new route decides the result.
  for (const SavedRoute& r : saved_) (void)RouteIoctl(SIOCDELRT, r.device, r.gateway, r.metric, nullptr);
  if (!RouteIoctl(SIOCADDRT, tun_->name(), 0, 0, error)) {
    // Without the link's route the old ones are put back at once, and the list is emptied so that
    // nothing is restored a second time.
    for (const SavedRoute& r : saved_) (void)RouteIoctl(SIOCADDRT, r.device, r.gateway, r.metric, nullptr);
    saved_.clear();
    return false;
  }
  // Set only after success, since GiveBackDefaultRoute acts on this flag alone.
  defaultRoute_ = true;
  return true;
}

void LinkSetup::GiveBackDefaultRoute() {
  if (!defaultRoute_) return;
  (void)RouteIoctl(SIOCDELRT, tun_->name(), 0, 0, nullptr);
  for (const SavedRoute& r : saved_) (void)RouteIoctl(SIOCADDRT, r.device, r.gateway, r.metric, nullptr);
  saved_.clear();
  defaultRoute_ = false;
}

// Chooses one of three ways by the state of /etc/resolv.conf: the systemd-resolved stub, a
// resolvconf link, or a plain file edited in place. The first that matches is final, even if it
// fails. On success resolver_ records the way for TakeBackResolver; on failure it is left alone
// and resolverNote_ says why.
void LinkSetup::TellResolver(const LinkRequest& request) {
  const std::vector<std::uint32_t> servers = Servers(request);
  if (servers.empty()) return;
  bool readable = false;
  const std::string current = ReadWhole(kResolvConf, &readable);
  char target[256] = {};
  const ssize_t linked = ::readlink(kResolvConf, target, sizeof target - 1);
  // readlink adds no terminator and gives -1 for a file that is no link, so the view is built from
  // the length and is empty in that case.
  const std::string_view link(target, linked > 0 ? static_cast<std::size_t>(linked) : 0);

  if (current.find("nameserver 127.0.0.53") != std::string::npos) {
    sd_bus* bus = nullptr;
    bool told = false;
    std::string failure = "systemd-resolved cannot be reached";
    if (sd_bus_open_system(&bus) >= 0) {
      sd_bus_message* call = nullptr;
      sd_bus_error busError{};
      const int index = tun_->Index();
      // The message holds the interface's index and an array of pairs, each an address family and
      // the address bytes. Every step is chained to the one before, so after a failure nothing
      // more is appended and the call is not sent.
      bool built = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.resolve1", "/org/freedesktop/resolve1",
                                                  "org.freedesktop.resolve1.Manager", "SetLinkDNS") >= 0 &&
                   sd_bus_message_append(call, "i", index) >= 0 && sd_bus_message_open_container(call, 'a', "(iay)") >= 0;
      for (const std::uint32_t s : servers) {
        const std::uint32_t net = htonl(s);
        built = built && sd_bus_message_open_container(call, 'r', "iay") >= 0 &&
                sd_bus_message_append(call, "i", AF_INET) >= 0 &&
                sd_bus_message_append_array(call, 'y', &net, sizeof net) >= 0 && sd_bus_message_close_container(call) >= 0;
      }
      built = built && sd_bus_message_close_container(call) >= 0;
      told = built && sd_bus_call(bus, call, 0, &busError, nullptr) >= 0;
      // The bus error has a message only if the call itself was answered with one; otherwise the
      // general text stays.
      if (!told && busError.message != nullptr) failure = std::string("systemd-resolved: ") + busError.message;
      sd_bus_message_unref(call);
      sd_bus_error_free(&busError);
      // These extra calls are made only for a link that takes the default route. Their results are
      // ignored, as the servers are already accepted by then.
      if (told && request.defaultRoute) {
        (void)sd_bus_call_method(bus, "org.freedesktop.resolve1", "/org/freedesktop/resolve1",
                                 "org.freedesktop.resolve1.Manager", "SetLinkDomains", nullptr, nullptr, "ia(sb)", index,
                                 1, "~.", 1);
        (void)sd_bus_call_method(bus, "org.freedesktop.resolve1", "/org/freedesktop/resolve1",
                                 "org.freedesktop.resolve1.Manager", "SetLinkDefaultRoute", nullptr, nullptr, "ib",
                                 index, 1);
      }
      sd_bus_unref(bus);
    }
    if (told) {
      resolver_ = Resolver::Resolved;
    } else {
      resolverNote_ = failure;
    }
    return;
  }

  // The search is for a part of the link's target, so "../run/resolvconf/resolv.conf" matches as
  // well as the absolute form.
  if (link.find("/run/resolvconf/") != std::string_view::npos) {
    const char* program = ResolvconfProgram();
    std::string input;
    for (const std::uint32_t s : servers) input += "nameserver " + TunInterface::AddressText(s) + "\n";
    // The entry is filed under the interface's name, and the same name removes it again with -d.
    if (program != nullptr && RunSystemProgram({program, "-a", tun_->name()}, input) == 0) {
      resolver_ = Resolver::Resolvconf;
    } else {
      resolverNote_ = "resolvconf did not take the link's name servers";
    }
    return;
  }

  // Without the old text there would be nothing to keep or to put back, so the file is not
  // touched.
  if (!readable) {
    resolverNote_ = "/etc/resolv.conf cannot be read";
    return;
  }
  // The link's servers come first because the resolver asks them in the file's order.
  std::string text = "# The dial-up link " + tun_->name() + "'s name servers, until it ends.\n";
  for (const std::uint32_t s : servers) text += "nameserver " + TunInterface::AddressText(s) + "\n";
  // The machine's own servers and options stay, after the link's.
  text += current;
  if (!WriteInPlace(kResolvConf, text)) {
    resolverNote_ = std::string("/etc/resolv.conf cannot be written: ") + std::strerror(errno);
    return;
  }
  // Both texts are kept: the old one to restore, and the written one to recognise whether the file
  // is still as it was left here.
  savedResolvConf_ = current;
  writtenResolvConf_ = text;
  resolver_ = Resolver::File;
}

void LinkSetup::TakeBackResolver() {
  switch (resolver_) {
    case Resolver::None: break;
    case Resolver::Resolved: {
      sd_bus* bus = nullptr;
      if (sd_bus_open_system(&bus) >= 0) {
        (void)sd_bus_call_method(bus, "org.freedesktop.resolve1", "/org/freedesktop/resolve1",
                                 "org.freedesktop.resolve1.Manager", "RevertLink", nullptr, nullptr, "i",
                                 tun_->Index());
        sd_bus_unref(bus);
      }
      break;
    }
    case Resolver::Resolvconf:
      if (const char* program = ResolvconfProgram()) (void)RunSystemProgram({program, "-d", tun_->name()}, "");
      break;
    case Resolver::File: {
      bool readable = false;
      // Someone who wrote the file since (the network's own manager, the
      // user) keeps what they wrote.
      if (ReadWhole(kResolvConf, &readable) == writtenResolvConf_ && readable) {
        (void)WriteInPlace(kResolvConf, savedResolvConf_);
      }
      break;
    }
  }
  // Makes a second call do nothing.
  resolver_ = Resolver::None;
}

}  // namespace plat::ras
