/*
 * Drives a QProgressBar through the wrapped widget; without such a widget, setters do nothing and
 * getters give 0.
 */
#include "platform/ui/ProgressBar.h"

#include <QProgressBar>

namespace plat::ui {

bool ProgressBar::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QProgressBar*>(&widget) != nullptr; }

void ProgressBar::SetRange32(int low, int high) {
  if (auto* bar = qobject_cast<QProgressBar*>(widget())) bar->setRange(low, high);
}

void ProgressBar::GetRange(int& low, int& high) const {
  auto* bar = qobject_cast<QProgressBar*>(widget());
  low = bar != nullptr ? bar->minimum() : 0;
  high = bar != nullptr ? bar->maximum() : 0;
}

int ProgressBar::SetPos(int position) {
  auto* bar = qobject_cast<QProgressBar*>(widget());
  if (bar == nullptr) return 0;
  const int previous = bar->value();
  // QProgressBar ignores out-of-range values, so clamp first.
  bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  return previous;
}

int ProgressBar::GetPos() const {
  auto* bar = qobject_cast<QProgressBar*>(widget());
  return bar != nullptr ? bar->value() : 0;
}

// With range 0 to 100, step 10 and position 95, the bar stops at 100 and 95 is returned.
int ProgressBar::StepIt() { return SetPos(GetPos() + step_); }

}  // namespace plat::ui
