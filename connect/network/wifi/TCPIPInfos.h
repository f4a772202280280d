#pragma once
// CTCP_IPInfos: what TCP/IP knows of the wireless adapter the connection
// manager uses (the machine's network parameters, the adapter's entry with
// its addresses, masks, gateways and DHCP state, and its interface entry),
// and the renewal of its DHCP lease. The connection flow uses it after
// joining a network to wait for an address.
//
//   CTCP_IPInfos ip(log);
//   if (ip.GetNdisAdapterInfos(adapter.m_szNdisName, adapter.m_szFriendlyName) == 0 &&
//       ip.GetFirstIpAddress() != "0.0.0.0") ...
//
// The tables come from platform/net/IpHelper.h (CurrentIpHelper, or the
// helper given). Codes: 0; -1 a table could not be read; -3 a table is not
// supported here (the error hook is told "'%1' is not supported"); -4 a
// name is empty (nothing asked); -6 no adapter entry matches; -5 a failed
// renewal. A failure is traced as the warning "Error method
// CTCP_IPInfos::... / Function ..." with the error.
//
// Matching: an adapter entry whose name is not empty and is contained in
// the upper-case NDIS name (the last match wins); the interface entry whose
// name, in lower case and cut at "{" with "\device\" put in front, equals
// the NDIS name without regard to case (the last match wins). On the
// Windows 98 and ME variant an adapter entry matches when its description
// holds "wireless".
//
// Threads: one thread at a time per object.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/net/IpHelper.h"

namespace nuvgprs {

class CLogClient;

class CTCP_IPInfos {
 public:
  CTCP_IPInfos() = default;
  explicit CTCP_IPInfos(CLogClient* log, plat::net::IpHelper* helper = nullptr) : log_(log), helper_(helper) {}
  virtual ~CTCP_IPInfos() = default;

  virtual int GetNdisAdapterInfos(std::string_view ndisName, std::string_view friendlyName);
  virtual int RenewAddress();

  // The first DNS server of the network parameters, the first gateway,
  // address and mask of the adapter entry ("0.0.0.0" when there is none).
  [[nodiscard]] std::string GetFirstDnsServer() const;
  [[nodiscard]] std::string GetFirstGateway() const;
  [[nodiscard]] std::string GetFirstIpAddress() const;
  [[nodiscard]] std::string GetFirstIpMask() const;
  [[nodiscard]] bool IsDhcpEnabled() const { return adapter_.dhcpEnabled; }

  [[nodiscard]] const plat::net::FixedInfo& networkParams() const { return params_; }
  [[nodiscard]] const plat::net::AdapterInfo& adapterEntry() const { return adapter_; }
  [[nodiscard]] const plat::net::InterfaceEntry& interfaceEntry() const { return interface_; }
  [[nodiscard]] const std::string& ndisName() const { return ndisName_; }

  // Told the text of an error box (62123) the caller shows; none: traced only.
  void SetErrorBox(std::function<void(const std::string&)> box) { errorBox_ = std::move(box); }
  // Matches adapter entries by description, as on Windows 98 and ME.
  void SetOldSystemMatching(bool on) { oldSystem_ = on; }

 private:
  [[nodiscard]] plat::net::IpHelper& Helper() const;
  int TableFailure(std::string_view function, std::uint32_t error);
  void Warn(std::string_view method, std::string_view function, std::uint32_t error) const;

  CLogClient* log_ = nullptr;
  plat::net::IpHelper* helper_ = nullptr;
  std::function<void(const std::string&)> errorBox_;
  bool oldSystem_ = false;
  plat::net::FixedInfo params_;
  std::string ndisName_;
  std::string friendlyName_;
  plat::net::AdapterInfo adapter_;
  plat::net::InterfaceEntry interface_;
};

}  // namespace nuvgprs
