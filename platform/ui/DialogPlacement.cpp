#include "platform/ui/DialogPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace plat::ui {
namespace {

bool OnScreen(const QWidget* window) { return window != nullptr && window->isVisible() && !window->isMinimized(); }

// What to centre over; null: leave it to Qt (a visible owner).
QRect Target(const QWidget* owner, const QWidget* dialog) {
  const QWidget* ownerWindow = owner != nullptr ? owner->window() : nullptr;
  if (OnScreen(ownerWindow)) return {};
  const QWidget* active = QApplication::activeWindow();
  if (active != dialog && OnScreen(active)) return active->frameGeometry();
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

bool OwnerlessDialogPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show) return false;
  auto* dialog = qobject_cast<QWidget*>(watched);
  if (dialog == nullptr) return false;
  const QRect over = Target(owner_, dialog);
  if (over.isValid()) {
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(over.center());
    dialog->move(frame.topLeft());
  }
  return false;
}

}  // namespace plat::ui
