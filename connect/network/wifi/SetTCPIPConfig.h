#pragma once
// CSetTCP_IPConfig: the TCP/IP configuration of the wireless adapter's
// network interface, set when a wireless profile connects and put back
// afterwards, through NETSH-shaped command scripts (the program's own
// "netsh", platform/net/tools/netsh.cpp). The same object reads NETSH's
// "show config" to find the wireless interface's name.
//
//   CSetTCP_IPConfig config(log);
//   if (config.RetrieveNetworkInterface(nullptr) == 0)
//     config.SetInterfaceConfig(true, "0.0.0.0", "", "", "", "");
//
// NETSH runs directly with an argument list ("-f" and the command file),
// its output into the first log file, and is waited for (at most 30 s);
// its exit code is checked. No shell and no batch file take part, and
// every file lives in the user's private temporary folder under a unique
// name.
//
// Outside input never changes what a script does: addresses must be plain
// dotted quads and interface names may hold no quote, ";", "%" or control
// character; anything else is refused with -5 before a file is written.
//
// Results: 0; -1 a file could not be opened, written or read; -2 NETSH
// did not start or was stopped at the bound; -3 the interface was not found
// in NETSH's output; -5 a refused address or name; -6 NETSH's output was
// empty, or no interface name is set; -8 no interface name in the output;
// -9 NETSH is missing; NETSH's own exit code when it failed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/InterfaceConfig.h"
#include "platform/net/IpHelper.h"

namespace nuvgprs {

class CLogClient;

namespace netsh_scripts {
inline constexpr std::uint32_t kShowConfig = 62129;
inline constexpr std::uint32_t kSetDhcpGateway = 62130;
inline constexpr std::uint32_t kSetDhcpNoGateway = 62139;
inline constexpr std::uint32_t kSetStatic = 62149;
// The script's text with its inserts, or none for an unknown id.
[[nodiscard]] std::optional<std::string> FormatScript(std::uint32_t id, std::initializer_list<std::string_view> inserts);
}  // namespace netsh_scripts

// A name NETSH may be given inside quotes: not empty, at most 64
// characters, no quote, ";", "%" or control character.
[[nodiscard]] bool IsSafeInterfaceName(std::string_view name);

class CSetTCP_IPConfig {
 public:
  // Longer than the DHCP client's own wait, so that NETSH is never stopped
  // halfway through a switch to DHCP, before it could put the interface's
  // old configuration back.
  static constexpr std::uint32_t kNetshBoundMs = plat::net::kDhcpClientWaitMs + 15000;

  // `netshPath` empty: the program's own "netsh" beside it (<install>/bin).
  explicit CSetTCP_IPConfig(CLogClient* log, std::filesystem::path netshPath = {});
  virtual ~CSetTCP_IPConfig();
  CSetTCP_IPConfig(const CSetTCP_IPConfig&) = delete;
  CSetTCP_IPConfig& operator=(const CSetTCP_IPConfig&) = delete;

  [[nodiscard]] bool usable() const { return usable_; }
  [[nodiscard]] const std::string& interfaceName() const { return interfaceName_; }
  [[nodiscard]] const std::filesystem::path& commandFile() const { return commandFile_; }
  [[nodiscard]] const std::filesystem::path& logsFile() const { return logsFile_; }
  [[nodiscard]] const std::filesystem::path& secondLogsFile() const { return logsFile2_; }

  int SetInterface(std::string_view name, bool dhcp, const char* dhcpGateway, std::string_view address,
                   std::string_view mask, std::string_view dns, std::string_view gateway);
  void SetInterfaceName(std::string_view name);
  virtual int SetInterfaceConfig(bool dhcp, const char* dhcpGateway, std::string_view address, std::string_view mask,
                                 std::string_view dns, std::string_view gateway);
  virtual int RestoreInterfaceTCPIPConfig(bool dhcp, const char* dhcpGateway, std::string_view address,
                                          std::string_view mask, std::string_view dns, std::string_view gateway);
  virtual int RetrieveNetworkInterface(const char* address);
  virtual int RetrieveAllNetworkInterfaces(std::string& names);
  // The interface's settings as "show config" gives them (none when the
  // tool fails or does not list it).
  [[nodiscard]] virtual std::optional<plat::net::InterfaceSettings> ReadInterfaceSettings(std::string_view name);
  // Every interface "show config" lists, in its order.
  [[nodiscard]] virtual std::vector<plat::net::InterfaceSettings> ReadAllInterfaceSettings();

 protected:
  int ApplyConfig(std::string_view method, bool dhcp, bool noGateway, const char* dhcpGateway,
                  std::string_view address, std::string_view mask, std::string_view dns, std::string_view gateway);
  int RunScript(std::string_view method, std::uint32_t id, std::initializer_list<std::string_view> inserts);
  int ExecuteNetsh(std::string_view method);
  // At most 2048 bytes of the first log file, up to a zero byte.
  int ReadLogs(std::string_view method, std::string& text, bool retry);

  CLogClient* log_;
  bool usable_ = true;
  std::filesystem::path logsFile_;
  std::filesystem::path logsFile2_;
  std::filesystem::path commandFile_;
  std::filesystem::path netshPath_;
  std::string interfaceName_;
  std::string keyword_;
};

}  // namespace nuvgprs
