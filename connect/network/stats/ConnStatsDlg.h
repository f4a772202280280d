#pragma once
// CConnStatsDlg: the small modeless window (template 157) that follows the
// open connection once a second: its duration, the volumes sent and
// received, and the current, best and average rates. Collapsed it shows
// the duration and the total volume only. When the connection goes (its
// statistics can no longer be read) the window writes one record to the
// connections log (LogDlg.h owns the file) and hides itself.
//
// The controller owns it for the whole run: StartRASStatistics or
// StartWiFiStatistics begins a watch, the 1000 ms timer (or Refresh)
// follows it. Rates are bits per second computed in 64 bits; the current
// rates are taken every fourth refresh over the last second, the best ones
// never fall during a watch, the averages run from a baseline that the
// button 1053 resets (dial-up statistics and the wireless adapter: from the
// next refresh).
//
// "ShowStats" is switched off (with message 1509) only when the system has
// no statistics at all; a query that fails on a system that has them ends
// the watch and changes no setting.
//
// UI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "connect/network/TickTimer.h"
#include "connect/network/stats/ConnLogFile.h"
#include "connect/network/stats/ConnStatsHost.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CConnStatsDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 157;
  static constexpr int kToggle = 1041;
  static constexpr int kDuration = 1042;
  static constexpr int kVolume = 1043;
  static constexpr int kVolumeSent = 1044;
  static constexpr int kVolumeReceived = 1045;
  static constexpr int kRateSent = 1046;
  static constexpr int kRateReceived = 1047;
  static constexpr int kBestSent = 1048;
  static constexpr int kBestReceived = 1049;
  static constexpr int kAverageSent = 1050;
  static constexpr int kAverageReceived = 1051;
  static constexpr int kAverageReset = 1053;
  static constexpr std::uint32_t kRefreshMs = 1000;

  explicit CConnStatsDlg(IConnStatsHost& host, plat::ui::Window* parent = nullptr);
  ~CConnStatsDlg() override;

  // Makes the window (hidden) once; true when it exists.
  bool Create(plat::ui::Window* parent = nullptr) override;
  bool DestroyWindow() override;

  // Watches a dial-up connection of the profile type `type`.
  void StartRASStatistics(plat::ras::HRASCONN connection, std::uint32_t type);
  // Watches the wireless link (name none or empty: "Unknown").
  void StartWiFiStatistics(std::optional<std::string_view> name);
  // The 9x dial-up adapter's counters have no source on this system.
  void TakeCounterBaseline() {}
  // Refreshes at once (when the window exists); true while a dial-up
  // connection is watched or the application's wireless link is up.
  bool IsWatching();
  // Stores the flag; places the window above all others (or not) without
  // moving or resizing it.
  void SetTopMost(bool topMost);
  [[nodiscard]] bool IsTopMost() const { return topMost_; }
  // The dial-up port whose counters describe the connection.
  void SetPortName(std::string_view port) { portName_ = std::string(port); }
  // The stopwatch starts again (before each dial).
  void Reset() { stopwatch_.Start(); }

  // The menus' view of the window.
  [[nodiscard]] bool Exists() const { return IsWindow(); }
  [[nodiscard]] bool HasConnectionToShow() const { return connection_ != nullptr || watchingWiFi_; }
  [[nodiscard]] bool IsVisible() const { return IsWindowVisible(); }
  // Shown, above the others as the flag says, activated; never moved.
  void ShowOnTop();
  void Hide();

  // One refresh (the timer's work).
  void Refresh();
  void OnAverageReset();
  void OnToggle();

  [[nodiscard]] bool IsExpanded() const { return expanded_; }
  [[nodiscard]] std::uint32_t CurrentRateSent() const { return rateSent_; }
  [[nodiscard]] std::uint32_t CurrentRateReceived() const { return rateReceived_; }
  [[nodiscard]] std::uint32_t BestRateSent() const { return bestSent_; }
  [[nodiscard]] std::uint32_t BestRateReceived() const { return bestReceived_; }
  [[nodiscard]] std::uint32_t AverageRateSent() const { return averageSent_; }
  [[nodiscard]] std::uint32_t AverageRateReceived() const { return averageReceived_; }
  [[nodiscard]] const StatsRecord& PreviousRecord() const { return previous_; }
  [[nodiscard]] std::uint32_t ConnectionType() const { return type_; }
  [[nodiscard]] const std::string& ConnectionName() const { return name_; }

  // The record of the watched connection as the log stores it.
  [[nodiscard]] CONNLOGRECORD MakeLogRecord() const;
  // Appends it to the connections log (failures are shown, never thrown).
  void AddConnectionToLog();

 protected:
  bool OnInitDialog() override;
  void OnTimer(std::uintptr_t id) override;

 private:
  void ClearWatch();
  void StopWatching();
  void NoStatistics(bool systemHasThem);
  void ShowValue(int id, const std::string& text);
  void Place();
  void ApplyTopMost();
  void SaveWindowState();
  [[nodiscard]] int BottomMargin();
  [[nodiscard]] std::uintptr_t TimerId() const { return reinterpret_cast<std::uintptr_t>(this); }

  IConnStatsHost& host_;
  plat::ras::HRASCONN connection_ = nullptr;
  bool watchingWiFi_ = false;
  std::uint32_t type_ = 0;
  std::string name_;
  std::string portName_;
  bool visible_ = false;
  CTickTimer stopwatch_;
  std::uint32_t rateSent_ = 0;
  std::uint32_t rateReceived_ = 0;
  std::uint32_t bestSent_ = 0;
  std::uint32_t bestReceived_ = 0;
  std::uint32_t averageSent_ = 0;
  std::uint32_t averageReceived_ = 0;
  std::uint32_t baselineTime_ = 0;
  std::uint32_t baselineSent_ = 0;
  std::uint32_t baselineReceived_ = 0;
  std::uint32_t refreshCount_ = 0;
  int expandedHeight_ = 0;
  int collapsedHeight_ = 0;
  bool expanded_ = false;
  StatsRecord previous_{};
  StatsRecord wifiStart_{};
  bool topMost_ = true;
  bool timerRunning_ = false;
  bool stateSaved_ = false;
};

}  // namespace nuvgprs
