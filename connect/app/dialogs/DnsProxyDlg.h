#pragma once
// "Name servers (DNS) and Proxy" of a dial-up profile, in two forms with the
// same values and rules: dialog 156 with address controls (CDnsProxyDlg)
// and dialog 158 with edit fields that hold the addresses as text
// (CDnsProxyEditDlg, for older common controls).
//
//   CDnsProxyDlg dlg(parent);
//   dlg.m_primary = {10, 0, 0, 1}; dlg.m_strProxyAddress = "proxy"; dlg.m_strProxyPort = "8080";
//   if (dlg.DoModal() == IDOK) { ...take the values back... }
//
// Controls: 1038 "Get the DNS server address automatically", 1039 "Use the
// following DNS server addresses: " (radio buttons), 1036 and 1037 the
// primary and secondary address, 1081 "Use an HTTP proxy", 1079 the proxy
// address, 1080 its port (digits only).
//
// The radio choice follows the addresses: 1039 while either is not
// 0.0.0.0. OK with 1038 gives both addresses as 0.0.0.0 whatever the fields
// show. A proxy switched on needs an address and a port: without one the
// dialog beeps, puts the focus there and stays open; switching the proxy off
// empties both. In dialog 158 an address text must be empty or four numbers
// of 0 to 255 joined by exactly three dots ("300.1.1.1", "1.2.3", "1.2.3.4x"
// are refused the same way, the field keeping what could be read of it).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

using DnsAddress = std::array<std::uint8_t, 4>;

// The leading fields of `text` that are numbers of 0 to 255 (one to three
// digits, separated by single dots), at most four, into `out` (the rest 0);
// their count. `complete` says whether the text is exactly four such fields.
int ReadDottedQuad(std::string_view text, DnsAddress& out, bool* complete);
// The port a proxy port text names: 1 to 65535 in decimal digits, or none.
[[nodiscard]] std::optional<std::uint16_t> ProxyPortValue(std::string_view text);
// "%hu.%hu.%hu.%hu", the first `fields` numbers only when fewer.
std::string FormatDottedQuad(const DnsAddress& address, int fields = 4);
[[nodiscard]] inline bool IsZeroAddress(const DnsAddress& a) { return a == DnsAddress{}; }

class CDnsProxyBase : public plat::ui::Dialog {
 public:
  static constexpr int kPrimary = 1036;
  static constexpr int kSecondary = 1037;
  static constexpr int kAutomatic = 1038;
  static constexpr int kUseAddresses = 1039;
  static constexpr int kProxyAddress = 1079;
  static constexpr int kProxyPort = 1080;
  static constexpr int kUseProxy = 1081;

  DnsAddress m_primary{};
  DnsAddress m_secondary{};
  std::string m_strProxyAddress;
  std::string m_strProxyPort;

 protected:
  CDnsProxyBase(plat::ui::DialogTemplate dialogTemplate, plat::ui::Window* parent);
  bool OnInitDialog() override;
  void OnOK() override;

  // The address fields of each form.
  virtual void ShowAddresses() = 0;
  [[nodiscard]] virtual bool AddressesNonZero() = 0;
  // With 1039 selected: false (after beeping and focusing) when a field is refused.
  virtual bool TakeAddresses() = 0;
  virtual void EmptyAddresses() {}

  void ChooseRadio();
  void Refuse(int id);

 private:
  void OnUseProxy();
  void OnUseAddresses();
};

class CDnsProxyDlg : public CDnsProxyBase {
 public:
  static constexpr int kTemplateId = 156;
  explicit CDnsProxyDlg(plat::ui::Window* parent = nullptr);

 protected:
  void ShowAddresses() override;
  bool AddressesNonZero() override;
  bool TakeAddresses() override;
};

class CDnsProxyEditDlg : public CDnsProxyBase {
 public:
  static constexpr int kTemplateId = 158;
  explicit CDnsProxyEditDlg(plat::ui::Window* parent = nullptr);

 protected:
  void ShowAddresses() override;
  bool AddressesNonZero() override;
  bool TakeAddresses() override;
  void EmptyAddresses() override;
};

}  // namespace nuvgprs
