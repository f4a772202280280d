#include "kvshx/shell/window/NSSplitter.h"

#include "platform/messages/Messages.h"

namespace kvshx {
namespace {

std::int32_t SplitterMouseY(plat::LParam lParam) {
  return static_cast<std::int16_t>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF);
}

std::int32_t ScreenTop(NSWindowHandle hWnd) {
  plat::WindowRect rect;
  return plat::GetWindowRect(hWnd, rect) ? rect.top : 0;
}

}  // namespace

void CNSSplitter::SetResizeCursor(bool resizable) {
  if (!m_hWnd) return;
  m_bResizable = resizable;
  SetNSClassCursor(plat::GetClassName(m_hWnd), resizable ? 32645 : 32512);
}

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
      m_nGrabOffset = height / 2 - y - ScreenTop(plat::GetParent(hWnd)) + ScreenTop(hWnd);
      m_nLineY = m_nGrabOffset + y;
      return 0;
    }
    case plat::WM_MOUSEMOVE:
      if (m_bDragging && (wParam & 0x0001) != 0) m_nLineY = m_nGrabOffset + SplitterMouseY(lParam);
      return 0;
    case WM_NS_CAPTURECHANGED:
      m_bDragging = false;
      return 0;
    case plat::WM_LBUTTONUP: {
      const bool wasDragging = m_bDragging;
      m_bDragging = false;
      if (!m_bResizable || !wasDragging) return 0;
      (void)plat::ReleaseCapture();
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
