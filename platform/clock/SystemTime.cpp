/*
 * Converts between broken-down dates, file times and Unix times with integer arithmetic alone.
 * Calendar dates pass through a signed day count from 1970-01-01, rebased to 1601 to meet the
 * file-time count, so the two civil-date helpers must stay exact inverses of each other. Range
 * checks come before the multiplications and narrowing casts that could overflow, and the
 * functions share no mutable state.
 */
#include "platform/clock/SystemTime.h"

#include <limits>

namespace plat {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr FileTime kFileTimeTicksPerDay = 864'000'000'000ULL;
constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;

// Days from 1970-01-01 on the proleptic Gregorian calendar (the well-known
// era-based algorithm: 400-year eras of 146097 days).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from 1 March, so January and February belong to the year before and a leap
  // day falls at the very end. 1970-01-01 becomes year 1969, era 4, day-of-year 306, and the sum
  // 719468 cancels to day 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The -3 converts to a huge unsigned value and the sum wraps back, giving 0 for March and 11 for
  // February.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

constexpr Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  // Division truncates towards zero, so negative values are lowered first to get the floor; the
  // day within the era then stays in 0..146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr std::int64_t kDaysTo1601 = DaysFromCivil(1601, 1, 1);
static_assert(kDaysTo1601 * 86400 == -kUnixEpochSeconds);

}  // namespace

bool IsLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidSystemTime(const SystemTime& t) noexcept {
  return t.year >= kFirstYear && t.year <= kLastYear && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour <= 23 && t.minute <= 59 && t.second <= 59 &&
         t.milliseconds <= 999;
}

std::optional<FileTime> ToFileTime(const SystemTime& t) noexcept {
  if (!IsValidSystemTime(t)) return std::nullopt;
  const std::int64_t days = DaysFromCivil(t.year, t.month, t.day) - kDaysTo1601;
  const std::int64_t ms = days * kMsPerDay + ((t.hour * 60 + t.minute) * 60 + t.second) * 1000LL + t.milliseconds;
  return static_cast<FileTime>(ms) * kFileTimeTicksPerMs;
}

std::optional<SystemTime> ToSystemTime(FileTime ft) noexcept {
  if (ft >= (FileTime{1} << 63)) return std::nullopt;
  const auto days = static_cast<std::int64_t>(ft / kFileTimeTicksPerDay);
  const Civil c = CivilFromDays(days + kDaysTo1601);
  // File times just under 2^63 reach into the year 30828, so the first check alone would let
  // through years that ToFileTime rejects.
  if (c.year > kLastYear) return std::nullopt;
  const FileTime msOfDay = (ft % kFileTimeTicksPerDay) / kFileTimeTicksPerMs;
  SystemTime t;
  t.year = static_cast<std::uint16_t>(c.year);
  t.month = static_cast<std::uint16_t>(c.month);
  t.day = static_cast<std::uint16_t>(c.day);
  t.dayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  t.hour = static_cast<std::uint16_t>(msOfDay / 3'600'000);
  t.minute = static_cast<std::uint16_t>(msOfDay / 60'000 % 60);
  t.second = static_cast<std::uint16_t>(msOfDay / 1000 % 60);
  t.milliseconds = static_cast<std::uint16_t>(msOfDay % 1000);
  return t;
}

std::optional<FileTime> FileTimeFromUnixMs(std::int64_t ms) noexcept {
  constexpr std::int64_t kMin = -kUnixEpochSeconds * 1000;
  // Dividing the maximum by 10'000 keeps the final product below 2^63, the limit ToSystemTime also
  // applies.
  constexpr std::int64_t kMax = (std::numeric_limits<std::int64_t>::max() / 10'000) - kUnixEpochSeconds * 1000;
  if (ms < kMin || ms > kMax) return std::nullopt;
  return static_cast<FileTime>(ms - kMin) * kFileTimeTicksPerMs;
}

std::optional<FileTime> FileTimeFromUnix(std::int64_t seconds) noexcept {
  // Guards only the multiplication by 1000; the tighter file-time limit is left to
  // FileTimeFromUnixMs.
  constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1000;
  if (seconds < -kUnixEpochSeconds || seconds > kMaxSeconds) return std::nullopt;
  return FileTimeFromUnixMs(seconds * 1000);
}

std::int64_t FileTimeToUnix(FileTime ft) noexcept {
  // The unsigned quotient is floored before the epoch is subtracted, so times before 1970 round to
  // the past: one tick before the epoch gives -1, not 0.
  return static_cast<std::int64_t>(ft / kFileTimeTicksPerSecond) - kUnixEpochSeconds;
}

std::int64_t FileTimeToUnixMs(FileTime ft) noexcept {
  return static_cast<std::int64_t>(ft / kFileTimeTicksPerMs) - kUnixEpochSeconds * 1000;
}

}  // namespace plat
