#pragma once
// The IPv4 configuration of an interface NetworkManager manages, read and
// changed through NetworkManager itself (its D-Bus API on the system bus,
// DBUS_SYSTEM_BUS_ADDRESS moves it) instead of behind its back: a change of
// the kernel's addresses on such an interface would be undone by
// NetworkManager at its next event, and a DHCP client of ours would race
// its own.
//
// An interface counts as managed when NetworkManager has a device of that
// interface name, manages it, and has a connection active on it: that
// connection's "ipv4" settings are what the interface is configured from.
//
// A change replaces, in a copy of the connection's settings, the method
// ("auto" for DHCP, "manual" with the address, prefix and gateway), the
// DNS servers (a static one as the only server, automatic ones otherwise)
// and nothing else, gives the copy back with UpdateUnsaved (NetworkManager
// keeps it in memory only: the profile on disk, and so the configuration
// after a reboot, stays the user's own), and activates the connection
// again on its device. It succeeded when the activation is complete with
// an IPv4 address; otherwise (NetworkManager refused, the activation
// failed, no address within the wait) the settings the connection had are
// given back and activated, and the change fails with a reason.
// NetworkManager keeps a connection's secrets when an update brings none,
// so the settings read (which never hold them) can go back as they are.
#include <cstdint>
#include <optional>
#include <string>

struct sd_bus;

namespace plat::net {

// IPv4 settings as the network tool sets them; addresses first field lowest.
struct Ipv4Config {
  bool dhcp = true;
  std::uint32_t address = 0;
  std::uint32_t mask = 0;
  std::optional<std::uint32_t> gateway;
  bool dnsDhcp = true;
  std::uint32_t dns = 0;  // the static server when !dnsDhcp
};

class NetworkManagerIpv4 {
 public:
  NetworkManagerIpv4();
  ~NetworkManagerIpv4();
  NetworkManagerIpv4(const NetworkManagerIpv4&) = delete;
  NetworkManagerIpv4& operator=(const NetworkManagerIpv4&) = delete;

  // Whether NetworkManager manages the kernel interface (see above).
  [[nodiscard]] bool Manages(const std::string& kernelName);
  // What the active connection's settings say: DHCP (method "auto") or not,
  // and its static DNS server; address, mask and gateway are not filled (the
  // kernel's are the ones in use). Nothing when the interface isn't managed.
  [[nodiscard]] std::optional<Ipv4Config> Read(const std::string& kernelName);
  // Applies `wanted` to the interface's connection and waits up to `waitMs`
  // for the activation; false with a reason (the connection's settings as
  // they were) when it did not succeed.
  bool Apply(const std::string& kernelName, const Ipv4Config& wanted, std::uint32_t waitMs, std::string& reason);

 private:
  struct Managed {
    std::string device;
    std::string connection;
  };
  std::optional<Managed> Find(const std::string& kernelName);

  sd_bus* bus_ = nullptr;
};

}  // namespace plat::net
