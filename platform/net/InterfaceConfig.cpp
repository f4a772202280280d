/*
 * Reads, changes and prints the IPv4 settings of network interfaces. RunNetshCommands takes a
 * store's List, edits that copy command by command and hands the result to Store once. The system
 * store first turns the differences into checked Change records, then carries them out through
 * NetworkManager or through the rtnetlink helpers, the DHCP client and the resolver file.
 * Addresses stay in network byte order throughout, so values from sockaddr structures, the route
 * table and netlink attributes can be compared and passed on without conversion. Kernel names
 * serve for lookups, while callers see names that may carry the wireless suffix.
 */
#include "platform/net/InterfaceConfig.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/net/IpHelper.h"
#include "platform/net/NetworkManagerIpv4.h"

namespace plat::net {
namespace {

// SystemInterfaceStore::List appends this and its Store cuts it off again to reach the kernel
// name, so both must use the same text.
constexpr std::string_view kWirelessSuffix = " (wireless)";

// Empty fields are kept: "a", two separators and "b" give three fields, and an empty line gives
// one. Parse relies on this to check the field count.
std::vector<std::string> SplitNetFields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (c == separator) {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  fields.push_back(field);
  return fields;
}

// The default routes, interface and gateway, from the kernel's table:
// "Iface Destination Gateway ..." in hex, network order.
std::vector<std::pair<std::string, std::uint32_t>> DefaultRoutes(const std::filesystem::path& proc) {
  std::vector<std::pair<std::string, std::uint32_t>> routes;
  std::ifstream route(proc / "net" / "route");
  std::string line;
  // The first line holds the column titles. When the file can't be opened, both reads fail and the
  // list stays empty.
  std::getline(route, line);
  while (std::getline(route, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway;
    fields >> iface >> destination >> gateway;
    if (destination != "00000000" || gateway.empty()) continue;
    routes.emplace_back(iface, static_cast<std::uint32_t>(std::stoul(gateway, nullptr, 16)));
  }
  return routes;
}

// With dhcp set the address itself is not written, so a leased address reads back from the file as
// 0.
std::string AddressOrNone(bool dhcp, std::uint32_t address) {
  return dhcp ? std::string("dhcp") : NetshAddressText(address);
}

}  // namespace

// Each line has seven tab-separated fields in the order Parse expects, and the two must change
// together. A name must not hold a tab or line break: a tab would make an eighth field, and Parse
// would skip the line.
std::string FileInterfaceStore::Format(const std::vector<InterfaceSettings>& interfaces) {
  std::string text;
  for (const InterfaceSettings& i : interfaces) {
    text += i.name + "\t" + (i.wireless ? "wireless" : "wired") + "\t" + AddressOrNone(i.dhcp, i.address) + "\t" +
            NetshAddressText(i.mask) + "\t" + (i.gateway ? NetshAddressText(*i.gateway) : std::string("none")) + "\t" +
            AddressOrNone(i.dnsDhcp, i.dns) + "\t" + (i.winsDhcp ? "dhcp" : "none") + "\n";
  }
  return text;
}

std::vector<InterfaceSettings> FileInterfaceStore::Parse(const std::string& text) {
  std::vector<InterfaceSettings> interfaces;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitNetFields(line, '\t');
    // Skips blank lines as well, since they split into a single empty field.
    if (f.size() != 7 || f[0].empty()) continue;
    InterfaceSettings i;
    i.name = f[0];
    i.wireless = f[1] == "wireless";
    i.dhcp = f[2] == "dhcp";
    // An unreadable address becomes 0 and the line still counts; an unreadable gateway below ends
    // up like "none", without a value.
    if (!i.dhcp) i.address = ParseNetshAddress(f[2]).value_or(0);
    i.mask = ParseNetshAddress(f[3]).value_or(0);
    if (f[4] != "none") i.gateway = ParseNetshAddress(f[4]);
    i.dnsDhcp = f[5] == "dhcp";
    if (!i.dnsDhcp) i.dns = ParseNetshAddress(f[5]).value_or(0);
    i.winsDhcp = f[6] == "dhcp";
    interfaces.push_back(std::move(i));
  }
  return interfaces;
}

// A file that is missing or can't be opened reads as empty text, which gives no interfaces.
std::vector<InterfaceSettings> FileInterfaceStore::List() {
  std::ifstream in(file_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text);
}

bool FileInterfaceStore::Store(const std::vector<InterfaceSettings>& interfaces, std::string& reason) {
  // The new text goes to a sibling file that then replaces the old one by rename, so a failed
  // write leaves the existing settings alone. Being in the same directory keeps both on one file
  // system, which rename needs.
  const std::filesystem::path temporary = file_.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << Format(interfaces);
    // The stream buffers its output, so a full disk may show only at the flush. A failed open is
    // caught here too. The enclosing block closes the file before the rename.
    if (!out.flush()) {
      reason = "cannot write " + temporary.string();
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file_, ec);
  if (ec) {
    reason = ec.message();
    return false;
  }
  return true;
}

std::vector<InterfaceSettings> SystemInterfaceStore::List() {
  // Keyed by kernel name, which the address list, the route table and NetworkManager are all
  // matched against; the map also makes the result sorted by that name.
  std::map<std::string, InterfaceSettings> byName;
  std::error_code ec;
  // With the error code passed in, a directory that can't be opened gives an empty listing instead
  // of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(sys_ / "class" / "net", ec)) {
    const std::string name = entry.path().filename().string();
    if (name == "lo") continue;
    InterfaceSettings& i = byName[name];
    i.name = name;
    // Either entry under the interface's directory marks it as wireless.
    i.wireless = std::filesystem::exists(entry.path() / "wireless", ec) ||
                 std::filesystem::exists(entry.path() / "phy80211", ec);
    i.dhcp = false;  // not known from the kernel alone
    i.dnsDhcp = false;
  }
  ifaddrs* list = nullptr;
  // getifaddrs reports the running machine whatever sys_ says, so for another root this whole
  // block is skipped and addresses, DHCP state and DNS keep their initial values.
  if (sys_ == "/sys" && ::getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      // Entries can come without an address, and one interface can have several entries of
      // different families; IPv4 alone is used.
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      auto it = byName.find(a->ifa_name);
      if (it == byName.end()) continue;
      it->second.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
      if (a->ifa_netmask != nullptr) it->second.mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
    }
    ::freeifaddrs(list);
    // An interface whose address came with a lease is on DHCP, its DNS
    // server with it; the resolver's first server is the one shown.
    FixedInfo resolver;
    std::ifstream in(resolvConf_);
    std::stringstream text;
    text << in.rdbuf();
    SystemIpHelper::ReadResolvConf(text.str(), resolver);
    std::uint32_t dns = 0;
    if (!resolver.dnsServers.empty()) (void)::inet_pton(AF_INET, resolver.dnsServers.front().c_str(), &dns);
    NetworkManagerIpv4 manager;
    for (auto& [name, settings] : byName) {
      const unsigned index = ::if_nametoindex(name.c_str());
      // Index 0 means the interface has gone since the directory was read; it then counts as not
      // on DHCP.
      settings.dhcp = index != 0 && HasLeasedAddress(index);
      settings.dnsDhcp = settings.dhcp;
      settings.dns = dns;
      // What NetworkManager configures an interface of its own from.
      if (const auto managed = manager.Read(name)) {
        settings.dhcp = managed->dhcp;
        settings.dnsDhcp = managed->dnsDhcp;
        // When the managed connection gets its DNS by DHCP, the resolver's first server, set
        // above, stays as the one shown.
        if (!managed->dnsDhcp) settings.dns = managed->dns;
      }
    }
  }
  // Unlike the addresses, routes are read for any proc_ root, since they come from a file beneath
  // it. Routes of interfaces not listed above, such as lo, are ignored.
  for (const auto& [iface, gateway] : DefaultRoutes(proc_)) {
    auto it = byName.find(iface);
    if (it != byName.end()) it->second.gateway = gateway;
  }
  std::vector<InterfaceSettings> interfaces;
  for (auto& [name, settings] : byName) {
    // Added only now, because the lookups above need the bare kernel name.
    if (settings.wireless) settings.name += kWirelessSuffix;
    interfaces.push_back(settings);
  }
  return interfaces;
}

namespace {

// One rtnetlink request and its acknowledgement: 0 or the kernel's errno.
int NetlinkRequest(void* message, std::size_t length) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return errno;
  // The result when the request is not sent whole, or the answer is too short or of another type.
  int result = EIO;
  if (::send(fd, message, length, 0) == static_cast<ssize_t>(length)) {
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got >= static_cast<ssize_t>(NLMSG_HDRLEN + sizeof(nlmsgerr))) {
      auto* header = reinterpret_cast<nlmsghdr*>(buffer);
      // An acknowledgement is an NLMSG_ERROR message whose error is 0 on success and a negative
      // errno otherwise; the sign is turned so that callers can pass the result to strerror.
      if (header->nlmsg_type == NLMSG_ERROR) result = -static_cast<nlmsgerr*>(NLMSG_DATA(header))->error;
    }
  }
  ::close(fd);
  return result;
}

// Room for one address or route request. Attributes start at the aligned end of the body in use,
// which for the smaller ifaddrmsg lies before the attributes array; nlmsg_len, not the array, says
// where the next one goes.
struct NetlinkMessage {
  nlmsghdr header;
  union {
    ifaddrmsg address;
    rtmsg route;
  } body;
  char attributes[64];
};

// Appends one 4-byte attribute and moves the message length past it. For an address request the
// length starts at 16 + 8 = 24; the first attribute takes 4 + 4 bytes and brings it to 32, the
// second to 40. nlmsg_len must therefore be set before the first call.
void NetlinkAttribute(NetlinkMessage& m, unsigned short type, std::uint32_t value) {
  auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&m) + NLMSG_ALIGN(m.header.nlmsg_len));
  a->rta_type = type;
  a->rta_len = RTA_LENGTH(sizeof value);
  std::memcpy(RTA_DATA(a), &value, sizeof value);
  m.header.nlmsg_len = NLMSG_ALIGN(m.header.nlmsg_len) + RTA_ALIGN(a->rta_len);
}

// Adds or removes one address and returns 0 or an errno. The prefix must be 0 to 32, as it is
// narrowed to a byte: callers reject or clamp the -1 of NetlinkPrefix first.
int NetlinkAddress(bool add, unsigned index, std::uint32_t address, int prefix) {
  NetlinkMessage m{};
  m.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  m.header.nlmsg_type = add ? RTM_NEWADDR : RTM_DELADDR;
  // CREATE with EXCL makes adding an address that is already there fail instead of changing it.
  m.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | (add ? NLM_F_CREATE | NLM_F_EXCL : 0);
  m.body.address.ifa_family = AF_INET;
  m.body.address.ifa_prefixlen = static_cast<unsigned char>(prefix);
  m.body.address.ifa_index = index;
  NetlinkAttribute(m, IFA_LOCAL, address);
  NetlinkAttribute(m, IFA_ADDRESS, address);
  return NetlinkRequest(&m, m.header.nlmsg_len);
}

// The destination length stays 0 from the initialisation, which makes this the default route. A
// removal ignores `gateway` and takes one matching route of the interface per call, so callers
// repeat it until it fails to clear them all.
int NetlinkDefaultRoute(bool add, unsigned index, std::uint32_t gateway) {
  NetlinkMessage m{};
  m.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  m.header.nlmsg_type = add ? RTM_NEWROUTE : RTM_DELROUTE;
  m.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | (add ? NLM_F_CREATE | NLM_F_EXCL : 0);
  m.body.route.rtm_family = AF_INET;
  m.body.route.rtm_table = RT_TABLE_MAIN;
  // For a removal, the unspecified protocol and type and the scope "nowhere" act as wildcards, so
  // a route is matched whoever installed it.
  m.body.route.rtm_protocol = add ? RTPROT_STATIC : RTPROT_UNSPEC;
  m.body.route.rtm_scope = add ? RT_SCOPE_UNIVERSE : RT_SCOPE_NOWHERE;
  m.body.route.rtm_type = add ? RTN_UNICAST : RTN_UNSPEC;
  NetlinkAttribute(m, RTA_OIF, index);
  if (add) NetlinkAttribute(m, RTA_GATEWAY, gateway);
  return NetlinkRequest(&m, m.header.nlmsg_len);
}

// An address with a lifetime (IFA_CACHEINFO), which the tables read as the
// DHCP client's.
int NetlinkLeasedAddress(unsigned index, std::uint32_t address, int prefix, std::uint32_t lifetimeSeconds) {
  struct {
    nlmsghdr header;
    ifaddrmsg address;
    char attributes[96];
  } m{};
  m.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  m.header.nlmsg_type = RTM_NEWADDR;
  // REPLACE instead of EXCL lets a repeated call renew the lifetime of an address that is already
  // set.
  m.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_REPLACE;
  m.address.ifa_family = AF_INET;
  m.address.ifa_prefixlen = static_cast<unsigned char>(prefix);
  m.address.ifa_scope = RT_SCOPE_LINK;
  m.address.ifa_index = index;
  // Does the work of NetlinkAttribute for data of any size. The three attributes below need 8 + 8
  // + 20 = 36 of the 96 bytes reserved.
  const auto add = [&m](unsigned short type, const void* data, std::size_t size) {
    auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&m) + NLMSG_ALIGN(m.header.nlmsg_len));
    a->rta_type = type;
    a->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(a), data, size);
    m.header.nlmsg_len = NLMSG_ALIGN(m.header.nlmsg_len) + RTA_ALIGN(a->rta_len);
  };
  add(IFA_LOCAL, &address, sizeof address);
  add(IFA_ADDRESS, &address, sizeof address);
  ifa_cacheinfo lifetime{};
  // The kernel refuses a preferred lifetime longer than the valid one, so both get the same value.
  lifetime.ifa_prefered = lifetimeSeconds;
  lifetime.ifa_valid = lifetimeSeconds;
  add(IFA_CACHEINFO, &lifetime, sizeof lifetime);
  return NetlinkRequest(&m, m.header.nlmsg_len);
}

// The prefix of a contiguous mask (first field lowest); -1 for another mask.
int NetlinkPrefix(std::uint32_t mask) {
  const std::uint32_t host = ntohl(mask);
  const int prefix = __builtin_popcount(host);
  return (prefix == 0 ? host == 0 : host == ~((1u << (32 - prefix)) - 1u) || prefix == 32) ? prefix : -1;
}

// Every IPv4 address of the interface goes.
void DropAddresses(unsigned index) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return;
  // The list is a snapshot, so removing addresses during the walk does not disturb it.
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || ::if_nametoindex(a->ifa_name) != index) continue;
    const std::uint32_t old = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    const std::uint32_t oldMask =
        a->ifa_netmask != nullptr ? reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr : 0;
    (void)NetlinkAddress(false, index, old, std::max(NetlinkPrefix(oldMask), 0));
  }
  ::freeifaddrs(list);
}

// The interface's IPv4 addresses (address, prefix) and default gateways as
// they are now, to put back when a change can't be completed.
struct KernelConfiguration {
  std::vector<std::pair<std::uint32_t, int>> addresses;
  std::vector<std::uint32_t> gateways;
};

KernelConfiguration ReadKernelConfiguration(unsigned index, const std::string& kernel, const std::filesystem::path& proc) {
  // Must be read before anything is dropped, as PutBackKernelConfiguration can restore only what
  // is recorded here. A failed getifaddrs leaves the address list empty.
  KernelConfiguration kept;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || ::if_nametoindex(a->ifa_name) != index) continue;
      const std::uint32_t mask =
          a->ifa_netmask != nullptr ? reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr : 0;
      kept.addresses.emplace_back(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr,
                                  std::max(NetlinkPrefix(mask), 0));
    }
    ::freeifaddrs(list);
  }
  for (const auto& [iface, gateway] : DefaultRoutes(proc))
    if (iface == kernel) kept.gateways.push_back(gateway);
  return kept;
}

// Whatever the interface holds now (a link-local address the client took,
// say) gives way to the configuration read before.
void PutBackKernelConfiguration(unsigned index, const KernelConfiguration& kept) {
  DropAddresses(index);
  while (NetlinkDefaultRoute(false, index, 0) == 0) {
  }
  // Addresses come before gateways: the kernel accepts a gateway only when it can be reached
  // through a network the interface is already on. Results are ignored, so one refusal does not
  // stop the rest from being restored.
  for (const auto& [address, prefix] : kept.addresses) (void)NetlinkAddress(true, index, address, prefix);
  for (const std::uint32_t gateway : kept.gateways) (void)NetlinkDefaultRoute(true, index, gateway);
}

// Whether two configurations set the same: addresses count only when static.
bool SameIpv4(const Ipv4Config& a, const Ipv4Config& b) {
  if (a.dhcp != b.dhcp || a.dnsDhcp != b.dnsDhcp || (!a.dnsDhcp && a.dns != b.dns)) return false;
  // With both on DHCP, addresses are not compared. A script's DHCP command clears the address to 0
  // while the current settings show the leased one, and that difference alone must not cause a
  // change. No gateway and a gateway of 0 count as equal.
  return a.dhcp || (a.address == b.address && a.mask == b.mask && a.gateway.value_or(0) == b.gateway.value_or(0));
}

// One checked difference for one interface. The two pointers refer to the vector given to Store
// and to its own `current` list, so both must outlive the record and keep their elements in place.
struct Change {
  const InterfaceSettings* wanted;
  const InterfaceSettings* now;
  unsigned index;
  std::string kernel;
  bool toDhcp;
  bool dnsChange;
  bool managed;  // by NetworkManager, which then makes the change
};

// A static address and gateway (over a lease too).
bool StoreStatic(const Change& c, std::string& reason) {
  {
    // When neither address nor mask changes and no lease is being replaced, the addresses are left
    // alone, so changing just the gateway does not remove them.
    if (c.wanted->address != c.now->address || c.wanted->mask != c.now->mask || c.now->dhcp) {
      // Every IPv4 address of the interface goes, then the one asked for.
      DropAddresses(c.index);
      // An address of 0 leaves the interface without any IPv4 address.
      if (c.wanted->address != 0) {
        if (const int e = NetlinkAddress(true, c.index, c.wanted->address, NetlinkPrefix(c.wanted->mask)); e != 0) {
          reason = std::string("the address could not be set: ") + std::strerror(e);
          return false;
        }
      }
    }
    // A missing gateway is treated as 0, which below means that no default route is installed.
    const std::uint32_t oldGateway = c.now->gateway.value_or(0);
    const std::uint32_t newGateway = c.wanted->gateway.value_or(0);
    if (oldGateway != newGateway || c.wanted->address != c.now->address || c.now->dhcp) {
      while (NetlinkDefaultRoute(false, c.index, 0) == 0) {
      }
      if (newGateway != 0) {
        if (const int e = NetlinkDefaultRoute(true, c.index, newGateway); e != 0) {
          reason = std::string("the gateway could not be set: ") + std::strerror(e);
          return false;
        }
      }
    }
  }
  return true;
}


// The resolver file with `server` as its only name server; its other lines
// (search, options) stay. Written in place: the file may be a mount of its own.
bool WriteResolverServer(const std::filesystem::path& file, std::uint32_t server, std::string& reason) {
  // The lines to keep are read completely before the file is opened for writing, since that open
  // empties it.
  std::string kept;
  {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      // Leading blanks are skipped, so an indented "nameserver" line is replaced too, while a
      // commented-out one stays.
      std::size_t first = line.find_first_not_of(" \t");
      if (first != std::string::npos && line.compare(first, 10, "nameserver") == 0) continue;
      kept += line + "\n";
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "nameserver " << NetshAddressText(server) << "\n" << kept;
  // Flushing before the check brings out write errors that buffering would hide until the stream
  // closes.
  out.flush();
  if (!out) {
    reason = "the resolver's file " + file.string() + " could not be written";
    return false;
  }
  return true;
}

}  // namespace

std::uint32_t LinkLocalAddressFor(const std::string& hardwareAddress) {
  // A stable choice per adapter (FNV-1a of its hardware address) within
  // 169.254.1.0 - 169.254.254.255, the range RFC 3927 gives hosts.
  std::uint32_t hash = 2166136261u;
  for (const char c : hardwareAddress) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  // The third field runs from 1 to 254 and the fourth from 0 to 255. A hash of 0x0A05 (2565) gives
  // 1 + 2565 % 254 = 26 and 2565 >> 8 = 10, so 169.254.26.10.
  const std::uint32_t third = 1 + hash % 254;
  const std::uint32_t fourth = (hash >> 8) % 256;
  return htonl((169u << 24) | (254u << 16) | (third << 8) | fourth);
}

// Returns the address it set, in network order, or 0 when the interface does not exist or the
// kernel refuses it.
std::uint32_t AssignLinkLocalAddress(const std::string& kernelName) {
  const unsigned index = ::if_nametoindex(kernelName.c_str());
  if (index == 0) return 0;
  std::string hardware;
  std::ifstream(std::filesystem::path("/sys/class/net") / kernelName / "address") >> hardware;
  // Without a readable hardware address the interface name is hashed instead, which still gives
  // the same choice each time.
  const std::uint32_t address = LinkLocalAddressFor(hardware.empty() ? kernelName : hardware);
  // Held until a DHCP server answers (the longest finite lifetime: an
  // unending one would make it a static address).
  if (NetlinkLeasedAddress(index, address, 16, 0xFFFFFFFEu) != 0) return 0;
  return address;
}

bool SystemInterfaceStore::Store(const std::vector<InterfaceSettings>& interfaces, std::string& reason) {
  // The netlink calls below always act on the running machine, so settings listed from another
  // root must not be applied to it.
  if (sys_ != "/sys" || proc_ != "/proc") {
    reason = "only this machine's own interfaces can be changed";
    return false;
  }
  const std::vector<InterfaceSettings> current = List();
  NetworkManagerIpv4 manager;
  // Everything is checked before the first change.
  std::vector<Change> changes;
  for (const InterfaceSettings& wanted : interfaces) {
    auto now = std::find_if(current.begin(), current.end(), [&](const InterfaceSettings& i) { return i.name == wanted.name; });
    if (now == current.end()) {
      reason = "no interface " + wanted.name;
      return false;
    }
    // Unchanged interfaces are skipped before any check, so callers can pass back the full list
    // with just a few entries edited.
    if (wanted == *now) continue;
    std::string kernel = wanted.name;
    // "wlan0 (wireless)" has 16 characters and the suffix 11, leaving "wlan0". The size test
    // refuses to strip a name that is nothing but the suffix.
    if (kernel.size() > kWirelessSuffix.size() && kernel.ends_with(kWirelessSuffix)) kernel.resize(kernel.size() - kWirelessSuffix.size());
    const unsigned index = ::if_nametoindex(kernel.c_str());
    if (index == 0) {
      reason = "no interface " + kernel;
      return false;
    }
    // Stays false for an interface already on DHCP, whose lease is then left as it is.
    const bool toDhcp = wanted.dhcp && !now->dhcp;
    const bool managed = manager.Manages(kernel);
    if (toDhcp && !managed && !HaveDhcpClient()) {
      reason = "no DHCP client (dhclient) on this machine for " + kernel + ", which NetworkManager does not manage";
      return false;
    }
    if (!wanted.dhcp && NetlinkPrefix(wanted.mask) < 0) {
      reason = "the mask is not contiguous";
      return false;
    }
    // A static server of 0 means none was given and does not touch the resolver file.
    const bool dnsChange = !wanted.dnsDhcp && wanted.dns != 0 && (wanted.dns != now->dns || now->dnsDhcp);
    if (dnsChange && !managed) {
      std::error_code link;
      const std::filesystem::path target = std::filesystem::read_symlink(resolvConf_, link);
      // read_symlink fails for a regular file, which passes this check. A link into a systemd
      // directory, such as /run/systemd/resolve, is refused.
      if (!link && target.string().find("systemd") != std::string::npos) {
        reason = "the resolver's servers are systemd-resolved's";
        return false;
      }
    }
    changes.push_back({&wanted, &*now, index, kernel, toDhcp, dnsChange, managed});
  }
  for (const Change& c : changes) {
    if (c.managed) {
      // Its connection's IPv4 settings change, and NetworkManager sets the
      // kernel's addresses and runs its own DHCP client; a switch that gets
      // no lease gives the connection its former settings back.
      const Ipv4Config wanted{c.wanted->dhcp, c.wanted->address, c.wanted->mask, c.wanted->gateway, c.wanted->dnsDhcp,
                              c.wanted->dns};
      const Ipv4Config now{c.now->dhcp, c.now->address, c.now->mask, c.now->gateway, c.now->dnsDhcp, c.now->dns};
      // Equal settings skip Apply, so the connection is not changed for a difference that SameIpv4
      // does not count.
      if (!SameIpv4(wanted, now) && !manager.Apply(c.kernel, wanted, kDhcpClientWaitMs, reason)) return false;
      continue;
    }
    if (c.toDhcp) {
      // The static addresses and the default route make way for the DHCP
      // client's own; when it gets no lease they are put back, so a machine
      // without a server keeps the configuration its user gave it.
      const KernelConfiguration kept = ReadKernelConfiguration(c.index, c.kernel, proc_);
      DropAddresses(c.index);
      while (NetlinkDefaultRoute(false, c.index, 0) == 0) {
      }
      if (const std::uint32_t e = RunDhcpClient(c.kernel); e != iperr::kSuccess) {
        PutBackKernelConfiguration(c.index, kept);
        reason = e == iperr::kGenFailure ? "no DHCP server gave " + c.kernel + " an address"
                                         : "the DHCP client could not be started for " + c.kernel;
        return false;
      }
    } else if (!c.wanted->dhcp) {
      // A static address replaces a lease: the client keeping it goes first,
      // or it would put the lease back at its renewal.
      if (c.now->dhcp) StopDhcpClient(c.kernel);
      if (!StoreStatic(c, reason)) return false;
    }
    // Done last, because a DHCP client run above may write the resolver file itself when it gets a
    // lease and would replace the static server.
    if (c.dnsChange && !WriteResolverServer(resolvConf_, c.wanted->dns, reason)) return false;
  }
  return true;
}


// ParseShowConfig finds the fields by these labels, so a changed label must change there too.
std::string ShowConfigText(const std::vector<InterfaceSettings>& interfaces) {
  std::string text;
  for (const InterfaceSettings& i : interfaces) {
    text += "\r\nConfiguration for interface \"" + i.name + "\"\r\n";
    text += std::string("    DHCP enabled:                         ") + (i.dhcp ? "Yes" : "No") + "\r\n";
    // On DHCP without a lease, both the address and the mask line are left out.
    if (!i.dhcp || i.address != 0) {
      text += "    IP Address:                           " + NetshAddressText(i.address) + "\r\n";
      text += "    SubnetMask:                           " + NetshAddressText(i.mask) + "\r\n";
    }
    if (i.gateway) text += "    Default Gateway:                      " + NetshAddressText(*i.gateway) + "\r\n";
    text += i.dnsDhcp ? std::string("    DNS servers configured through DHCP:  ") +
                            (i.dns != 0 ? NetshAddressText(i.dns) : std::string("None")) + "\r\n"
                      : "    Statically Configured DNS Servers:    " + NetshAddressText(i.dns) + "\r\n";
    text += std::string("    WINS servers configured through DHCP: ") + (i.winsDhcp ? "None" : "") + "\r\n";
  }
  return text;
}

std::vector<InterfaceSettings> ParseShowConfig(const std::string& text) {
  std::vector<InterfaceSettings> interfaces;
  std::istringstream in(text);
  std::string line;
  constexpr std::string_view kHeader = "Configuration for interface \"";
  // Takes what follows the first colon and trims spaces; the '\r' goes too, since getline removes
  // just the '\n' of each line end.
  auto valueOf = [](const std::string& l) {
    const std::size_t colon = l.find(':');
    std::string v = colon == std::string::npos ? std::string() : l.substr(colon + 1);
    while (!v.empty() && (v.front() == ' ')) v.erase(v.begin());
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
    return v;
  };
  while (std::getline(in, line)) {
    if (line.rfind(kHeader, 0) == 0) {
      const std::size_t close = line.find('"', kHeader.size());
      InterfaceSettings i;
      // Without a closing quote the name is the rest of the line.
      i.name = line.substr(kHeader.size(), close == std::string::npos ? std::string::npos : close - kHeader.size());
      // The default is true, so it is cleared here and set again only by the line for DNS servers
      // configured through DHCP.
      i.dnsDhcp = false;
      interfaces.push_back(std::move(i));
      continue;
    }
    // Lines before the first interface header belong to no block and are ignored.
    if (interfaces.empty()) continue;
    InterfaceSettings& i = interfaces.back();
    const std::string v = valueOf(line);
    if (line.find("DHCP enabled:") != std::string::npos) i.dhcp = v == "Yes";
    else if (line.find("IP Address:") != std::string::npos) i.address = ParseNetshAddress(v).value_or(0);
    else if (line.find("SubnetMask:") != std::string::npos) i.mask = ParseNetshAddress(v).value_or(0);
    else if (line.find("Default Gateway:") != std::string::npos) i.gateway = ParseNetshAddress(v);
    else if (line.find("DNS servers configured through DHCP:") != std::string::npos) {
      i.dnsDhcp = true;
      // ShowConfigText prints "None" for a server of 0, and as that is no address it reads back as
      // 0.
      i.dns = ParseNetshAddress(v).value_or(0);
    } else if (line.find("Statically Configured DNS Servers:") != std::string::npos) {
      i.dns = ParseNetshAddress(v).value_or(0);
    }
  }
  return interfaces;
}

int RunNetshCommands(const std::vector<NetshCommand>& commands, InterfaceStore& store, std::ostream& out) {
  std::vector<InterfaceSettings> interfaces = store.List();
  const std::vector<InterfaceSettings> before = interfaces;
  std::vector<std::string> resets;
  for (const NetshCommand& c : commands) {
    if (c.verb == NetshVerb::ShowConfig) {
      // Shows the working copy, so the effects of earlier commands in the script appear although
      // nothing has been stored yet.
      out << ShowConfigText(interfaces);
      continue;
    }
    if (c.verb == NetshVerb::Reset) {
      // Only remembered here; the files are written after the store has accepted the changes, so
      // they show the final settings.
      resets.push_back(c.file);
      continue;
    }
    auto it = std::find_if(interfaces.begin(), interfaces.end(),
                           [&](const InterfaceSettings& i) { return i.name == c.name; });
    // An unknown name ends the script before Store is called, so the commands already applied to
    // the copy have no effect on the machine.
    if (it == interfaces.end()) {
      out << "The interface \"" << c.name << "\" was not found.\r\n";
      return 1;
    }
    switch (c.verb) {
      case NetshVerb::AddressDhcp:
        it->dhcp = true;
        // The lease will supply these, so the old static values must not stay in the settings.
        it->address = it->mask = 0;
        it->gateway.reset();
        break;
      case NetshVerb::AddressStatic:
        it->dhcp = false;
        // The gateway is left as it was; it has its own command.
        it->address = c.address;
        it->mask = c.mask;
        break;
      case NetshVerb::Gateway: it->gateway = c.gateway; break;
      case NetshVerb::DnsDhcp:
        it->dnsDhcp = true;
        it->dns = 0;
        break;
      case NetshVerb::DnsStatic:
        it->dnsDhcp = false;
        it->dns = c.address;
        break;
      case NetshVerb::WinsDhcp: it->winsDhcp = true; break;
      case NetshVerb::WinsNone: it->winsDhcp = false; break;
      default: break;
    }
  }
  // Compares end results, so a script that only shows settings, or sets a value and then sets it
  // back, does not call Store.
  if (interfaces != before) {
    std::string reason;
    if (!store.Store(interfaces, reason)) {
      out << "The configuration could not be changed: " << reason << "\r\n";
      return 5;
    }
  }
  for (const std::string& file : resets) {
    std::ofstream log(file, std::ios::binary | std::ios::trunc);
    log << "Reset of the interfaces' TCP/IP settings\r\n" << ShowConfigText(interfaces);
  }
  out << "Ok.\r\n";
  return 0;
}

}  // namespace plat::net
