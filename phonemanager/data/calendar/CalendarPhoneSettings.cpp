/*
 * Keeps the one settings record behind a mutex; both are function-local statics, made on first
 * use, so a call from another object's static initialiser finds them ready.
 */
#include "phonemanager/data/calendar/CalendarPhoneSettings.h"

#include <mutex>

namespace dravinsel {
namespace {

std::mutex& Guard() {
  static std::mutex m;
  return m;
}

CalendarPhoneSettings& Current() {
  static CalendarPhoneSettings settings;
  return settings;
}

}  // namespace

CalendarPhoneSettings GetCalendarPhoneSettings() {
  std::lock_guard lock(Guard());
  return Current();
}

void SetCalendarPhoneSettings(const CalendarPhoneSettings& settings) {
  std::lock_guard lock(Guard());
  Current() = settings;
}

void ResetCalendarPhoneSettings() { SetCalendarPhoneSettings(CalendarPhoneSettings{}); }

}  // namespace dravinsel
