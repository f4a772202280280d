#pragma once
// The picture-drawn sliders on "Cursor_NSClass": CNSCursor, one thumb (the
// players' volume), and CNSPlaybackCursor, the position bar with two
// selection markers under it. Both work in the owner's value units through
// a pixels-per-unit scale and report the user's moves to their parent with
// SendMessage, so the owner's handler runs before the slider goes on.
//
// Values and pixels: the scale is (bar width - thumb width / 2) / (max -
// min); the thumb stands (value - min) × scale pixels from the start of the
// bar, and a pointer x pixels in stands for min + x / scale — so a range
// that does not start at 0 places and reads the thumb where it is drawn.
// While the scale is 0 (no range yet) a pointer reads as the minimum.
//
// Painting: the bar centred on the thumb's height, the markers (while the
// selection is shown and the mode is nonzero), the thumb; over the crop of
// the owner's background cut at Move, or, without one, over what the parent
// painted.
#include <cstdint>
#include <memory>

#include "kvshx/shell/window/NSWindow.h"
#include "platform/image/Bitmap.h"

namespace kvshx {

inline constexpr plat::MessageId WM_NS_VALUE = 0x4401;
inline constexpr plat::MessageId WM_NS_POSITION = 0x4402;
inline constexpr plat::MessageId WM_NS_CURSOR_CHANGED = 0x4407;
inline constexpr plat::MessageId WM_NS_SELSTART = 0x440E;
inline constexpr plat::MessageId WM_NS_SELEND = 0x440F;
inline constexpr plat::MessageId WM_NS_SELSTART_DRAG = 0x4410;
inline constexpr plat::MessageId WM_NS_SELEND_DRAG = 0x4411;

class CNSSliderBase : public CNSWindow {
 public:
  const plat::Bitmap* m_pBarImage = nullptr;
  const plat::Bitmap* m_pThumbImage = nullptr;
  const plat::Bitmap* m_pBackImage = nullptr;
  float m_fScale = 0;
  std::int32_t m_nThumbX = 0;
  std::int32_t m_nThumbY = 0;
  std::uint32_t m_nMin = 0;
  std::uint32_t m_nMax = 0;
  std::int32_t m_nBackOffsetY = 0;
  // The piece of the background under the slider: with it the slider paints
  // itself whole ("own background"), without it the parent paints under it.
  std::unique_ptr<plat::Bitmap> m_pBackCrop;

 protected:
  void BuildCrop(std::int32_t width, std::int32_t height);
  // Without own background through the parent, then itself; with it, itself.
  void RepaintSlider();
  // The bar, the markers when given (start x, y, end x, y) and the thumb;
  // `shift` is the playback bar's half marker.
  struct SliderMarkers {
    const plat::Bitmap* picture = nullptr;
    std::int32_t startX = 0, startY = 0, endX = 0, endY = 0;
  };
  void PaintSlider(NSWindowHandle hWnd, std::int32_t shift, const SliderMarkers* markers, bool playbackSource);
  [[nodiscard]] std::int32_t BarWidth() const { return m_pBarImage != nullptr ? std::int32_t(m_pBarImage->Width()) : 0; }
  [[nodiscard]] std::int32_t ThumbWidth() const {
    return m_pThumbImage != nullptr ? std::int32_t(m_pThumbImage->Width()) : 0;
  }
  [[nodiscard]] std::int32_t ThumbHeight() const {
    return m_pThumbImage != nullptr ? std::int32_t(m_pThumbImage->Height()) : 0;
  }
  // The last pixel the thumb may stand at.
  [[nodiscard]] std::int32_t ThumbLimit() const { return BarWidth() - ThumbWidth() / 2; }
  void ComputeScale();
  // The thumb offset of a value, within [0, ThumbLimit()].
  [[nodiscard]] std::int32_t ThumbOffsetOf(std::uint32_t value) const;
  // The value a pointer x stands for (not clamped).
  [[nodiscard]] std::uint32_t ValueAt(std::int32_t x) const;
  [[nodiscard]] std::uint32_t Clamp(std::uint32_t value) const;
  void SendToParent(plat::MessageId message, plat::WParam wParam, plat::LParam lParam);
};

class CNSCursor : public CNSSliderBase {
 public:
  ~CNSCursor() override { DestroyWindowNow(); }

  void SetPosition(std::uint32_t value);
  void StepUp();
  void StepDown();
  void Enable(bool enable);
  void Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t backOffset);
  [[nodiscard]] std::uint32_t GetValue() const { return m_nValue; }

  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  std::uint32_t m_nValue = 0;
};

class CNSPlaybackCursor : public CNSSliderBase {
 public:
  ~CNSPlaybackCursor() override { DestroyWindowNow(); }

  void SetRange(std::uint32_t minimum, std::uint32_t maximum);
  void SetPosition(std::uint32_t position);
  [[nodiscard]] std::uint32_t GetPosition() const { return m_nPosition; }
  std::uint32_t GetSelectionStart();
  void SetSelectionStart(std::uint32_t value);
  void SetSelectionEnd(std::uint32_t value);
  void EnableSelection(bool enable);
  [[nodiscard]] bool IsSelectionEnabled() const { return m_bSelection; }
  [[nodiscard]] std::int32_t GetMode() const { return m_nMode; }
  void SetMode(std::int32_t mode) { m_nMode = mode; }
  void Move(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t backOffset);
  void Enable(bool enable);
  using CNSWindow::Show;
  void Show(bool show);
  // Repaints the thumb's column (or, with `whole`, the whole control):
  // through the parent without own background, else the control itself.
  void RedrawThumb(bool whole);

  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  const plat::Bitmap* m_pMarkerImage = nullptr;
  std::uint32_t m_nPosition = 0;
  std::int32_t m_nSelStartX = 0, m_nSelStartY = 0;
  std::int32_t m_nSelEndX = 0, m_nSelEndY = 0;
  bool m_bSelection = false;
  std::int32_t m_nMode = 0;
  std::int32_t m_nMarkerHalf = 0;
  bool m_bDragStart = false;
  bool m_bDragEnd = false;
  // Where in the dragged marker the pointer took it: the marker keeps that
  // distance to the pointer, so a press that does not move keeps the range.
  std::int32_t m_nGrabOffset = 0;
  // The values the markers stand for: what the owner set, or the range's
  // ends, until the user moves them to another pixel.
  std::uint32_t m_nSelStartValue = 0;
  std::uint32_t m_nSelEndValue = 0;

 private:
  [[nodiscard]] std::int32_t MarkerWidth() const {
    return m_pMarkerImage != nullptr ? std::int32_t(m_pMarkerImage->Width()) : 0;
  }
  [[nodiscard]] std::uint32_t MarkerValue(std::int32_t x) const;
  // The end marker's place at the end of the bar.
  [[nodiscard]] std::int32_t EndMarkerRest() const;
  [[nodiscard]] std::uint32_t StartValueAt(std::int32_t x) const;
  [[nodiscard]] std::uint32_t EndValueAt(std::int32_t x) const;
  void PlaceStartMarker(std::int32_t x);
  void PlaceEndMarker(std::int32_t x);
  void PutMarkersAtTheEnds();
  void RebuildCrop();
};

}  // namespace kvshx
