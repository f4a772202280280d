/*
 * Drives a picture button from raw mouse messages and paints it. Mouse messages change the state
 * and the capture, then ask for a repaint, and Paint picks the picture of the state it finds.
 * Holding the capture is what lets the button notice the pointer leaving, so m_bCaptured has to
 * follow each SetCapture and ReleaseCapture. The background comes from a crop cut in Move or,
 * without one, from a gradient.
 */
#include "kvshx/shell/window/NSButton.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/image/Draw.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"

namespace kvshx {
namespace {

constexpr plat::WParam kButtonLeftOnly = 0x0001;  // MK_LBUTTON
constexpr std::int32_t kLeaveMargin = 2;
constexpr std::uint32_t kLeaveWaitMs = 100;

// The pointer in client coordinates, from the mouse message.
void ButtonPointer(plat::LParam lParam, std::int32_t& x, std::int32_t& y) {
  // The halves are read as signed 16-bit numbers because a captured pointer can be left of or
  // above the button: 0xFFFB means -5, not 65531.
  x = static_cast<std::int16_t>(static_cast<std::uint32_t>(lParam) & 0xFFFF);
  y = static_cast<std::int16_t>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF);
}

// The colour the surface shows at a point of the painter's coordinates; false when it cannot be read.
bool ButtonSurfacePixel(QPainter& painter, QPoint at, std::uint32_t& argb) {
  auto* image = dynamic_cast<QImage*>(painter.device());
  // Only a QImage can be read back; on another paint device the caller keeps the colours it has.
  if (image == nullptr) return false;
  // Painter coordinates become image pixels. With an offset of (10, 20) and a pixel ratio of 2,
  // the point (0, 0) is read at (20, 40).
  const QPoint device = (painter.transform().map(QPointF(at)) * image->devicePixelRatio()).toPoint();
  if (!image->rect().contains(device)) return false;
  // The alpha is forced to opaque so that the gradient made from this colour covers what lies
  // below.
  argb = image->pixel(device) | 0xFF000000u;
  return true;
}

}  // namespace

void CNSButton::Enable(bool enable) {
  if (!m_hWnd) return;
  m_nState = enable ? kNormal : kDisabled;
  (void)plat::EnableWindow(m_hWnd, enable);
  if (!m_pBackCrop && m_nBackMode == 0) {
    NSRedrawThroughParent(m_hWnd, false);
  } else {
    NSRedrawItself(m_hWnd);
  }
}

// Chooses the redraw path as Redraw does, but passes false to NSRedrawThroughParent where Redraw
// passes true.
void CNSButton::Repaint() {
  if (!m_hWnd) return;
  if (!m_pBackCrop && m_nBackMode == 0) {
    NSRedrawThroughParent(m_hWnd, false);
  } else {
    NSRedrawItself(m_hWnd);
  }
}

void CNSButton::Redraw() {
  if (!m_hWnd) return;
  if (!m_pBackCrop && m_nBackMode == 0) {
    NSRedrawThroughParent(m_hWnd, true);
  } else {
    NSRedrawItself(m_hWnd);
  }
}

void CNSButton::SetBackgroundColour(std::uint32_t argb) {
  m_clrTop = argb;
  m_clrBottom = argb;
  // Mode 2 keeps Paint from replacing these colours with sampled ones.
  m_nBackMode = 2;
}

// To get two different colours, call this after SetBackgroundColour, which sets both.
void CNSButton::SetBottomColour(std::uint32_t argb) { m_clrBottom = argb; }

void CNSButton::Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t backOffset) {
  if (m_hWnd) (void)plat::MoveWindow(m_hWnd, x, y, width, height, true);
  m_nBackOffsetY = backOffset;
  const std::size_t state = static_cast<std::size_t>(std::clamp(m_nState, 0, 3));
  // The picture of the present state decides. Without it, or with an empty size, the window has
  // moved but an earlier crop stays as it was.
  if (m_pImages[state] == nullptr || width <= 0 || height <= 0) return;
  m_pBackCrop = plat::Bitmap::Create(std::uint32_t(width), std::uint32_t(height), plat::PixelFormat::Argb32);
  if (m_pBackCrop && m_pBackImage != nullptr) {
    plat::DrawOptions options;
    options.interpolation = plat::InterpolationMode::HighQualityBilinear;
    (void)plat::DrawImage(*m_pBackCrop, plat::ImageRect{0, 0, width, height}, *m_pBackImage,
                          plat::ImageRectF{0, float(backOffset), float(width), float(height)}, options);
  }
  if (m_hWnd) NSRedrawItself(m_hWnd);
}

void CNSButton::Paint(NSWindowHandle hWnd) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  const plat::Bitmap* picture = m_pImages[static_cast<std::size_t>(std::clamp(m_nState, 0, 3))];
  if (dc == nullptr || picture == nullptr) return;
  plat::ui::Graphics g(dc->painter());
  g.SetInterpolationMode(plat::InterpolationMode::HighQualityBilinear);
  const plat::WindowRect client = NSClientRect(hWnd);
  const plat::ui::RectF whole{0, 0, float(client.width()), float(client.height())};
  if (m_pBackCrop) {
    g.DrawImage(*m_pBackCrop, whole);
    // With a crop the picture is stretched to the client area; without one it is drawn at its
    // natural size further down.
    g.DrawImage(*picture, whole);
    return;
  }
  // Sampling has to come before the gradient, which covers these very pixels. A corner that cannot
  // be read leaves the last colour in use.
  if (m_nBackMode == 1) {
    // What the parent painted under the button's top and bottom left corners.
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    if (ButtonSurfacePixel(dc->painter(), QPoint(0, 0), top)) m_clrTop = top;
    if (ButtonSurfacePixel(dc->painter(), QPoint(0, std::max(client.height() - 1, 0)), bottom)) m_clrBottom = bottom;
  }
  const plat::ui::RectF natural{0, 0, float(picture->Width()), float(picture->Height())};
  g.FillVerticalGradient(natural, m_clrTop, m_clrBottom, NSPanelBlend());
  g.DrawImage(*picture, natural);
}

plat::LResult CNSButton::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                    plat::LParam lParam) {
  switch (message) {
    case plat::WM_MOUSEMOVE: {
      // The whole low word is compared, so this holds for the left button alone; with Ctrl held as
      // well the value is 9 and the move is handled.
      if ((wParam & 0xFFFF) == kButtonLeftOnly) return 0;
      if (!m_bCaptured) {
        (void)plat::SetCapture(hWnd);
        m_bCaptured = true;
        m_nState = m_pImages[kHover] != nullptr ? kHover : kPressed;
        Repaint();
        return 0;
      }
      std::int32_t x = 0;
      std::int32_t y = 0;
      ButtonPointer(lParam, x, y);
      plat::WindowRect client;
      // In a client area 100 pixels wide, x from 2 to 97 counts as inside. If the rectangle cannot
      // be had, the pointer is taken to have left.
      if (plat::GetWindowPlacementRect(hWnd, client) && x >= kLeaveMargin && y >= kLeaveMargin &&
          x < client.width() - kLeaveMargin && y < client.height() - kLeaveMargin) {
        return 0;
      }
      (void)plat::ReleaseCapture();
      // The capture and state are settled before the wait, because messages handled during it can
      // enter this procedure again. Repaint then shows whatever state holds by that time.
      m_bCaptured = false;
      m_nState = kNormal;
      WaitPumping(kLeaveWaitMs, true);
      Repaint();
      return 0;
    }
    case plat::WM_LBUTTONDOWN:
      if (!m_hWnd) return 0;
      if (m_bCaptured) (void)plat::ReleaseCapture();
      (void)plat::SetCapture(hWnd);
      m_bCaptured = true;
      m_nState = kPressed;
      Repaint();
      return 0;
    case plat::WM_LBUTTONUP:
      if (!m_hWnd) return 1;
      (void)plat::ReleaseCapture();
      m_bCaptured = false;
      m_nState = kNormal;
      Repaint();
      if (m_Click.IsBound()) {
        (void)m_Click.Invoke();
        return 0;
      }
      return 1;
    case plat::WM_PAINT:
      Paint(hWnd);
      return 0;
    default:
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
