/*
 * Paints a tree of windows through one QPainter and hands Qt's mouse and key events to those
 * windows as messages. NSPaintWindowTree makes a paint record current for the thread and walks
 * down from the root; while a window handles its paint message, the surface functions find it and
 * its ancestors on that record's stack. CNSSurfaceWidget registers itself under its root, and that
 * map leads invalidation, cursor changes and screen coordinates from a window to the widget
 * showing it. NSInvalidateRect queues a repaint there; NSUpdateWindow forces it at once, except
 * while a tree is being painted.
 */
#include "kvshx/shell/window/NSSurface.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kvshx/shell/window/NSControls.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/SystemColors.h"

namespace kvshx {
namespace {

constexpr plat::MessageId kNSPaintMessage = 0x000F;
constexpr plat::MessageId kNSMouseMove = 0x0200;
constexpr plat::MessageId kNSLeftDown = 0x0201;
constexpr plat::MessageId kNSLeftUp = 0x0202;
constexpr plat::MessageId kNSLeftDouble = 0x0203, kNSRightDown = 0x0204, kNSRightUp = 0x0205;
constexpr plat::MessageId kNSKeyDown = 0x0100, kNSChar = 0x0102;
constexpr plat::WParam kNSLeftKey = 0x0001;  // MK_LBUTTON
constexpr plat::WParam kNSRightKey = 0x0002;  // MK_RBUTTON

// Kept per thread, and may hold a window that has since been destroyed; NSGetFocus drops such a
// handle, so read the focus through it.
NSWindowHandle& NSFocusWindow() {
  thread_local NSWindowHandle focus;
  return focus;
}

NSKeyModifiers& NSModifiers() {
  thread_local NSKeyModifiers modifiers;
  return modifiers;
}

// One window of the tree being painted.
struct NSTreePaintEntry {
  NSWindowHandle hWnd;
  QTransform transform;  // the window's client origin
  QRect clip;            // painter coordinates of the root
  plat::WindowRect paintRect;
  std::unique_ptr<plat::ui::DeviceContext> dc;
};

struct NSTreePaint {
  QPainter* painter = nullptr;
  QTransform base;  // the painter's at the start: the root's origin (a dialog paints its controls' trees at their places)
  // The windows from the root down to the one being painted. The entries live in the PaintNSWindow
  // frames, so a pointer is valid until its frame pops it.
  std::vector<NSTreePaintEntry*> stack;
  // Surfaces lent by NSGetDC. Each one stands for one open save() on the painter, which
  // NSReleaseDC undoes.
  std::vector<std::unique_ptr<plat::ui::DeviceContext>> borrowed;
};

// Null outside a tree paint, which is how the surface functions and NSUpdateWindow tell whether
// one is running.
NSTreePaint*& CurrentNSTreePaint() {
  thread_local NSTreePaint* current = nullptr;
  return current;
}

// Finds a window that is being painted or is an ancestor of it. A sibling painted earlier has been
// popped and gives null.
NSTreePaintEntry* NSTreeEntryOf(NSWindowHandle hWnd) {
  NSTreePaint* paint = CurrentNSTreePaint();
  if (paint == nullptr) return nullptr;
  for (auto it = paint->stack.rbegin(); it != paint->stack.rend(); ++it) {
    if ((*it)->hWnd == hWnd) return *it;
  }
  return nullptr;
}

// Which widget shows which root. The widgets add and remove themselves in their constructor and
// destructor; the map owns none of them.
std::unordered_map<NSWindowHandle, CNSSurfaceWidget*>& NSSurfaceWidgets() {
  static std::unordered_map<NSWindowHandle, CNSSurfaceWidget*> widgets;
  return widgets;
}

// Drag lines by root, in root coordinates (UI thread).
std::unordered_map<NSWindowHandle, plat::WindowRect>& NSDragLines() {
  static std::unordered_map<NSWindowHandle, plat::WindowRect> lines;
  return lines;
}

std::atomic<std::uint64_t>& NSInvalidations() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

// The root of the tree a window is painted in: the nearest of the window
// and its parents that stands in a surface widget, else the topmost. A
// view's tree stands in a widget of its own while its window is a child of
// the browser's, so the topmost window is not the one on the screen.
NSWindowHandle NSRootOf(NSWindowHandle hWnd) {
  NSWindowHandle root = hWnd;
  for (NSWindowHandle at = hWnd; at; at = plat::GetParent(at)) {
    // Stops at the nearest registered window, even if that window has parents of its own.
    if (NSSurfaceWidgets().contains(at)) return at;
    root = at;
  }
  return root;
}

// The window's client origin in its root's coordinates.
QPoint NSOriginInRoot(NSWindowHandle hWnd, NSWindowHandle root) {
  plat::WindowRect window;
  plat::WindowRect top;
  // Both rectangles are in the window table's screen coordinates, so their difference does not
  // depend on where the widget is. If either is unknown the origin falls back to (0, 0).
  if (!plat::GetWindowRect(hWnd, window) || !plat::GetWindowRect(root, top)) return {};
  return QPoint(window.left - top.left, window.top - top.top);
}

// WM_ERASEBKGND's default: the class's system-colour background (a stock hollow brush erases nothing).
void EraseNSClassBackground(NSWindowHandle hWnd, plat::ui::DeviceContext& dc, const QRect& area) {
  std::uint32_t cursor = 0, stockBrush = 0, systemColour = 0;
  // The class stores its colour as the system colour index plus one, the platform's convention for
  // class brushes, so that 0 can mean no colour. An index of 15 is stored as 16.
  if (!GetNSClassLook(plat::GetClassName(hWnd), cursor, stockBrush, systemColour) || systemColour == 0) return;
  dc.FillSolidRect(plat::ui::Rect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()},
                   plat::ui::GetSysColor(int(systemColour) - 1));
}

// Paints one window, then its children over it. origin and parentClip are in root coordinates, and
// the painter must come in with the root's transform, because origin is the full distance from the
// root, not from the parent.
void PaintNSWindow(NSTreePaint& paint, NSWindowHandle hWnd, const QPoint& origin, const QRect& parentClip) {
  if (!plat::IsWindowVisible(hWnd)) return;
  plat::WindowRect placed;
  if (!plat::GetWindowPlacementRect(hWnd, placed)) return;
  const QRect own(origin, QSize(placed.width(), placed.height()));
  const QRect clip = own & parentClip;
  // Nothing of the window shows, and since children are clipped to their parent, the whole branch
  // can be skipped.
  if (clip.isEmpty()) return;
  QPainter& painter = *paint.painter;
  painter.save();
  // Set before the translation, as the clip is in root coordinates.
  painter.setClipRect(clip);
  painter.translate(origin);
  NSTreePaintEntry entry;
  entry.hWnd = hWnd;
  entry.transform = painter.transform();
  entry.clip = clip;
  // Example: origin (10, 20), size 100 x 50 and a parent clip of 60 x 60 at (0, 0) leave a clip of
  // 50 x 40 at (10, 20), so the window's own paint rectangle is (0, 0, 50, 40).
  const QRect local = clip.translated(-origin);
  entry.paintRect = plat::WindowRect{local.left(), local.top(), local.left() + local.width(), local.top() + local.height()};
  entry.dc = std::make_unique<plat::ui::DeviceContext>(painter);
  // The entry stays on the stack until the children are done, so that a child can borrow this
  // window's surface with NSGetDC.
  paint.stack.push_back(&entry);
  EraseNSClassBackground(hWnd, *entry.dc, local);
  (void)plat::SendMessage(hWnd, kNSPaintMessage, 0, 0);
  // Back to the root's transform before the children, whose origins are counted from the root
  // again.
  painter.restore();
  for (NSWindowHandle child : plat::GetChildWindows(hWnd)) {
    plat::WindowRect childPlace;
    if (!plat::GetWindowPlacementRect(child, childPlace)) continue;
    PaintNSWindow(paint, child, origin + QPoint(childPlace.left, childPlace.top), clip);
  }
  paint.stack.pop_back();
}

// The deepest visible and enabled window of the tree at a root point.
NSWindowHandle NSWindowAt(NSWindowHandle hWnd, const QPoint& point, const QPoint& origin) {
  const std::vector<NSWindowHandle> children = plat::GetChildWindows(hWnd);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    plat::WindowRect place;
    if (!plat::IsWindowVisible(*it) || !plat::GetWindowPlacementRect(*it, place)) continue;
    const QRect area(origin + QPoint(place.left, place.top), QSize(place.width(), place.height()));
    if (area.contains(point)) return NSWindowAt(*it, point, area.topLeft());
  }
  return hWnd;
}

bool NSInTree(NSWindowHandle hWnd, NSWindowHandle root) { return hWnd && NSRootOf(hWnd) == root; }

// The desktop's cursor numbers (IDC_*) and the shapes that show them.
constexpr std::pair<std::uint32_t, Qt::CursorShape> kNSCursorShapes[] = {
    {32512, Qt::ArrowCursor},   {32513, Qt::IBeamCursor},    {32514, Qt::WaitCursor},
    {32642, Qt::SizeFDiagCursor}, {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor},
    {32645, Qt::SizeVerCursor}, {32646, Qt::SizeAllCursor},  {32649, Qt::PointingHandCursor},
};

// Numbers outside the table show the arrow.
Qt::CursorShape NSCursorShape(std::uint32_t cursor) {
  for (const auto& [id, shape] : kNSCursorShapes)
    if (id == cursor) return shape;
  return Qt::ArrowCursor;
}

}  // namespace

const plat::ui::GradientBlend& NSPanelBlend() {
  static const plat::ui::GradientBlend blend{{0.0f, 0.4f, 0.6f, 1.0f}, {0.0f, 0.3f, 0.7f, 1.0f}};
  return blend;
}

// Answers for the innermost window alone. A parent whose child is painting gets null here, while
// NSGetDC would still find it.
plat::ui::DeviceContext* NSTreePaintSurface(NSWindowHandle hWnd) {
  NSTreePaint* paint = CurrentNSTreePaint();
  if (paint == nullptr || paint->stack.empty() || paint->stack.back()->hWnd != hWnd) return nullptr;
  return paint->stack.back()->dc.get();
}

plat::WindowRect NSGetPaintRect(NSWindowHandle hWnd) {
  NSTreePaintEntry* entry = NSTreeEntryOf(hWnd);
  return entry != nullptr ? entry->paintRect : plat::WindowRect{};
}

// Lends the surface of a window on the paint stack, usually a parent's to its child. The painter
// is shared, so until the release everything drawn lands in hWnd's coordinates. Releases must come
// in reverse order of borrowing and before the borrower's paint message returns, because each one
// undoes the painter's latest save().
plat::ui::DeviceContext* NSGetDC(NSWindowHandle hWnd) {
  NSTreePaint* paint = CurrentNSTreePaint();
  NSTreePaintEntry* entry = NSTreeEntryOf(hWnd);
  if (paint == nullptr || entry == nullptr) return nullptr;
  paint->painter->save();
  // Example: a root at (5, 5) on the painter and a window at (10, 20) in it map their origins to
  // (5, 5) and (15, 25). The difference (-10, -20) moves the clip from root to window coordinates.
  // The new clip replaces the child's, so the child can draw beyond its own rectangle.
  paint->painter->setTransform(entry->transform);
  // The clip is in root coordinates; the window's origin in them is its
  // transform's less the root's.
  paint->painter->setClipRect(entry->clip.translated(paint->base.map(QPoint(0, 0)) - entry->transform.map(QPoint(0, 0))));
  paint->borrowed.push_back(std::make_unique<plat::ui::DeviceContext>(*paint->painter));
  return paint->borrowed.back().get();
}

void NSReleaseDC(NSWindowHandle, plat::ui::DeviceContext* dc) {
  NSTreePaint* paint = CurrentNSTreePaint();
  if (paint == nullptr || dc == nullptr) return;
  const auto found = std::find_if(paint->borrowed.begin(), paint->borrowed.end(),
                                  [dc](const auto& held) { return held.get() == dc; });
  // A surface that was not borrowed, such as the one from NSTreePaintSurface, is left alone, so
  // the painter's saves stay balanced.
  if (found == paint->borrowed.end()) return;
  paint->borrowed.erase(found);
  paint->painter->restore();
}

plat::WindowRect NSClientRect(NSWindowHandle hWnd) {
  plat::WindowRect placed;
  if (!plat::GetWindowPlacementRect(hWnd, placed)) return {};
  return plat::WindowRect{0, 0, placed.width(), placed.height()};
}

// x and y are read as client coordinates and overwritten with the result; on false they are
// unchanged.
bool NSClientToScreen(NSWindowHandle hWnd, std::int32_t& x, std::int32_t& y) {
  plat::WindowRect window;
  if (!hWnd || !plat::GetWindowRect(hWnd, window)) return false;
  const NSWindowHandle root = NSRootOf(hWnd);
  const auto found = NSSurfaceWidgets().find(root);
  if (found == NSSurfaceWidgets().end()) {
    x += window.left;
    y += window.top;
    return true;
  }
  // The widget knows its real place on the screen, so the point is first expressed in the root's
  // coordinates, which are the widget's own.
  const QPoint at = found->second->mapToGlobal(NSOriginInRoot(hWnd, root) + QPoint(x, y));
  x = at.x();
  y = at.y();
  return true;
}

void NSPointerPosition(std::int32_t& x, std::int32_t& y) {
  const QPoint at = QCursor::pos();
  x = at.x();
  y = at.y();
}

bool NSSetWindowCursor(NSWindowHandle hWnd, std::uint32_t cursor) {
  if (!hWnd) return false;
  const auto found = NSSurfaceWidgets().find(NSRootOf(hWnd));
  if (found == NSSurfaceWidgets().end()) return false;
  found->second->setCursor(NSCursorShape(cursor));
  return true;
}

std::uint32_t NSWindowCursor(NSWindowHandle hWnd) {
  if (!hWnd) return 0;
  const auto found = NSSurfaceWidgets().find(NSRootOf(hWnd));
  if (found == NSSurfaceWidgets().end()) return 0;
  const Qt::CursorShape shown = found->second->cursor().shape();
  // Reverse lookup in the same table; a shape that is not in it gives 0.
  for (const auto& [id, shape] : kNSCursorShapes)
    if (shape == shown) return id;
  return 0;
}

// The erase flag is not used, since a tree paint fills the class background of each window it
// paints anyway.
void NSInvalidateRect(NSWindowHandle hWnd, const plat::WindowRect* rect, bool) {
  if (!hWnd || !plat::IsWindow(hWnd)) return;
  // Counted before the widget is looked up, so trees without a widget are counted too.
  ++NSInvalidations();
  const NSWindowHandle root = NSRootOf(hWnd);
  const auto found = NSSurfaceWidgets().find(root);
  if (found == NSSurfaceWidgets().end()) return;
  const plat::WindowRect area = rect != nullptr ? *rect : NSClientRect(hWnd);
  const QPoint origin = NSOriginInRoot(hWnd, root);
  found->second->update(QRect(origin + QPoint(area.left, area.top), QSize(area.width(), area.height())));
}

// Stores the line in root coordinates, where NSPaintWindowTree looks for it, and repaints at once.
// Example: a window 30 below its root's top with y 103 gives the root row 133 to 134.
void NSShowDragLine(NSWindowHandle window, std::int32_t y, std::int32_t left, std::int32_t right) {
  if (!window) return;
  const NSWindowHandle root = NSRootOf(window);
  const QPoint origin = NSOriginInRoot(window, root);
  // The old row has to be repainted before its record is overwritten, or it would stay on the
  // screen.
  NSHideDragLine(window);
  NSDragLines()[root] = plat::WindowRect{origin.x() + left, origin.y() + y, origin.x() + right, origin.y() + y + 1};
  plat::WindowRect row{left, y, right, y + 1};
  NSInvalidateRect(window, &row, false);
  NSUpdateWindow(window);
}

void NSHideDragLine(NSWindowHandle window) {
  if (!window) return;
  const NSWindowHandle root = NSRootOf(window);
  const auto found = NSDragLines().find(root);
  if (found == NSDragLines().end()) return;
  const plat::WindowRect line = found->second;
  // Removed before the repaint, which would otherwise draw the line again. The rectangle was
  // copied first because erasing invalidates found.
  NSDragLines().erase(found);
  NSInvalidateRect(root, &line, false);
  NSUpdateWindow(root);
}

bool NSDragLineOf(NSWindowHandle root, plat::WindowRect& line) {
  const auto found = NSDragLines().find(root);
  if (found == NSDragLines().end()) return false;
  line = found->second;
  return true;
}

// Calls repaint(), which redraws the whole widget before returning. During a tree paint it does
// nothing, as Qt does not allow a repaint inside a paint event; what NSInvalidateRect queued still
// comes later.
void NSUpdateWindow(NSWindowHandle hWnd) {
  if (!hWnd) return;
  const auto found = NSSurfaceWidgets().find(NSRootOf(hWnd));
  if (found != NSSurfaceWidgets().end() && found->second->isVisible() && CurrentNSTreePaint() == nullptr)
    found->second->repaint();
}

std::uint64_t NSInvalidationCount() { return NSInvalidations().load(); }

void NSRedrawParentArea(NSWindowHandle hWnd, const plat::WindowRect& screenRect, bool erase) {
  const NSWindowHandle parent = plat::GetParent(hWnd);
  // A window without a parent repaints its own client area instead, and screenRect is ignored.
  if (!parent) return NSRedrawItself(hWnd);
  // Copied because the conversion changes the rectangle in place.
  plat::WindowRect area = screenRect;
  ScreenRectToClient(parent, area);
  NSInvalidateRect(parent, &area, erase);
  NSUpdateWindow(parent);
}

void NSRedrawThroughParent(NSWindowHandle hWnd, bool erase) {
  plat::WindowRect screen;
  if (!plat::GetWindowRect(hWnd, screen)) return;
  NSRedrawParentArea(hWnd, screen, erase);
}

void NSRedrawItself(NSWindowHandle hWnd) {
  NSInvalidateRect(hWnd, nullptr, true);
  NSUpdateWindow(hWnd);
}

void NSPaintWindowTree(NSWindowHandle root, QPainter& painter, const plat::WindowRect* clip) {
  plat::WindowRect placed;
  if (!plat::GetWindowPlacementRect(root, placed)) return;
  NSTreePaint paint;
  paint.painter = &painter;
  paint.base = painter.transform();
  // Paints can nest, as when a dialog paints its controls' trees. The outer record is kept and put
  // back at the end; meanwhile the outer tree's windows cannot be found by the surface functions.
  NSTreePaint* outer = std::exchange(CurrentNSTreePaint(), &paint);
  QRect limit(0, 0, placed.width(), placed.height());
  if (clip != nullptr) limit &= QRect(clip->left, clip->top, clip->width(), clip->height());
  // The root stands at the painter's origin whatever its own place.
  PaintNSWindow(paint, root, QPoint(0, 0), limit);
  while (!paint.borrowed.empty()) NSReleaseDC(root, paint.borrowed.back().get());
  // Drawn after the tree so that no window covers it.
  if (const auto line = NSDragLines().find(root); line != NSDragLines().end()) {
    // Inverted, as a NOTXOR pen of the background colour leaves it.
    painter.save();
    painter.setClipRect(limit);
    painter.setCompositionMode(QPainter::RasterOp_NotSource);
    painter.fillRect(QRect(line->second.left, line->second.top, line->second.width(), 1), Qt::black);
    painter.restore();
  }
  CurrentNSTreePaint() = outer;
}

QImage NSRenderWindow(NSWindowHandle root, qreal scale) {
  plat::WindowRect placed;
  if (!plat::GetWindowPlacementRect(root, placed) || placed.width() <= 0 || placed.height() <= 0) return {};
  // The image has size times scale pixels, and the pixel ratio lets the windows keep drawing in
  // their own units: 200 x 100 at scale 1.5 gives 300 x 150 pixels.
  QImage image(QSize(placed.width(), placed.height()) * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  NSPaintWindowTree(root, painter);
  // The painter has to let go of the image before it is returned.
  painter.end();
  return image;
}

CNSSurfaceWidget::CNSSurfaceWidget(NSWindowHandle root, QWidget* parent) : QWidget(parent), m_hRoot(root) {
  // A second widget for the same root takes over the entry.
  NSSurfaceWidgets()[root] = this;
  // Without tracking Qt reports moves only while a button is down, and the cursor would not follow
  // the windows under the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  plat::WindowRect placed;
  if (plat::GetWindowPlacementRect(root, placed)) resize(placed.width(), placed.height());
}

CNSSurfaceWidget::~CNSSurfaceWidget() {
  const auto found = NSSurfaceWidgets().find(m_hRoot);
  // The entry may belong to a newer widget for this root by now, and that one must stay
  // registered.
  if (found != NSSurfaceWidgets().end() && found->second == this) NSSurfaceWidgets().erase(found);
}

void CNSSurfaceWidget::paintEvent(QPaintEvent* event) {
  // Through an image, so that controls can read what their parent painted under them.
  const QRect area = event->rect();
  const qreal ratio = devicePixelRatioF();
  // The buffer covers the whole widget so that tree coordinates need no shift, though just the
  // exposed area is painted and copied.
  QImage buffer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  buffer.setDevicePixelRatio(ratio);
  buffer.fill(palette().window().color());
  {
    QPainter offscreen(&buffer);
    const plat::WindowRect clip{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    NSPaintWindowTree(m_hRoot, offscreen, &clip);
  }
  QPainter painter(this);
  // The source rectangle counts image pixels: at ratio 2 the area (10, 20) of 30 x 40 is read from
  // (20, 40) with 60 x 80.
  painter.drawImage(area, buffer, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

bool CNSSurfaceWidget::event(QEvent* event) {
  // Qt asks this before it tries shortcuts; accepting makes the key arrive as an ordinary key
  // press.
  if (event->type() == QEvent::ShortcutOverride) {
    // An edit with the focus takes its editing keys before the menus' shortcuts.
    const NSWindowHandle target = NSGetFocus();
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
    // Plain keys count as editing keys, but with Ctrl just A, the left and right arrows, Home and
    // End do. Ctrl+C, for example, stays with the shortcuts.
    const bool editing = !ctrl || key->key() == Qt::Key_A || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                         key->key() == Qt::Key_Home || key->key() == Qt::Key_End;
    if (editing && NSInTree(target, m_hRoot) && plat::IsWindowEnabled(target) &&
        (plat::SendMessage(target, WM_NS_GETDLGCODE, 0, 0) & NS_DLGC_HASSETSEL) != 0) {
      event->accept();
      return true;
    }
  }
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const NSWindowHandle tool = NSWindowAt(m_hRoot, help->pos(), QPoint(0, 0));
    const std::u16string text = NSToolTipTextAt(tool);
    if (text.empty()) {
      // The pointer may have come from a window with a tooltip, whose text must not linger.
      QToolTip::hideText();
      return true;
    }
    // At the pointer, unless the tooltip's holder placed it (TTN_SHOW).
    QPoint at = help->globalPos();
    plat::WindowRect placed, root;
    if (NSToolTipShowing(tool, placed) && plat::GetWindowRect(m_hRoot, root))
      at = mapToGlobal(QPoint(placed.left - root.left, placed.top - root.top));
    const QString shown = QString::fromStdU16String(text);
    QToolTip::showText(at, shown, this);
    // The tooltip window's own text is what it says (as a tooltip window's
    // text is on the platform), so that another client (a screen reader,
    // the tests' X client) can read it.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible()) window->setWindowTitle(shown);
    return true;
  }
  return QWidget::event(event);
}

// Sends one mouse message in the target's client coordinates. The window holding the capture is
// the target even when the pointer is elsewhere, provided it belongs to this tree.
void CNSSurfaceWidget::SendMouse(plat::MessageId message, QMouseEvent* event, plat::WParam keys) {
  const QPoint point = event->position().toPoint();
  NSWindowHandle target = plat::GetCapture();
  if (!NSInTree(target, m_hRoot)) target = NSWindowAt(m_hRoot, point, QPoint(0, 0));
  if (!target || !plat::IsWindowEnabled(target)) return;
  if (message == kNSMouseMove) {
    std::uint32_t cursor = 0, brush = 0, colour = 0;
    // The class cursor goes first, so that a cursor the window sets while handling the move wins.
    if (GetNSClassLook(plat::GetClassName(target), cursor, brush, colour)) setCursor(NSCursorShape(cursor));
  }
  const QPoint client = point - NSOriginInRoot(target, m_hRoot);
  // x goes in the low 16 bits and y in the high 16. With the capture held a coordinate can be
  // negative, so receivers must read each half as signed: (5, -3) becomes 0xFFFD0005.
  const plat::LParam lParam = static_cast<plat::LParam>((std::uint32_t(std::uint16_t(client.x()))) |
                                                        (std::uint32_t(std::uint16_t(client.y())) << 16));
  (void)plat::SendMessage(target, message, keys, lParam);
}

void CNSSurfaceWidget::mousePressEvent(QMouseEvent* event) {
  // Gives Qt's focus to the widget so that key events arrive here. Which window gets them is
  // decided by NSGetFocus.
  setFocus(Qt::MouseFocusReason);
  if (event->button() == Qt::LeftButton) SendMouse(kNSLeftDown, event, kNSLeftKey);
  if (event->button() == Qt::RightButton) SendMouse(kNSRightDown, event, kNSRightKey);
}

void CNSSurfaceWidget::mouseMoveEvent(QMouseEvent* event) {
  // The left button is the one reported; a drag with the right button alone sends 0.
  SendMouse(kNSMouseMove, event, (event->buttons() & Qt::LeftButton) != 0 ? kNSLeftKey : 0);
}

void CNSSurfaceWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SendMouse(kNSLeftUp, event, 0);
  if (event->button() == Qt::RightButton) SendMouse(kNSRightUp, event, 0);
}

// Qt sends this in place of the second press, so the window gets the double-click message instead
// of another button-down.
void CNSSurfaceWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) SendMouse(kNSLeftDouble, event, kNSLeftKey);
}

void CNSSurfaceWidget::keyPressEvent(QKeyEvent* event) {
  // Stored before anything is sent, so that a window handling the key already sees the new Ctrl
  // and Shift state.
  NSSetAsyncKeyState({(event->modifiers() & Qt::ControlModifier) != 0, (event->modifiers() & Qt::ShiftModifier) != 0});
  const NSWindowHandle target = NSGetFocus();
  if (!NSInTree(target, m_hRoot) || !plat::IsWindowEnabled(target)) {
    // Keys not meant for this tree go to Qt's default handling, which can pass them on to the
    // parent widget.
    QWidget::keyPressEvent(event);
    return;
  }
  if (const std::uint32_t vk = NSVirtualKeyOf(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0); vk != 0)
    (void)plat::SendMessage(target, kNSKeyDown, vk, 0);
  // What the key types, Ctrl combinations apart (they are commands).
  if ((event->modifiers() & Qt::ControlModifier) == 0 && plat::IsWindow(target)) {
    // One message per UTF-16 unit; a character outside the basic plane arrives as two.
    for (const QChar c : event->text()) (void)plat::SendMessage(target, kNSChar, c.unicode(), 0);
  }
}

void CNSSurfaceWidget::keyReleaseEvent(QKeyEvent* event) {
  NSSetAsyncKeyState({(event->modifiers() & Qt::ControlModifier) != 0, (event->modifiers() & Qt::ShiftModifier) != 0});
  QWidget::keyReleaseEvent(event);
}

void NSSetFocus(NSWindowHandle hWnd) { NSFocusWindow() = hWnd; }
NSWindowHandle NSGetFocus() {
  NSWindowHandle& focus = NSFocusWindow();
  if (focus && !plat::IsWindow(focus)) focus = {};
  return focus;
}
NSKeyModifiers NSAsyncKeyState() { return NSModifiers(); }
void NSSetAsyncKeyState(NSKeyModifiers modifiers) { NSModifiers() = modifiers; }

// keypad matters for digits, plus and minus. Examples: 7 is 0x37 on the main row and 0x67 on the
// keypad, and F5 is 0x70 + 4 = 0x74.
std::uint32_t NSVirtualKeyOf(int qtKey, bool keypad) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return std::uint32_t('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return keypad ? std::uint32_t(0x60 + (qtKey - Qt::Key_0))
                                                              : std::uint32_t('0' + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return std::uint32_t(0x70 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Menu: return 0x5D;
    // Off the keypad, plus shares its code with the equal sign, as both name the same key.
    case Qt::Key_Plus: return keypad ? 0x6B : 0xBB;
    case Qt::Key_Minus: return keypad ? 0x6D : 0xBD;
    case Qt::Key_Equal: return 0xBB;
    default: return 0;
  }
}

}  // namespace kvshx
