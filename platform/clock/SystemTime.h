#pragma once
// Broken-down times and file times, and the conversions between them.
//
// SystemTime has the field order and widths of the Windows SYSTEMTIME record
// (eight 16-bit fields), because callers fill their own records and file
// formats from it. FileTime counts 100-nanosecond intervals since
// 1601-01-01 00:00 UTC (local file times use the same count on local time).
//
// Everything here is pure arithmetic on the proleptic Gregorian calendar; no
// time zone is involved (see TimeZone.h for that).
//
// Failure modes:
//   ToFileTime fails (nullopt) for a record that is not a real date and time:
//     year outside 1601..30827, month outside 1..12, a day the month does not
//     have (29 February only in leap years), hour > 23, minute > 59,
//     second > 59, milliseconds > 999. dayOfWeek is ignored on input.
//   ToSystemTime fails for file times of 2^63 and above (as the platform's own
//     conversion did) and for times after 30827-12-31.
//   FileTimeFromUnix fails for seconds before 1601 or beyond the file-time range.
#include <cstdint>
#include <optional>

namespace plat {

using FileTime = std::uint64_t;

struct SystemTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;      // 1 = January
  std::uint16_t dayOfWeek = 0;  // 0 = Sunday
  std::uint16_t day = 0;        // 1..31
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;

  friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

inline constexpr FileTime kFileTimeTicksPerMs = 10'000;
inline constexpr FileTime kFileTimeTicksPerSecond = 10'000'000;
// 1970-01-01 00:00 UTC as a file time.
inline constexpr FileTime kUnixEpochAsFileTime = 116'444'736'000'000'000ULL;

[[nodiscard]] bool IsLeapYear(int year) noexcept;
[[nodiscard]] int DaysInMonth(int year, int month) noexcept;  // 0 for a bad month

// Checks a record as ToFileTime does (dayOfWeek is not checked).
[[nodiscard]] bool IsValidSystemTime(const SystemTime& t) noexcept;

[[nodiscard]] std::optional<FileTime> ToFileTime(const SystemTime& t) noexcept;
// Fills every field, dayOfWeek included.
[[nodiscard]] std::optional<SystemTime> ToSystemTime(FileTime ft) noexcept;

// Unix seconds (UTC) <-> file time. FileTimeToUnix rounds towards the past.
[[nodiscard]] std::optional<FileTime> FileTimeFromUnix(std::int64_t seconds) noexcept;
[[nodiscard]] std::int64_t FileTimeToUnix(FileTime ft) noexcept;
// Unix milliseconds, for callers that keep sub-second stamps.
[[nodiscard]] std::optional<FileTime> FileTimeFromUnixMs(std::int64_t ms) noexcept;
[[nodiscard]] std::int64_t FileTimeToUnixMs(FileTime ft) noexcept;

// The two 32-bit halves, as file formats store them.
[[nodiscard]] constexpr std::uint32_t FileTimeLow(FileTime ft) noexcept { return static_cast<std::uint32_t>(ft); }
[[nodiscard]] constexpr std::uint32_t FileTimeHigh(FileTime ft) noexcept { return static_cast<std::uint32_t>(ft >> 32); }
[[nodiscard]] constexpr FileTime MakeFileTime(std::uint32_t low, std::uint32_t high) noexcept {
  return (static_cast<FileTime>(high) << 32) | low;
}

}  // namespace plat
