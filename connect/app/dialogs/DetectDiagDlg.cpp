/*
 * Shows the detection reports and closes the gaps left by the IrDA and WiFi sections when they are
 * not wanted. OnInitDialog hides a section, moves what lies below it up and shortens the window by
 * the same distance.
 */
#include "connect/app/dialogs/DetectDiagDlg.h"

#include <QWidget>

#include "ui_DetectDiagDlg.h"

namespace nuvgprs {

CDetectDiagDlg::CDetectDiagDlg(bool showIrDA, bool showWiFi, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::DetectDiagDlg>(kTemplateId), parent), showIrDA_(showIrDA), showWiFi_(showWiFi) {}

void CDetectDiagDlg::MoveUp(int id, int distance) {
  QWidget* control = FindControl(id);
  if (control == nullptr) return;
  control->move(control->x(), control->y() - distance);
}

void CDetectDiagDlg::Shorten(int distance) {
  QWidget* window = widget();
  if (window == nullptr) return;
  const int height = window->height() - distance;
  // The height stops at 0 rather than going negative.
  window->resize(window->width(), height > 0 ? height : 0);
}

bool CDetectDiagDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDlgItemText(kTapiReport, m_strTapi);
  SetDlgItemText(kComReport, m_strCom);
  SetDlgItemText(kIrdaReport, m_strIrDA);
  SetDlgItemText(kWiFiReport, m_strWiFi);

  QWidget* irda = FindControl(kIrdaReport);
  QWidget* wifi = FindControl(kWiFiReport);
  if (!showIrDA_ && irda != nullptr) {
    GetDlgItem(kIrdaReport)->ShowWindow(plat::ui::SW_HIDE);
    if (FindControl(kIrdaIcon) != nullptr) GetDlgItem(kIrdaIcon)->ShowWindow(plat::ui::SW_HIDE);
    // With IrDA at y 100 and WiFi at 150, everything below moves up by 50. Without a WiFi control
    // nothing moves.
    const int distance = wifi != nullptr ? wifi->y() - irda->y() : 0;
    MoveUp(kWiFiReport, distance);
    MoveUp(kWiFiIcon, distance);
    MoveUp(kClose, distance);
    Shorten(distance);
  }
  if (!showWiFi_ || wifi == nullptr) {
    if (wifi != nullptr) {
      GetDlgItem(kWiFiReport)->ShowWindow(plat::ui::SW_HIDE);
      if (FindControl(kWiFiIcon) != nullptr) GetDlgItem(kWiFiIcon)->ShowWindow(plat::ui::SW_HIDE);
    }
    QWidget* close = FindControl(kClose);
    if (close != nullptr && wifi != nullptr) {
      // Measured after any IrDA move; both controls moved equally then, so their distance is
      // unchanged.
      const int distance = close->y() - wifi->y();
      MoveUp(kClose, distance);
      Shorten(distance);
    }
  }
  return true;
}

}  // namespace nuvgprs
