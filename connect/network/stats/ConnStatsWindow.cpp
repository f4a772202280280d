/*
 * Adapts the controller's calls to one owned CConnStatsDlg. Recreate replaces the dialog for a
 * dial, while Start, StartWiFi, MarkConnected and SetTopMost first build whatever is absent, so
 * they need no earlier Recreate. ShowOnTop and Hide do nothing while there is no dialog.
 */
#include "connect/network/stats/ConnStatsWindow.h"

#include "connect/app/application/NUVGPRSApp.h"

namespace nuvgprs {

void CConnStatsWindow::EnsureWindow() {
  if (dlg_ == nullptr) dlg_ = std::make_unique<CConnStatsDlg>(host_, parent_);
  if (!dlg_->Exists()) (void)dlg_->Create(parent_);
}

void CConnStatsWindow::Recreate(bool topMost, std::string_view portText) {
  // The old dialog goes before its successor is built; flag and port are set before the new window
  // is made.
  dlg_.reset();
  dlg_ = std::make_unique<CConnStatsDlg>(host_, parent_);
  dlg_->SetTopMost(topMost);
  dlg_->SetPortName(portText);
  (void)dlg_->Create(parent_);
  dlg_->Reset();
}

void CConnStatsWindow::MarkConnected(std::uint64_t) {
  EnsureWindow();
  dlg_->Reset();
}

bool CConnStatsWindow::Start(plat::ras::HRASCONN connection, std::uint32_t kind) {
  EnsureWindow();
  dlg_->StartRASStatistics(connection, kind);
  return dlg_->HasConnectionToShow();
}

void CConnStatsWindow::StartWiFi(std::optional<std::string_view> name) {
  EnsureWindow();
  dlg_->StartWiFiStatistics(name);
  if (dlg_->HasConnectionToShow() && host_.Settings().showStats != 0) dlg_->ShowOnTop();
}

void CConnStatsWindow::ShowOnTop() {
  if (dlg_ != nullptr) dlg_->ShowOnTop();
}

void CConnStatsWindow::Hide() {
  if (dlg_ != nullptr) dlg_->Hide();
}

void CConnStatsWindow::SetTopMost(bool topMost) {
  EnsureWindow();
  dlg_->SetTopMost(topMost);
}

}  // namespace nuvgprs
