/*
 * Passes range, position and tick calls to the attached QSlider, which is looked up afresh on each
 * call. While no slider is attached the setters do nothing and GetPos gives 0.
 */
#include "platform/ui/Slider.h"

#include <QSlider>

namespace plat::ui {

bool Slider::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QSlider*>(&widget) != nullptr; }

void Slider::SetRange(int low, int high) {
  if (auto* slider = qobject_cast<QSlider*>(widget())) slider->setRange(low, high);
}

// QSlider clamps to its current range, so SetRange comes first: with a range of 0 to 99,
// SetPos(150) lands on 99.
void Slider::SetPos(int position) {
  auto* slider = qobject_cast<QSlider*>(widget());
  if (slider == nullptr) return;
  // Setting the position from code sends no notification, as TBM_SETPOS.
  const QSignalBlocker quiet(slider);
  slider->setValue(position);
}

int Slider::GetPos() const {
  auto* slider = qobject_cast<QSlider*>(widget());
  return slider != nullptr ? slider->value() : 0;
}

void Slider::SetTicFreq(int frequency) {
  auto* slider = qobject_cast<QSlider*>(widget());
  if (slider == nullptr) return;
  slider->setTickInterval(frequency);
  slider->setTickPosition(QSlider::TicksBelow);
}

}  // namespace plat::ui
