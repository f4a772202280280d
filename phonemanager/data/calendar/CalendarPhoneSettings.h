#pragma once
// What the calendar records need to know of the connected phone: whether it
// takes UTC times (its UTCCompatible profile value) and which calendar fields
// it cannot store (UnsupportedCalendarFields, CalendarFieldMask bits). One
// record for the whole program: the synchronisation manager sets it from the
// device object when a profile opens and resets it when the profile closes;
// the alarm value, the vCalendar writers and the comparisons read it.
// Readers get a copy. Thread-safe.
namespace dravinsel {

struct CalendarPhoneSettings {
  bool utcCompatible = false;
  unsigned unsupportedCalendarFields = 0;
};

[[nodiscard]] CalendarPhoneSettings GetCalendarPhoneSettings();
void SetCalendarPhoneSettings(const CalendarPhoneSettings& settings);
// Back to the defaults (no phone: local times, every field stored).
void ResetCalendarPhoneSettings();

}  // namespace dravinsel
