/*
 * Corrects where windows appear, by event filters that act when Qt shows them. The first filter
 * centres a dialog whose owner is not on screen and keeps it within the screen's available area.
 * The second is a child of the window it watches: it is armed by each Show and refits the window
 * on Move and Resize until the window manager's frame is known or two seconds have passed. The
 * static helpers turn client sizes into frame rectangles and fit these into a work area. Both
 * filters let the events continue to the window.
 */
#include "platform/ui/DialogPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <algorithm>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWindow>
#include <QWidget>

namespace plat::ui {
namespace {

// Qt counts a minimised window as visible, hence the separate test.
bool OnScreen(const QWidget* window) { return window != nullptr && window->isVisible() && !window->isMinimized(); }

// What to centre over; null: leave it to Qt (a visible owner).
QRect Target(const QWidget* owner, const QWidget* dialog) {
  const QWidget* ownerWindow = owner != nullptr ? owner->window() : nullptr;
  // An empty rectangle is not valid, and the caller then leaves the position alone.
  if (OnScreen(ownerWindow)) return {};
  const QWidget* active = QApplication::activeWindow();
  // The dialog may itself be the active window by now, and centring it over itself would achieve
  // nothing.
  if (active != dialog && OnScreen(active)) return active->frameGeometry();
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

bool OwnerlessDialogPlacement::eventFilter(QObject* watched, QEvent* event) {
  // By the time of the Show event the dialog has its final size, which the centring needs.
  if (event->type() != QEvent::Show) return false;
  auto* dialog = qobject_cast<QWidget*>(watched);
  if (dialog == nullptr) return false;
  const QRect over = Target(owner_, dialog);
  if (over.isValid()) {
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(over.center());
    // Over a window at the screen's edge (a statistics window in its
    // corner) the box stays whole on the screen.
    const QScreen* screen = QGuiApplication::screenAt(over.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      const QRect area = screen->availableGeometry();
      // Right and bottom are limited first, left and top last, so a box larger than the screen
      // keeps its top-left corner in view. On an area from 0 to 1919, a frame 300 wide at 1750
      // ends at 2049; moving its right edge to 1919 puts its left at 1620.
      frame.moveRight(std::min(frame.right(), area.right()));
      frame.moveBottom(std::min(frame.bottom(), area.bottom()));
      frame.moveLeft(std::max(frame.left(), area.left()));
      frame.moveTop(std::max(frame.top(), area.top()));
    }
    dialog->move(frame.topLeft());
  }
  return false;
}

// The window becomes the parent, so the filter is deleted with it, and Keep can find it among the
// window's children.
WorkAreaPlacement::WorkAreaPlacement(QWidget* window, std::function<void()> place)
    : QObject(window), window_(window), place_(std::move(place)) {
  window->installEventFilter(this);
}

// A window gets one filter. A later call returns at the existing one and drops its own `place`, so
// the first placement stays in force. Nothing moves until the next Show arms the filter.
void WorkAreaPlacement::Keep(QWidget* window, std::function<void()> place) {
  if (window == nullptr) return;
  // (No meta-object of its own: findChild would take any child for it.)
  for (QObject* child : window->children()) {
    if (dynamic_cast<WorkAreaPlacement*>(child) != nullptr) return;
  }
  new WorkAreaPlacement(window, std::move(place));
}

namespace {

// A difference between frame and client rectangle is the sign that the manager has added its
// borders.
bool Framed(const QWidget* window) { return window->isVisible() && window->frameGeometry() != window->geometry(); }

// With the frame at (100, 100) and the client at (104, 128), the left margin is 4 and the top
// margin 28.
QMargins MarginsOf(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

}  // namespace

QMargins WorkAreaPlacement::FrameMargins(const QWidget* window) {
  if (window != nullptr && Framed(window)) return MarginsOf(window);
  // Frameless windows say nothing of the manager's frames.
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other == window || !Framed(other) || other->windowFlags().testFlag(Qt::FramelessWindowHint)) continue;
    // Popups, tooltips and tool windows are passed over, since their borders can differ from those
    // of an ordinary window.
    if (other->windowType() != Qt::Window && other->windowType() != Qt::Dialog) continue;
    return MarginsOf(other);
  }
  return {};
}

// A client of 400 by 300 with margins 4, 28, 4 and 4 (left, top, right, bottom) gives a frame of
// 408 by 332.
QRect WorkAreaPlacement::FrameFor(const QWidget* window, QPoint frameTopLeft, QSize size) {
  const QMargins m = FrameMargins(window);
  return {frameTopLeft, QSize(size.width() + m.left() + m.right(), size.height() + m.top() + m.bottom())};
}

void WorkAreaPlacement::MoveFrame(QWidget* window, QPoint frameTopLeft) {
  if (window == nullptr || window->pos() == frameTopLeft) return;
  // The native window takes a client position, so the margins are added: a frame wanted at (10,
  // 10) with margins 4 and 28 puts the client at (14, 38). Without a frame, the plain move below
  // is enough.
  if (Framed(window) && window->windowHandle() != nullptr) {
    const QMargins m = MarginsOf(window);
    window->windowHandle()->setPosition(frameTopLeft + QPoint(m.left(), m.top()));
    return;
  }
  window->move(frameTopLeft);
}

QRect WorkAreaPlacement::WorkAreaAt(QPoint point) {
  const QScreen* screen = QGuiApplication::screenAt(point);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// QRect's right and bottom are inclusive, hence the + 1. In an area from 0 to 1919, a frame 408
// wide at 1700 moves to 1919 + 1 - 408 = 1512 and ends exactly at 1919. An empty area, as when
// there is no screen, leaves the position unchanged.
QPoint WorkAreaPlacement::Fit(const QRect& frame, const QRect& area) {
  if (area.isEmpty()) return frame.topLeft();
  int x = std::min(frame.left(), area.right() + 1 - frame.width());
  int y = std::min(frame.top(), area.bottom() + 1 - frame.height());
  x = std::max(x, area.left());
  y = std::max(y, area.top());
  return {x, y};
}

bool WorkAreaPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  const QEvent::Type type = event->type();
  if (type == QEvent::Show) {
    armed_ = true;
    shown_.start();
  }
  if (!armed_ || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)) return false;
  const bool framed = Framed(window_);
  if (framed && place_) {
    // The caller's placement, now with the real frame, keeps it inside;
    // the position it sets is not read back before the move is done.
    armed_ = false;
    place_();
    return false;
  }
  // Until the real frame exists, the margins are an estimate from FrameMargins. The centre of the
  // frame decides which screen's work area counts.
  const QRect frame = FrameFor(window_, window_->pos(), window_->size());
  const QPoint inside = Fit(frame, WorkAreaAt(frame.center()));
  if (inside != frame.topLeft()) MoveFrame(window_, inside);
  // Framed, or no manager that frames it after a while: the user's from now.
  if (framed || shown_.elapsed() > 2000) armed_ = false;
  return false;
}

}  // namespace plat::ui
