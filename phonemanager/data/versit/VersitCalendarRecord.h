#pragma once
// The calendar fields that the versit parser (VersitObject.h) fills from the
// properties of one VEVENT or VTODO, before the calendar reader
// (CalendarVCalendar.h) builds the calendar item from them. Plain values;
// times are local (a UTC time has been converted when it was read), the
// all-zero record meaning "not given".
#include <string>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

struct VersitCalendarRecord {
  bool task = false;        // VTODO (else VEVENT)
  std::string category;     // the CATEGORIES value, decoded; "" none
  std::string description;
  std::string summary;
  std::string recurrenceRule;  // RRULE, verbatim (either grammar; the reader of items turns it into the basic one)
  std::string location;
  std::string status;       // verbatim
  bool hasDue = false;
  plat::SystemTime due{};
  plat::SystemTime created{};
  plat::SystemTime start{};
  plat::SystemTime end{};
  // AALARM: without the property the alarm is off with a repeat count of 0.
  bool alarmOn = false;
  plat::SystemTime alarmTime{};
  // The second AALARM field as it stood ("" when absent): a duration such
  // as "PT9M" (or the older "P9M"), or a date-time some phones send.
  std::string snoozeText;
  // That field read as a date-time, or today 00:09:00 when it is absent.
  plat::SystemTime snoozeTime{};
  int alarmRepeatCount = 0;
  // The VERSION of the object ("1.0", "2.0").
  std::string version = "1.0";
};

}  // namespace dravinsel
