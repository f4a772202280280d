#pragma once
// How the framework's windows reach the screen: a tree of windows of the
// platform's window table (a panel and its controls) is painted onto one
// QPainter, each window with WM_PAINT in turn, parent before children,
// children in creation order, each clipped to its own rectangle and to its
// parent's; hidden windows and their children are skipped. A panel shown on
// screen stands in one widget (CNSSurfaceWidget), which also turns the
// mouse into WM_LBUTTONDOWN / WM_MOUSEMOVE / WM_LBUTTONUP in the client
// coordinates of the window under the pointer (or of the one holding the
// capture) and shows the class cursor of that window.
//
// During a window's WM_PAINT, NSBeginPaint (NSDialog.h) gives its surface
// and NSGetPaintRect the part to paint; NSGetDC / NSReleaseDC give the
// surface of another window of the tree being painted (a label draws on
// its parent's), in that window's coordinates. Outside a paint they give
// null, and a control paints nothing.
//
// Invalidation: NSInvalidateRect marks a part of a window for painting
// (the widget showing its tree repaints it at the next turn of the loop:
// the widget of the nearest of the window and its parents that stands in
// one, so a tree whose root is a child of another program window, as a
// folder view is of its browser's, is repainted in its own widget; keys
// and the mouse capture reach the windows of that tree the same way);
// NSUpdateWindow paints what is marked at once. Without a widget (a panel
// rendered offscreen) they only count (NSInvalidationCount).
#include <QImage>
#include <QWidget>
#include <cstdint>

#include "kvshx/shell/window/NSWindow.h"

class QPainter;

namespace plat::ui {
class DeviceContext;
struct GradientBlend;
}

namespace kvshx {

[[nodiscard]] plat::WindowRect NSGetPaintRect(NSWindowHandle hWnd);
// The surface of the window whose WM_PAINT the tree paint is in (what
// NSBeginPaint gives for a window that is no dialog).
[[nodiscard]] plat::ui::DeviceContext* NSTreePaintSurface(NSWindowHandle hWnd);
[[nodiscard]] plat::ui::DeviceContext* NSGetDC(NSWindowHandle hWnd);
void NSReleaseDC(NSWindowHandle hWnd, plat::ui::DeviceContext* dc);

// rect in the window's client coordinates; null = the whole client area.
void NSInvalidateRect(NSWindowHandle hWnd, const plat::WindowRect* rect, bool erase);
void NSUpdateWindow(NSWindowHandle hWnd);
[[nodiscard]] std::uint64_t NSInvalidationCount();

// The controls' two ways of repainting: the area of the parent under the
// control (its window rectangle in the parent's client coordinates), and
// the control's own client area.
void NSRedrawThroughParent(NSWindowHandle hWnd, bool erase);
void NSRedrawParentArea(NSWindowHandle hWnd, const plat::WindowRect& screenRect, bool erase);
void NSRedrawItself(NSWindowHandle hWnd);

// The client size of a framework window (its placement's size).
[[nodiscard]] plat::WindowRect NSClientRect(NSWindowHandle hWnd);

// A point of a window's client area (x, y) in the coordinates of the real
// screen, for a popup opened at it: through the widget its tree stands in
// (the window table's screen rectangles only place windows within their
// root, not where that widget is on the screen). A tree shown in no widget
// keeps the table's coordinates. False for no window.
bool NSClientToScreen(NSWindowHandle hWnd, std::int32_t& x, std::int32_t& y);
// The pointer's place on the real screen (the desktop's GetCursorPos).
void NSPointerPosition(std::int32_t& x, std::int32_t& y);
// The desktop's SetCursor from a window's WM_MOUSEMOVE: the surface widget
// its tree stands in shows that cursor (an IDC_* number) until the pointer
// next moves, when the class cursor of the window under it comes first
// and the window may set its own again. False when the tree stands in no
// widget. NSWindowCursor: the IDC_* number that widget shows (0: none).
bool NSSetWindowCursor(NSWindowHandle hWnd, std::uint32_t cursor);
[[nodiscard]] std::uint32_t NSWindowCursor(NSWindowHandle hWnd);

// Paints the tree of `root` with the root's top-left corner at the
// painter's origin; `clip` (root coordinates) limits what is painted.
void NSPaintWindowTree(NSWindowHandle root, QPainter& painter, const plat::WindowRect* clip = nullptr);
// The tree painted into a new image of the root's size times `scale`.
[[nodiscard]] QImage NSRenderWindow(NSWindowHandle root, qreal scale = 1.0);

// A splitter's drag line: one inverted row of `window` (its client
// coordinates) from left to right, drawn over the tree until hidden;
// showing it again moves it.
void NSShowDragLine(NSWindowHandle window, std::int32_t y, std::int32_t left, std::int32_t right);
void NSHideDragLine(NSWindowHandle window);
// The line shown over a root's tree (root coordinates); false when none.
[[nodiscard]] bool NSDragLineOf(NSWindowHandle root, plat::WindowRect& line);

// The panels' gradient: factors 0, 0.4, 0.6, 1 at positions 0, 0.3, 0.7, 1.
[[nodiscard]] const plat::ui::GradientBlend& NSPanelBlend();

// The keyboard focus of the windowed layer (the thread's): the window the
// keys of a surface go to (WM_KEYDOWN, then WM_CHAR for what the key types).
// A click gives it to the window under the pointer.
void NSSetFocus(NSWindowHandle hWnd);
[[nodiscard]] NSWindowHandle NSGetFocus();
// What a window with the focus asks of the keyboard (WM_GETDLGCODE): an
// edit answers DLGC_HASSETSEL, and its editing keys (Ctrl+A, Delete, the
// arrows) reach it before any shortcut of the window around the surface.
inline constexpr plat::MessageId WM_NS_GETDLGCODE = 0x0087;
inline constexpr plat::LResult NS_DLGC_HASSETSEL = 0x0008, NS_DLGC_WANTCHARS = 0x0080;
// Ctrl and Shift as the last key event of a surface left them (the
// desktop's GetAsyncKeyState); the tests set them as a keyboard would.
struct NSKeyModifiers {
  bool ctrl = false;
  bool shift = false;
};
[[nodiscard]] NSKeyModifiers NSAsyncKeyState();
void NSSetAsyncKeyState(NSKeyModifiers modifiers);
// The desktop's virtual-key code of a key of Qt (0 for none it knows).
[[nodiscard]] std::uint32_t NSVirtualKeyOf(int qtKey, bool keypad);

class CNSSurfaceWidget : public QWidget {
 public:
  explicit CNSSurfaceWidget(NSWindowHandle root, QWidget* parent = nullptr);
  ~CNSSurfaceWidget() override;
  [[nodiscard]] NSWindowHandle Root() const { return m_hRoot; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void SendMouse(plat::MessageId message, QMouseEvent* event, plat::WParam keys);
  NSWindowHandle m_hRoot;
};

}  // namespace kvshx
