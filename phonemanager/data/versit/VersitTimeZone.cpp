/*
 * Converts wall-clock times of a parsed time zone to UTC by finding which observance was in force.
 * The reading functions turn offset and rule texts into the fields of an observance; the
 * conversion later expands those fields into concrete onsets for the years around the wanted time.
 * Onsets and the wanted time are all compared as wall-clock file times, and the offset is applied
 * only at the end. Weekdays run from Monday 0, unlike those of SystemTime.
 */
#include "phonemanager/data/versit/VersitTimeZone.h"

#include "phonemanager/data/versit/VersitEncoding.h"
#include "platform/text/StringUtil.h"

namespace dravinsel {
namespace {

constexpr std::string_view kZoneWeekdays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// The month must be 1 to 12, as it indexes the table directly. Century years are leap years only
// when divisible by 400: 2000 is, 1900 is not.
int DaysInZoneMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Monday 0 .. Sunday 6 of a date.
int ZoneWeekday(int year, int month, int day) {
  plat::SystemTime t{};
  t.year = static_cast<std::uint16_t>(year);
  t.month = static_cast<std::uint16_t>(month);
  t.day = static_cast<std::uint16_t>(day);
  const auto ft = plat::ToFileTime(t);
  if (!ft) return -1;
  const auto back = plat::ToSystemTime(*ft);
  return back ? (back->dayOfWeek + 6) % 7 : -1;
}

// The onset of the yearly rule in a year, as a wall-clock file time.
std::optional<plat::FileTime> YearlyOnset(const VersitZoneObservance& o, int year) {
  // Both the start year and the UNTIL year still count; an untilYear of 0 means no limit.
  if (year < o.start.year || (o.untilYear != 0 && year > o.untilYear)) return std::nullopt;
  int day = o.monthDay;
  if (o.week != 0) {
    const int last = DaysInZoneMonth(year, o.month);
    if (o.week > 0) {
      const int first = ZoneWeekday(year, o.month, 1);
      if (first < 0) return std::nullopt;
      // Steps from the 1st to the first wanted weekday, then on by whole weeks. "2SU" in March
      // 2024: the 1st is a Friday (4), so 1 + (6 - 4 + 7) % 7 + 7 = 10.
      day = 1 + (o.weekday - first + 7) % 7 + 7 * (o.week - 1);
    } else {
      const int lastWeekday = ZoneWeekday(year, o.month, last);
      if (lastWeekday < 0) return std::nullopt;
      // The mirror image, counted back from the month's last day. "-1SU" in October 2024: the 31st
      // is a Thursday (3), so 31 - (3 - 6 + 7) % 7 - 0 = 27.
      day = last - (lastWeekday - o.weekday + 7) % 7 - 7 * (-o.week - 1);
    }
    // A fifth week does not exist in every month; such a year then has no onset from the rule.
    if (day < 1 || day > last) return std::nullopt;
  }
  if (day < 1) return std::nullopt;
  // Starting from a copy of the first onset keeps its time of day; only the date is replaced, and
  // the old weekday is cleared since it no longer fits.
  plat::SystemTime t = o.start;
  t.year = static_cast<std::uint16_t>(year);
  t.month = static_cast<std::uint16_t>(o.month);
  t.day = static_cast<std::uint16_t>(day);
  t.dayOfWeek = 0;
  return plat::ToFileTime(t);
}

// Every onset of the observance in a year.
std::vector<plat::FileTime> OnsetsIn(const VersitZoneObservance& o, int year) {
  std::vector<plat::FileTime> onsets;
  // With a yearly rule the start serves as its first year and time of day, not as an onset of its
  // own. Single dates are added in either case.
  if (o.month != 0) {
    if (const auto onset = YearlyOnset(o, year)) onsets.push_back(*onset);
  } else if (o.start.year == year) {
    if (const auto onset = plat::ToFileTime(o.start)) onsets.push_back(*onset);
  }
  for (const plat::SystemTime& date : o.dates) {
    if (date.year != year) continue;
    if (const auto onset = plat::ToFileTime(date)) onsets.push_back(*onset);
  }
  return onsets;
}

}  // namespace

std::optional<int> ParseVersitUtcOffset(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() != 5 && text.size() != 7) return std::nullopt;
  if (text[0] != '+' && text[0] != '-') return std::nullopt;
  // Checking the digits first keeps an inner sign, as in "+-100", from reaching the integer
  // parser.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  const auto hours = ParseVersitInteger(text.substr(1, 2));
  const auto minutes = ParseVersitInteger(text.substr(3, 2));
  const auto seconds = text.size() == 7 ? ParseVersitInteger(text.substr(5, 2)) : std::optional<int>(0);
  if (!hours || !minutes || !seconds || *hours < 0 || *minutes < 0 || *seconds < 0 || *hours > 23 || *minutes > 59 ||
      *seconds > 59) {
    return std::nullopt;
  }
  // "+0530" gives 5 * 3600 + 30 * 60 = 19800, and "-0500" gives -18000.
  const int value = *hours * 3600 + *minutes * 60 + *seconds;
  return text[0] == '-' ? -value : value;
}

bool ReadVersitZoneRule(std::string_view rule, VersitZoneObservance& observance) {
  // All changes go to a copy that is stored only on success, so a false return leaves the
  // observance as it was. The rule fields are reset first so that nothing of an earlier rule
  // remains.
  VersitZoneObservance read = observance;
  read.month = 0;
  read.week = 0;
  read.weekday = -1;
  read.monthDay = 0;
  read.untilYear = 0;
  bool yearly = false;
  std::vector<std::string> parts;
  SplitString(parts, rule, ';');
  for (const std::string& part : parts) {
    const std::size_t eq = part.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = plat::AsciiUpper(part.substr(0, eq));
    const std::string value = plat::AsciiUpper(part.substr(eq + 1));
    if (name == "FREQ") {
      yearly = value == "YEARLY";
    } else if (name == "BYMONTH") {
      const auto month = ParseVersitInteger(value);
      if (!month || *month < 1 || *month > 12) return false;
      read.month = *month;
    } else if (name == "BYDAY") {
      if (value.size() < 2) return false;
      const std::string code = value.substr(value.size() - 2);
      for (int i = 0; i < 7; ++i) {
        if (kZoneWeekdays[i] == code) read.weekday = i;
      }
      const auto week = value.size() > 2 ? ParseVersitInteger(value.substr(0, value.size() - 2)) : std::optional<int>();
      // The ordinal is required here: a plain "SU" would name every Sunday of the month, which is
      // no single onset.
      if (read.weekday < 0 || !week || *week == 0 || *week < -5 || *week > 5) return false;
      read.week = *week;
    } else if (name == "BYMONTHDAY") {
      const auto day = ParseVersitInteger(value);
      if (!day || *day < 1 || *day > 31) return false;
      read.monthDay = *day;
    } else if (name == "UNTIL") {
      const plat::SystemTime until = ParseVersitDateTime(value);
      read.untilYear = until.year;
    }
  }
  // A usable rule needs a month and a way to find the day in it. When both a week and a month day
  // were read, YearlyOnset goes by the week.
  if (!yearly || read.month == 0 || (read.week == 0 && read.monthDay == 0)) return false;
  observance = read;
  return true;
}

std::optional<plat::SystemTime> VersitZoneTimeToUtc(const VersitTimeZone& zone, const plat::SystemTime& wall) {
  const auto wallTime = plat::ToFileTime(wall);
  if (!wallTime) return std::nullopt;
  const VersitZoneObservance* best = nullptr;
  plat::FileTime bestOnset = 0;
  const VersitZoneObservance* earliest = nullptr;
  plat::FileTime earliestStart = 0;
  for (const VersitZoneObservance& o : zone.observances) {
    if (!o.offsetRead) continue;
    const auto start = plat::ToFileTime(o.start);
    if (earliest == nullptr || (start && *start < earliestStart)) {
      earliest = &o;
      earliestStart = start.value_or(0);
    }
    // The year before is needed because an onset lasts into the next year: a time on 15 January
    // 2025 can be governed by the onset of October 2024.
    for (int year : {wall.year - 1, static_cast<int>(wall.year)}) {
      for (plat::FileTime onset : OnsetsIn(o, year)) {
        // An onset equal to the wanted time already applies. Between equal onsets the observance
        // listed first is kept.
        if (onset <= *wallTime && (best == nullptr || onset > bestOnset)) {
          best = &o;
          bestOnset = onset;
        }
      }
    }
  }
  if (best == nullptr) best = earliest;
  // Both pointers are null only when no observance has a readable offset.
  if (best == nullptr) return std::nullopt;
  // Offsets count east of UTC, so they are subtracted: 18:00 at +0100 is 17:00 UTC. Signed
  // arithmetic lets a time before the file-time epoch show up as negative and be refused.
  const std::int64_t shifted = static_cast<std::int64_t>(*wallTime) -
                               static_cast<std::int64_t>(best->offsetSeconds) *
                                   static_cast<std::int64_t>(plat::kFileTimeTicksPerSecond);
  if (shifted < 0) return std::nullopt;
  return plat::ToSystemTime(static_cast<plat::FileTime>(shifted));
}

}  // namespace dravinsel
