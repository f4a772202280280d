// The application's side of the wireless adapter: the adapter access the
// device layer's detection uses, the detector, the TCP/IP configurator and
// the hand-over of the adapter (connect/network/wifi/WiFiHandOver.h), with
// the interface-selection dialog as its chooser.
#include <optional>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/network/wifi/NDISInfos.h"
#include "connect/network/wifi/SetTCPIPConfig.h"
#include "connect/network/wifi/WIFIDetect.h"
#include "connect/network/wifi/WiFiAdapterAccess.h"
#include "connect/network/wifi/WiFiHandOver.h"
#include "connect/network/wifidlg/SelectInterfaceDlg.h"
#include "platform/text/CaseMapping.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {

void CNUVGPRSApp::StartWiFi() {
  InstallWiFiAdapterAccess();
  if (!wifiOption_) return;
  wifiDetect_ = std::make_unique<CWIFIDetect>();
  wifiDetect_->SetTraceChannel(log_);
  tcpipConfig_ = std::make_unique<CSetTCP_IPConfig>(log_);
  handOver_ = std::make_unique<CWiFiHandOver>(
      log_, wifiDetect_.get(), tcpipConfig_.get(),
      [](const std::vector<std::string>& names) -> std::optional<std::string> {
        CSelectInterfaceDlg dlg;
        for (const std::string& name : names) dlg.AddInterface(name);
        if (dlg.DoModal() != plat::ui::IDOK) return std::nullopt;
        std::string chosen;
        if (dlg.GetSelection(chosen) == 0) return std::nullopt;
        return chosen;
      });
  // A configuration an earlier run took over and never put back comes back first.
  handOver_->RestoreSavedConfiguration();
  if (settings_.wifiDetect != 0) (void)WiFiDetect();
}

bool CNUVGPRSApp::WiFiDetect(std::string_view adapterName) {
  if (!handOver_) {
    LogTrace(log_, 'W', 2, "WiFi : The WiFi option isn't set.");
    return false;
  }
  return handOver_->WiFiDetect(adapterName, wifiOption_);
}

bool CNUVGPRSApp::SelectWiFiBoard(std::string_view adapterName) {
  if (wifiDetect_ && wifiDetect_->board() != nullptr) {
    const std::optional<CNDISInfos> current = GetWiFiDeviceInfos();
    if (current && !plat::AnsiEqualNoCase(current->m_szNdisName, adapterName)) {
      const std::string name = current->m_szNdisName;
      LogTrace(log_, 'W', 2, "WiFi : Remove device %s.", name);
      (void)wifiDetect_->Instanciate({}, false);
      (void)RemoveWiFiDeviceInfos(name);
    }
  }
  // Makes the board for the adapter when there is none now.
  (void)WiFiDetect(adapterName);
  return true;
}

void CNUVGPRSApp::RestoreNetworkConfiguration() {
  if (!handOver_) {
    // Without the wireless option no adapter was ever taken over.
    LogTrace(log_, 'T', 2, "WiFi : No network configuration to restore.");
    return;
  }
  handOver_->RestoreNetworkConfiguration();
  (void)handOver_->RestartWirelessService();
}

void CNUVGPRSApp::StopWiFi() {
  handOver_.reset();
  tcpipConfig_.reset();
  wifiDetect_.reset();
}

}  // namespace nuvgprs
