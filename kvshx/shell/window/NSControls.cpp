/*
 * Implements the small controls of the panels: label, text, image, frame and tooltip, plus helpers
 * for track bars. The first four keep their content in members and draw it when the paint message
 * arrives, so a setter stores the value and then asks for a redraw. The label differs in drawing
 * on its parent's surface where it can, which is why its changes are redrawn through the parent.
 * Tooltips paint nothing here: they record texts by window handle in a process-wide table, guarded
 * by one mutex, which the look-up functions at the end consult.
 */
#include "kvshx/shell/window/NSControls.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <mutex>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Notify.h"

namespace kvshx {
namespace {

// The same number as WM_PAINT.
constexpr plat::MessageId kNSControlPaint = 0x000F;
constexpr std::uint32_t kNSNoClip = 0x0100;     // DT_NOCLIP
constexpr std::uint32_t kNSWordBreak = 0x0010;  // DT_WORDBREAK

plat::ui::RectF ToGraphicsRect(const plat::WindowRect& r) {
  // The source rectangle holds edges and the target a size: left 10 and right 50 become x 10 and
  // width 40.
  return plat::ui::RectF{float(r.left), float(r.top), float(r.width()), float(r.height())};
}

std::string NSUtf8(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString();
}

// The tooltips' tools, process-wide, for the surface widget's look-up.
std::mutex& NSToolTipLock() {
  // Guards NSToolTipOwners. It is not recursive, so code that holds it must not call a function
  // that takes it.
  static std::mutex lock;
  return lock;
}
std::map<std::uint64_t, const CNSToolTip*>& NSToolTipOwners() {
  // Maps a tool's window handle to the tooltip that serves it. The pointers do not own anything; a
  // tooltip has to take its entries out before it goes, as its destructor does.
  static std::map<std::uint64_t, const CNSToolTip*> owners;
  return owners;
}

void RegisterNSToolTipClass() {
  static std::once_flag once;
  // The class name is shared by the whole process, so it is registered once however many tooltips
  // are created.
  std::call_once(once, [] { (void)plat::RegisterClass(plat::WindowClass{"tooltips_class32", {}, false}); });
}

}  // namespace

// --- Label -----------------------------------------------------------------------

namespace {
constexpr std::u16string_view kLabelFace = u"Verdana";
}  // namespace

void CNSLabel::SetText(std::u16string_view text) {
  CopyNSField(m_szText, text);
  // The text is painted on the parent's surface, so the parent has to repaint to remove the old
  // text from under the new one.
  if (m_hWnd) NSRedrawThroughParent(m_hWnd, true);
}

void CNSLabel::Move() {
  // The owner fills m_rcLayout first, and this brings the window into line with it. Fractions are
  // cut for the window, 10.7 becoming 10, while painting uses the exact values.
  if (!m_hWnd) return;
  (void)plat::MoveWindow(m_hWnd, std::int32_t(m_rcLayout.x), std::int32_t(m_rcLayout.y),
                         std::int32_t(m_rcLayout.width), std::int32_t(m_rcLayout.height), true);
  NSRedrawThroughParent(m_hWnd, true);
}

float CNSLabel::LineSpacing() const { return plat::ui::TextLineSpacing(kLabelFace, m_fFontSize, m_nFontStyle); }

void CNSLabel::PaintOnParent() {
  const NSWindowHandle parent = plat::GetParent(m_hWnd);
  // The parent's surface is preferred, and there the layout rectangle can be used as it stands,
  // being in parent coordinates.
  NSWindowHandle surface = parent ? parent : m_hWnd;
  plat::ui::DeviceContext* dc = NSGetDC(surface);
  const plat::ui::RectF inParent{m_rcLayout.x, m_rcLayout.y, m_rcLayout.width, m_rcLayout.height};
  plat::ui::RectF layout = inParent;
  plat::WindowRect placed;
  if (dc == nullptr && parent && plat::GetWindowPlacementRect(m_hWnd, placed)) {
    // A parent that is no window of the painted tree (a dialog of a
    // template, which paints its framework controls after its own
    // background): the label draws on its own surface, where the parent's
    // lies under it.
    surface = m_hWnd;
    dc = NSGetDC(surface);
    // Moves the layout from parent to own coordinates: with x at 30.5 and the window placed at 30,
    // the label is drawn from 0.5.
    layout.x -= float(placed.left);
    layout.y -= float(placed.top);
  }
  if (dc == nullptr) return;
  plat::ui::Graphics g(dc->painter());
  switch (m_nBackMode) {
    case kSolid: g.FillRectangle(m_clrBack1, layout); break;
    case kPicture:
      if (m_pBackImage != nullptr) {
        g.SetInterpolationMode(plat::InterpolationMode::HighQualityBicubic);
        g.DrawImage(*m_pBackImage, layout);
      }
      break;
    case kTexture:
      // The piece of the parent's picture under the label, so the picture shows through.
      if (m_pBackImage != nullptr) g.FillTexture(layout, *m_pBackImage, inParent);
      break;
    case kGradient: {
      plat::ui::RectF band = layout;
      // The clip leaves out the top row of pixels, while the gradient still runs over the full
      // height, so the colours of the other rows do not shift.
      band.y += 1;
      band.height -= 1;
      dc->painter().save();
      dc->painter().setClipRect(QRectF(band.x, band.y, band.width, band.height), Qt::IntersectClip);
      g.FillVerticalGradient(layout, m_clrBack1, m_clrBack2, NSPanelBlend());
      // Ends the clip here so that it does not cut the text drawn below.
      dc->painter().restore();
      break;
    }
    default: break;
  }
  plat::ui::RectF text = layout;
  text.x += m_fPadX;
  // The padding is taken off the left and top only: a width of 100 with a padding of 8 leaves 92
  // starting at 8. A padding larger than the label gives 0, not a negative size.
  text.width = text.width - m_fPadX > 0 ? text.width - m_fPadX : 0;
  text.y += m_fPadY;
  text.height = text.height - m_fPadY > 0 ? text.height - m_fPadY : 0;
  const std::u16string_view shown = NSFieldText(m_szText);
  if (!shown.empty()) {
    plat::ui::StringFormat format;
    format.horizontal = plat::ui::StringAlignment::Center;
    format.vertical = m_bCenterVert != 0 ? plat::ui::StringAlignment::Center : plat::ui::StringAlignment::Near;
    format.noWrap = m_bWrap == 0;
    format.ellipsis = true;
    g.DrawString(shown, kLabelFace, m_fFontSize, m_nFontStyle, m_clrText, text, format);
  }
  // The surface must be the one the context came from, which may have changed to the label's own
  // above.
  NSReleaseDC(surface, dc);
}

plat::LResult CNSLabel::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                   plat::LParam lParam) {
  switch (message) {
    case kNSControlPaint:
    case WM_NS_DRAWITEM:
      PaintOnParent();
      return 0;
    case plat::WM_LBUTTONDOWN: return 0;
    case plat::WM_LBUTTONUP:
      // With a click handler bound the message counts as handled and gives 0; without one the
      // result is 1.
      if (m_Click.IsBound()) {
        (void)m_Click.Invoke();
        return 0;
      }
      return 1;
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

// --- Text --------------------------------------------------------------------------

CNSText::CNSText() { (void)m_hFont.CreateFont(8, 400, false, "MS Sans Serif"); }

void CNSText::SetText(std::u16string_view text, bool throughParent) {
  CopyNSField(m_szText, text);
  if (!m_hWnd) return;
  // A transparent text does not clear its own background, so a change of text needs the parent's
  // repaint to remove the old characters. The control alone is enough when it fills its background
  // itself.
  if (throughParent) {
    NSRedrawThroughParent(m_hWnd, true);
  } else {
    NSRedrawItself(m_hWnd);
  }
}

void CNSText::SetFont(std::u16string_view face, bool bold, bool italic, std::int32_t height) {
  std::u16string name = u"MS Sans Serif";
  // A face name is cut to 259 characters; an empty one keeps the default face.
  if (!face.empty()) name = std::u16string(face.substr(0, 259));
  plat::ui::Font font;
  // The font is built in a local first, so the present one stays until a replacement is ready. A
  // height of 0 means 12. Nothing is redrawn here, and the new font shows at the next paint.
  if (!font.CreateFont(height != 0 ? height : 12, bold ? 700 : 400, italic, NSUtf8(name))) {
    (void)font.CreateFont(12, 400, false, "MS Sans Serif");
  }
  m_hFont = font;
}

void CNSText::Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  // A position given before the window exists is not remembered.
  if (!m_hWnd) return;
  m_rc = NSRect{x, y, width, height};
  (void)plat::MoveWindow(m_hWnd, x, y, width, height, true);
  NSRedrawThroughParent(m_hWnd, true);
}

bool CNSText::IsVisible() const { return m_hWnd && plat::IsWindow(m_hWnd) && plat::IsWindowVisible(m_hWnd); }

plat::LResult CNSText::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                  plat::LParam lParam) {
  if (message != kNSControlPaint) return plat::DefWindowProc(hWnd, message, wParam, lParam);
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return 0;
  const plat::WindowRect client = NSClientRect(hWnd);
  plat::ui::Rect rc{client.left, client.top, client.right, client.bottom};
  const std::u16string_view text = NSFieldText(m_szText);
  // An empty text still clears its area with the background colour, even in transparent mode.
  if (m_nBkMode == plat::ui::OPAQUE || text.empty()) dc->FillSolidRect(rc, m_clrBack);
  if (text.empty()) return 0;
  const plat::ui::Font previous = dc->SelectFont(m_hFont);
  dc->SetBkMode(m_nBkMode);
  dc->SetTextColor(m_clrText);
  dc->SetBkColor(m_clrBack);
  const std::string utf8 = NSUtf8(text);
  if (m_bCenterVert != 0) {
    const QFontMetrics metrics(m_hFont.qfont());
    const int flags = (m_uFormat & kNSWordBreak) != 0 ? Qt::TextWordWrap : Qt::TextSingleLine;
    // DrawText is not relied on for vertical centring, so the text is measured first, with a
    // height limit so large that wrapped lines are not cut from the measure.
    const int measured = metrics.boundingRect(QRect(0, 0, rc.Width(), 1 << 20), flags, QString::fromStdString(utf8)).height();
    // With an area 40 high and a text of 16, the top moves to 20 - 8 = 12 and the bottom to 28. A
    // text taller than the area starts above it, equally far over both edges.
    rc.top = rc.top + (rc.Height() / 2 - measured / 2);
    rc.bottom = rc.top + measured;
  }
  dc->DrawText(utf8, rc, m_uFormat | kNSNoClip);
  // The context gets its earlier font back, so the choice does not carry over to later drawing.
  dc->SelectFont(previous);
  return 0;
}

// --- Image ---------------------------------------------------------------------------

void CNSImage::Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (!m_hWnd) return;
  m_rc = NSRect{x, y, width, height};
  (void)plat::MoveWindow(m_hWnd, x, y, width, height, true);
  NSRedrawThroughParent(m_hWnd, true);
}

void CNSImage::Redraw() {
  if (!m_hWnd) return;
  // The parent goes first because it supplies what lies behind the image; the control then draws
  // over it.
  NSRedrawThroughParent(m_hWnd, false);
  NSRedrawItself(m_hWnd);
}

plat::LResult CNSImage::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                   plat::LParam lParam) {
  if (message != kNSControlPaint) return plat::DefWindowProc(hWnd, message, wParam, lParam);
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return 0;
  const plat::WindowRect client = NSClientRect(hWnd);
  const plat::WindowRect invalid = NSGetPaintRect(hWnd);
  if (m_hBackBrush) NSFillRect(*dc, client, *m_hBackBrush);
  plat::ui::Graphics g(dc->painter());
  if (m_nMode == 0 && m_pImage != nullptr) {
    g.SetInterpolationMode(plat::InterpolationMode::HighQualityBicubic);
    // Source and target are the same rectangle, so the picture appears unscaled and only the part
    // to be repainted is drawn. An icon is instead scaled to the client area.
    g.DrawImage(*m_pImage, ToGraphicsRect(invalid), ToGraphicsRect(invalid));
  } else if (m_nMode == 1 && m_hIcon != nullptr) {
    g.SetInterpolationMode(plat::InterpolationMode::HighQualityBicubic);
    g.DrawImage(*m_hIcon, ToGraphicsRect(client));
  } else {
    // A mode without its picture or icon is filled with opaque black.
    g.FillRectangle(0xFF000000u, ToGraphicsRect(invalid));
  }
  return 0;
}

// --- Frame ------------------------------------------------------------------------------

void CNSFrame::Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (m_hWnd) (void)plat::MoveWindow(m_hWnd, x, y, width, height, true);
}

plat::LResult CNSFrame::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                   plat::LParam lParam) {
  if (message != kNSControlPaint) return plat::DefWindowProc(hWnd, message, wParam, lParam);
  if (plat::ui::DeviceContext* dc = NSBeginPaint(hWnd); dc != nullptr) {
    const plat::WindowRect invalid = NSGetPaintRect(hWnd);
    // One colour fills the frame, so painting just the invalid part gives the same result as
    // painting all of it.
    dc->FillSolidRect(plat::ui::Rect{invalid.left, invalid.top, invalid.right, invalid.bottom}, m_clrFill);
  }
  return 0;
}

// --- Tooltip ---------------------------------------------------------------------------------

CNSToolTip::~CNSToolTip() {
  {
    std::lock_guard<std::mutex> guard(NSToolTipLock());
    for (const auto& [tool, text] : m_Tools) {
      const auto found = NSToolTipOwners().find(tool);
      // Another tooltip may have taken over the same tool since, and its entry must stay; only
      // entries that still point here are removed.
      if (found != NSToolTipOwners().end() && found->second == this) NSToolTipOwners().erase(found);
    }
  }
  // Done after the lock is released, since a message handler run by the destruction could ask for
  // a tooltip text and block on the mutex.
  if (m_hWnd && plat::IsWindow(m_hWnd)) (void)plat::DestroyWindow(m_hWnd);
}

void CNSToolTip::Create(NSWindowHandle parent) {
  // A second call changes nothing, so the first parent keeps receiving the notifications.
  if (m_hWnd) return;
  RegisterNSToolTipClass();
  m_hWnd = plat::CreateWindow("tooltips_class32", {}, {}, 0);
  // A top-level popup owned by the panel (it goes with this holder); the panel hears of its showing.
  m_hParent = parent;
}

void CNSToolTip::AddTool(NSWindowHandle tool, std::u16string_view text, std::uint32_t stringId) {
  // Create has to come first; a tool added before it is ignored, as is one with neither a text nor
  // a string id.
  if (!m_hWnd || (text.empty() && stringId == 0)) return;
  std::array<char16_t, 260> field{};
  if (!text.empty()) {
    // A given text takes precedence over the string id. Both go through the fixed field, which
    // limits their length.
    CopyNSField(field, text);
  } else {
    CopyNSField(field, CAppDatas::GetInstance()->LoadString(stringId));
  }
  m_Tools[tool.value] = std::u16string(NSFieldText(field));
  std::lock_guard<std::mutex> guard(NSToolTipLock());
  // The last tooltip to add a tool owns it in the shared table; the earlier one keeps the text in
  // its own list but is no longer found.
  NSToolTipOwners()[tool.value] = this;
}

void CNSToolTip::DelTool(NSWindowHandle tool) {
  if (m_Tools.erase(tool.value) == 0) return;
  std::lock_guard<std::mutex> guard(NSToolTipLock());
  const auto found = NSToolTipOwners().find(tool.value);
  if (found != NSToolTipOwners().end() && found->second == this) NSToolTipOwners().erase(found);
}

std::u16string CNSToolTip::ToolText(NSWindowHandle tool) const {
  // Takes no lock itself, because NSToolTipTextAt calls it while holding the mutex.
  const auto found = m_Tools.find(tool.value);
  return found != m_Tools.end() ? found->second : std::u16string();
}

std::u16string NSToolTipTextAt(NSWindowHandle window) {
  std::lock_guard<std::mutex> guard(NSToolTipLock());
  const auto found = NSToolTipOwners().find(window.value);
  return found != NSToolTipOwners().end() ? found->second->ToolText(window) : std::u16string();
}

bool NSToolTipShowing(NSWindowHandle tool, plat::WindowRect& placed) {
  NSWindowHandle tip, parent;
  {
    std::lock_guard<std::mutex> guard(NSToolTipLock());
    const auto found = NSToolTipOwners().find(tool.value);
    if (found == NSToolTipOwners().end()) return false;
    // Only the two handles are copied under the lock. The message below is sent without it,
    // because the parent's handler may add, remove or look up tools.
    tip = found->second->m_hWnd;
    parent = found->second->m_hParent;
  }
  if (!parent || !plat::IsWindow(parent)) return false;
  plat::ui::NotifyHeader header{tip, std::uintptr_t(tool.value), plat::ui::TTN_SHOW};
  // The header lives on the stack, which is enough because SendMessage returns only after the
  // parent has handled it. An answer of 0 means the parent did not place the tip itself, so no
  // rectangle is reported; otherwise the tip's window rectangle is read after the handler has run.
  if (plat::SendMessage(parent, plat::WM_NOTIFY, header.idFrom, plat::LParam(&header)) == 0) return false;
  return plat::GetWindowRect(tip, placed);
}

// --- Track bars --------------------------------------------------------------------------------

plat::LResult SetTrackBarRange(NSWindowHandle hDlg, int id, int minimum, int maximum) {
  (void)NSSendDlgItemMessage(hDlg, id, TBM_SETRANGEMIN, 1, minimum);
  // The minimum is sent before the maximum, and the 1 in both messages asks the track bar to
  // redraw. The result is that of the second message.
  return NSSendDlgItemMessage(hDlg, id, TBM_SETRANGEMAX, 1, maximum);
}

plat::LResult SetTrackBarPos(NSWindowHandle hDlg, int id, int position) {
  // The 1 makes the bar move its slider on screen as well as store the position.
  return NSSendDlgItemMessage(hDlg, id, TBM_SETPOS, 1, position);
}

int GetTrackBarPos(NSWindowHandle hDlg, int id) {
  return static_cast<int>(NSSendDlgItemMessage(hDlg, id, TBM_GETPOS, 0, 0));
}

}  // namespace kvshx
