#pragma once
// The TCP/IP settings of the machine's network interfaces as the network
// configuration tool (tools/netsh.cpp) shows and sets them, and the running
// of a parsed script (NetshScript.h) against them.
//
// Two stores: FileInterfaceStore, a simulated machine kept in a file (one
// interface a line, for tests and demonstrations: the tool uses it when
// NUV_NETSH_STATE names the file), and SystemInterfaceStore, the machine's
// own interfaces read from getifaddrs, /proc/net/route and /sys/class/net
// (a wireless interface is shown as "<name> (wireless)"; one whose address
// the kernel holds with a lifetime is on DHCP; the DNS server shown is the
// resolver file's first; for an interface NetworkManager manages, its
// connection says whether it is on DHCP and which DNS server is static).
// Its Store checks every interface first. An interface NetworkManager
// manages is changed through its connection (NetworkManagerIpv4.h: the
// IPv4 method, addresses, gateway and DNS server, in memory only, the
// former settings given back when the switch to DHCP gets no lease). Any
// other is changed directly: a static address (every IPv4 address of the
// interface replaced; the mask must be contiguous; a dhclient keeping a
// lease is stopped) and the default gateway over rtnetlink; a switch to DHCP drops the static
// addresses and the default route and runs the system's DHCP client once
// (IpHelper.h), failing (5) when none is installed or no server answers,
// and then the addresses and default routes the interface had are back; a
// static DNS server becomes the resolver file's only "nameserver" line (its
// other lines stay; refused when systemd-resolved owns the file). A store
// over another /sys or /proc is refused.
//
// RunNetshCommands applies a whole script to a copy of the settings and
// stores them only when every command succeeded; "show config" writes to
// `out`. The exit code: 0, 1 for an unknown interface or a script error,
// 5 when the store refuses the change.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/net/NetshScript.h"

namespace plat::net {

struct InterfaceSettings {
  std::string name;
  bool wireless = false;
  bool dhcp = true;
  std::uint32_t address = 0;  // first field lowest
  std::uint32_t mask = 0;
  std::optional<std::uint32_t> gateway;
  bool dnsDhcp = true;
  std::uint32_t dns = 0;
  bool winsDhcp = true;

  friend bool operator==(const InterfaceSettings&, const InterfaceSettings&) = default;
};

// An interface on DHCP, as a machine starts.
[[nodiscard]] inline InterfaceSettings DhcpInterface(std::string name, bool wireless = false) {
  InterfaceSettings settings;
  settings.name = std::move(name);
  settings.wireless = wireless;
  return settings;
}

class InterfaceStore {
 public:
  virtual ~InterfaceStore() = default;
  [[nodiscard]] virtual std::vector<InterfaceSettings> List() = 0;
  // false with a reason when the settings can't be stored.
  virtual bool Store(const std::vector<InterfaceSettings>& interfaces, std::string& reason) = 0;
};

class FileInterfaceStore : public InterfaceStore {
 public:
  explicit FileInterfaceStore(std::filesystem::path file) : file_(std::move(file)) {}
  std::vector<InterfaceSettings> List() override;
  bool Store(const std::vector<InterfaceSettings>& interfaces, std::string& reason) override;

  // The file's form of the settings, and back (lines that do not read are skipped).
  [[nodiscard]] static std::string Format(const std::vector<InterfaceSettings>& interfaces);
  [[nodiscard]] static std::vector<InterfaceSettings> Parse(const std::string& text);

 private:
  std::filesystem::path file_;
};

class SystemInterfaceStore : public InterfaceStore {
 public:
  explicit SystemInterfaceStore(std::filesystem::path sysRoot = "/sys", std::filesystem::path procRoot = "/proc",
                                std::filesystem::path resolvConf = "/etc/resolv.conf")
      : sys_(std::move(sysRoot)), proc_(std::move(procRoot)), resolvConf_(std::move(resolvConf)) {}
  std::vector<InterfaceSettings> List() override;
  bool Store(const std::vector<InterfaceSettings>& interfaces, std::string& reason) override;

 private:
  std::filesystem::path sys_;
  std::filesystem::path proc_;
  std::filesystem::path resolvConf_;
};

// "show config": one block per interface, its name in double quotes.
[[nodiscard]] std::string ShowConfigText(const std::vector<InterfaceSettings>& interfaces);
// The blocks of such a text read back (an unreadable field stays 0).
[[nodiscard]] std::vector<InterfaceSettings> ParseShowConfig(const std::string& text);

[[nodiscard]] int RunNetshCommands(const std::vector<NetshCommand>& commands, InterfaceStore& store,
                                   std::ostream& out);

}  // namespace plat::net
