#pragma once
// A slider (CSliderCtrl, trackbar) on a QSlider. Moving it sends the parent
// WM_HSCROLL or WM_VSCROLL (see Window.h).
#include "platform/ui/Window.h"

namespace plat::ui {

class Slider : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  void SetRange(int low, int high);
  void SetPos(int position);
  [[nodiscard]] int GetPos() const;
  void SetTicFreq(int frequency);
};

}  // namespace plat::ui
