// The statistics windows' host over the connection manager's application
// object: its settings, its dial-up wrappers, the wireless adapter of its
// detector and its message boxes.
#include <cstring>
#include <functional>
#include <utility>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/network/stats/ConnStatsHost.h"
#include "connect/network/wifi/NDISInfos.h"
#include "connect/network/wifi/WIFIDetect.h"
#include "platform/registry/RegKey.h"

namespace nuvgprs {
namespace {

// Answers the statistics windows' questions by forwarding to the application object, and turns its
// dial-up and wireless counters into one StatsRecord whose first word names the source. A failed
// query is told by false or an empty optional, not by an exception raised here. The application is
// held by reference, so it has to outlive this host.
class AppConnStatsHost final : public IConnStatsHost {
 public:
  AppConnStatsHost(CNUVGPRSApp& app, std::function<bool()> wirelessLinkUp)
      : app_(app), wirelessLinkUp_(std::move(wirelessLinkUp)) {}

  CNUVGPRSSettings& Settings() override { return app_.Settings(); }
  void SaveSettings() override {
    app_.SetSettingsChanged();
    app_.SaveSettings();
  }
  CLogClient* Log() override { return app_.GetLog(); }

  // An empty result tells CConnStatsDlg::StartRASStatistics that the handle has no live
  // connection, and it then drops the handle.
  std::optional<std::string> ConnectionEntryName(plat::ras::HRASCONN connection) override {
    if (connection == nullptr) return std::nullopt;
    std::string name;
    plat::ras::HRASCONN found = nullptr;
    if (!app_.IsRASConnected(&name, &found, connection)) return std::nullopt;
    return name;
  }
  bool HasDialUpStatistics() override { return app_.IsRASAvailable(); }
  // The port name is ignored: the handle alone picks the counters. The words keep their order, so
  // the block's first one becomes the source word that CConnStatsDlg::Refresh branches on.
  bool QueryDialUpStatistics(plat::ras::HRASCONN connection, std::string_view, StatsRecord& record) override {
    RasStatisticsBlock block{};
    if (!app_.RASGetConnectionStatistics(connection, block)) return false;
    static_assert(sizeof block == sizeof record);
    std::memcpy(record.data(), &block, sizeof record);
    return true;
  }

  bool WiFiEnabled() override { return app_.GetWiFiOption(); }
  // The adapter's counters stay readable after a hang-up: only the
  // controller knows that the link is down, and the watch ends with it.
  bool WiFiConnected() override { return app_.GetWiFiOption() && wirelessLinkUp_ && wirelessLinkUp_(); }
  bool HasWiFiStatistics() override { return app_.GetWiFiDetect() != nullptr; }
  bool QueryWiFiStatistics(StatsRecord& record) override {
    CWIFIDetect* detect = app_.GetWiFiDetect();
    if (detect == nullptr) return false;
    const std::optional<CNDISInfos> adapter = GetWiFiDeviceInfos("");
    if (!adapter) return false;
    // Without a separate board object the detector itself answers the query.
    CNDIS_Generic* board = detect->board() != nullptr ? static_cast<CNDIS_Generic*>(detect->board()) : detect;
    WiFiStatistics stats;
    // Nonzero means failure; the caller's record is still untouched here.
    if (board->GetOID_802_11_STATISTICS(adapter->m_szNdisName, stats) != 0) return false;
    // The adapter's fields follow the source word.
    record = StatsRecord{};
    // Source 4 is the wireless adapter. The shift by one puts field[3] into record[4] and field[4]
    // into record[5], which the dialog reads as bytes received and sent.
    record[0] = 4;
    for (std::size_t i = 0; i < 8; ++i) record[i + 1] = stats.field[i];
    return true;
  }

  bool SkinnedPopups() override {
    const CSkinOptions* options = app_.GetSkinOptions();
    return options != nullptr && options->IsSkinnedPopup();
  }
  int MessageBox(std::string_view text, unsigned style) override {
    return MessageBoxStr(app_.GetMainWindow(), text, style);
  }
  plat::ui::Window* DialogParent() override { return app_.GetDialogParent(app_.GetMainWindow()); }
  // Empty on systems other than Windows 95, 98 and Me, without opening the registry key.
  std::optional<std::string> InstalledLogFileName() override {
    if (!app_.IsWin95() && !app_.IsWin98() && !app_.IsWinME()) return std::nullopt;
    const plat::RegKey install = plat::RegKey::Open(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\NUVGPRS\\Install");
    return install.GetString("LogFileName");
  }

 private:
  CNUVGPRSApp& app_;
  // May be empty: WiFiConnected tests it before calling and then reports no link.
  std::function<bool()> wirelessLinkUp_;
};

}  // namespace

std::unique_ptr<IConnStatsHost> MakeAppConnStatsHost(CNUVGPRSApp& app, std::function<bool()> wirelessLinkUp) {
  return std::make_unique<AppConnStatsHost>(app, std::move(wirelessLinkUp));
}

}  // namespace nuvgprs
