#pragma once
// An up-down control (CSpinButtonCtrl) on a QScrollBar whose two arrows are
// the buttons. A press sends the parent WM_NOTIFY UDN_DELTAPOS with an
// UpDownNotify (the position before, the step: +1 for the up arrow, -1 for
// the down arrow, as Win32 counts them); a handler that sets the result to
// nonzero keeps the position, as in Win32. The control keeps its own
// position in the range; the dialog usually shows the position in the edit
// beside it, written by the handler.
#include "platform/ui/Notify.h"
#include "platform/ui/Window.h"

namespace plat::ui {

inline constexpr int UDN_DELTAPOS = -722;

struct UpDownNotify {
  NotifyHeader hdr;
  int iPos = 0;
  int iDelta = 0;
};

class SpinButton : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  void SetRange(int low, int high);
  void GetRange(int& low, int& high) const;
  void SetPos(int position);
  [[nodiscard]] int GetPos() const;

  // What a press of an arrow does (the widget's signal calls it, tests may
  // too): the notification, then the position moves within the range unless
  // the handler refused.
  void Press(int delta);

 protected:
  void OnAttached() override;

 private:
  int low_ = 0;
  int high_ = 100;
  int pos_ = 0;
};

}  // namespace plat::ui
