/*
 * Configures a network interface, or reads its settings, by writing a NETSH script to a temporary
 * file, running NETSH on it and checking the exit code. The setters meet in ApplyConfig, which
 * checks the texts and picks a script; the readers run the "show config" script and parse the
 * captured output. Both go through RunScript and ExecuteNetsh. The interface name is kept between
 * calls, so it must be set or found before a configuration is applied. Each run reuses the
 * object's command and log files without a lock, so runs on one object must not overlap.
 */
#include "connect/network/wifi/SetTCPIPConfig.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "connect/app/tracelog/LogClient.h"
#include "connect/network/MessagePump.h"
#include "connect/network/wifi/IPAddressText.h"
#include "connect/network/wifi/WiFiTexts.h"
#include "platform/files/Locations.h"
#include "platform/files/ProgramRun.h"
#include "platform/files/TempNames.h"
#include "platform/net/NetshScript.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kKeywordText = 62134;
constexpr std::uint32_t kSearchText = 62137;
// ReadLogs stops at this many bytes, so an interface listed further on in the output is not seen
// by the two methods that use it. ReadAllInterfaceSettings reads the file without this limit.
constexpr std::size_t kNetshReadMax = 2048;
constexpr std::size_t kNetshNameMax = 64;

// The three set scripts start with this text, which uses up insert 1. The pieces that follow it
// therefore number their inserts from 2.
constexpr std::string_view kScriptHead =
    "# ----------------------------------\r\n"
    "# Configuration IP de l'interface\r\n"
    "# ----------------------------------\r\n"
    "pushd interface ip\r\n"
    "# Configuration IP de l'interface pour \"%1!s!\"\r\n";
constexpr std::string_view kScriptTail = "popd\r\n# Fin de la configuration IP de l'interface\r\n";
constexpr std::string_view kDhcpAddressAndDns =
    "set address name=\"%2!s!\" source=dhcp\r\n"
    "set dns name=\"%3!s!\" source=dhcp register=PRIMARY\r\n";

// Each insert number occurs once per script, so a name needed in several lines is passed several
// times. The lists in ApplyConfig must keep the count and order used here: in the static script
// insert 3 is the address, 4 the mask, 6 the gateway, 8 the DNS server and 10 the log file. An
// unknown id gives an empty text, which FormatScript turns into no script.
std::string ScriptText(std::uint32_t id) {
  switch (id) {
    case netsh_scripts::kShowConfig:
      // The accented letters are UTF-8 bytes, converted to ANSI when the file is written. The
      // literal is split after \xA9 because the "c" of "cup" is a hexadecimal digit and would
      // otherwise be read as part of the escape.
      return "# ----------------------------------\r\n"
             "# R\xC3\xA9" "cup\xC3\xA9" "ration de la configuration\r\n"
             "# ----------------------------------\r\n"
             "pushd interface ip\r\n"
             "show config\r\n"
             "popd\r\n";
    case netsh_scripts::kSetDhcpGateway:
      return std::string(kScriptHead) + std::string(kDhcpAddressAndDns) +
             "set address name=\"%4!s!\" gateway=\"%5!s!\" gwmetric=0\r\n"
             "set wins name=\"%6!s!\" source=dhcp\r\n"
             "reset %7!s!\r\n" +
             std::string(kScriptTail);
    case netsh_scripts::kSetDhcpNoGateway:
      return std::string(kScriptHead) + std::string(kDhcpAddressAndDns) +
             "set wins name=\"%4!s!\" source=dhcp\r\n"
             "reset %5!s!\r\n" +
             std::string(kScriptTail);
    case netsh_scripts::kSetStatic:
      return std::string(kScriptHead) +
             "set address name=\"%2!s!\" source=static addr=%3!s! mask=%4!s!\r\n"
             "set address name=\"%5!s!\" gateway=%6!s! gwmetric=0\r\n"
             "set dns name=\"%7!s!\" source=static addr=%8!s! register=PRIMARY\r\n"
             "set wins name=\"%9!s!\" source=static addr=none\r\n"
             "reset %10!s!\r\n" +
             std::string(kScriptTail);
    default:
      return {};
  }
}

std::string NetshText(std::uint32_t id, std::string_view fallback) {
  return plat::LoadResourceString(id).value_or(std::string(fallback));
}

bool IsAddressText(std::string_view text) { return ParseDottedQuad(text).has_value(); }

}  // namespace

std::optional<std::string> netsh_scripts::FormatScript(std::uint32_t id,
                                                       std::initializer_list<std::string_view> inserts) {
  const std::string text = ScriptText(id);
  if (text.empty()) return std::nullopt;
  return wifi_strings::ExpandInserts(text, inserts);
}

bool IsSafeInterfaceName(std::string_view name) { return plat::net::IsSafeNetshName(name); }

CSetTCP_IPConfig::CSetTCP_IPConfig(CLogClient* log, std::filesystem::path netshPath)
    : log_(log), keyword_(NetshText(kKeywordText, "wireless")) {
  // Two log files are needed: the first receives NETSH's output, the second is named in the
  // "reset" line of the set scripts.
  const auto logs = plat::CreateTempFile("logs", "");
  const auto logs2 = plat::CreateTempFile("logs", "");
  const auto cmds = plat::CreateTempFile("cmds", "");
  if (logs) logsFile_ = *logs;
  if (logs2) logsFile2_ = *logs2;
  if (cmds) commandFile_ = *cmds;
  if (!logs || !logs2 || !cmds) {
    // The constructor reports failure only through this flag. A missing temporary file and a
    // missing NETSH both clear it; the methods that return a result code then give -9, and the
    // settings readers return nothing.
    usable_ = false;
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, plat::LastError(), "CSetTCP_IPConfig::CSetTCP_IPConfig",
                     "GetTempFileName");
  }
  netshPath_ = netshPath.empty() ? plat::LocationPath(plat::Location::Install) / "bin" / "netsh" : std::move(netshPath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(netshPath_, ec)) {
    usable_ = false;
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 2, "CSetTCP_IPConfig::CSetTCP_IPConfig",
                     "FindExecutable");
  } else {
    LogTrace(log_, 'T', 2, "WiFi : NETSH program found : %s.", netshPath_.string());
  }
}

CSetTCP_IPConfig::~CSetTCP_IPConfig() {
  std::error_code ec;
  // Files that were never created have empty paths and are skipped. The error_code overload
  // ignores a failed removal, so it does not throw out of the destructor.
  for (const auto& file : {logsFile_, logsFile2_, commandFile_})
    if (!file.empty()) std::filesystem::remove(file, ec);
}

// The name is stored unchecked; ApplyConfig tests it before it reaches a script. It also stays set
// when the configuration that follows is refused or fails.
void CSetTCP_IPConfig::SetInterfaceName(std::string_view name) {
  interfaceName_ = std::string(name);
  LogTrace(log_, 'T', 2, "WiFi : SetInterface %s.", interfaceName_);
}

int CSetTCP_IPConfig::SetInterface(std::string_view name, bool dhcp, const char* dhcpGateway,
                                   std::string_view address, std::string_view mask, std::string_view dns,
                                   std::string_view gateway) {
  if (!usable_) return -9;
  SetInterfaceName(name);
  return SetInterfaceConfig(dhcp, dhcpGateway, address, mask, dns, gateway);
}

int CSetTCP_IPConfig::SetInterfaceConfig(bool dhcp, const char* dhcpGateway, std::string_view address,
                                         std::string_view mask, std::string_view dns, std::string_view gateway) {
  if (!usable_) return -9;
  // An empty gateway text does not count as "no gateway" here, unlike in
  // RestoreInterfaceTCPIPConfig: it selects the gateway script with an empty gateway value.
  const bool noGateway = dhcpGateway == nullptr || std::string_view(dhcpGateway) == "0.0.0.0";
  return ApplyConfig("CSetTCP_IPConfig::SetInterfaceConfig", dhcp, noGateway, dhcpGateway, address, mask, dns,
                     gateway);
}

int CSetTCP_IPConfig::RestoreInterfaceTCPIPConfig(bool dhcp, const char* dhcpGateway, std::string_view address,
                                                  std::string_view mask, std::string_view dns,
                                                  std::string_view gateway) {
  if (!usable_) return -9;
  // Tested here so that a restore without a known interface is reported as -6, not as the -5 that
  // ApplyConfig gives for a refused name.
  if (interfaceName_.empty()) return -6;
  const bool noGateway =
      dhcpGateway == nullptr || std::string_view(dhcpGateway).empty() || std::string_view(dhcpGateway) == "0.0.0.0";
  return ApplyConfig("CSetTCP_IPConfig::RestoreInterfaceTCPIPConfig", dhcp, noGateway, dhcpGateway, address, mask,
                     dns, gateway);
}

// With dhcp false, noGateway and dhcpGateway are ignored; with dhcp true, the address, mask, DNS
// and gateway texts are ignored and not checked. The method text only labels log entries, so that
// they name the public call that led here.
int CSetTCP_IPConfig::ApplyConfig(std::string_view method, bool dhcp, bool noGateway, const char* dhcpGateway,
                                  std::string_view address, std::string_view mask, std::string_view dns,
                                  std::string_view gateway) {
  const std::string& name = interfaceName_;
  if (!IsSafeInterfaceName(name)) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 87, method, "Invalid interface name");
    return -5;
  }
  // Kept in a local because the insert lists hold views: this string must live until RunScript has
  // returned.
  const std::string reset = logsFile2_.string();
  if (!dhcp) {
    // All four texts are required for a static setup. DNS alone may be the word "none" instead of
    // an address, so "none" as gateway is refused with -5.
    if (!IsAddressText(address) || !IsAddressText(mask) || !(IsAddressText(dns) || dns == "none") ||
        !IsAddressText(gateway)) {
      LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 87, method, "Invalid address");
      return -5;
    }
    LogTrace(log_, 'T', 2, "WiFi : Create command file from IDS_NETSH_SET_STATIC_IP.");
    return RunScript(method, netsh_scripts::kSetStatic,
                     {name, name, address, mask, name, gateway, name, dns, name, reset});
  }
  if (noGateway) {
    LogTrace(log_, 'T', 2, "WiFi : Create command file from IDS_NETSH_SET_CONFIG_NO_GW.");
    return RunScript(method, netsh_scripts::kSetDhcpNoGateway, {name, name, name, name, reset});
  }
  // A null pointer must not reach this conversion. Both callers set noGateway for null, so that
  // case has already returned above; a new caller has to do the same.
  const std::string_view dhcpGatewayText(dhcpGateway);
  if (!dhcpGatewayText.empty() && !IsAddressText(dhcpGatewayText)) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 87, method, "Invalid address");
    return -5;
  }
  LogTrace(log_, 'T', 2, "WiFi : Create command file from IDS_NETSH_SET_CONFIG.");
  return RunScript(method, netsh_scripts::kSetDhcpGateway, {name, name, name, name, dhcpGatewayText, name, reset});
}

int CSetTCP_IPConfig::RunScript(std::string_view method, std::uint32_t id,
                                std::initializer_list<std::string_view> inserts) {
  const std::optional<std::string> script = netsh_scripts::FormatScript(id, inserts);
  if (!script) return -1;
  {
    // Binary mode keeps the script's \r\n as written, where text mode on Windows would add another
    // \r. Truncation drops the script of the previous run.
    std::ofstream out(commandFile_, std::ios::binary | std::ios::trunc);
    if (!out) {
      LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 5, method, "CFile::Open");
      return -1;
    }
    out << plat::Utf8ToAnsi(*script);
    // The flush forces buffered bytes out, so a failed write shows up here and NETSH is not
    // started on a partial script. The enclosing block then closes the file before ExecuteNetsh
    // runs.
    if (!out.flush()) {
      LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 29, method, "CFile::Write");
      return -1;
    }
  }
  const int result = ExecuteNetsh(method);
  if (result != 0)
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, static_cast<std::uint32_t>(result), method,
                     "ExecuteNetsh");
  return result;
}

int CSetTCP_IPConfig::ExecuteNetsh(std::string_view method) {
  LogTrace(log_, 'T', 2, "WiFi : Execute command '%s -f %s' into '%s'.", netshPath_.string(), commandFile_.string(),
           logsFile_.string());
  const plat::ProgramRunResult run =
      plat::RunProgramToEnd(netshPath_.string(), {"-f", commandFile_.string()}, logsFile_, kNetshBoundMs);
  // A run that was stopped at the time limit has no useful exit code, so it is handled together
  // with a failed start before exitCode is looked at.
  if (!run.started || run.timedOut) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, run.timedOut ? 1460u : run.error, method,
                     "CreateProcess");
    return -2;
  }
  return run.exitCode;
}

// With retry set, a failed open is tried once more after 500 ms of message pumping; a successful
// open clears the stream's earlier error state. The text is assigned only on success.
int CSetTCP_IPConfig::ReadLogs(std::string_view method, std::string& text, bool retry) {
  std::ifstream in(logsFile_, std::ios::binary);
  if (!in && retry) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 2, method, "CFile::Open");
    PumpMessagesFor(500);
    in.open(logsFile_, std::ios::binary);
  }
  if (!in) return -1;
  std::string bytes(kNetshReadMax, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Output shorter than the buffer sets the end and fail bits, which is normal here, so only bad()
  // counts as an error. gcount() then gives the real length: 300 bytes of output shrink the buffer
  // from 2048 to 300.
  if (in.bad()) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 30, method, "CFile::Read");
    return -3;
  }
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  text = plat::AnsiToUtf8(bytes.substr(0, bytes.find('\0')));
  return 0;
}

// The address is only logged and does not affect the search. On success the found name replaces
// interfaceName_; on failure the earlier name stays.
int CSetTCP_IPConfig::RetrieveNetworkInterface(const char* address) {
  constexpr std::string_view method = "CSetTCP_IPConfig::RetrieveNetworkInterface";
  if (!usable_) return -9;
  LogTrace(log_, 'T', 2, "WiFi : Specified address : %s.", address != nullptr ? std::string(address) : "(null)");
  if (const int r = RunScript(method, netsh_scripts::kShowConfig, {}); r != 0) return r;
  std::string text;
  if (const int r = ReadLogs(method, text, true); r != 0) return r;
  // Empty output is not an error of its own here: the search below finds nothing and returns -3.
  if (text.empty())
    LogTrace(log_, 'T', 2, "WiFi : Warning, str is empty.");
  else
    LogTrace(log_, 'T', 2, "WiFi : str :'%s'.", text);
  if (address != nullptr) LogTrace(log_, 'T', 2, "WiFi : Try to find '%s'.", std::string(address));
  const std::string word = NetshText(kSearchText, "wireless");
  LogTrace(log_, 'T', 2, "WiFi : Try to find '%s'.", word);
  const std::size_t found = text.find(word);
  if (found == std::string::npos) return -3;
  // The name is what lies between the nearest quote before the word and the next quote after that
  // one. For the word "wireless" in x "my wireless" y, found is 6, open is 2 and close is 14, so
  // 11 characters from position 3 are taken. Without a closing quote the rest of the text is
  // taken, and the name check decides.
  const std::size_t open = text.rfind('"', found);
  if (open == std::string::npos) return -3;
  const std::size_t close = text.find('"', open + 1);
  const std::string name = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
  if (!IsSafeInterfaceName(name)) return -3;
  interfaceName_ = name;
  LogTrace(log_, 'T', 2, "WiFi : Interface found : %s.", interfaceName_);
  return 0;
}

int CSetTCP_IPConfig::RetrieveAllNetworkInterfaces(std::string& names) {
  constexpr std::string_view method = "CSetTCP_IPConfig::RetrieveAllNetworkInterfaces";
  if (!usable_) return -9;
  LogTrace(log_, 'T', 2, "WiFi : m_szLogsFile : %s - m_szCommandFile : %s.", logsFile_.string(), commandFile_.string());
  if (const int r = RunScript(method, netsh_scripts::kShowConfig, {}); r != 0) return r;
  std::string text;
  if (const int r = ReadLogs(method, text, false); r != 0) return r;
  if (text.empty()) {
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, static_cast<std::uint32_t>(-1), method,
                     "'str' is empty.");
    return -6;
  }
  LogTrace(log_, 'T', 2, "WiFi : Inteface list %d.", static_cast<int>(text.size()));
  LogTrace(log_, 'T', 2, "WiFi : Key word %s.", keyword_);
  // Cleared only once output has been read, so after an earlier error the caller's text is
  // unchanged.
  names.clear();
  std::string_view rest = text;
  while (rest.find(keyword_) != std::string_view::npos) {
    const std::size_t open = rest.find('"');
    if (open == std::string_view::npos) break;
    const std::size_t close = rest.find('"', open + 1);
    if (close == std::string_view::npos) break;
    const std::string name(rest.substr(open + 1, std::min(close - open - 1, kNetshNameMax)));
    LogTrace(log_, 'T', 2, "WiFi : Found %s.", name);
    // Every accepted name is followed by ";", the last one too, as in "A;B;". Names that contain
    // ";" are refused by the check, so the list can be split without doubt.
    if (IsSafeInterfaceName(name)) names += name + ";";
    // Dropping the text through the closing quote makes the rest shorter on each turn, which
    // guarantees that the loop ends.
    rest.remove_prefix(close + 1);
    LogTrace(log_, 'T', 2, "WiFi : New string %d.", static_cast<int>(rest.size()));
  }
  if (!names.empty()) return 0;
  LogTrace(log_, 'T', 2, "WiFi : Parsing error (%s:%d).", "SetTCPIPConfig.cpp", __LINE__);
  return -8;
}

// An empty result can mean that the object is unusable, that NETSH failed or that nothing was
// parsed; callers cannot tell these apart.
std::vector<plat::net::InterfaceSettings> CSetTCP_IPConfig::ReadAllInterfaceSettings() {
  constexpr std::string_view method = "CSetTCP_IPConfig::ReadAllInterfaceSettings";
  if (!usable_ || RunScript(method, netsh_scripts::kShowConfig, {}) != 0) return {};
  std::ifstream in(logsFile_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return plat::net::ParseShowConfig(plat::AnsiToUtf8(text));
}

std::optional<plat::net::InterfaceSettings> CSetTCP_IPConfig::ReadInterfaceSettings(std::string_view name) {
  // Each call runs NETSH again, so to look up several interfaces it is cheaper to call
  // ReadAllInterfaceSettings once. The name must match exactly, including case.
  for (plat::net::InterfaceSettings& settings : ReadAllInterfaceSettings())
    if (settings.name == name) return settings;
  return std::nullopt;
}

}  // namespace nuvgprs
