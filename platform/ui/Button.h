#pragma once
// A button control (CButton): push button, check box, radio button or group
// box. Click() presses it as the user would (a disabled button ignores it).
#include "platform/ui/Window.h"

class QAbstractButton;
class QString;

namespace plat::ui {

// A button whose template sets the property "multiLine" (a multi-line
// button of a Win32 template) breaks its text at blanks into lines that fit
// beside its mark, since a Qt button never wraps. Its window text stays the
// text as given; a text set past these functions is taken as it is.
void SetButtonText(QAbstractButton& button, const QString& text);
[[nodiscard]] QString ButtonText(const QAbstractButton& button);
// The template's own text, once the button has its size.
void WrapButtonText(QAbstractButton& button);

class Button : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  [[nodiscard]] int GetCheck() const;  // BST_*
  void SetCheck(int state);
  void Click();
};

}  // namespace plat::ui
