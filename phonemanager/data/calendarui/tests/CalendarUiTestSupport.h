#pragma once
// What the calendar window tests share: a fixed short date form (so that
// texts do not follow the machine's locale), local time as UTC, and items
// made in one line.
#include <string>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "platform/clock/LocaleDates.h"
#include "platform/clock/SystemTime.h"

namespace dravinsel::calendartest {

// "DD/MM/YYYY" for the short form, "long DD/MM/YYYY" for the long one.
class ScopedCalendarDateForm {
 public:
  ScopedCalendarDateForm()
      : previous_(plat::SetLocaleDateFormatter([](const plat::SystemTime& t, plat::DateForm form) {
          char text[40];
          std::snprintf(text, sizeof text, "%s%02d/%02d/%04d", form == plat::DateForm::Long ? "long " : "", t.day,
                        t.month, t.year);
          return std::string(text);
        })) {}
  ~ScopedCalendarDateForm() { (void)plat::SetLocaleDateFormatter(previous_); }
  ScopedCalendarDateForm(const ScopedCalendarDateForm&) = delete;
  ScopedCalendarDateForm& operator=(const ScopedCalendarDateForm&) = delete;

 private:
  plat::LocaleDateFormatter previous_;
};

[[nodiscard]] inline plat::SystemTime CalendarAt(int year, int month, int day, int hour = 0, int minute = 0,
                                                 int second = 0) {
  plat::SystemTime t;
  t.year = static_cast<std::uint16_t>(year);
  t.month = static_cast<std::uint16_t>(month);
  t.day = static_cast<std::uint16_t>(day);
  t.hour = static_cast<std::uint16_t>(hour);
  t.minute = static_cast<std::uint16_t>(minute);
  t.second = static_cast<std::uint16_t>(second);
  // The weekday as the clock gives it.
  if (const auto ft = plat::ToFileTime(t)) t = plat::ToSystemTime(*ft).value_or(t);
  return t;
}

}  // namespace dravinsel::calendartest
