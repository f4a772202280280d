/*
 * Reads system tables through an IpHelper and keeps the parts that belong to one wireless adapter:
 * the network parameters, the adapter entry and the interface entry. GetNdisAdapterInfos fills
 * these copies; the getters and RenewAddress work on them without reading the tables again. So it
 * has to run before the others, and once more after a renewal for a new address to show. Table
 * errors go through TableFailure, which traces them and turns them into a result code.
 */
#include "connect/network/wifi/TCPIPInfos.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "connect/network/wifi/WiFiTexts.h"
#include "platform/core/Errors.h"

namespace nuvgprs {
namespace {

std::string UpperTcpIpText(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::toupper has undefined behaviour for a negative char,
  // which a byte above 127 can be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string LowerTcpIpText(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

plat::net::IpHelper& CTCP_IPInfos::Helper() const {
  return helper_ != nullptr ? *helper_ : plat::net::CurrentIpHelper();
}

void CTCP_IPInfos::Warn(std::string_view method, std::string_view function, std::uint32_t error) const {
  LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, error, method, function);
}

int CTCP_IPInfos::TableFailure(std::string_view function, std::uint32_t error) {
  Warn("CTCP_IPInfos::GetNdisAdapterInfos", function, error);
  if (error == plat::net::iperr::kNotSupported) {
    if (errorBox_)
      errorBox_(wifi_strings::LoadWiFiText(wifi_strings::kNotSupported, {function, "TCPIPInfos.cpp", "0"}));
    return -3;
  }
  return -1;
}

int CTCP_IPInfos::GetNdisAdapterInfos(std::string_view ndisName, std::string_view friendlyName) {
  if (ndisName.empty() || friendlyName.empty()) return -4;
  plat::net::IpHelper& helper = Helper();
  plat::net::FixedInfo params;
  // Read into a local first, so that a failed call leaves the parameters of the last good read in
  // params_.
  if (const std::uint32_t r = helper.GetNetworkParams(params); r != 0) return TableFailure("GetNetworkParams", r);
  params_ = std::move(params);
  std::vector<plat::net::AdapterInfo> adapters;
  if (const std::uint32_t r = helper.GetAdaptersInfo(adapters); r != 0) return TableFailure("GetAdaptersInfo", r);
  ndisName_ = UpperTcpIpText(ndisName);
  friendlyName_ = std::string(friendlyName);
  bool matched = false;
  for (const plat::net::AdapterInfo& entry : adapters) {
    // The adapter name is the shorter text: an entry named {ab12} becomes {AB12} and is found
    // inside \DEVICE\{AB12}. The test for an empty name is needed because find gives 0 for an
    // empty text, so an entry without a name would match.
    const bool match = oldSystem_ ? LowerTcpIpText(entry.description).find("wireless") != std::string::npos
                                  : !entry.adapterName.empty() &&
                                        ndisName_.find(UpperTcpIpText(entry.adapterName)) != std::string::npos;
    if (!match) continue;
    adapter_ = entry;
    matched = true;
  }
  if (!matched) return -6;
  std::vector<plat::net::InterfaceEntry> interfaces;
  if (const std::uint32_t r = helper.GetInterfaceInfo(interfaces); r != 0) return TableFailure("GetInterfaceInfo", r);
  for (const plat::net::InterfaceEntry& entry : interfaces) {
    std::string name = LowerTcpIpText(entry.name);
    // Brings both spellings to one form: \DEVICE\TCPIP_{AB12} is lowered, cut at position 14 and
    // becomes \device\{ab12}, which equals the lowered NDIS name. A name without a brace is
    // compared as it is.
    if (const std::size_t brace = name.find('{'); brace != std::string::npos) name = "\\device\\" + name.substr(brace);
    if (LowerTcpIpText(name) == LowerTcpIpText(ndisName_)) interface_ = entry;
  }
  return 0;
}

int CTCP_IPInfos::RenewAddress() {
  LogTrace(log_, 'T', 2, "WiFi : Call 'IpRenewAddress' for adapter %s/%s.", interface_.name, ndisName_);
  const std::uint32_t r = Helper().IpRenewAddress(interface_);
  if (r == 0) return 0;
  LogTrace(log_, 'T', 2, "WiFi : 'IpRenewAddress' failed: %s.", plat::ErrorText(r));
  Warn("CTCP_IPInfos::GetNdisAdapterInfos", "IpRenewAddress", r);
  return -5;
}

std::string CTCP_IPInfos::GetFirstDnsServer() const {
  return params_.dnsServers.empty() ? std::string("0.0.0.0") : params_.dnsServers.front();
}

std::string CTCP_IPInfos::GetFirstGateway() const {
  return adapter_.gateways.empty() ? std::string("0.0.0.0") : adapter_.gateways.front();
}

std::string CTCP_IPInfos::GetFirstIpAddress() const {
  return adapter_.addresses.empty() ? std::string("0.0.0.0") : adapter_.addresses.front().address;
}

std::string CTCP_IPInfos::GetFirstIpMask() const {
  return adapter_.addresses.empty() ? std::string("0.0.0.0") : adapter_.addresses.front().mask;
}

}  // namespace nuvgprs
