#pragma once
// CConnStatsWindow: the controller's statistics window (ConnectPeers.h)
// over CConnStatsDlg, which it makes again for every dial and keeps for
// the menus; the wireless flow starts its watch through StartWiFi.
#include <memory>
#include <optional>
#include <string_view>

#include "connect/network/controller/ConnectPeers.h"
#include "connect/network/stats/ConnStatsDlg.h"

namespace nuvgprs {

class CConnStatsWindow final : public IConnectionStatsWindow {
 public:
  CConnStatsWindow(IConnStatsHost& host, plat::ui::Window* parent) : host_(host), parent_(parent) {}

  // The window of the current run, none before the first Recreate.
  [[nodiscard]] CConnStatsDlg* Window() const { return dlg_.get(); }

  void Recreate(bool topMost, std::string_view portText) override;
  // The stopwatch runs from now: the dial has just been started.
  void MarkConnected(std::uint64_t startTick) override;
  bool Start(plat::ras::HRASCONN connection, std::uint32_t kind) override;
  // The wireless link of that name is up: watched and, with "ShowStats",
  // shown on top.
  void StartWiFi(std::optional<std::string_view> name);
  void ShowOnTop() override;
  bool Exists() override { return dlg_ != nullptr && dlg_->Exists(); }
  bool HasConnectionToShow() override { return dlg_ != nullptr && dlg_->HasConnectionToShow(); }
  bool IsVisible() override { return dlg_ != nullptr && dlg_->IsVisible(); }
  void Hide() override;
  void SetTopMost(bool topMost) override;

 private:
  void EnsureWindow();

  IConnStatsHost& host_;
  plat::ui::Window* parent_;
  std::unique_ptr<CConnStatsDlg> dlg_;
};

}  // namespace nuvgprs
