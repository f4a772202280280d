/*
 * Each dialog places itself as it opens and then puts an event filter on the whole application.
 * The filter lists the modal windows that are shown, hides the status window when one appears, and
 * shows it again once the list is empty. It is a QObject child of the status window's widget, so
 * Qt deletes it together with that widget.
 */
#include "connect/app/dialogs/StatusLineDlgs.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui_DriverInstallDlg.h"
#include "ui_MobileInitDlg.h"

namespace nuvgprs {

// Watches the program's windows for modal ones shown and hidden; lives as a
// child of the status window's widget.
class StatusLineStepAside : public QObject {
 public:
  explicit StatusLineStepAside(QWidget* self) : QObject(self), self_(self) { qApp->installEventFilter(this); }
  ~StatusLineStepAside() override {
    // The application object may already be gone when a window is destroyed late during exit.
    if (qApp != nullptr) qApp->removeEventFilter(this);
  }
  StatusLineStepAside(const StatusLineStepAside&) = delete;
  StatusLineStepAside& operator=(const StatusLineStepAside&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (window == nullptr || window == self_ || !window->isWindow()) return false;
    if (event->type() == QEvent::Show && window->isModal()) {
      askers_.emplace_back(window);
      // Covers a window deleted without a Hide event; its QPointer is null by the time destroyed
      // is emitted, so Settle drops it.
      connect(window, &QObject::destroyed, this, [this] { Settle(); });
      // hidden_ is set only when the filter itself hides the window, so one that was already
      // hidden is not brought up later.
      if (self_->isVisible()) {
        self_->hide();
        hidden_ = true;
      }
    } else if (event->type() == QEvent::Hide) {
      // The window is handed over so that its removal does not depend on what isVisible answers
      // during the event.
      Settle(window);
    }
    return false;
  }

 private:
  // Forgets the windows gone (and `closed`); shows the status line again
  // once none is left.
  void Settle(QWidget* closed = nullptr) {
    std::erase_if(askers_, [closed](const QPointer<QWidget>& w) { return w.isNull() || w == closed || !w->isVisible(); });
    if (askers_.empty() && hidden_) {
      hidden_ = false;
      self_->show();
    }
  }

  QWidget* self_;
  std::vector<QPointer<QWidget>> askers_;
  bool hidden_ = false;
};

void StepAsideForModalWindows(plat::ui::Dialog& window) {
  if (QWidget* self = window.widget(); self != nullptr) new StatusLineStepAside(self);
}

CMobileInitDlg::CMobileInitDlg(plat::ui::Window* centreOver)
    : Dialog(plat::ui::UiTemplate<Ui::MobileInitDlg>(kTemplateId)), centreOver_(centreOver) {}

bool CMobileInitDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  CenterWindow(centreOver_);
  StepAsideForModalWindows(*this);
  return true;
}

CDriverInstallDlg::CDriverInstallDlg(plat::ui::Window* skinnedMainWindow)
    : Dialog(plat::ui::UiTemplate<Ui::DriverInstallDlg>(kTemplateId)), skinned_(skinnedMainWindow) {}

bool CDriverInstallDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (skinned_ != nullptr) CenterWindow(skinned_);
  StepAsideForModalWindows(*this);
  return true;
}

}  // namespace nuvgprs
