#pragma once
// The local time zone: conversions between UTC and local time, and the
// time-zone record callers show and store.
//
// The zone is the one the C library uses: the TZ environment variable when it
// is set (a tzdata name such as "Europe/Paris", or a POSIX rule), else
// /etc/localtime. TZ is read again on every call, so a change takes effect at
// once (changing it while other threads convert times is the caller's race).
//
// Signs follow the Windows convention: UTC = local time + bias, in minutes.
// Paris has bias -60 and daylight bias -60 (UTC = local - 120 in summer);
// New York 300 and -60; Kolkata -330 and no daylight time.
//
// Conversions use the rules in force at the date converted, not the offset of
// today, so a winter date converts with the winter offset even in summer.
// Local times that do not exist (the hour skipped when clocks go forward) are
// taken on the offset in force before the change: 02:30 on the Paris spring
// day is 01:30 UTC. Local times that occur twice (the hour repeated when clocks
// go back) are taken as the first of the two, still on daylight time.
//
// Failure modes: conversions fail (nullopt) for records that are not valid
// dates (see SystemTime.h) and for results outside the SystemTime range.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock/SystemTime.h"

namespace plat {

// Whether daylight time is in force, with the numbers of the Windows call:
// Unknown (0) for a zone without daylight time.
enum class DaylightState : std::uint32_t { Unknown = 0, Standard = 1, Daylight = 2 };

struct TimeZoneInfo {
  std::int32_t bias = 0;          // minutes; UTC = local + bias + (standardBias or daylightBias)
  std::string standardName;       // tzdata abbreviation, e.g. "CET"
  SystemTime standardDate{};      // local time (on daylight time) of the change to standard time this year; all zero without daylight time
  std::int32_t standardBias = 0;  // always 0 here: bias already is the standard-time bias
  std::string daylightName;       // e.g. "CEST"; equal to standardName without daylight time
  SystemTime daylightDate{};      // local time (on standard time) of the change to daylight time this year; all zero without
  std::int32_t daylightBias = 0;  // e.g. -60; 0 without daylight time
};

// The record for the current year (of UtcNow(), so virtual time in tests) and
// whether daylight time is in force now.
[[nodiscard]] DaylightState CurrentTimeZone(TimeZoneInfo& info);
// The record with the transitions of another year.
[[nodiscard]] TimeZoneInfo TimeZoneForYear(int year);
// The bias in force at a moment (UTC file time): bias + daylight or standard bias.
[[nodiscard]] std::int32_t BiasAt(FileTime utc);

[[nodiscard]] std::optional<SystemTime> UtcToLocal(const SystemTime& utc);
[[nodiscard]] std::optional<SystemTime> LocalToUtc(const SystemTime& local);
[[nodiscard]] std::optional<FileTime> UtcToLocal(FileTime utc);
[[nodiscard]] std::optional<FileTime> LocalToUtc(FileTime local);

}  // namespace plat
