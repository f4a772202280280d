#pragma once
// What the statistics window and the connections log window ask of the
// application they run in: its settings and their save, the statistics of
// a dial-up connection and of the wireless adapter, the connection's entry
// name, message boxes, the skinned-dialogs flag and the trace channel.
// MakeAppConnStatsHost gives the one over the connection manager's
// application object; tests give their own.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ras/RasRecords.h"

namespace plat::ui {
class Window;
}

namespace nuvgprs {

class CLogClient;
class CNUVGPRSApp;
struct CNUVGPRSSettings;

// The statistics record: sixteen 32-bit words. Word 0 is the source (1 the
// dial-up networking statistics, 2 the 9x dial-up adapter, 3 the NT port
// counters, 4 the wireless adapter; 0 none); source 1 fills words 1 to 15
// with the platform's connection statistics (word 2 bytes sent, 3 bytes
// received, 15 the connection's duration), source 4 words 4 and 5 with the
// adapter's estimated bytes received and sent.
using StatsRecord = std::array<std::uint32_t, 16>;

class IConnStatsHost {
 public:
  virtual ~IConnStatsHost() = default;

  [[nodiscard]] virtual CNUVGPRSSettings& Settings() = 0;
  // Marks the settings changed and saves them.
  virtual void SaveSettings() = 0;
  [[nodiscard]] virtual CLogClient* Log() = 0;

  // The dial-up entry name of a connection; none when it is not one.
  [[nodiscard]] virtual std::optional<std::string> ConnectionEntryName(plat::ras::HRASCONN connection) = 0;
  // Whether this system offers dial-up statistics at all (a failed query
  // while it does is the connection going, not a missing feature).
  [[nodiscard]] virtual bool HasDialUpStatistics() = 0;
  [[nodiscard]] virtual bool QueryDialUpStatistics(plat::ras::HRASCONN connection, std::string_view portName,
                                                   StatsRecord& record) = 0;

  // The install's wireless LAN option.
  [[nodiscard]] virtual bool WiFiEnabled() = 0;
  // The application's wireless link is up.
  [[nodiscard]] virtual bool WiFiConnected() = 0;
  [[nodiscard]] virtual bool HasWiFiStatistics() = 0;
  // The current adapter's counters into words 4 and 5 (source 4).
  [[nodiscard]] virtual bool QueryWiFiStatistics(StatsRecord& record) = 0;

  // The skin options' skinned-dialogs flag.
  [[nodiscard]] virtual bool SkinnedPopups() = 0;
  // The standard message box (edition text 2 as caption, on top).
  virtual int MessageBox(std::string_view text, unsigned style) = 0;
  [[nodiscard]] virtual plat::ui::Window* DialogParent() = 0;
  // The installer's log path, read on the Windows 9x branch only; none on
  // every other system.
  [[nodiscard]] virtual std::optional<std::string> InstalledLogFileName() = 0;
};

// The host over the application object (which outlives it); the wireless
// link is up while `wirelessLinkUp` says so (none: never).
[[nodiscard]] std::unique_ptr<IConnStatsHost> MakeAppConnStatsHost(CNUVGPRSApp& app,
                                                                  std::function<bool()> wirelessLinkUp = {});

}  // namespace nuvgprs
