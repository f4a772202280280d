/*
 * Turns time records into vCalendar text and back, and into the date and clock texts a user reads.
 * The vCalendar pair works by fixed digit positions and needs no locale. A display date takes the
 * user's own date form when the platform gives one and otherwise goes through the C library; a
 * clock text comes from a format string that is edited to suit the flags before strftime sees it.
 * The locales used there are cached under a mutex and shared, so a formatting borrows one and must
 * not free it.
 */
#include "phonemanager/data/calendar/CalendarTimeText.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/text/DateText.h"
#include "platform/clock/Clock.h"
#include "platform/clock/LocaleDates.h"
#include "platform/clock/TimeZone.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// The user's LC_TIME locale, as the environment names it now. Made once for
// each naming and kept: making one reads the locale's files, which cost
// more than the formatting itself when a list of hundreds of dates is
// measured; a locale once made stays valid for whoever still uses it.
locale_t UserTimeLocale() {
  static std::mutex lock;
  static std::vector<std::pair<std::string, locale_t>> made;
  std::string naming;
  // The newline after each value keeps the four apart, so the same name under LC_ALL and under
  // LANG gives different keys. Unset and empty count the same.
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "LOCPATH"}) {
    const char* value = std::getenv(name);
    naming.append(value != nullptr ? value : "").append(1, '\n');
  }
  // Held while the locale is made too, so two threads with the same new naming do not both make
  // one.
  std::lock_guard guard(lock);
  for (const auto& [key, loc] : made) {
    if (key == naming) return loc;
  }
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  if (loc != static_cast<locale_t>(nullptr)) made.emplace_back(std::move(naming), loc);
  return loc;
}

// The user's LC_TIME locale for the length of one formatting.
class TimeLocale {
 public:
  TimeLocale() : loc_(UserTimeLocale()) {}

  [[nodiscard]] std::string Info(nl_item item) const {
    if (loc_ == static_cast<locale_t>(nullptr)) return {};
    const char* s = nl_langinfo_l(item, loc_);
    return s != nullptr ? s : "";
  }
  [[nodiscard]] std::string Format(const std::string& format, const std::tm& tm) const {
    if (format.empty()) return {};
    char buf[256];
    const std::size_t n = loc_ != static_cast<locale_t>(nullptr) ? strftime_l(buf, sizeof buf, format.c_str(), &tm, loc_)
                                                                 : std::strftime(buf, sizeof buf, format.c_str(), &tm);
    // strftime returns 0 when the text does not fit the buffer, whose contents are then
    // unspecified; n characters make that an empty text.
    return std::string(buf, n);
  }

 private:
  locale_t loc_;
};

// struct tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2. A zero month,
// as in an all-zero time, becomes January instead of -1.
std::tm ToTm(const plat::SystemTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month > 0 ? t.month - 1 : 0;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_wday = t.dayOfWeek % 7;
  tm.tm_isdst = -1;
  return tm;
}

void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
}

// Removes a conversion and the separator written before it (":" in
// "%H:%M:%S", " " before "%p").
void RemoveConversion(std::string& format, std::string_view conversion) {
  const std::size_t at = format.find(conversion);
  if (at == std::string::npos) return;
  std::size_t from = at;
  // Walks back to the letter of the conversion before. In "%H:%M:%S", "%S" is at 6 and the walk
  // stops at 5, after the M, so ":%S" goes and "%H:%M" stays.
  while (from > 0 && format[from - 1] != 'H' && format[from - 1] != 'I' && format[from - 1] != 'M' &&
         format[from - 1] != 'S' && format[from - 1] != 'l' && format[from - 1] != 'k') {
    --from;
  }
  // Without a conversion before it, only the conversion itself goes.
  if (from == 0) from = at;
  format.erase(from, at + conversion.size() - from);
}

}  // namespace

// 9 March 2024, 07:05:00 gives "20240309T070500", 15 characters, or 16 with the Z: the two lengths
// ParseVCalendarTime accepts.
std::string FormatVCalendarTime(const plat::SystemTime& t, bool utc) {
  if (!utc) return plat::Format("%.4d%.2d%.2dT%.2d%.2d%.2d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  const plat::SystemTime u = plat::LocalToUtc(t).value_or(t);
  return plat::Format("%.4d%.2d%.2dT%.2d%.2d%.2dZ", u.year, u.month, u.day, u.hour, u.minute, u.second);
}

plat::SystemTime ParseVCalendarTime(std::string_view text) {
  plat::SystemTime now = plat::LocalNow();
  if (text.size() != 15 && text.size() != 16) return now;
  const auto year = DecimalDigits(text, 0, 4), month = DecimalDigits(text, 4, 2), day = DecimalDigits(text, 6, 2);
  const auto hour = DecimalDigits(text, 9, 2), minute = DecimalDigits(text, 11, 2), second = DecimalDigits(text, 13, 2);
  // All six numbers must be there before any is stored, so a bad text never yields a mix of its
  // own fields and the current time.
  if (!year || !month || !day || !hour || !minute || !second) return now;
  plat::SystemTime t = now;
  t.year = static_cast<std::uint16_t>(*year);
  t.month = static_cast<std::uint16_t>(*month);
  t.day = static_cast<std::uint16_t>(*day);
  t.hour = static_cast<std::uint16_t>(*hour);
  t.minute = static_cast<std::uint16_t>(*minute);
  t.second = static_cast<std::uint16_t>(*second);
  return t;
}

std::string FormatLocaleDate(const plat::SystemTime& t, bool todayCheck, unsigned dateFlags) {
  if (todayCheck) {
    const plat::SystemTime now = plat::LocalNow();
    if (now.year == t.year && now.month == t.month && now.day == t.day) return kTodayText;
  }
  const bool longDate = (dateFlags & CalendarDateFlags::kLongDate) != 0;
  if (const std::optional<std::string> own = plat::FormatUserDate(t, longDate ? plat::DateForm::Long : plat::DateForm::Short)) {
    return plat::Utf8ToAnsi(*own);
  }
  // The C library has no long form: weekday, day, month name and year in
  // the locale's names.
  const TimeLocale locale;
  // "%-d" writes the day without padding, as in "Tuesday 5 March 2024".
  return locale.Format(longDate ? std::string("%A %-d %B %Y") : locale.Info(D_FMT), ToTm(t));
}

std::string FormatLocaleClock(const plat::SystemTime& t, unsigned timeFlags) {
  const TimeLocale locale;
  std::string format = (timeFlags & CalendarTimeFlags::kForce24Hour) != 0 ? "%H:%M:%S" : locale.Info(T_FMT);
  // The shorthands must be spelled out before the removals below, which look for a literal "%S",
  // "%M" or "%p" and would find none in "%T".
  ReplaceAll(format, "%T", "%H:%M:%S");
  ReplaceAll(format, "%R", "%H:%M");
  if (format.find("%r") != std::string::npos) ReplaceAll(format, "%r", locale.Info(T_FMT_AMPM));
  if ((timeFlags & (CalendarTimeFlags::kNoSeconds | CalendarTimeFlags::kNoMinutesOrSeconds)) != 0) {
    RemoveConversion(format, "%S");
  }
  // Seconds are already gone here: "%I:%M:%S %p" has become "%I:%M %p" and now becomes "%I %p", so
  // 15:30 reads as "03 PM" in an English locale.
  if ((timeFlags & CalendarTimeFlags::kNoMinutesOrSeconds) != 0) RemoveConversion(format, "%M");
  if ((timeFlags & CalendarTimeFlags::kNoTimeMarker) != 0) RemoveConversion(format, "%p");
  return locale.Format(format, ToTm(t));
}

}  // namespace dravinsel
