/*
 * Shows a Menu as a popup window and blocks in a nested event loop until it is hidden, then
 * returns the chosen command. The constructor lays the items out once, and painting and hit
 * testing share those rectangles. Mouse and keyboard choices meet in Activate, which either opens
 * a submenu, a nested popup with its own loop, or calls Finish. Finish stores the result, passes a
 * command up through the parent popups and closes; the hide event that follows ends the loop.
 */
#include "platform/ui/PopupMenuWidget.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/DeviceContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/SystemColors.h"

namespace plat::ui {
namespace {

constexpr int kCheckArea = 22;   // room for the check mark on the left
constexpr int kArrowArea = 18;   // room for a popup's arrow on the right
constexpr int kAccelGap = 24;    // between the text and the accelerator part
constexpr int kSeparatorHeight = 8;
// The room the system gives an owner-drawn item beyond what it measured: the
// width of a check mark (13) less one, as the programs' own platform does.
// Their items draw their text after the check-mark column, so without it
// the end of the longest text is cut.
constexpr int kOwnerDrawCheckRoom = 12;

// In order of opening, so the innermost submenu comes last.
std::vector<PopupMenuWidget*>& OpenPopups() {
  static std::vector<PopupMenuWidget*> popups;
  return popups;
}

// A tab divides the text: "Copy", tab, "Ctrl+C" gives "Copy" here and "Ctrl+C" from AccelPart,
// which is empty when there is no tab.
QString TextPart(const QString& text) { return StripMnemonic(text.section(u'\t', 0, 0)); }
QString AccelPart(const QString& text) { return text.contains(u'\t') ? text.section(u'\t', 1) : QString(); }

}  // namespace

PopupMenuWidget::PopupMenuWidget(Menu& menu, QWidget* owner, PopupMenuWidget* parentPopup)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), menu_(menu), parentPopup_(parentPopup) {
  // Submenus are locals of OpenPopup, so closing one must not delete it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Without tracking, moves would arrive only while a button is held down and the highlight would
  // not follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  Layout();
}

PopupMenuWidget::~PopupMenuWidget() {
  auto& popups = OpenPopups();
  std::erase(popups, this);
}

// Works in two passes, as the common width is known only after the last item is measured. Heights
// of 20, 8 and 20 with a width of 150 give rows at 2 to 22, 22 to 30 and 30 to 50, in a window of
// 154 by 52. The menu must not gain items while the popup exists, since painting takes one
// rectangle for each of its items.
void PopupMenuWidget::Layout() {
  const QFontMetrics metrics(font());
  const int textHeight = metrics.height() + 6;
  std::vector<int> heights;
  int width = 100;
  for (int i = 0; i < menu_.GetMenuItemCount(); ++i) {
    const unsigned state = menu_.GetMenuState(static_cast<unsigned>(i), MF_BYPOSITION);
    if ((state & MF_SEPARATOR) != 0) {
      heights.push_back(kSeparatorHeight);
      continue;
    }
    if ((state & MF_OWNERDRAW) != 0) {
      MeasureItemInfo info{menu_.GetMenuItemID(i), menu_.GetItemData(i), 0, 0};
      menu_.MeasureItem(info);
      heights.push_back(static_cast<int>(info.itemHeight));
      width = std::max(width, static_cast<int>(info.itemWidth) + kOwnerDrawCheckRoom);
      continue;
    }
    const QString text = ToQString(menu_.GetMenuString(static_cast<unsigned>(i), MF_BYPOSITION));
    QFont itemFont = font();
    // The default item is painted bold, so it is measured bold.
    if ((state & MF_DEFAULT) != 0) itemFont.setBold(true);
    const QFontMetrics itemMetrics(itemFont);
    int itemWidth = kCheckArea + itemMetrics.horizontalAdvance(TextPart(text)) + kArrowArea;
    if (!AccelPart(text).isEmpty()) itemWidth += kAccelGap + itemMetrics.horizontalAdvance(AccelPart(text));
    width = std::max(width, itemWidth);
    heights.push_back(textHeight);
  }
  rects_.clear();
  int y = 2;
  for (int h : heights) {
    rects_.push_back(Rect{2, y, 2 + width, y + h});
    y += h;
  }
  resize(width + 4, y + 2);
}

Rect PopupMenuWidget::ItemRect(int index) const {
  if (index < 0 || index >= static_cast<int>(rects_.size())) return {};
  return rects_[static_cast<std::size_t>(index)];
}

// On a screen of 1920 by 1080, a popup of 200 by 300 asked for at (1800, 900) with flipX 1800 goes
// to (1600, 600). The last two steps push it inside the screen; the left and top edges win when it
// is larger than the screen.
Point PopupMenuOrigin(const Rect& screen, int x, int y, int width, int height, int flipX) {
  Point at{x, y};
  if (x + width > screen.right) at.x = flipX - width;
  if (y + height > screen.bottom) at.y = y - height;
  at.x = std::max(screen.left, std::min(at.x, screen.right - width));
  at.y = std::max(screen.top, std::min(at.y, screen.bottom - height));
  return at;
}

unsigned PopupMenuWidget::Run(int x, int y) { return Run(x, y, x); }

unsigned PopupMenuWidget::Run(int x, int y, int flipX) {
  const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
  // The point may lie on no screen at all.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    // Left plus width, since QRect's own right edge is one pixel short of the exclusive edge
    // wanted here.
    const Point at = PopupMenuOrigin(Rect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()},
                                     x, y, width(), height(), flipX);
    x = at.x;
    y = at.y;
  }
  move(x, y);
  QEventLoop loop;
  // Set before show(), so that hideEvent finds the loop from the start.
  loop_ = &loop;
  OpenPopups().push_back(this);
  show();
  setFocus(Qt::PopupFocusReason);
  // If the popup was already hidden again, its quit() came before exec() and had no effect, so
  // entering the loop would hang.
  if (isVisible()) loop.exec();
  // The loop is about to go out of scope, and a later hide event must not reach it.
  loop_ = nullptr;
  return result_;
}

PopupMenuWidget* PopupMenuWidget::Active() {
  auto& popups = OpenPopups();
  for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
    if ((*it)->isVisible()) return *it;
  }
  return nullptr;
}

bool PopupMenuWidget::Selectable(int index) const {
  if (index < 0 || index >= menu_.GetMenuItemCount()) return false;
  const unsigned state = menu_.GetMenuState(static_cast<unsigned>(index), MF_BYPOSITION);
  return (state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) == 0;
}

// Looks at this popup's own items, not into its submenus, and takes the first selectable one with
// that id.
bool PopupMenuWidget::Choose(unsigned command) {
  for (int i = 0; i < menu_.GetMenuItemCount(); ++i) {
    if (menu_.GetSubMenu(i) == nullptr && menu_.GetMenuItemID(i) == command && Selectable(i)) {
      Finish(command);
      return true;
    }
  }
  return false;
}

void PopupMenuWidget::Dismiss() { Finish(0); }

// A command climbs: each parent takes it as its own result and closes too. With 0 only this popup
// and its open child close, and the parent stays up.
void PopupMenuWidget::Finish(unsigned command) {
  if (childPopup_ != nullptr) childPopup_->close();
  result_ = command;
  if (parentPopup_ != nullptr) {
    // Unlinked before the parent finishes, so the parent does not close this popup in turn.
    parentPopup_->childPopup_ = nullptr;
    if (command != 0) parentPopup_->Finish(command);
  }
  close();
}

void PopupMenuWidget::HighlightItem(int index) {
  if (index == hot_) return;
  hot_ = index;
  update();
}

void PopupMenuWidget::Activate(int index) {
  if (!Selectable(index)) return;
  if (menu_.GetSubMenu(index) != nullptr) return OpenPopup(index);
  Finish(menu_.GetMenuItemID(index));
}

// Blocks until the submenu is gone. The check of childPopup_ keeps a second one from opening
// meanwhile.
void PopupMenuWidget::OpenPopup(int index) {
  Menu* sub = menu_.GetSubMenu(index);
  if (sub == nullptr || childPopup_ != nullptr) return;
  PopupMenuWidget child(*sub, parentWidget(), this);
  childPopup_ = &child;
  const Rect r = ItemRect(index);
  const QPoint at = mapToGlobal(QPoint(r.right, r.top));
  // This popup's left edge is the flip position, so a submenu without room on the right opens on
  // the left side of its parent.
  const unsigned chosen = child.Run(at.x(), at.y(), mapToGlobal(QPoint(0, 0)).x());
  childPopup_ = nullptr;
  // A choice made in the submenu has usually closed this popup through Finish already; the
  // visibility check avoids finishing twice.
  if (chosen != 0 && isVisible()) Finish(chosen);
}

int PopupMenuWidget::ItemAt(const QPoint& point) const {
  for (int i = 0; i < static_cast<int>(rects_.size()); ++i) {
    if (ToQRect(rects_[static_cast<std::size_t>(i)]).contains(point)) return i;
  }
  return -1;
}

// Wraps at both ends: of five items, down from 4 gives (4 + 1 + 5) % 5 = 0 and up from 0 gives 4.
// At most one round is made, so a menu with nothing selectable leaves the highlight where it was.
void PopupMenuWidget::MoveHighlight(int step) {
  const int count = menu_.GetMenuItemCount();
  for (int tries = 0, i = hot_; tries < count; ++tries) {
    i = (i + step + count) % count;
    if (Selectable(i)) return HighlightItem(i);
  }
}

void PopupMenuWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DeviceContext dc(painter);
  dc.SelectFont(Font(font()));
  painter.fillRect(rect(), ToQColor(GetSysColor(COLOR_MENU)));
  painter.setPen(ToQColor(GetSysColor(COLOR_3DSHADOW)));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  for (int i = 0; i < menu_.GetMenuItemCount(); ++i) {
    const Rect r = rects_[static_cast<std::size_t>(i)];
    const unsigned flags = menu_.GetMenuState(static_cast<unsigned>(i), MF_BYPOSITION);
    const bool grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
    unsigned state = 0;
    if (i == hot_ && (flags & MF_SEPARATOR) == 0) state |= ODS_SELECTED;
    if (grayed) state |= ODS_GRAYED;
    if ((flags & MF_CHECKED) != 0) state |= ODS_CHECKED;
    if ((flags & MF_DEFAULT) != 0) state |= ODS_DEFAULT;
    // Tested before owner drawing, as in Layout, so a separator with both flags is measured and
    // painted alike.
    if ((flags & MF_SEPARATOR) != 0) {
      const int y = r.top + r.Height() / 2;
      painter.fillRect(QRect(r.left + 2, y, r.Width() - 4, 1), ToQColor(GetSysColor(COLOR_3DSHADOW)));
      continue;
    }
    if ((flags & MF_OWNERDRAW) != 0) {
      DrawItemInfo info{menu_.GetMenuItemID(i), menu_.GetItemData(i), state, r, &dc};
      menu_.DrawItem(info);
      continue;
    }
    // A grayed item under the pointer is not highlighted here, though an owner-drawn one does get
    // ODS_SELECTED along with ODS_GRAYED.
    const bool selected = (state & ODS_SELECTED) != 0 && !grayed;
    dc.FillSolidRect(r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    const QString text = ToQString(menu_.GetMenuString(static_cast<unsigned>(i), MF_BYPOSITION));
    // Either way this is the font to put back at the end of the item, so bold does not spread to
    // the next.
    const Font previous = (flags & MF_DEFAULT) != 0 ? dc.SelectFont(Font(font()).WithWeight(FW_BOLD)) : dc.GetCurrentFont();
    Rect textRect{r.left + kCheckArea, r.top, r.right - kArrowArea, r.bottom};
    // The mnemonic's ampersand stays in for DrawText to handle; the accelerator part is drawn with
    // DT_NOPREFIX, so an ampersand there is literal.
    dc.DrawText(ToUtf8(text.section(u'\t', 0, 0)), textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!AccelPart(text).isEmpty()) dc.DrawText(ToUtf8(AccelPart(text)), textRect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    if ((flags & MF_CHECKED) != 0) dc.DrawText("\u2713", Rect{r.left, r.top, r.left + kCheckArea, r.bottom}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if ((flags & MF_POPUP) != 0) dc.DrawText("\u25B8", Rect{r.right - kArrowArea, r.top, r.right, r.bottom}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    dc.SelectFont(previous);
  }
}

void PopupMenuWidget::mouseMoveEvent(QMouseEvent* event) { HighlightItem(ItemAt(event->position().toPoint())); }

// Releasing outside dismisses the popup. On the border, a separator or a grayed item Activate does
// nothing and the popup stays open.
void PopupMenuWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) return Finish(0);
  Activate(ItemAt(event->position().toPoint()));
}

void PopupMenuWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Down: return MoveHighlight(1);
    case Qt::Key_Up: return MoveHighlight(-1);
    case Qt::Key_Right:
      if (menu_.GetSubMenu(hot_) != nullptr) OpenPopup(hot_);
      return;
    case Qt::Key_Left:
      // Closes just this submenu; in the outermost popup the key does nothing.
      if (parentPopup_ != nullptr) close();
      return;
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Activate(hot_);
    default: QWidget::keyPressEvent(event);
  }
}

// Every way of closing ends here, be it a choice, Escape or Qt hiding the popup, so this is where
// Run is released.
void PopupMenuWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  std::erase(OpenPopups(), this);
  if (loop_ != nullptr) loop_->quit();
}

}  // namespace plat::ui
