#pragma once
// CWiFiSettingsDlg: "WiFi network settings" (template 132), whether the
// wireless connection takes its address from DHCP or uses static settings.
// The five addresses are packed as the address fields show them, the first
// field in the most significant byte. It always opens in the DHCP state,
// the static fields filled in but disabled. OK with DHCP: DHCP flag 1, the
// DHCP gateway read, the four static addresses all ones (the DHCP choice);
// otherwise flag 0 and the four static addresses read. A field that is not
// an address (four numbers 0 to 255 with dots) keeps the dialog open with
// a beep and the field focused; an empty field is 0.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

// The address fields' text of a packed address ("" for 0) and back.
[[nodiscard]] std::string AddressFieldText(std::uint32_t packed);
[[nodiscard]] std::optional<std::uint32_t> AddressFieldValue(std::string_view text);

class CWiFiSettingsDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 132;
  static constexpr int kUseDhcp = 1007;
  static constexpr int kUseStatic = 1008;
  static constexpr int kDhcpGateway = 1012;
  static constexpr int kAddress = 1006;
  static constexpr int kMask = 1009;
  static constexpr int kGateway = 1010;
  static constexpr int kDns = 1013;

  explicit CWiFiSettingsDlg(plat::ui::Window* parent = nullptr);

  std::uint32_t m_dwIPAddress = 0;
  std::uint32_t m_dwSubnetMask = 0;
  std::uint32_t m_dwDNS = 0;
  std::uint32_t m_dwDefaultGateway = 0;
  std::uint32_t m_dwDHCPGateway = 0;
  std::uint32_t m_bDHCP = 1;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void ShowDhcpState(bool dhcp);
  bool ReadField(int id, std::uint32_t& value);
};

}  // namespace nuvgprs
