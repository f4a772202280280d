#pragma once
// The window that shows a Menu as a popup: it lays the items out (owner-drawn
// ones at the size their MeasureItem gives, widened by the check-mark room
// the system adds, the others from their text),
// paints them (owner-drawn ones through the Menu's DrawItem), follows the
// mouse and the keys (Up, Down, Right into a popup, Left and Escape back,
// Enter), and ends with the command chosen, or 0 when dismissed or closed.
// Greyed items, separators and popup items are never chosen.
//
// Run() blocks in a local event loop until the popup closes; platform
// messages and Qt events keep flowing meanwhile. Active() is the innermost
// popup on screen (tests choose items through it).
#include <QWidget>
#include <vector>

#include "platform/ui/UiTypes.h"

class QEventLoop;

namespace plat::ui {

class Menu;

// Where a popup of `width` x `height` opened at (x, y) goes on `screen`
// (the work area of the screen holding the point): right of and below the
// point where it fits; else its right edge at `flipX` and its bottom at y;
// and never past the screen's edges, whatever its size.
[[nodiscard]] Point PopupMenuOrigin(const Rect& screen, int x, int y, int width, int height, int flipX);

class PopupMenuWidget : public QWidget {
 public:
  PopupMenuWidget(Menu& menu, QWidget* owner, PopupMenuWidget* parentPopup = nullptr);
  ~PopupMenuWidget() override;

  // Shows the popup at the screen point and waits: its top-left corner at
  // the point where it fits on the screen that holds the point, else it
  // opens to the left of `flipX` (the point itself, or a submenu's parent's
  // left edge) and above the point, as a menu opened near a panel at the
  // screen's edge must (see PopupMenuOrigin).
  unsigned Run(int x, int y);
  unsigned Run(int x, int y, int flipX);

  [[nodiscard]] static PopupMenuWidget* Active();
  [[nodiscard]] Menu& menu() { return menu_; }
  // The rectangle of item `index` in the popup (client coordinates).
  [[nodiscard]] Rect ItemRect(int index) const;
  // Ends the whole popup chain with `command` as if the user chose it;
  // false when the item is not in this popup or cannot be chosen.
  bool Choose(unsigned command);
  void Dismiss();
  // Moves the highlight to item `index` (-1: none), as the mouse would.
  void HighlightItem(int index);
  [[nodiscard]] int highlighted() const { return hot_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Layout();
  [[nodiscard]] int ItemAt(const QPoint& point) const;
  [[nodiscard]] bool Selectable(int index) const;
  void Activate(int index);
  void OpenPopup(int index);
  void Finish(unsigned command);
  void MoveHighlight(int step);

  Menu& menu_;
  PopupMenuWidget* parentPopup_;
  PopupMenuWidget* childPopup_ = nullptr;
  std::vector<Rect> rects_;
  int hot_ = -1;
  unsigned result_ = 0;
  QEventLoop* loop_ = nullptr;
};

}  // namespace plat::ui
