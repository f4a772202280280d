#pragma once
// CSkinSlider: the voice call window's volume slider drawn with its skin:
// the part of the window's background under the control, the channel
// picture (bitmap 366) stretched over the slider's width, and the thumb
// picture (bitmap 246) at the thumb's place. It moves and reports as any
// slider (WM_HSCROLL to its parent).
#include <QImage>

#include "platform/ui/Slider.h"

namespace dravinsel {

class CSkinSlider : public plat::ui::Slider {
 public:
  static constexpr std::uint32_t kChannelBitmap = 366;
  static constexpr std::uint32_t kThumbBitmap = 246;

  // `background`: the window's background picture, in window coordinates.
  void SetSkin(const QImage& background);

 protected:
  void OnAttached() override;

 private:
  class Painter;
  QImage background_;
  QImage channel_;
  QImage thumb_;
};

}  // namespace dravinsel
