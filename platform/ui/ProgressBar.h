#pragma once
// A progress bar (CProgressCtrl) on a QProgressBar. A position outside the
// range is held at the nearest end, as the control does.
#include "platform/ui/Window.h"

namespace plat::ui {

class ProgressBar : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  void SetRange32(int low, int high);
  void GetRange(int& low, int& high) const;
  int SetPos(int position);  // returns the previous position
  [[nodiscard]] int GetPos() const;
  void SetStep(int step) { step_ = step; }
  int StepIt();

 private:
  int step_ = 10;
};

}  // namespace plat::ui
