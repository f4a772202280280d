#include "platform/clock/TimeZone.h"

#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"

namespace plat {

namespace {

constexpr std::int64_t kDay = 86'400;

// Counts the readings of the zone: what was worked out from an earlier one
// is not used again.
std::atomic<std::uint64_t> zoneReadings{1};

// The zone is read again when TZ changed and otherwise at most once a
// second: tzset() looks at the zone file every time it is called, which
// was most of the cost of converting the thousands of times a profile
// holds, while a zone changed on the machine is still seen within a second.
void RefreshZone() {
  static std::mutex lock;
  static std::optional<std::string> lastTz;
  static bool read = false;
  static std::chrono::steady_clock::time_point readAt;
  const char* tz = std::getenv("TZ");
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(lock);
  const bool sameTz = lastTz ? (tz != nullptr && *lastTz == tz) : tz == nullptr;
  if (read && sameTz && now - readAt < std::chrono::seconds(1)) return;
  tzset();
  zoneReadings.fetch_add(1, std::memory_order_relaxed);
  lastTz = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
  read = true;
  readAt = now;
}

// What the zone says about one moment (Unix seconds, UTC).
struct ZoneAt {
  long offset = 0;  // seconds east of UTC
  bool daylight = false;
  std::string name;
  bool operator==(const ZoneAt& o) const { return offset == o.offset && daylight == o.daylight; }
};

ZoneAt Zone(std::int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  tm parts{};
  if (!localtime_r(&t, &parts)) return ZoneAt{};
  return ZoneAt{parts.tm_gmtoff, parts.tm_isdst > 0, parts.tm_zone ? parts.tm_zone : ""};
}

// The offset (seconds east of UTC) in force at a moment. No zone changes
// its offset twice within a day (none of tzdata does, and the conversions
// below look no further than a day either way), so a UTC day that starts on
// the offset the next one starts on has it throughout: such days are kept,
// each thread its own, until the zone is read again, and a profile's
// thousands of times cost a few readings of the zone each day they fall on.
long OffsetAt(std::int64_t unixSeconds) {
  struct Day {
    std::uint64_t reading = 0;
    std::int64_t day = 0;
    long offset = 0;
    bool throughout = false;
  };
  thread_local std::array<Day, 64> days{};
  const std::int64_t day = unixSeconds >= 0 ? unixSeconds / kDay : (unixSeconds + 1) / kDay - 1;
  const std::uint64_t reading = zoneReadings.load(std::memory_order_relaxed);
  Day& known = days[static_cast<std::uint64_t>(day) % days.size()];
  if (known.reading != reading || known.day != day) {
    const long first = Zone(day * kDay).offset;
    known = Day{reading, day, first, Zone((day + 1) * kDay).offset == first};
  }
  return known.throughout ? known.offset : Zone(unixSeconds).offset;
}

struct Transition {
  std::int64_t at;  // first second of the new rule
  ZoneAt before;
  ZoneAt after;
};

// The first second in (lo, hi] at which the zone differs from its state at lo.
std::int64_t FindChange(std::int64_t lo, std::int64_t hi, const ZoneAt& atLo) {
  while (hi - lo > 1) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (Zone(mid) == atLo) lo = mid;
    else hi = mid;
  }
  return hi;
}

std::int64_t YearStart(int year) {
  const SystemTime jan1{static_cast<std::uint16_t>(year), 1, 0, 1, 0, 0, 0, 0};
  return FileTimeToUnix(ToFileTime(jan1).value_or(kUnixEpochAsFileTime));
}

// The changes of rule within one calendar year (UTC), found by stepping a
// day at a time and narrowing each change to the second.
std::vector<Transition> TransitionsOf(int year) {
  std::vector<Transition> found;
  const std::int64_t end = YearStart(year + 1);
  std::int64_t t = YearStart(year);
  ZoneAt current = Zone(t);
  while (t < end) {
    const std::int64_t next = std::min(t + kDay, end);
    ZoneAt later = Zone(next);
    if (!(later == current)) {
      const std::int64_t at = FindChange(t, next, current);
      ZoneAt after = Zone(at);
      found.push_back(Transition{at, current, after});
      current = after;
      t = at;
      continue;
    }
    t = next;
  }
  return found;
}

SystemTime WallClockAt(std::int64_t unixSeconds, long offset) {
  const std::optional<FileTime> ft = FileTimeFromUnix(unixSeconds + offset);
  return ft ? ToSystemTime(*ft).value_or(SystemTime{}) : SystemTime{};
}

void FillFromZone(TimeZoneInfo& info, const ZoneAt& standard) {
  info.bias = static_cast<std::int32_t>(-standard.offset / 60);
  info.standardName = standard.name;
  info.daylightName = standard.name;
}

std::optional<FileTime> Shift(FileTime ft, std::int64_t seconds) {
  const std::int64_t ticks = seconds * static_cast<std::int64_t>(kFileTimeTicksPerSecond);
  if (ticks < 0 && ft < static_cast<FileTime>(-ticks)) return std::nullopt;
  const FileTime result = ft + static_cast<FileTime>(ticks);
  if (ticks > 0 && result < ft) return std::nullopt;
  if (result >= (FileTime{1} << 63)) return std::nullopt;
  return result;
}

}  // namespace

TimeZoneInfo TimeZoneForYear(int year) {
  RefreshZone();
  TimeZoneInfo info;
  const std::vector<Transition> changes = TransitionsOf(year);
  const Transition* toDaylight = nullptr;
  const Transition* toStandard = nullptr;
  for (const Transition& c : changes) {
    if (!c.before.daylight && c.after.daylight && !toDaylight) toDaylight = &c;
    if (c.before.daylight && !c.after.daylight && !toStandard) toStandard = &c;
  }
  if (!toDaylight && !toStandard) {
    // No daylight time this year: the rule in force at mid-year stands.
    FillFromZone(info, Zone(YearStart(year) + 182 * kDay));
    return info;
  }
  const ZoneAt standard = toDaylight ? toDaylight->before : toStandard->after;
  const ZoneAt daylight = toDaylight ? toDaylight->after : toStandard->before;
  FillFromZone(info, standard);
  info.daylightName = daylight.name;
  info.daylightBias = static_cast<std::int32_t>(-(daylight.offset - standard.offset) / 60);
  if (toDaylight) info.daylightDate = WallClockAt(toDaylight->at, toDaylight->before.offset);
  if (toStandard) info.standardDate = WallClockAt(toStandard->at, toStandard->before.offset);
  return info;
}

DaylightState CurrentTimeZone(TimeZoneInfo& info) {
  const FileTime now = FileTimeNow();
  const std::optional<SystemTime> utc = ToSystemTime(now);
  info = TimeZoneForYear(utc ? utc->year : 1970);
  if (info.daylightBias == 0 && info.daylightDate.month == 0 && info.standardDate.month == 0)
    return DaylightState::Unknown;
  return Zone(FileTimeToUnix(now)).daylight ? DaylightState::Daylight : DaylightState::Standard;
}

std::int32_t BiasAt(FileTime utc) {
  RefreshZone();
  return static_cast<std::int32_t>(-OffsetAt(FileTimeToUnix(utc)) / 60);
}

std::optional<FileTime> UtcToLocal(FileTime utc) {
  RefreshZone();
  if (utc >= (FileTime{1} << 63)) return std::nullopt;
  return Shift(utc, OffsetAt(FileTimeToUnix(utc)));
}

std::optional<FileTime> LocalToUtc(FileTime local) {
  RefreshZone();
  if (local >= (FileTime{1} << 63)) return std::nullopt;
  // The local reading taken as if it were UTC, in whole seconds.
  const std::int64_t wall = FileTimeToUnix(local);
  // The offsets in force around that reading; a reading is valid on an
  // offset when the zone has that offset at the moment it names.
  const long before = OffsetAt(wall - kDay);
  const std::array<long, 3> candidates{before, OffsetAt(wall), OffsetAt(wall + kDay)};
  std::optional<std::int64_t> best;
  for (long offset : candidates) {
    const std::int64_t t = wall - offset;
    if (OffsetAt(t) != offset) continue;
    if (!best || t < *best) best = t;  // twice-occurring reading: the first
  }
  // A reading in the hour skipped forward: the offset before the change.
  const long used = best ? wall - *best : before;
  return Shift(local, -used);
}

std::optional<SystemTime> UtcToLocal(const SystemTime& utc) {
  const std::optional<FileTime> ft = ToFileTime(utc);
  if (!ft) return std::nullopt;
  const std::optional<FileTime> local = UtcToLocal(*ft);
  return local ? ToSystemTime(*local) : std::nullopt;
}

std::optional<SystemTime> LocalToUtc(const SystemTime& local) {
  const std::optional<FileTime> ft = ToFileTime(local);
  if (!ft) return std::nullopt;
  const std::optional<FileTime> utc = LocalToUtc(*ft);
  return utc ? ToSystemTime(*utc) : std::nullopt;
}

}  // namespace plat
