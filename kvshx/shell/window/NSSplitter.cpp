/*
 * Runs the drag of a horizontal splitter bar and paints its edges. A press captures the mouse and
 * fixes an offset; each later client y plus that offset is the bar's middle in the parent's
 * coordinates, used for the drag line and for the message sent at release. The bar does not move
 * itself: the parent is told the new y.
 */
#include "kvshx/shell/window/NSSplitter.h"

#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/SystemColors.h"

namespace kvshx {
namespace {

std::int32_t SplitterMouseY(plat::LParam lParam) { return plat::ui::PointYOf(lParam); }

std::int32_t ScreenTop(NSWindowHandle hWnd) {
  plat::WindowRect rect;
  return plat::GetWindowRect(hWnd, rect) ? rect.top : 0;
}

}  // namespace

// Without a window this returns before storing the flag, so call it once the window exists. The
// cursor is set on the window class, not on this one splitter.
void CNSSplitter::SetResizeCursor(bool resizable) {
  if (!m_hWnd) return;
  m_bResizable = resizable;
  SetNSClassCursor(plat::GetClassName(m_hWnd), resizable ? 32645 : 32512);
}

namespace {

// The drag line across the splitter's width, in the parent's coordinates.
void ShowSplitterLine(NSWindowHandle hWnd, std::int32_t y) {
  plat::WindowRect place;
  if (!plat::GetWindowPlacementRect(hWnd, place)) return;
  NSShowDragLine(plat::GetParent(hWnd), y, place.left, place.right);
}

// Light and highlight rows at the top, shadow and dark shadow at the bottom, button face between.
void PaintSplitterFace(NSWindowHandle hWnd) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSClientRect(hWnd);
  const auto row = [&](std::int32_t y, int colour) {
    if (y < 0 || y >= client.height()) return;
    dc->FillSolidRect(plat::ui::Rect{0, y, client.width(), y + 1}, plat::ui::GetSysColor(colour));
  };
  // On a low bar the later rows win: at height 2 the two shadows replace both light rows.
  row(0, plat::ui::COLOR_3DLIGHT);
  row(1, plat::ui::COLOR_3DHIGHLIGHT);
  row(client.height() - 2, plat::ui::COLOR_3DSHADOW);
  row(client.height() - 1, plat::ui::COLOR_3DDKSHADOW);
}

}  // namespace

plat::LResult CNSSplitter::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                      plat::LParam lParam) {
  switch (message) {
    case plat::WM_LBUTTONDOWN: {
      if (!m_bResizable) return 0;
      (void)plat::SetCapture(hWnd);
      m_bDragging = true;
      plat::WindowRect client;
      const std::int32_t height = plat::GetWindowPlacementRect(hWnd, client) ? client.height() : 0;
      const std::int32_t y = SplitterMouseY(lParam);
      // Example: height 6, bar top 100 below the parent's top, press at y 2: 3 - 2 + 100 = 101, so
      // the line starts at 103, the bar's middle. A move to y 12 puts it at 113.
      m_nGrabOffset = height / 2 - y - ScreenTop(plat::GetParent(hWnd)) + ScreenTop(hWnd);
      m_nLineY = m_nGrabOffset + y;
      ShowSplitterLine(hWnd, m_nLineY);
      return 0;
    }
    case plat::WM_MOUSEMOVE:
      if (m_bDragging && (wParam & 0x0001) != 0) {
        m_nLineY = m_nGrabOffset + SplitterMouseY(lParam);
        ShowSplitterLine(hWnd, m_nLineY);
      }
      return 0;
    // Losing the capture cancels the drag: the line goes and no move is reported.
    case WM_NS_CAPTURECHANGED:
      m_bDragging = false;
      NSHideDragLine(plat::GetParent(hWnd));
      return 0;
    case plat::WM_PAINT:
      PaintSplitterFace(hWnd);
      return 0;
    case plat::WM_LBUTTONUP: {
      // Read before it is cleared, since a release that ends no drag must report nothing.
      const bool wasDragging = m_bDragging;
      m_bDragging = false;
      if (!m_bResizable || !wasDragging) return 0;
      (void)plat::ReleaseCapture();
      NSHideDragLine(plat::GetParent(hWnd));
      const NSWindowHandle parent = plat::GetParent(hWnd);
      if (parent) {
        (void)plat::SendMessage(parent, WM_SV_SPLITTER_MOVED,
                                static_cast<plat::WParam>(m_nGrabOffset + SplitterMouseY(lParam)), 0);
      }
      return 0;
    }
    default:
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
