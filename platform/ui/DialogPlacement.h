#pragma once
// Where a dialog of the platform (a message box, a file dialog) appears when
// its owner is not on the screen: Qt centres a dialog over its parent's
// window even when that window is hidden (the classic frame behind a skinned
// window, a tray-only program), and with no parent at the screen's top-left.
// Installed as the dialog's event filter, it centres the dialog, with its
// final size as it is shown, over the active window, else over the screen
// that holds the pointer. A dialog whose owner is on the screen is left to Qt.
#include <QObject>

class QWidget;

namespace plat::ui {

class OwnerlessDialogPlacement : public QObject {
 public:
  explicit OwnerlessDialogPlacement(QWidget* owner) : owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* owner_;
};

}  // namespace plat::ui
