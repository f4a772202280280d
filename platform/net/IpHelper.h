#pragma once
// What TCP/IP knows of the machine's adapters, in the shape the connection
// manager reads it: the network parameters (host and domain names, DNS
// servers), one entry per adapter (name, description, addresses and masks,
// gateways, DHCP state) and one per interface (index and name), and the
// renewal of an interface's DHCP lease.
//
//   plat::net::FixedInfo params;
//   if (plat::net::CurrentIpHelper().GetNetworkParams(params) == 0) ...params.dnsServers...
//
// Results are Win32 error numbers: 0, 50 (not supported), 1168 (no such
// interface), 31 (the system refused). Addresses are dotted texts; an
// adapter without an IPv4 address lists "0.0.0.0" / "0.0.0.0" once, as the
// adapter tables do.
//
// SystemIpHelper reads this machine: the addresses from rtnetlink (an
// address the kernel holds with a lifetime is one a DHCP client obtained),
// default routes from /proc/net/route, the DNS servers and domain from
// resolv.conf. A wireless interface's adapter name is the braced identifier
// of its NDIS name (platform/wlan LinuxWlan), so the two layers name one
// adapter alike; other interfaces go by their kernel name. The renewal runs
// NetworkManager's "nmcli device connect" or, without it, "dhclient -1",
// directly (no shell), waited for up to 60 s.
//
// SimulatedIpHelper is a scripted machine for tests: an adapter's address
// stays "0.0.0.0" for a number of queries, then becomes the given one; a
// renewal succeeds or fails as set, and may give an address of its own.
//
// Threads: CurrentIpHelper's choice is made at start (or by a test) before
// other threads ask; the simulation locks its own state.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat::net {

namespace iperr {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kNotSupported = 50;
inline constexpr std::uint32_t kGenFailure = 31;
inline constexpr std::uint32_t kNotFound = 1168;
}  // namespace iperr

struct FixedInfo {
  std::string hostName{};
  std::string domainName{};
  std::vector<std::string> dnsServers{};
};

struct IpAddressText {
  std::string address = "0.0.0.0";
  std::string mask = "0.0.0.0";
};

struct AdapterInfo {
  std::string adapterName{};
  std::string description{};
  std::uint32_t index = 0;
  bool dhcpEnabled = false;
  std::vector<IpAddressText> addresses{};  // at least one entry
  std::vector<std::string> gateways{};     // at least one entry ("0.0.0.0" for none)
};

struct InterfaceEntry {
  std::uint32_t index = 0;
  std::string name{};
};

class IpHelper {
 public:
  virtual ~IpHelper() = default;
  virtual std::uint32_t GetNetworkParams(FixedInfo& out) = 0;
  virtual std::uint32_t GetAdaptersInfo(std::vector<AdapterInfo>& out) = 0;
  virtual std::uint32_t GetInterfaceInfo(std::vector<InterfaceEntry>& out) = 0;
  virtual std::uint32_t IpRenewAddress(const InterfaceEntry& entry) = 0;
  // Gives back what a renewal of this program obtained for the interface
  // (its DHCP client stopped, the lease's address, routes and name servers
  // with it); an interface it renewed nothing on is left as it is.
  virtual std::uint32_t IpReleaseAddress(const InterfaceEntry& entry) {
    (void)entry;
    return iperr::kSuccess;
  }
};

// The helper in use: the one set last, or this machine's.
[[nodiscard]] IpHelper& CurrentIpHelper();
// Null puts this machine's back.
void SetIpHelper(IpHelper* helper);

// This machine's DHCP client, as the renewal and the network tool's switch
// to DHCP run it: whether there is one (NetworkManager's nmcli or dhclient
// on the path); one run for a kernel interface, waited for up to 60 s
// (0, 50 without a client, 31 when it got no lease); and the stop of a
// dhclient that keeps an interface's lease, before a static address
// replaces it (nothing to stop is no failure).
// When dhclient gets no answer, the interface configures itself an IPv4
// link-local address (169.254/16, chosen from its hardware address, held as
// a lease until a server answers), as a DHCP client does on the systems the
// connection manager was made for; the run still fails (31).
inline constexpr std::uint32_t kDhcpClientWaitMs = 60000;
[[nodiscard]] bool HaveDhcpClient();
[[nodiscard]] std::uint32_t RunDhcpClient(const std::string& kernelName);
// The link-local address (first field lowest) an interface of that hardware
// address takes, and its assignment: the address, or 0 when it failed.
[[nodiscard]] std::uint32_t LinkLocalAddressFor(const std::string& hardwareAddress);
std::uint32_t AssignLinkLocalAddress(const std::string& kernelName);
void StopDhcpClient(const std::string& kernelName);
// Whether a dhclient this process started (RunDhcpClient) still keeps the
// interface's lease, and its stop when it does (true: one was stopped).
[[nodiscard]] bool OwnDhcpClientRuns(const std::string& kernelName);
bool StopOwnDhcpClient(const std::string& kernelName);
// Whether the kernel holds an IPv4 address of the interface with a
// lifetime, one a DHCP client obtained.
[[nodiscard]] bool HasLeasedAddress(std::uint32_t index);

// The interface name the tables give an adapter of that adapter name.
[[nodiscard]] std::string InterfaceNameOfAdapter(const std::string& adapterName);

class SystemIpHelper : public IpHelper {
 public:
  explicit SystemIpHelper(std::string resolvConf = "/etc/resolv.conf", std::string procRoot = "/proc",
                          std::string sysRoot = "/sys");
  std::uint32_t GetNetworkParams(FixedInfo& out) override;
  std::uint32_t GetAdaptersInfo(std::vector<AdapterInfo>& out) override;
  std::uint32_t GetInterfaceInfo(std::vector<InterfaceEntry>& out) override;
  std::uint32_t IpRenewAddress(const InterfaceEntry& entry) override;
  std::uint32_t IpReleaseAddress(const InterfaceEntry& entry) override;

  // The resolver file's servers and domain ("nameserver", "domain", else
  // the first "search" word); lines that do not read are skipped.
  static void ReadResolvConf(const std::string& text, FixedInfo& out);

 private:
  // Kernel interface name of each table entry, by index.
  std::map<std::uint32_t, std::string> kernelNames_;
  std::string resolvConf_;
  std::string procRoot_;
  std::string sysRoot_;
};

struct SimulatedAdapterIp {
  std::string adapterName{};  // e.g. "{1234}" for NDIS name "\DEVICE\{1234}"
  std::string description{};
  std::uint32_t index = 0;
  bool dhcpEnabled = true;
  int queriesBeforeAddress = 0;  // adapter queries answered "0.0.0.0" first
  std::string address{};           // empty: never gets one
  std::string mask = "255.255.255.0";
  std::string gateway{};
  bool renewSucceeds = true;
  std::string addressAfterRenew{};  // empty: the renewal changes nothing
  std::uint32_t adaptersError = 0;  // GetAdaptersInfo's answer
};

class SimulatedIpHelper : public IpHelper {
 public:
  void SetNetworkParams(FixedInfo params);
  void AddAdapter(SimulatedAdapterIp adapter);
  void Clear();
  void SetInterfaceError(std::uint32_t error) { interfaceError_ = error; }

  std::uint32_t GetNetworkParams(FixedInfo& out) override;
  std::uint32_t GetAdaptersInfo(std::vector<AdapterInfo>& out) override;
  std::uint32_t GetInterfaceInfo(std::vector<InterfaceEntry>& out) override;
  std::uint32_t IpRenewAddress(const InterfaceEntry& entry) override;
  std::uint32_t IpReleaseAddress(const InterfaceEntry& entry) override;

  [[nodiscard]] int AdapterQueries() const;
  [[nodiscard]] std::vector<std::uint32_t> Renewals() const;
  [[nodiscard]] std::vector<std::uint32_t> Releases() const;

 private:
  struct State {
    SimulatedAdapterIp adapter;
    int queries = 0;
    bool renewed = false;
  };
  mutable std::mutex mutex_;
  FixedInfo params_;
  std::vector<State> adapters_;
  std::uint32_t interfaceError_ = 0;
  int adapterQueries_ = 0;
  std::vector<std::uint32_t> renewals_;
  std::vector<std::uint32_t> releases_;
};

}  // namespace plat::net
