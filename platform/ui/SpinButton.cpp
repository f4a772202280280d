/*
 * Turns the arrows of a QScrollBar into up-down presses. OnAttached ties the bar's actions to
 * Press, which notifies the parent and then moves pos_ if the answer is 0. The bar's own value
 * carries no information.
 */
#include "platform/ui/SpinButton.h"

#include <QScrollBar>
#include <algorithm>

namespace plat::ui {

bool SpinButton::AcceptsWidget(const QWidget& widget) const {
  return qobject_cast<const QScrollBar*>(&widget) != nullptr;
}

void SpinButton::OnAttached() {
  auto* bar = qobject_cast<QScrollBar*>(widget());
  if (bar == nullptr) return;
  // The bar only lends its arrows: it stays in the middle of a small range.
  bar->setRange(-1, 1);
  bar->setValue(0);
  bar->setPageStep(1);
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, bar](int action) {
    // Page steps and drags give 0 and so never reach Press.
    const int delta = action == QAbstractSlider::SliderSingleStepSub ? 1
                      : action == QAbstractSlider::SliderSingleStepAdd ? -1
                                                                         : 0;
    // Keep the bar where it was; the position lives here.
    bar->setSliderPosition(0);
    if (delta != 0) Press(delta);
  });
}

void SpinButton::SetRange(int low, int high) {
  low_ = low;
  high_ = high;
  // std::clamp needs its bounds in order, while low may exceed high: SetRange(100, 0) with pos_ at
  // 120 gives 100.
  pos_ = std::clamp(pos_, std::min(low, high), std::max(low, high));
}

void SpinButton::GetRange(int& low, int& high) const {
  low = low_;
  high = high_;
}

void SpinButton::SetPos(int position) { pos_ = std::clamp(position, std::min(low_, high_), std::max(low_, high_)); }

int SpinButton::GetPos() const { return pos_; }

void SpinButton::Press(int delta) {
  UpDownNotify notify;
  notify.hdr.idFrom = static_cast<std::uintptr_t>(GetDlgCtrlID());
  notify.hdr.code = UDN_DELTAPOS;
  notify.iPos = pos_;
  notify.iDelta = delta;
  Window* parent = GetParent();
  const LResult refused = parent != nullptr ? parent->ReportNotify(notify.hdr) : 0;
  // Without a parent nothing can refuse. At the upper limit of 100 a step of +1 still notifies,
  // then clamps back to 100.
  if (refused == 0) SetPos(pos_ + delta);
}

}  // namespace plat::ui
