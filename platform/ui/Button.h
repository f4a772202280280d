#pragma once
// A button control (CButton): push button, check box, radio button or group
// box. Click() presses it as the user would (a disabled button ignores it).
#include "platform/ui/Window.h"

namespace plat::ui {

class Button : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  [[nodiscard]] int GetCheck() const;  // BST_*
  void SetCheck(int state);
  void Click();
};

}  // namespace plat::ui
