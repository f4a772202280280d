/*
 * Answers questions about adapters, addresses and DHCP leases, either from the Linux kernel and
 * its files or from a scripted table for tests. The real table joins an rtnetlink address dump by
 * interface index with sysfs entries and default routes by interface name. Renewal and release
 * turn an index into a kernel name and hand over to free functions that run nmcli or dhclient.
 * Those functions share two records under one mutex: the interfaces with a dhclient of this
 * process, and the resolver file before and after its lease. The file is photographed before the
 * client runs and put back only after it was told to stop.
 */
#include "platform/net/IpHelper.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/files/DesktopApplications.h"
#include "platform/files/ProgramRun.h"
#include "platform/net/NetworkManagerIpv4.h"
#include "platform/wlan/LinuxWlan.h"

namespace plat::net {
namespace {

// Not owned: whoever sets a helper keeps it alive until another one, or null, is set.
IpHelper* g_ipHelper = nullptr;

// Takes the address as the kernel stores it, first field in the first byte of memory, so callers
// must not swap bytes beforehand.
std::string IpHelperDotted(std::uint32_t networkOrder) {
  in_addr a{};
  a.s_addr = networkOrder;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// Builds the mask in host order and swaps it once at the end. For prefix 24, 1 << 8 is 256, less
// one is 255, and its complement 0xFFFFFF00 reads 255.255.255.0.
std::string IpHelperMask(int prefix) {
  // The two ends are handled apart: prefix 0 would shift a 32-bit value by 32, which C++ leaves
  // undefined, and prefixes outside 0 to 32 are clamped to the nearer end.
  const std::uint32_t host = prefix <= 0 ? 0u : (prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1u));
  return IpHelperDotted(htonl(host));
}

// Reads the first line only and strips trailing blanks. A file that is absent or cannot be read
// gives an empty text, not an error.
std::string IpHelperSysText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Accepts exactly six pairs of hex digits joined by colons, such as "02:00:5e:10:00:ff": 17
// characters, with colons at positions 2, 5, 8, 11 and 14.
bool IpHelperLooksLikeMac(const std::string& text) {
  if (text.size() != 17) return false;
  for (std::size_t i = 0; i < 17; ++i) {
    const char c = text[i];
    // The conditional binds looser than the comparisons, so each position is tested either for a
    // colon or for a hex digit, never for both.
    if (i % 3 == 2 ? c != ':' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// One address as the dump reports it; an interface with several addresses has several of these
// with the same index. The address stays in network order, ready for IpHelperDotted.
struct KernelAddress {
  std::uint32_t index = 0;
  std::uint32_t address = 0;
  int prefix = 0;
  bool dynamic = false;  // held with a lifetime: a DHCP client's
};

// Every IPv4 address of the machine, asked of the kernel over rtnetlink.
bool IpHelperDumpAddresses(std::vector<KernelAddress>& out) {
  // Close-on-exec keeps this socket out of the DHCP programs that the process may start meanwhile.
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return false;
  struct {
    nlmsghdr header;
    ifaddrmsg body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = RTM_GETADDR;
  // The dump flag asks for the whole table, which may arrive spread over several datagrams; this
  // is why the reading loop runs until an end message and not just once.
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.ifa_family = AF_INET;
  if (::send(fd, &request, sizeof request, 0) < 0) {
    ::close(fd);
    return false;
  }
  std::vector<char> buffer(32768);
  bool done = false;
  bool ok = true;
  while (!done) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    // Ending before the done message counts as failure, although entries already read stay in the
    // list. Callers therefore have to look at the result before using it.
    if (got <= 0) {
      ok = false;
      break;
    }
    int remaining = static_cast<int>(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
      if (h->nlmsg_type == NLMSG_DONE) {
        done = true;
        break;
      }
      if (h->nlmsg_type == NLMSG_ERROR) {
        ok = false;
        done = true;
        break;
      }
      if (h->nlmsg_type != RTM_NEWADDR) continue;
      auto* body = static_cast<ifaddrmsg*>(NLMSG_DATA(h));
      if (body->ifa_family != AF_INET) continue;
      KernelAddress entry;
      entry.index = body->ifa_index;
      entry.prefix = body->ifa_prefixlen;
      // The header has room for only eight flag bits. This is the starting value, replaced below
      // when the kernel also sends the 32-bit flags attribute.
      std::uint32_t flags = body->ifa_flags;
      bool haveLocal = false;
      int length = static_cast<int>(IFA_PAYLOAD(h));
      for (auto* a = IFA_RTA(body); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        // On a point-to-point link IFA_ADDRESS is the peer's address and IFA_LOCAL the interface's
        // own. The local one therefore wins in whatever order they come: it overwrites an earlier
        // IFA_ADDRESS, and haveLocal blocks a later one.
        if ((a->rta_type == IFA_LOCAL || (a->rta_type == IFA_ADDRESS && !haveLocal)) &&
            RTA_PAYLOAD(a) >= sizeof(std::uint32_t)) {
          std::memcpy(&entry.address, RTA_DATA(a), sizeof(std::uint32_t));
          haveLocal = haveLocal || a->rta_type == IFA_LOCAL;
        } else if (a->rta_type == IFA_FLAGS && RTA_PAYLOAD(a) >= sizeof(std::uint32_t)) {
          std::memcpy(&flags, RTA_DATA(a), sizeof(std::uint32_t));
        }
      }
      // The kernel marks an address without a lifetime as permanent, so a missing mark means that
      // the address will expire unless it is renewed.
      entry.dynamic = (flags & IFA_F_PERMANENT) == 0;
      out.push_back(entry);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

// The system helper is created on the first call that finds no helper set, and then lives until
// the process ends; setting another helper later does not destroy it.
IpHelper& CurrentIpHelper() {
  if (g_ipHelper != nullptr) return *g_ipHelper;
  static SystemIpHelper system;
  return system;
}

void SetIpHelper(IpHelper* helper) { g_ipHelper = helper; }

// For adapter "{1234}" this gives "\DEVICE\TCPIP_{1234}". Both helpers build their interface
// tables with it, so code that matches the tables by name works with either.
std::string InterfaceNameOfAdapter(const std::string& adapterName) { return "\\DEVICE\\TCPIP_" + adapterName; }

// ---- this machine ----

SystemIpHelper::SystemIpHelper(std::string resolvConf, std::string procRoot, std::string sysRoot)
    : resolvConf_(std::move(resolvConf)), procRoot_(std::move(procRoot)), sysRoot_(std::move(sysRoot)) {}

// Adds to what the caller passes in and does not clear it first. Name servers keep the order of
// the file, a later "domain" replaces an earlier one, and "search" counts only when no domain was
// found, wherever the two lines stand.
void SystemIpHelper::ReadResolvConf(const std::string& text, FixedInfo& out) {
  std::istringstream in(text);
  std::string line;
  std::string search;
  while (std::getline(in, line)) {
    const std::size_t comment = line.find_first_of("#;");
    if (comment != std::string::npos) line.resize(comment);
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key >> value)) continue;
    if (key == "nameserver") {
      in_addr parsed{};
      // Only IPv4 servers are listed; an IPv6 name server fails this parse and is passed over.
      if (::inet_pton(AF_INET, value.c_str(), &parsed) == 1) out.dnsServers.push_back(value);
    } else if (key == "domain") {
      out.domainName = value;
    } else if (key == "search" && search.empty()) {
      search = value;
    }
  }
  if (out.domainName.empty()) out.domainName = search;
}

// Succeeds even when the host name or the resolver file cannot be read; the fields concerned just
// stay empty.
std::uint32_t SystemIpHelper::GetNetworkParams(FixedInfo& out) {
  out = FixedInfo{};
  // One byte is held back from gethostname because a truncated name need not be terminated; the
  // zeroed last byte ends it in that case.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) out.hostName = host;
  std::ifstream in(resolvConf_);
  std::stringstream text;
  text << in.rdbuf();
  ReadResolvConf(text.str(), out);
  return iperr::kSuccess;
}

// Takes the address dump first, so a refusal by the kernel leaves an empty table. Every adapter
// listed gets at least one address and one gateway entry, which readers may rely on when they take
// the first.
std::uint32_t SystemIpHelper::GetAdaptersInfo(std::vector<AdapterInfo>& out) {
  out.clear();
  kernelNames_.clear();
  std::vector<KernelAddress> addresses;
  if (!IpHelperDumpAddresses(addresses)) return iperr::kGenFailure;
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(sysRoot_) / "class" / "net", ec))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting gives the table the same order on each call while the
  // interfaces stay the same.
  std::sort(names.begin(), names.end());
  // Default routes: "Iface Destination Gateway ..." in hex, network order.
  std::map<std::string, std::vector<std::string>> gateways;
  std::ifstream route(std::filesystem::path(procRoot_) / "net" / "route");
  std::string line;
  // Drops the heading line of the route table.
  std::getline(route, line);
  while (std::getline(route, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway;
    // An all-zero destination marks a default route; other routes say nothing about the adapter's
    // gateway.
    if (!(fields >> iface >> destination >> gateway) || destination != "00000000") continue;
    try {
      // The kernel prints the network-order word as a plain number, so the parsed value needs no
      // swap. On a little-endian machine "0100A8C0" becomes the bytes C0 A8 00 01, which is
      // 192.168.0.1.
      gateways[iface].push_back(IpHelperDotted(static_cast<std::uint32_t>(std::stoul(gateway, nullptr, 16))));
    } catch (const std::exception&) {
    }
  }
  for (const std::string& name : names) {
    if (name == "lo") continue;
    const unsigned index = ::if_nametoindex(name.c_str());
    // Index 0 means that the kernel knows no such interface: it may have gone since the listing,
    // or the entry may be no interface at all, like the bonding driver's control file.
    if (index == 0) continue;
    const std::filesystem::path dir = std::filesystem::path(sysRoot_) / "class" / "net" / name;
    AdapterInfo info;
    info.index = index;
    info.description = name;
    const bool wireless =
        std::filesystem::exists(dir / "wireless", ec) || std::filesystem::exists(dir / "phy80211", ec);
    if (wireless) {
      const std::string mac = IpHelperSysText(dir / "address");
      const std::string ndis = plat::wlan::NdisNameForAddress(IpHelperLooksLikeMac(mac) ? mac : name);
      // Keeps the name from its opening brace on, dropping the device prefix, and relies on the
      // returned name containing a brace.
      info.adapterName = ndis.substr(ndis.find('{'));
    } else {
      info.adapterName = name;
    }
    for (const KernelAddress& a : addresses) {
      if (a.index != index) continue;
      info.addresses.push_back({IpHelperDotted(a.address), IpHelperMask(a.prefix)});
      // One address with a lifetime is enough to report DHCP, even beside permanent ones.
      info.dhcpEnabled = info.dhcpEnabled || a.dynamic;
    }
    if (info.addresses.empty()) info.addresses.emplace_back();
    info.gateways = gateways[name];
    if (info.gateways.empty()) info.gateways.emplace_back("0.0.0.0");
    kernelNames_[index] = name;
    out.push_back(std::move(info));
  }
  return iperr::kSuccess;
}

// Leaves the caller's list untouched on failure, since it is cleared only once the adapter table
// has been read.
std::uint32_t SystemIpHelper::GetInterfaceInfo(std::vector<InterfaceEntry>& out) {
  std::vector<AdapterInfo> adapters;
  const std::uint32_t result = GetAdaptersInfo(adapters);
  if (result != iperr::kSuccess) return result;
  out.clear();
  for (const AdapterInfo& a : adapters) out.push_back({a.index, InterfaceNameOfAdapter(a.adapterName)});
  return iperr::kSuccess;
}

// Goes by the index alone and asks the kernel for the name at that moment, so an interface renamed
// since the table was read is still found. The call blocks while the DHCP program runs.
std::uint32_t SystemIpHelper::IpRenewAddress(const InterfaceEntry& entry) {
  char name[IF_NAMESIZE + 1] = {};
  if (::if_indextoname(entry.index, name) == nullptr) return iperr::kNotFound;
  return RunDhcpClient(name);
}

// Succeeds whether or not a client was there to stop, so it can be called for an interface that
// was never renewed.
std::uint32_t SystemIpHelper::IpReleaseAddress(const InterfaceEntry& entry) {
  char name[IF_NAMESIZE + 1] = {};
  if (::if_indextoname(entry.index, name) == nullptr) return iperr::kSuccess;  // the interface is gone, and its lease
  (void)StopOwnDhcpClient(name);
  return iperr::kSuccess;
}

bool HaveDhcpClient() { return FindProgramOnPath("dhclient").has_value(); }

// NetworkManager's own client serves only the interfaces it manages: on
// any other one "nmcli device connect" fails, so that one takes dhclient
// even where nmcli is installed.
namespace {
// The interfaces whose lease a dhclient of this process keeps (it stays
// running after its first lease, renewing it).
std::mutex ownClientsMutex;
// Callers hold ownClientsMutex while they use the returned list, and the same goes for
// ResolverChanges.
std::vector<std::string>& OwnClients() {
  static std::vector<std::string> names;
  return names;
}

// The resolver file as it was before a dhclient of ours rewrote it for a
// lease, and as that client left it: the client's script takes the lease's
// address and routes off the interface when it stops, but leaves the
// lease's name servers in the file, where they would go on answering for a
// network that is gone. Put back only while the file is still as our client
// left it: a change someone made since is theirs.
struct ResolverSnapshot {
  // False stands for an absent file; the other fields then keep their defaults, so two snapshots
  // of an absent file compare equal.
  bool existed = false;
  bool link = false;
  std::filesystem::path target;  // of a link
  std::string bytes;             // of a file
  bool operator==(const ResolverSnapshot& o) const {
    return existed == o.existed && link == o.link && target == o.target && bytes == o.bytes;
  }
};
struct ResolverChange {
  ResolverSnapshot before;
  ResolverSnapshot left;
};
// Keyed by kernel interface name, with an entry only after a dhclient run that got a lease.
std::map<std::string, ResolverChange>& ResolverChanges() {
  static std::map<std::string, ResolverChange> changes;
  return changes;
}

// The file dhclient's script rewrites.
const std::filesystem::path& ResolverFile() {
  static const std::filesystem::path file("/etc/resolv.conf");
  return file;
}

// Looks at the link itself rather than through it, so a link whose target is missing still counts
// as existing. For a link only the target path is kept, not the text behind it.
ResolverSnapshot TakeResolverSnapshot() {
  ResolverSnapshot snap;
  std::error_code ec;
  const std::filesystem::path& file = ResolverFile();
  const auto status = std::filesystem::symlink_status(file, ec);
  if (ec || !std::filesystem::exists(status)) return snap;
  snap.existed = true;
  if (std::filesystem::is_symlink(status)) {
    snap.link = true;
    snap.target = std::filesystem::read_symlink(file, ec);
    return snap;
  }
  std::ifstream in(file, std::ios::binary);
  snap.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return snap;
}

void PutBackResolver(const ResolverSnapshot& before) {
  std::error_code ec;
  const std::filesystem::path& file = ResolverFile();
  if (before.link) {
    // The link must go first, because create_symlink fails on a path that exists.
    std::filesystem::remove(file, ec);
    std::filesystem::create_symlink(before.target, file, ec);
    return;
  }
  if (!before.existed) {
    std::filesystem::remove(file, ec);
    return;
  }
  // Written in place: the file keeps its owner, rights and any mount on it.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << before.bytes;
}

// Takes the record out under the lock and touches the file after releasing it. The record is gone
// whatever comes of it, so one lease's change is undone at most once.
void TakeBackResolverOf(const std::string& kernelName) {
  ResolverChange change;
  {
    std::lock_guard lock(ownClientsMutex);
    const auto at = ResolverChanges().find(kernelName);
    if (at == ResolverChanges().end()) return;
    change = at->second;
    ResolverChanges().erase(at);
  }
  if (change.before == change.left) return;  // the lease changed nothing there
  if (TakeResolverSnapshot() == change.left) PutBackResolver(change.before);
}

// Empty both when nmcli is not installed and when NetworkManager does not manage the interface;
// callers turn to dhclient in either case.
std::optional<std::filesystem::path> NetworkManagerClientFor(const std::string& kernelName) {
  auto nmcli = FindProgramOnPath("nmcli");
  if (nmcli && !NetworkManagerIpv4().Manages(kernelName)) nmcli.reset();
  return nmcli;
}
}  // namespace

// Picks the client, runs it to its end and, for dhclient, records the lease so that
// StopOwnDhcpClient can undo it later. A program that could not be started returns its own error
// number rather than one of the lease results.
std::uint32_t RunDhcpClient(const std::string& kernelName) {
  std::string program;
  std::vector<std::string> arguments;
  if (const auto nmcli = NetworkManagerClientFor(kernelName)) {
    program = nmcli->string();
    arguments = {"device", "connect", kernelName};
  } else if (const auto dhclient = FindProgramOnPath("dhclient")) {
    program = dhclient->string();
    arguments = {"-1", kernelName};
  } else {
    return iperr::kNotSupported;
  }
  // The "-1" argument is what tells a dhclient run from an nmcli run here and further down;
  // changing the argument list means changing these tests too.
  const bool ours = arguments.front() == "-1";
  ResolverSnapshot before;
  if (ours) {
    std::lock_guard lock(ownClientsMutex);
    const auto at = ResolverChanges().find(kernelName);
    // A client of ours already holds a lease there: the file before it stays the one to put back.
    before = at != ResolverChanges().end() ? at->second.before : TakeResolverSnapshot();
  }
  const ProgramRunResult run = RunProgramToEnd(program, arguments, {}, kDhcpClientWaitMs);
  if (!run.started) return run.error;
  if (!run.timedOut && run.exitCode == 0) {
    if (ours) {
      std::lock_guard lock(ownClientsMutex);
      // A second renewal must not list the interface twice, because StopOwnDhcpClient erases a
      // single entry.
      if (std::find(OwnClients().begin(), OwnClients().end(), kernelName) == OwnClients().end())
        OwnClients().push_back(kernelName);
      // After a repeated renewal "before" is still the file from ahead of the first lease, while
      // "left" is taken anew, so the later comparison is with what the latest run wrote.
      ResolverChanges()[kernelName] = ResolverChange{before, TakeResolverSnapshot()};
    }
    return iperr::kSuccess;
  }
  // NetworkManager configures its own devices; after dhclient the interface
  // takes a link-local address of its own.
  if (arguments.front() == "-1") (void)AssignLinkLocalAddress(kernelName);
  return iperr::kGenFailure;
}

void StopDhcpClient(const std::string& kernelName) {
  // NetworkManager keeps its own devices; only a dhclient of ours is stopped.
  if (NetworkManagerClientFor(kernelName)) return;
  // The stop has to end before the resolver file is compared and put back, so it is waited for, up
  // to 30 seconds. Without dhclient on the path the file is still looked at.
  if (const auto dhclient = FindProgramOnPath("dhclient"))
    (void)RunProgramToEnd(dhclient->string(), {"-x", kernelName}, {}, 30000);
  TakeBackResolverOf(kernelName);
}

bool OwnDhcpClientRuns(const std::string& kernelName) {
  std::lock_guard lock(ownClientsMutex);
  return std::find(OwnClients().begin(), OwnClients().end(), kernelName) != OwnClients().end();
}

bool StopOwnDhcpClient(const std::string& kernelName) {
  {
    std::lock_guard lock(ownClientsMutex);
    const auto at = std::find(OwnClients().begin(), OwnClients().end(), kernelName);
    if (at == OwnClients().end()) return false;
    // Erasing under the lock before the stop begins lets only one of two simultaneous callers go
    // on; the other finds nothing and returns false.
    OwnClients().erase(at);
  }
  // "-x": the client ends and its script takes the lease's address, routes
  // and name servers off the interface.
  if (const auto dhclient = FindProgramOnPath("dhclient"))
    (void)RunProgramToEnd(dhclient->string(), {"-x", kernelName}, {}, 30000);
  TakeBackResolverOf(kernelName);
  return true;
}

// A failed dump reads as no lease, so false does not prove that the interface has none.
bool HasLeasedAddress(std::uint32_t index) {
  std::vector<KernelAddress> addresses;
  if (!IpHelperDumpAddresses(addresses)) return false;
  return std::any_of(addresses.begin(), addresses.end(),
                     [&](const KernelAddress& a) { return a.index == index && a.dynamic; });
}

// ---- the simulation ----

void SimulatedIpHelper::SetNetworkParams(FixedInfo params) {
  std::lock_guard lock(mutex_);
  params_ = std::move(params);
}

void SimulatedIpHelper::AddAdapter(SimulatedAdapterIp adapter) {
  std::lock_guard lock(mutex_);
  // The adapter starts with no queries answered and no renewal made.
  adapters_.push_back({std::move(adapter), 0, false});
}

// Dropping the adapters also drops their query counts and renewal marks, so a test can start over
// on the same object.
void SimulatedIpHelper::Clear() {
  std::lock_guard lock(mutex_);
  params_ = FixedInfo{};
  adapters_.clear();
  interfaceError_ = 0;
  adapterQueries_ = 0;
  renewals_.clear();
  releases_.clear();
}

std::uint32_t SimulatedIpHelper::GetNetworkParams(FixedInfo& out) {
  std::lock_guard lock(mutex_);
  out = params_;
  return iperr::kSuccess;
}

std::uint32_t SimulatedIpHelper::GetAdaptersInfo(std::vector<AdapterInfo>& out) {
  std::lock_guard lock(mutex_);
  // Counted before anything can fail, so queries that return an error are included.
  ++adapterQueries_;
  out.clear();
  for (State& s : adapters_) {
    // Stops at the first adapter scripted to fail. Those ahead of it have already been counted and
    // listed, so their position in the script matters.
    if (s.adapter.adaptersError != 0) return s.adapter.adaptersError;
    const int query = s.queries++;
    AdapterInfo info;
    info.adapterName = s.adapter.adapterName;
    info.description = s.adapter.description;
    info.index = s.adapter.index;
    info.dhcpEnabled = s.adapter.dhcpEnabled;
    IpAddressText address;
    std::string gateway = "0.0.0.0";
    // An address from a renewal takes precedence and ignores the query count; a release clears the
    // mark and brings back the ordinary address rule.
    if (s.renewed && !s.adapter.addressAfterRenew.empty()) {
      address = {s.adapter.addressAfterRenew, s.adapter.mask};
      if (!s.adapter.gateway.empty()) gateway = s.adapter.gateway;
    } else if (!s.adapter.address.empty() && query >= s.adapter.queriesBeforeAddress) {
      address = {s.adapter.address, s.adapter.mask};
      if (!s.adapter.gateway.empty()) gateway = s.adapter.gateway;
    }
    info.addresses.push_back(address);
    info.gateways.push_back(gateway);
    out.push_back(std::move(info));
  }
  return iperr::kSuccess;
}

// Unlike the system helper this does not go through GetAdaptersInfo, so it neither advances the
// query counts nor meets an adapter's scripted error.
std::uint32_t SimulatedIpHelper::GetInterfaceInfo(std::vector<InterfaceEntry>& out) {
  std::lock_guard lock(mutex_);
  if (interfaceError_ != 0) return interfaceError_;
  out.clear();
  for (const State& s : adapters_) out.push_back({s.adapter.index, InterfaceNameOfAdapter(s.adapter.adapterName)});
  return iperr::kSuccess;
}

std::uint32_t SimulatedIpHelper::IpRenewAddress(const InterfaceEntry& entry) {
  std::lock_guard lock(mutex_);
  // Noted before the lookup, so Renewals also shows attempts that failed or named an unknown
  // index.
  renewals_.push_back(entry.index);
  for (State& s : adapters_) {
    if (s.adapter.index != entry.index) continue;
    if (!s.adapter.renewSucceeds) return iperr::kGenFailure;
    s.renewed = true;
    return iperr::kSuccess;
  }
  return iperr::kNotFound;
}

int SimulatedIpHelper::AdapterQueries() const {
  std::lock_guard lock(mutex_);
  return adapterQueries_;
}

std::vector<std::uint32_t> SimulatedIpHelper::Renewals() const {
  std::lock_guard lock(mutex_);
  return renewals_;
}

std::uint32_t SimulatedIpHelper::IpReleaseAddress(const InterfaceEntry& entry) {
  std::lock_guard lock(mutex_);
  for (State& s : adapters_) {
    // Only an adapter with a successful renewal is released and noted, so a second release in a
    // row leaves no trace.
    if (s.adapter.index != entry.index || !s.renewed) continue;
    s.renewed = false;
    releases_.push_back(entry.index);
  }
  return iperr::kSuccess;
}

std::vector<std::uint32_t> SimulatedIpHelper::Releases() const {
  std::lock_guard lock(mutex_);
  return releases_;
}

}  // namespace plat::net
