#pragma once
// CNDISDlg: "Select a WiFi network" (template 373). Shows the networks of
// the last scan (the NDIS_WLAN_BSSID array when it has any, else the
// NDIS_WLAN_BSSID_EX one), one row per network with its SSID, signal, speed
// and whether it needs WEP; after OK, selectedIndex() is the chosen
// network's index in the array shown (-1 when none was marked). Without
// arrays, or with empty ones, the dialog closes at once as cancelled.
//
// The check box 1101 turns automatic wireless detection off for future
// connections; it is usable only when wireless LAN support is installed.
#include <cstdint>
#include <string>
#include <vector>

#include "connect/network/wifi/BssidList.h"
#include "connect/network/wifi/NDISTypes.h"
#include "connect/network/wifidlg/WiFiDialogHost.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CLogClient;

// The speed cell of a network: the fastest of its supported rates (units of
// 500 kbit/s, the basic-rate bit aside), as "%lu MBPS" from 1 Mbit/s on,
// "%lu BPS" below, "N/A" without a rate.
[[nodiscard]] std::string NetworkSpeedText(const std::uint8_t* rates, std::size_t count);

class CNDISDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 373;
  static constexpr int kNetworkList = 1005;
  static constexpr int kWarning = 1098;
  static constexpr int kNoAutomatic = 1101;

  CNDISDlg(CLogClient* log, IWiFiDialogHost& host, plat::ui::Window* parent = nullptr);

  const std::vector<NDIS_WLAN_BSSID>* m_pcWiFiNetworkList = nullptr;
  const std::vector<NDIS_WLAN_BSSID_EX>* m_pcWiFiNetworkListEx = nullptr;
  // Each network's security, in the list's order (none: from the privacy bit).
  const std::vector<NetworkSecurity>* m_pcWiFiNetworkSecurity = nullptr;

  [[nodiscard]] int selectedIndex() const { return m_iSelectedItem; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  template <class Entry>
  void AddRows(const std::vector<Entry>& networks);
  [[nodiscard]] std::uint32_t SecurityTextId(std::uint32_t privacy, std::size_t index) const;
  void OnNoAutomaticClicked();

  CLogClient* log_;
  IWiFiDialogHost& host_;
  int m_iSelectedItem = -1;
};

}  // namespace nuvgprs
