#pragma once
// The base of the calendar lists' detail windows: a read-only dialog made as
// a child of the information panel, whose texts are shown once its controls
// exist and again at every SetItem.
#include "phonemanager/data/calendarui/CalendarList.h"
#include "platform/ui/Dialog.h"

namespace dravinsel {

class CCalendarDetailWindow : public plat::ui::Dialog, public ICalendarDetail {
 public:
  using Dialog::Dialog;
  // Builds the window as a child of `parent` (shown with it).
  bool Create(plat::ui::Window& parent);

 protected:
  bool OnInitDialog() override;
  // Puts the members into the controls.
  virtual void ShowTexts() = 0;
  [[nodiscard]] bool ControlsMade() const { return controlsMade_; }

 private:
  bool controlsMade_ = false;
};

}  // namespace dravinsel
