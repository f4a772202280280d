#include "kvshx/shell/window/NSButton.h"

#include "kvshx/shell/ShellFiles.h"
#include "platform/messages/Messages.h"

namespace kvshx {
namespace {

constexpr plat::WParam kButtonLeftOnly = 0x0001;  // MK_LBUTTON
constexpr std::int32_t kLeaveMargin = 2;
constexpr std::uint32_t kLeaveWaitMs = 100;

// The pointer in client coordinates, from the mouse message.
void ButtonPointer(plat::LParam lParam, std::int32_t& x, std::int32_t& y) {
  x = static_cast<std::int16_t>(static_cast<std::uint32_t>(lParam) & 0xFFFF);
  y = static_cast<std::int16_t>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF);
}

}  // namespace

void CNSButton::Enable(bool enable) {
  if (!m_hWnd) return;
  m_nState = enable ? kNormal : kDisabled;
  (void)plat::EnableWindow(m_hWnd, enable);
}

plat::LResult CNSButton::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                    plat::LParam lParam) {
  switch (message) {
    case plat::WM_MOUSEMOVE: {
      if ((wParam & 0xFFFF) == kButtonLeftOnly) return 0;
      if (!m_bCaptured) {
        (void)plat::SetCapture(hWnd);
        m_bCaptured = true;
        m_nState = m_pImages[kHover] != nullptr ? kHover : kPressed;
        return 0;
      }
      std::int32_t x = 0;
      std::int32_t y = 0;
      ButtonPointer(lParam, x, y);
      plat::WindowRect client;
      if (plat::GetWindowPlacementRect(hWnd, client) && x >= kLeaveMargin && y >= kLeaveMargin &&
          x < client.width() - kLeaveMargin && y < client.height() - kLeaveMargin) {
        return 0;
      }
      (void)plat::ReleaseCapture();
      m_bCaptured = false;
      m_nState = kNormal;
      WaitPumping(kLeaveWaitMs, true);
      return 0;
    }
    case plat::WM_LBUTTONDOWN:
      if (!m_hWnd) return 0;
      if (m_bCaptured) (void)plat::ReleaseCapture();
      (void)plat::SetCapture(hWnd);
      m_bCaptured = true;
      m_nState = kPressed;
      return 0;
    case plat::WM_LBUTTONUP:
      if (!m_hWnd) return 1;
      (void)plat::ReleaseCapture();
      m_bCaptured = false;
      m_nState = kNormal;
      if (m_Click.IsBound()) {
        (void)m_Click.Invoke();
        return 0;
      }
      return 1;
    default:
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
