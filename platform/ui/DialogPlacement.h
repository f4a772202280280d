#pragma once
// Where a dialog of the platform (a message box, a file dialog) appears when
// its owner is not on the screen: Qt centres a dialog over its parent's
// window even when that window is hidden (the classic frame behind a skinned
// window, a tray-only program), and with no parent at the screen's top-left.
// Installed as the dialog's event filter, it centres the dialog, with its
// final size as it is shown, over the active window, else over the screen
// that holds the pointer. A dialog whose owner is on the screen is left to Qt.
#include <QElapsedTimer>
#include <functional>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

namespace plat::ui {

class OwnerlessDialogPlacement : public QObject {
 public:
  explicit OwnerlessDialogPlacement(QWidget* owner) : owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* owner_;
};

// A window the program places itself (a statistics window in the screen's
// corner, a log where it was last) is placed with its frame: the title bar
// and borders its window manager adds (_NET_FRAME_EXTENTS) count, so the
// whole window lies in the work area of its screen (the screen less its
// panels, _NET_WORKAREA through Qt's availableGeometry). Before the window
// is first framed its frame is taken from another framed window of the
// program (one manager frames them alike), else none; once the manager has
// framed it after it is shown, it is placed once more (by the caller's own
// placement, given to Keep, now with the real frame) and moved inside if it
// must be, and then left to the user.
class WorkAreaPlacement : public QObject {
 public:
  // Watches `window` for its next showing (again for each showing);
  // `place` places it again once it is framed.
  static void Keep(QWidget* window, std::function<void()> place = {});
  // Its frame margins: its own once framed, else an estimate as above.
  [[nodiscard]] static QMargins FrameMargins(const QWidget* window);
  // The window's frame, its top-left at `frameTopLeft`, for a client of `size`.
  [[nodiscard]] static QRect FrameFor(const QWidget* window, QPoint frameTopLeft, QSize size);
  // Moves the window's frame to `frameTopLeft` (nothing when it is there):
  // a framed window is moved by its client's position, which managers take
  // as it is (a frame position asked of a framed window came out one title
  // bar lower under openbox).
  static void MoveFrame(QWidget* window, QPoint frameTopLeft);
  // The work area of the screen that holds `point` (the primary screen's
  // when none does).
  [[nodiscard]] static QRect WorkAreaAt(QPoint point);
  // The top-left that puts `frame` inside `area` (the top-left corner wins
  // when it is larger).
  [[nodiscard]] static QPoint Fit(const QRect& frame, const QRect& area);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WorkAreaPlacement(QWidget* window, std::function<void()> place);
  QWidget* window_;
  std::function<void()> place_;
  bool armed_ = false;
  QElapsedTimer shown_;
};

}  // namespace plat::ui
