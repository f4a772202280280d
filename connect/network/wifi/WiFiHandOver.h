#pragma once
// The hand-over of the wireless adapter to the connection manager, the
// first time wireless LAN support is used in a run: the board is made for
// the adapter, the interface's own static TCP/IP configuration is
// remembered and the interface is switched to DHCP (wireless profiles set
// the address themselves); at exit the remembered configuration is put back.
//
// The remembered configuration is also kept in the user's settings
// (HKCU Software\NUV\NUVGPRS\Settings, values "WiFi_Saved*"), so that a run
// that ends without its exit (a crash, a kill) leaves it behind and the
// next start puts it back (RestoreSavedConfiguration) before anything else
// touches the adapter. It is forgotten only once a restore put it back:
// a switch to DHCP that failed, or a restore that failed or had no network
// tool, leaves it in the settings.
//
//   CWiFiHandOver handOver(log, &detect, &config, chooser);
//   handOver.RestoreSavedConfiguration();          // at start
//   handOver.WiFiDetect("", wifiOption);           // at start or in the flow
//   handOver.RestoreNetworkConfiguration();        // at exit
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connect/network/wifi/SetTCPIPConfig.h"
#include "connect/network/wifi/WIFIDetect.h"

namespace nuvgprs {

class CLogClient;

// The interface-selection dialog (228): the names offered, the one chosen
// (none when cancelled).
using InterfaceChooser = std::function<std::optional<std::string>(const std::vector<std::string>& names)>;

struct SavedNetworkConfiguration {
  bool saved = false;
  bool dhcp = false;
  std::string interfaceName;
  std::string address;
  std::string mask;
  std::string dns;
  std::string gateway;
};

class CWiFiHandOver {
 public:
  CWiFiHandOver(CLogClient* log, CWIFIDetect* detect, CSetTCP_IPConfig* config, InterfaceChooser chooser);

  // FALSE when wireless LAN support is unavailable (no kit, option off) or
  // no board could be made; TRUE otherwise, also when nothing was switched.
  bool WiFiDetect(std::string_view adapterName, bool wifiOption);
  void RestoreNetworkConfiguration();
  // At exit: the wireless configuration service this program stopped is
  // started again (whatever stopped the link on the way); false when there
  // was nothing to start.
  bool RestartWirelessService();
  // A configuration a previous run left behind is put back; false when
  // there was none.
  bool RestoreSavedConfiguration();

  [[nodiscard]] const SavedNetworkConfiguration& saved() const { return saved_; }
  [[nodiscard]] static SavedNetworkConfiguration LoadSaved();

 private:
  void Persist() const;
  std::optional<std::string> FindInterface();

  CLogClient* log_;
  CWIFIDetect* detect_;
  CSetTCP_IPConfig* config_;
  InterfaceChooser chooser_;
  bool detected_ = false;
  SavedNetworkConfiguration saved_;
};

}  // namespace nuvgprs
