/*
 * Edits the wireless connection's IP settings as packed addresses. OnInitDialog turns the members
 * into field text, and the two radio buttons switch which fields are enabled through
 * ShowDhcpState. OnOK reads back only the fields of the chosen mode, using ReadField, which stops
 * at the first bad one. The members change only after every needed field has been read.
 */
#include "connect/network/wifidlg/WiFiSettingsDlg.h"

#include "connect/network/wifi/IPAddressText.h"
#include "platform/ui/Beep.h"
#include "platform/ui/UiTypes.h"
#include "ui_WiFiSettingsDlg.h"

namespace nuvgprs {
namespace {

// Field order (first field most significant) against memory order (first
// field lowest), as the address texts take it.
std::uint32_t SwapAddressBytes(std::uint32_t v) {
  return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

// OnOK stores its values by position, so this order must match the assignments there: address,
// mask, gateway, DNS.
constexpr int kStaticFields[4] = {CWiFiSettingsDlg::kAddress, CWiFiSettingsDlg::kMask, CWiFiSettingsDlg::kGateway,
                                  CWiFiSettingsDlg::kDns};

}  // namespace

std::string AddressFieldText(std::uint32_t packed) { return IPAddressToText(SwapAddressBytes(packed)); }

std::optional<std::uint32_t> AddressFieldValue(std::string_view text) {
  // An empty field is a valid 0, kept apart from nullopt, which means text that doesn't parse.
  if (text.empty()) return 0u;
  const std::optional<std::uint32_t> address = ParseDottedQuad(text);
  if (!address) return std::nullopt;
  return SwapAddressBytes(*address);
}

CWiFiSettingsDlg::CWiFiSettingsDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::WiFiSettingsDlg>(kTemplateId), parent) {
  messageMap().OnCommand(kUseDhcp, [this] { ShowDhcpState(true); });
  messageMap().OnCommand(kUseStatic, [this] { ShowDhcpState(false); });
}

bool CWiFiSettingsDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDlgItemText(kDhcpGateway, AddressFieldText(m_dwDHCPGateway));
  SetDlgItemText(kAddress, AddressFieldText(m_dwIPAddress));
  SetDlgItemText(kMask, AddressFieldText(m_dwSubnetMask));
  SetDlgItemText(kGateway, AddressFieldText(m_dwDefaultGateway));
  SetDlgItemText(kDns, AddressFieldText(m_dwDNS));
  CheckRadioButton(kUseDhcp, kUseStatic, kUseDhcp);
  ShowDhcpState(true);
  return true;
}

void CWiFiSettingsDlg::ShowDhcpState(bool dhcp) {
  GetDlgItem(kDhcpGateway)->EnableWindow(dhcp);
  for (int id : kStaticFields) GetDlgItem(id)->EnableWindow(!dhcp);
}

// On failure value is left alone and the field at fault gets the focus, so the caller only has to
// return.
bool CWiFiSettingsDlg::ReadField(int id, std::uint32_t& value) {
  const std::optional<std::uint32_t> read = AddressFieldValue(GetDlgItemText(id));
  if (!read) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    GetDlgItem(id)->SetFocus();
    return false;
  }
  value = *read;
  return true;
}

void CWiFiSettingsDlg::OnOK() {
  if (IsDlgButtonChecked(kUseDhcp) != 0) {
    std::uint32_t gateway = 0;
    if (!ReadField(kDhcpGateway, gateway)) return;
    m_bDHCP = 1;
    m_dwDHCPGateway = gateway;
    m_dwIPAddress = m_dwSubnetMask = m_dwDefaultGateway = m_dwDNS = 0xFFFFFFFFu;
  } else {
    // Reading into locals first means that a bad third field leaves all the members as they were.
    std::uint32_t values[4] = {};
    for (int i = 0; i < 4; ++i)
      if (!ReadField(kStaticFields[i], values[i])) return;
    m_bDHCP = 0;
    m_dwIPAddress = values[0];
    m_dwSubnetMask = values[1];
    m_dwDefaultGateway = values[2];
    m_dwDNS = values[3];
  }
  Dialog::OnOK();
}

}  // namespace nuvgprs
