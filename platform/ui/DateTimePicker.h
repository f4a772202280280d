#pragma once
// A date and time picker (CDateTimeCtrl) on a QDateTimeEdit, with the
// platform's SystemTime (local time). A change by the user sends the parent
// DTN_DATETIMECHANGE. SetTime refuses an invalid time (false, unchanged).
#include "platform/clock/SystemTime.h"
#include "platform/ui/Window.h"

namespace plat::ui {

class DateTimePicker : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  [[nodiscard]] SystemTime GetTime() const;
  bool SetTime(const SystemTime& time);
  // The range the user may pick from (both ends included).
  bool SetRange(const SystemTime& earliest, const SystemTime& latest);
};

}  // namespace plat::ui
