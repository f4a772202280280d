/*
 * Shows scanned wireless networks in a report list and gives back the index of the one picked. The
 * caller sets the list pointers before DoModal, because OnInitDialog reads them once and copies
 * what it needs into text cells. AddRows fills a row per record for either record type, storing
 * the record's index as item data, and OnOK turns the selected row back into that index. The check
 * box works apart from this: each click goes straight to the host, so cancelling the dialog
 * doesn't undo it.
 */
#include "connect/network/wifidlg/NDISDlg.h"

#include <algorithm>
#include <cstdio>

#include "connect/app/tracelog/LogClient.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/UiTypes.h"
#include "ui_NDISDlg.h"

namespace nuvgprs {
namespace {

std::string NetworkDlgText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

// The caller must pass at least six bytes. Six hex pairs and five dots take 17 characters, so the
// buffer has room to spare.
std::string NetworkMacText(const std::uint8_t* mac) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.%2.2X", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  return text;
}

}  // namespace

// The top bit is masked off before rates are compared, so 0x82 counts as 2 and can't beat 0x16.
// For 0x96 the masked value is 22, v becomes 110000 and the text is "11 MBPS".
std::string NetworkSpeedText(const std::uint8_t* rates, std::size_t count) {
  unsigned best = 0;
  for (std::size_t i = 0; i < count; ++i) best = std::max(best, static_cast<unsigned>(rates[i] & 0x7F));
  const std::uint64_t v = static_cast<std::uint64_t>(best) * 5000;  // units of 100 bit/s
  if (v == 0) return "N/A";
  char text[32];
  // v * 100 is the speed in bit/s. The division drops fractions: a best rate of 11 gives v =
  // 55000, shown as "5 MBPS".
  if (v * 100 >= 1000000)
    std::snprintf(text, sizeof text, "%lu MBPS", static_cast<unsigned long>(v / 10000));
  else
    std::snprintf(text, sizeof text, "%lu BPS", static_cast<unsigned long>(v * 100));
  return text;
}

// The host is kept by reference and must outlive the dialog.
CNDISDlg::CNDISDlg(CLogClient* log, IWiFiDialogHost& host, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::NDISDlg>(kTemplateId), parent), log_(log), host_(host) {
  messageMap().OnCommand(kNoAutomatic, [this] { OnNoAutomaticClicked(); });
}

// "Yes" and "No" for WEP as the column has it; WPA and WPA2 by their names.
std::uint32_t CNDISDlg::SecurityTextId(std::uint32_t privacy, std::size_t index) const {
  // An entry in the security list wins over the privacy value. Without a list, or when it is
  // shorter than the network list, any nonzero privacy value reads as WEP, so WPA can only show
  // through the list.
  const NetworkSecurity security = m_pcWiFiNetworkSecurity != nullptr && index < m_pcWiFiNetworkSecurity->size()
                                       ? (*m_pcWiFiNetworkSecurity)[index]
                                       : (privacy != 0 ? NetworkSecurity::Wep : NetworkSecurity::Open);
  switch (security) {
    case NetworkSecurity::Wep: return 62151;
    case NetworkSecurity::Wpa: return 62153;
    case NetworkSecurity::Wpa2: return 62154;
    default: return 62152;
  }
}

template <class Entry>
void CNDISDlg::AddRows(const std::vector<Entry>& networks) {
  auto& list = Item<plat::ui::ReportList>(kNetworkList);
  for (std::size_t i = 0; i < networks.size(); ++i) {
    const Entry& network = networks[i];
    // The cells and the item data are written to the row InsertItem returns, not to a row number
    // assumed equal to i.
    const int row = list.InsertItem(list.GetItemCount(), SsidText(network.Ssid));
    (void)list.SetItemData(row, i);
    (void)list.SetItemText(row, 1, std::to_string(static_cast<long>(network.Rssi)));
    (void)list.SetItemText(row, 2, NetworkSpeedText(network.SupportedRates, sizeof network.SupportedRates));
    (void)list.SetItemText(row, 3, NetworkDlgText(SecurityTextId(network.Privacy, i)));
    LogTrace(log_, 'T', 2, "WiFi : Add Access Point %s to the list.", NetworkMacText(network.MacAddress));
  }
}

bool CNDISDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  const bool basic = m_pcWiFiNetworkList != nullptr && !m_pcWiFiNetworkList->empty();
  const bool extended = m_pcWiFiNetworkListEx != nullptr && !m_pcWiFiNetworkListEx->empty();
  // This check comes before the list is touched, so a dialog with nothing to show ends without
  // columns or rows.
  if (!basic && !extended) {
    LogTrace(log_, 'T', 2, "WiFi : CNDISDlg members not initialized (%s:%d).", "NDISDlg.cpp", __LINE__);
    EndDialog(plat::ui::IDCANCEL);
    return true;
  }
  auto& list = Item<plat::ui::ReportList>(kNetworkList);
  const int width = list.GetClientRect().Width();
  (void)list.InsertColumn(0, NetworkDlgText(62141), plat::ui::LVCFMT_CENTER, 3 * width / 7);
  (void)list.InsertColumn(1, NetworkDlgText(62143), plat::ui::LVCFMT_CENTER, 2 * width / 7);
  (void)list.InsertColumn(2, NetworkDlgText(62144), plat::ui::LVCFMT_CENTER, width / 7);
  (void)list.InsertColumn(3, NetworkDlgText(62145), plat::ui::LVCFMT_CENTER, width / 7);
  // The basic list wins when both have entries; the two are never mixed, so an index refers to one
  // array only.
  if (basic) {
    LogTrace(log_, 'T', 2, "WiFi : CNDISDlg uses m_pcWiFiNetworkList : %d items.",
             static_cast<int>(m_pcWiFiNetworkList->size()));
    AddRows(*m_pcWiFiNetworkList);
  } else {
    LogTrace(log_, 'T', 2, "WiFi : CNDISDlg uses m_pcWiFiNetworkListEx : %d items.",
             static_cast<int>(m_pcWiFiNetworkListEx->size()));
    AddRows(*m_pcWiFiNetworkListEx);
  }
  if (list.GetItemCount() == 0) {
    LogTrace(log_, 'T', 2, "WiFi : The WiFi list is empty !");
    EndDialog(plat::ui::IDCANCEL);
    return true;
  }
  // A lone network is marked beforehand, so OK alone yields index 0. With several, nothing is
  // marked and the user must choose.
  if (list.GetItemCount() == 1)
    (void)list.SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                            plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  SetDlgItemText(kWarning, NetworkDlgText(62146));
  GetDlgItem(kNoAutomatic)->EnableWindow(host_.WiFiOptionInstalled());
  // The box says "no automatic", so it shows the inverse of the host's setting.
  CheckDlgButton(kNoAutomatic, host_.AutomaticWiFiDetection() ? 0 : 1);
  return true;
}

void CNDISDlg::OnNoAutomaticClicked() {
  if (!host_.WiFiOptionInstalled()) return;
  const bool off = IsDlgButtonChecked(kNoAutomatic) != 0;
  if (off) LogTrace(log_, 'T', 2, "WiFi : CNDISDlg::m_iSelectedItem : Automatic WiFi was disabled by user.");
  host_.SetAutomaticWiFiDetection(!off);
}

void CNDISDlg::OnOK() {
  auto& list = Item<plat::ui::ReportList>(kNetworkList);
  const int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED);
  // The index comes from the item data rather than the row position, and -1 stands for no
  // selection.
  m_iSelectedItem = row < 0 ? -1 : static_cast<int>(list.GetItemData(row));
  LogTrace(log_, 'T', 2, "WiFi : CNDISDlg::m_iSelectedItem : %d.", m_iSelectedItem);
  Dialog::OnOK();
}

}  // namespace nuvgprs
