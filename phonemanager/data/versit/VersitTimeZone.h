#pragma once
// A time zone as an iCalendar VTIMEZONE block defines it, and the local
// times of that zone (DTSTART;TZID=...:20241224T180000) turned into UTC.
//
// A zone is a list of observances (STANDARD, DAYLIGHT), each with its first
// onset (DTSTART, wall-clock time), the offset it brings (TZOFFSETTO) and
// when it comes back: a yearly rule (RRULE with BYMONTH and BYDAY such as
// "-1SU" or "2SU", or BYMONTHDAY), or single dates (RDATE). A wall-clock
// time takes the offset of the latest onset at or before it; one before
// every onset takes the offset of the earliest observance.
//
// Failure modes: an observance whose offset is unreadable is left out; a zone
// without observances converts nothing (nullopt), and callers then take the
// time as local.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

struct VersitZoneObservance {
  plat::SystemTime start{};  // DTSTART, wall-clock time
  int offsetSeconds = 0;     // TZOFFSETTO, east of UTC
  bool offsetRead = false;
  // The yearly rule: month 0 when there is none.
  int month = 0;
  int week = 0;       // -5..-1 from the end, 1..5 from the start; 0 with a month day
  int weekday = -1;   // 0 Monday .. 6 Sunday
  int monthDay = 0;   // BYMONTHDAY
  int untilYear = 0;  // the rule's UNTIL year, 0 without
  std::vector<plat::SystemTime> dates;  // RDATE onsets
};

struct VersitTimeZone {
  std::string id;  // TZID, as written
  std::vector<VersitZoneObservance> observances;
};

// "+0100", "-0500", "+053000": seconds east of UTC.
[[nodiscard]] std::optional<int> ParseVersitUtcOffset(std::string_view text);

// Reads an observance's RRULE ("FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"); false
// (the observance unchanged) for a rule that is not yearly or not readable.
bool ReadVersitZoneRule(std::string_view rule, VersitZoneObservance& observance);

// The UTC time of a wall-clock time of the zone.
[[nodiscard]] std::optional<plat::SystemTime> VersitZoneTimeToUtc(const VersitTimeZone& zone,
                                                                  const plat::SystemTime& wall);

}  // namespace dravinsel
