/*
 * Maps a range of unsigned values onto a draggable thumb over a picture bar, and mouse positions
 * back to values. The shared base holds the scale (pixels per value), the crop of the panel
 * background and the painting; a plain slider and a playback slider with two selection markers
 * build on it. Mouse input goes to the parent window as messages, and SetPosition turns a value
 * into a thumb pixel. SetPosition recomputes the scale but SetRange does not, so pixels and values
 * agree only once it has followed a range change. With a crop the control repaints alone; without
 * one the parent redraws what lies beneath.
 */
#include "kvshx/shell/window/NSCursor.h"

#include <algorithm>

#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/image/Draw.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Graphics.h"

namespace kvshx {
namespace {

constexpr plat::WParam kLeftButtonOnly = 0x0001;  // MK_LBUTTON

// The pointer's client x of a mouse message, 0 when left of the control.
std::int32_t PointerX(plat::LParam lParam) { return std::max<std::int32_t>(plat::ui::PointXOf(lParam), 0); }

// Unlike the x, this may be negative; it is only compared with half the thumb's height, so it
// needs no lower bound.
std::int32_t PointerY(plat::LParam lParam) {
  return plat::ui::PointYOf(lParam);
}

// The low word holds all the button and key flags, so equality also rejects a drag with Shift or
// Ctrl held: 0x0005 (left button and Shift) gives false.
bool OnlyLeftButton(plat::WParam wParam) { return (wParam & 0xFFFF) == kLeftButtonOnly; }

}  // namespace

void CNSSliderBase::ComputeScale() {
  // An empty range would divide by zero; the previous scale stays in place.
  if (m_nMax == m_nMin) return;
  const std::int32_t limit = std::max(ThumbLimit(), 0);
  // The values are unsigned, so the smaller is taken from the larger to keep a reversed range from
  // wrapping. A ThumbLimit of 200 over the range 0 to 800 gives 0.25 pixels per value.
  m_fScale = float(limit) / float(m_nMax > m_nMin ? m_nMax - m_nMin : m_nMin - m_nMax);
}

// Rounds down to a whole pixel: at 0.25 pixels per value from 0, the values 400 to 403 all give
// pixel 100. Values under the minimum give 0, and the product is held in 64 bits until it is
// clamped to the thumb's travel.
std::int32_t CNSSliderBase::ThumbOffsetOf(std::uint32_t value) const {
  const std::uint32_t above = value > m_nMin ? value - m_nMin : 0;
  const auto offset = static_cast<std::int64_t>(double(above) * double(m_fScale));
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, std::max(ThumbLimit(), 0)));
}

// Inverse of ThumbOffsetOf, giving the lowest value of a pixel: at scale 0.25 from 0, pixel 100
// reads 400 and 101 reads 404. Nothing bounds the result above, so a pointer past the bar can
// exceed the maximum; callers that need a value in range pass it through Clamp or std::min.
std::uint32_t CNSSliderBase::ValueAt(std::int32_t x) const {
  if (m_fScale <= 0) return m_nMin;
  return m_nMin + static_cast<std::uint32_t>(double(std::max(x, 0)) / double(m_fScale));
}

std::uint32_t CNSSliderBase::Clamp(std::uint32_t value) const {
  // std::clamp requires its upper bound not to be below the lower one; the inner max ensures that,
  // and makes a reversed range yield m_nMin.
  return std::clamp(value, m_nMin, std::max(m_nMin, m_nMax));
}

// The parent's answer is dropped, so it cannot refuse a change by its return value.
void CNSSliderBase::SendToParent(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  if (!m_hWnd) return;
  const plat::WindowHandle parent = plat::GetParent(m_hWnd);
  if (parent) (void)plat::SendMessage(parent, message, wParam, lParam);
}

void CNSSliderBase::BuildCrop(std::int32_t width, std::int32_t height) {
  // Dropped first, so that a bad size or a failed creation leaves no crop, and painting falls back
  // to the parent's surface instead of showing a stale one.
  m_pBackCrop.reset();
  if (width <= 0 || height <= 0) return;
  m_pBackCrop = plat::Bitmap::Create(std::uint32_t(width), std::uint32_t(height), plat::PixelFormat::Argb32);
  if (!m_pBackCrop || m_pBackImage == nullptr) return;
  plat::DrawOptions options;
  options.interpolation = plat::InterpolationMode::HighQualityBicubic;
  (void)plat::DrawImage(*m_pBackCrop, plat::ImageRect{0, 0, width, height}, *m_pBackImage,
                        plat::ImageRectF{0, float(m_nBackOffsetY), float(width), float(height)}, options);
}

void CNSSliderBase::RepaintSlider() {
  if (!m_hWnd) return;
  // Without a crop the old thumb is still on the parent's surface, so the parent's part has to be
  // redrawn before the slider draws over it.
  if (!m_pBackCrop) NSRedrawThroughParent(m_hWnd, false);
  NSRedrawItself(m_hWnd);
}

// Draws back to front: background crop, bar, markers, thumb. `shift` moves the bar, the thumb and
// the end marker right, but not the start marker, so hit tests on the markers have to allow for
// the same difference.
void CNSSliderBase::PaintSlider(NSWindowHandle hWnd, std::int32_t shift, const SliderMarkers* markers,
                                bool playbackSource) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr || m_pBarImage == nullptr || !plat::IsWindowVisible(hWnd)) return;
  plat::ui::Graphics g(dc->painter());
  g.SetInterpolationMode(plat::InterpolationMode::HighQualityBicubic);
  const float h = float(ThumbHeight());
  const float bh = float(m_pBarImage->Height());
  // Centres the bar on the thumb's height in whole pixels: a thumb of 20 and a bar of 8 put the
  // top at 10 - 4 = 6.
  const float barTop = float(std::int32_t(h) / 2 - std::int32_t(bh) / 2);
  if (m_pBackCrop) {
    g.DrawImageAt(*m_pBackCrop, 0, 0);
    // The crop has just covered the whole control, so the complete bar is drawn, stretched to the
    // thumb's travel.
    g.DrawImage(*m_pBarImage, plat::ui::RectF{float(shift + 2), barTop, float(ThumbLimit()), bh});
  } else {
    // The part of the bar under the invalid rectangle, unscaled.
    const plat::WindowRect invalid = NSGetPaintRect(hWnd);
    std::int32_t left = std::max(invalid.left, 0);
    if (playbackSource && invalid.left == 0) left = 2;
    const float sourceY = playbackSource ? float(invalid.top) : 0.0f;
    const float width = float(invalid.width());
    // Source and target share `left` and the size, so a partial repaint lines up with the bar
    // already on screen: with a shift of 8, an invalid span from 40 to 60 copies the bar's columns
    // 40 to 60 to 48.
    g.DrawImage(*m_pBarImage, plat::ui::RectF{float(shift + left), barTop, width, bh},
                plat::ui::RectF{float(left), sourceY, width, bh});
  }
  if (markers != nullptr && markers->picture != nullptr) {
    g.DrawImageAt(*markers->picture, float(markers->startX), float(markers->startY));
    g.DrawImageAt(*markers->picture, float(markers->endX + shift), float(markers->endY));
  }
  if (m_pThumbImage != nullptr) g.DrawImageAt(*m_pThumbImage, float(shift + m_nThumbX), float(m_nThumbY));
}

// --- CNSCursor -----------------------------------------------------------------

void CNSCursor::SetPosition(std::uint32_t value) {
  if (!m_hWnd) return;
  m_nValue = value;
  if (m_nMax == m_nMin) return;
  ComputeScale();
  const std::int32_t oldThumb = m_nThumbX;
  m_nThumbX = ThumbOffsetOf(value);
  // Sent before the pixel comparison, so the parent hears of each new value even when the thumb
  // stays on the same pixel and nothing is redrawn.
  SendToParent(WM_NS_CURSOR_CHANGED, 0, 0);
  if (m_nThumbX == oldThumb) return;
  if (m_pBackCrop) {
    NSRedrawItself(m_hWnd);
  } else {
    // The old thumb's column of the window.
    plat::WindowRect area;
    if (!plat::GetWindowRect(m_hWnd, area)) return;
    // Only the strip the thumb is leaving needs the parent's background back. With the window at
    // 100, the old thumb at 30 and a thumb width of 12, the strip runs from 130 to 142.
    area.left += oldThumb;
    area.right = area.left + ThumbWidth();
    NSRedrawParentArea(m_hWnd, area, false);
    NSRedrawItself(m_hWnd);
  }
}

// Moves the value by a hundredth of the range and reports it. The thumb is not moved here; that
// takes a SetPosition.
void CNSCursor::StepUp() {
  if (!m_hWnd) return;
  const std::uint32_t step = (m_nMax - m_nMin) / 100;
  // Comparing with m_nMax - step avoids an unsigned sum that could wrap near the top. In the range
  // 0 to 1000 the step is 10, so 995 goes straight to 1000.
  m_nValue = Clamp(m_nValue > m_nMax - step ? m_nMax : m_nValue + step);
  SendToParent(WM_NS_VALUE, m_nValue, 0);
}

void CNSCursor::StepDown() {
  if (!m_hWnd) return;
  const std::uint32_t step = (m_nMax - m_nMin) / 100;
  // step > m_nValue is tested first because the subtraction would otherwise wrap to a huge value
  // and miss the minimum.
  m_nValue = (step > m_nValue || m_nValue - step <= m_nMin) ? m_nMin : m_nValue - step;
  SendToParent(WM_NS_VALUE, m_nValue, 0);
}

void CNSCursor::Enable(bool enable) {
  if (!m_hWnd) return;
  (void)plat::EnableWindow(m_hWnd, enable);
  NSRedrawItself(m_hWnd);
}

void CNSCursor::Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t backOffset) {
  if (!m_hWnd) return;
  (void)plat::MoveWindow(m_hWnd, x, y, width, height, true);
  m_nBackOffsetY = backOffset;
  // The crop is cut to the pictures' sizes, not to the window's, so both pictures have to be set
  // before this call for one to be made.
  if (m_pBarImage != nullptr && m_pThumbImage != nullptr) BuildCrop(ThumbWidth() + BarWidth(), ThumbHeight());
  RepaintSlider();
}

plat::LResult CNSCursor::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                    plat::LParam lParam) {
  switch (message) {
    case plat::WM_LBUTTONDOWN:
      (void)plat::SetCapture(hWnd);
      // A press records the value but leaves m_nThumbX alone; the release or a SetPosition moves
      // the thumb.
      m_nValue = ValueAt(PointerX(lParam));
      SendToParent(WM_NS_CURSOR_CHANGED, 0, 0);
      RepaintSlider();
      return 0;
    case plat::WM_MOUSEMOVE:
      if (!OnlyLeftButton(wParam)) return 0;
      // Capture keeps moves coming from beyond the control's edge, hence the clamp.
      m_nValue = Clamp(ValueAt(PointerX(lParam)));
      SendToParent(WM_NS_VALUE, m_nValue, 0);
      SendToParent(WM_NS_CURSOR_CHANGED, 0, 0);
      if (m_pBackCrop) NSRedrawItself(hWnd);
      return 0;
    case plat::WM_LBUTTONUP:
      (void)plat::ReleaseCapture();
      m_nValue = Clamp(ValueAt(PointerX(lParam)));
      m_nThumbX = ThumbOffsetOf(m_nValue);
      SendToParent(WM_NS_VALUE, m_nValue, 0);
      SendToParent(WM_NS_CURSOR_CHANGED, 0, 0);
      RepaintSlider();
      return 1;
    case plat::WM_PAINT:
      PaintSlider(hWnd, 0, nullptr, false);
      return 0;
    default:
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

// --- CNSPlaybackCursor ---------------------------------------------------------

std::uint32_t CNSPlaybackCursor::MarkerValue(std::int32_t x) const { return ValueAt(x); }

// A marker at its end of the bar stands for that end of the range: the
// pixel it is drawn at would read a little inside it.
std::uint32_t CNSPlaybackCursor::StartValueAt(std::int32_t x) const {
  // Pixel 2 is where PutMarkersAtTheEnds rests the start marker. At scale 0.25 from 0 that pixel
  // would read 8, so it is taken as the minimum itself.
  return x <= 2 ? m_nMin : std::max(MarkerValue(x), m_nMin);
}

std::uint32_t CNSPlaybackCursor::EndValueAt(std::int32_t x) const {
  return x >= EndMarkerRest() ? m_nMax : std::min(MarkerValue(x), m_nMax);
}

void CNSPlaybackCursor::PlaceStartMarker(std::int32_t x) {
  // Recomputed only when the pixel changes, so a marker that has not moved keeps an exact value
  // given by SetSelectionStart rather than its pixel's rounded one.
  if (x != m_nSelStartX) m_nSelStartValue = StartValueAt(x);
  m_nSelStartX = x;
}

void CNSPlaybackCursor::PlaceEndMarker(std::int32_t x) {
  if (x != m_nSelEndX) m_nSelEndValue = EndValueAt(x);
  m_nSelEndX = x;
}

// Rightmost place of the end marker, before the half-marker shift added in painting: a bar of 300
// and a marker of 16 give 292.
std::int32_t CNSPlaybackCursor::EndMarkerRest() const { return BarWidth() - MarkerWidth() / 2; }

// Selects the whole range and stands both markers on the window's bottom edge: a height of 40 and
// a marker of 12 give y = 28.
void CNSPlaybackCursor::PutMarkersAtTheEnds() {
  plat::WindowRect client;
  const std::int32_t bottom = plat::GetWindowPlacementRect(m_hWnd, client) ? client.height() : 0;
  const std::int32_t markerHeight = m_pMarkerImage != nullptr ? std::int32_t(m_pMarkerImage->Height()) : 0;
  m_nSelStartX = 2;
  m_nSelStartY = bottom - markerHeight;
  m_nSelEndY = bottom - markerHeight;
  m_nSelEndX = EndMarkerRest();
  m_nSelStartValue = m_nMin;
  m_nSelEndValue = m_nMax;
}

void CNSPlaybackCursor::SetRange(std::uint32_t minimum, std::uint32_t maximum) {
  if (!m_hWnd) return;
  m_nMin = minimum;
  m_nMax = maximum;
  // Discards any earlier selection. It has to precede RebuildCrop, which takes its height from
  // m_nSelStartY.
  if (m_pMarkerImage != nullptr) PutMarkersAtTheEnds();
  RebuildCrop();
}

void CNSPlaybackCursor::SetPosition(std::uint32_t position) {
  if (!m_hWnd || m_pBarImage == nullptr || m_pThumbImage == nullptr) return;
  m_nPosition = position;
  if (m_nMax == m_nMin) return;
  ComputeScale();
  const std::int32_t oldThumb = m_nThumbX;
  m_nThumbX = ThumbOffsetOf(position);
  SendToParent(WM_NS_CURSOR_CHANGED, 0, 0);
  if (m_nThumbX != oldThumb) RepaintSlider();
}

std::uint32_t CNSPlaybackCursor::GetSelectionStart() {
  if (m_fScale == 0) {
    if (m_nMax == m_nMin) return 0;
    ComputeScale();
  }
  return m_nSelStartValue;
}

void CNSPlaybackCursor::SetSelectionStart(std::uint32_t value) {
  if (!m_hWnd) return;
  // Uses the current scale, so the range and scale have to be settled first; the floor of 2 is the
  // marker's resting place.
  m_nSelStartX = std::max(ThumbOffsetOf(value), 2);
  // A pixel holds several values: the one set is what the marker stands
  // for until it is moved.
  m_nSelStartValue = value;
  NSRedrawItself(m_hWnd);
}

void CNSPlaybackCursor::SetSelectionEnd(std::uint32_t value) {
  if (!m_hWnd) return;
  m_nSelEndX = std::min(ThumbOffsetOf(value), EndMarkerRest());
  m_nSelEndValue = value;
  NSRedrawItself(m_hWnd);
}

void CNSPlaybackCursor::EnableSelection(bool enable) {
  if (!m_hWnd) return;
  // The markers can only be placed with all three pictures set; otherwise a request to enable
  // turns the selection off.
  if (enable && m_pBarImage != nullptr && m_pThumbImage != nullptr && m_pMarkerImage != nullptr) {
    m_bSelection = true;
    m_nMarkerHalf = MarkerWidth() / 2;
    PutMarkersAtTheEnds();
  } else {
    m_bSelection = false;
  }
}

void CNSPlaybackCursor::Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                             std::int32_t backOffset) {
  if (!m_hWnd) return;
  (void)plat::MoveWindow(m_hWnd, x, y, width, height, true);
  m_nBackOffsetY = backOffset;
  RebuildCrop();
  RepaintSlider();
}

void CNSPlaybackCursor::RebuildCrop() {
  if (m_pBarImage == nullptr || m_pThumbImage == nullptr) return;
  // With markers the crop has to reach down to their lower edge, which is below the thumb: a
  // marker of 12 at y = 28 needs 40 rows.
  const std::int32_t height =
      m_pMarkerImage != nullptr ? std::int32_t(m_pMarkerImage->Height()) + m_nSelStartY : ThumbHeight();
  BuildCrop(ThumbWidth() + BarWidth(), height);
}

void CNSPlaybackCursor::Enable(bool enable) {
  if (!m_hWnd) return;
  (void)plat::EnableWindow(m_hWnd, enable);
  if (!m_pBackCrop) {
    NSRedrawThroughParent(m_hWnd, false);
  } else {
    NSRedrawItself(m_hWnd);
  }
}

void CNSPlaybackCursor::Show(bool show) {
  if (m_hWnd) (void)plat::ShowWindow(m_hWnd, show);
}

// Erases through the parent when there is no crop: the whole window, or just the column at
// m_nThumbX. That is the thumb's last placed pixel, which dragging does not change by itself.
void CNSPlaybackCursor::RedrawThumb(bool whole) {
  if (!m_hWnd || m_pBarImage == nullptr || m_pThumbImage == nullptr) return;
  if (m_pBackCrop) {
    NSRedrawItself(m_hWnd);
    return;
  }
  plat::WindowRect area;
  if (!plat::GetWindowRect(m_hWnd, area)) return;
  if (!whole) {
    area.left += m_nThumbX;
    area.right = area.left + ThumbWidth();
  }
  NSRedrawParentArea(m_hWnd, area, false);
}

plat::LResult CNSPlaybackCursor::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                            plat::LParam lParam) {
  const bool markersLive = m_bSelection && m_nMode != 0;
  switch (message) {
    case plat::WM_LBUTTONDOWN: {
      (void)plat::SetCapture(hWnd);
      m_bDragStart = false;
      m_bDragEnd = false;
      // The upper half of the thumb's height belongs to the position thumb, the area below it to
      // the markers, so the two can overlap horizontally and still be grabbed separately.
      if (markersLive && PointerY(lParam) > ThumbHeight() / 2) {
        const std::int32_t x = PointerX(lParam);
        if (x >= m_nSelStartX && x <= m_nSelStartX + MarkerWidth()) m_bDragStart = true;
        // The end marker is painted half a marker right of m_nSelEndX, so its hit area is moved
        // likewise; the start marker is painted unshifted.
        const std::int32_t endLeft = m_nSelEndX + m_nMarkerHalf;
        if (x >= endLeft && x <= endLeft + MarkerWidth()) m_bDragEnd = true;
        // Both markers hit at once: the start one moves, as a move does.
        m_nGrabOffset = m_bDragStart ? x - m_nSelStartX : x - m_nSelEndX;
        if (!m_bDragStart && !m_bDragEnd) m_nPosition = ValueAt(x);
      }
      SendToParent(WM_NS_CURSOR_CHANGED, 0, 0);
      RepaintSlider();
      return 0;
    }
    case plat::WM_MOUSEMOVE: {
      if (!OnlyLeftButton(wParam)) return 0;
      // Selection may be switched off in the middle of a drag; the drag then goes on as a move of
      // the position.
      if (!m_bSelection) m_bDragStart = m_bDragEnd = false;
      std::int32_t x = PointerX(lParam);
      if (!m_bDragStart && !m_bDragEnd) {
        m_nPosition = Clamp(ValueAt(x));
        SendToParent(WM_NS_POSITION, m_nPosition, 0);
        SendToParent(WM_NS_CURSOR_CHANGED, 0, 0);
        RedrawThumb(false);
        return 0;
      }
      SendToParent(WM_NS_CURSOR_CHANGED, 0, 0);
      // The marker's own place, not the pointer's: it keeps the distance at
      // which it was taken. The end marker may stand at its end of the bar,
      // a little past the thumb's last pixel.
      x = std::max(x - m_nGrabOffset, 0);
      x = std::min(x, m_bDragStart ? ThumbLimit() : std::max(ThumbLimit(), EndMarkerRest()));
      if (m_bDragStart) {
        // Keeps the markers one and a half widths apart so they cannot cross: with half 8, width
        // 16 and the end at 100, the start stops at 76.
        if (x + m_nMarkerHalf + MarkerWidth() >= m_nSelEndX) x = m_nSelEndX - m_nMarkerHalf - MarkerWidth();
        PlaceStartMarker(x);
        SendToParent(WM_NS_SELSTART_DRAG, m_nSelStartValue, 0);
      } else {
        if (x <= m_nSelStartX + m_nMarkerHalf + MarkerWidth()) x = m_nSelStartX + m_nMarkerHalf + MarkerWidth();
        PlaceEndMarker(x);
        SendToParent(WM_NS_SELEND_DRAG, m_nSelEndValue, 0);
      }
      RepaintSlider();
      return 0;
    }
    case plat::WM_LBUTTONUP: {
      if (!m_bSelection) m_bDragStart = m_bDragEnd = false;
      (void)plat::ReleaseCapture();
      if (!m_bDragStart && !m_bDragEnd) {
        m_nPosition = Clamp(ValueAt(PointerX(lParam)));
        // The last argument is 1 on release and 0 while dragging, which lets the parent tell a
        // final position from a passing one.
        SendToParent(WM_NS_POSITION, m_nPosition, 1);
      } else {
        if (m_fScale == 0 && m_nMax != m_nMin) ComputeScale();
        if (m_bDragStart) {
          SendToParent(WM_NS_SELSTART, m_nSelStartValue, 0);
        } else {
          SendToParent(WM_NS_SELEND, m_nSelEndValue, 0);
        }
      }
      SendToParent(WM_NS_CURSOR_CHANGED, 0, 0);
      // Cleared only after the branch above has used them to choose the message; a later drag
      // starts from a clean state.
      m_bDragStart = false;
      m_bDragEnd = false;
      RepaintSlider();
      return 1;
    }
    case plat::WM_PAINT: {
      SliderMarkers markers;
      if (m_bSelection && m_nMode != 0 && m_pMarkerImage != nullptr) {
        markers = SliderMarkers{m_pMarkerImage, m_nSelStartX, m_nSelStartY, m_nSelEndX, m_nSelEndY};
      }
      PaintSlider(hWnd, m_nMarkerHalf, markers.picture != nullptr ? &markers : nullptr, true);
      return 0;
    }
    default:
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
