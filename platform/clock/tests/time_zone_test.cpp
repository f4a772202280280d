#include "platform/clock/TimeZone.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "platform/clock/Clock.h"
#include "platform/clock/VirtualClock.h"

namespace plat {
namespace {

// Sets TZ for one test and puts back what was there.
class TimeZoneTest : public testing::Test {
 protected:
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

SystemTime At(int year, int month, int day, int hour, int minute = 0) {
  SystemTime t{static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month), 0, static_cast<std::uint16_t>(day),
               static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 0, 0};
  // Fill in the day of the week as the conversions give it back.
  return *ToSystemTime(*ToFileTime(t));
}

struct ZoneCase {
  const char* zone;
  std::int32_t bias;
  std::int32_t daylightBias;
  const char* standardName;
  const char* daylightName;
  SystemTime daylightDate;  // local standard time of the change to daylight time in 2024
  SystemTime standardDate;  // local daylight time of the change back
};

const ZoneCase kZones[] = {
    {"Europe/Paris", -60, -60, "CET", "CEST", At(2024, 3, 31, 2), At(2024, 10, 27, 3)},
    {"America/New_York", 300, -60, "EST", "EDT", At(2024, 3, 10, 2), At(2024, 11, 3, 2)},
    // Southern hemisphere: daylight time spans the new year.
    {"Australia/Sydney", -600, -60, "AEST", "AEDT", At(2024, 10, 6, 2), At(2024, 4, 7, 3)},
    {"Asia/Kolkata", -330, 0, "IST", "IST", SystemTime{}, SystemTime{}},
    {"UTC", 0, 0, "UTC", "UTC", SystemTime{}, SystemTime{}},
};

TEST_F(TimeZoneTest, RecordOfEachZone) {
  for (const ZoneCase& z : kZones) {
    SCOPED_TRACE(z.zone);
    UseZone(z.zone);
    const TimeZoneInfo info = TimeZoneForYear(2024);
    EXPECT_EQ(info.bias, z.bias);
    EXPECT_EQ(info.standardBias, 0);
    EXPECT_EQ(info.daylightBias, z.daylightBias);
    EXPECT_EQ(info.standardName, z.standardName);
    EXPECT_EQ(info.daylightName, z.daylightName);
    EXPECT_EQ(info.daylightDate, z.daylightDate);
    EXPECT_EQ(info.standardDate, z.standardDate);
  }
}

// The state "now" follows the (virtual) wall clock and the zone's hemisphere.
TEST_F(TimeZoneTest, DaylightStateNow) {
  struct Case {
    const char* zone;
    SystemTime utcNow;
    DaylightState state;
  };
  const Case cases[] = {
      {"Europe/Paris", At(2024, 7, 1, 12), DaylightState::Daylight},
      {"Europe/Paris", At(2024, 1, 15, 12), DaylightState::Standard},
      {"America/New_York", At(2024, 11, 3, 5, 59), DaylightState::Daylight},  // 01:59 EDT
      {"America/New_York", At(2024, 11, 3, 6, 0), DaylightState::Standard},   // 01:00 EST, the hour again
      {"Australia/Sydney", At(2024, 1, 15, 0), DaylightState::Daylight},
      {"Australia/Sydney", At(2024, 7, 1, 0), DaylightState::Standard},
      {"Asia/Kolkata", At(2024, 7, 1, 0), DaylightState::Unknown},
      {"UTC", At(2024, 7, 1, 0), DaylightState::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.utcNow.month << "/" << c.utcNow.day << " " << c.utcNow.hour);
    UseZone(c.zone);
    VirtualClock clock({.startTick = 1000, .startWall = *ToFileTime(c.utcNow)});
    TimeZoneInfo info;
    EXPECT_EQ(CurrentTimeZone(info), c.state);
    EXPECT_EQ(info.daylightDate.year, c.state == DaylightState::Unknown ? 0 : 2024);
    EXPECT_EQ(BiasAt(FileTimeNow()), info.bias + (c.state == DaylightState::Daylight ? info.daylightBias : 0));
  }
}

TEST_F(TimeZoneTest, TransitionsFollowTheYearAsked) {
  UseZone("Europe/Paris");
  const TimeZoneInfo info = TimeZoneForYear(2025);
  EXPECT_EQ(info.daylightDate, At(2025, 3, 30, 2));
  EXPECT_EQ(info.standardDate, At(2025, 10, 26, 3));
}

struct Conversion {
  const char* zone;
  SystemTime utc;
  SystemTime local;
};

TEST_F(TimeZoneTest, UtcToLocalUsesTheRuleOfTheDate) {
  const Conversion cases[] = {
      {"Europe/Paris", At(2024, 1, 15, 12), At(2024, 1, 15, 13)},
      {"Europe/Paris", At(2024, 7, 15, 12), At(2024, 7, 15, 14)},
      {"Europe/Paris", At(2024, 3, 31, 0, 59), At(2024, 3, 31, 1, 59)},  // just before the change
      {"Europe/Paris", At(2024, 3, 31, 1, 0), At(2024, 3, 31, 3, 0)},    // 02:00 never shows
      {"Europe/Paris", At(2024, 10, 27, 0, 30), At(2024, 10, 27, 2, 30)},
      {"Europe/Paris", At(2024, 10, 27, 1, 30), At(2024, 10, 27, 2, 30)},  // the same hour again
      {"America/New_York", At(2024, 12, 31, 23), At(2024, 12, 31, 18)},
      {"America/New_York", At(2025, 1, 1, 3), At(2024, 12, 31, 22)},  // back over the new year
      {"Australia/Sydney", At(2024, 1, 1, 0), At(2024, 1, 1, 11)},
      {"Australia/Sydney", At(2024, 6, 30, 20), At(2024, 7, 1, 6)},
      {"Asia/Kolkata", At(2024, 2, 29, 20), At(2024, 3, 1, 1, 30)},
      {"UTC", At(2024, 7, 1, 12), At(2024, 7, 1, 12)},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.utc.month << "/" << c.utc.day << " " << c.utc.hour << ":"
                                    << c.utc.minute);
    UseZone(c.zone);
    EXPECT_EQ(UtcToLocal(c.utc), c.local);
  }
}

TEST_F(TimeZoneTest, LocalToUtcAtTransitions) {
  const Conversion cases[] = {
      {"Europe/Paris", At(2024, 1, 15, 12), At(2024, 1, 15, 13)},
      {"Europe/Paris", At(2024, 7, 15, 12), At(2024, 7, 15, 14)},
      // 02:30 does not exist on the spring day: taken on winter time.
      {"Europe/Paris", At(2024, 3, 31, 1, 30), At(2024, 3, 31, 2, 30)},
      {"Europe/Paris", At(2024, 3, 31, 1, 0), At(2024, 3, 31, 3, 0)},
      // 02:30 occurs twice on the autumn day: the first, on summer time.
      {"Europe/Paris", At(2024, 10, 27, 0, 30), At(2024, 10, 27, 2, 30)},
      {"Europe/Paris", At(2024, 10, 27, 2, 0), At(2024, 10, 27, 3, 0)},
      {"America/New_York", At(2024, 3, 10, 7, 30), At(2024, 3, 10, 2, 30)},  // skipped hour, on EST
      {"America/New_York", At(2024, 11, 3, 5, 30), At(2024, 11, 3, 1, 30)},  // repeated hour, the EDT one
      {"Australia/Sydney", At(2024, 4, 6, 15, 30), At(2024, 4, 7, 2, 30)},   // repeated hour, the AEDT one
      {"Australia/Sydney", At(2024, 10, 5, 16, 30), At(2024, 10, 6, 2, 30)},  // skipped hour, on AEST
      {"Asia/Kolkata", At(2024, 2, 29, 20), At(2024, 3, 1, 1, 30)},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone << " local " << c.local.month << "/" << c.local.day << " "
                                    << c.local.hour << ":" << c.local.minute);
    UseZone(c.zone);
    EXPECT_EQ(LocalToUtc(c.local), c.utc);
  }
}

TEST_F(TimeZoneTest, EveryHourOfAYearRoundTrips) {
  for (const char* zone : {"Europe/Paris", "Australia/Sydney"}) {
    SCOPED_TRACE(zone);
    UseZone(zone);
    const FileTime start = *ToFileTime(At(2024, 1, 1, 0));
    for (FileTime ft = start; ft < start + 366ULL * 24 * 3600 * kFileTimeTicksPerSecond;
         ft += 3600 * kFileTimeTicksPerSecond + 7 * kFileTimeTicksPerMs) {
      const std::optional<FileTime> local = UtcToLocal(ft);
      ASSERT_TRUE(local);
      const std::optional<FileTime> back = LocalToUtc(*local);
      ASSERT_TRUE(back);
      // Only the second of two equal local readings may come back as the first.
      if (*back != ft) {
        ASSERT_EQ(*back + 3600 * kFileTimeTicksPerSecond, ft) << ToSystemTime(ft)->month;
        ASSERT_EQ(UtcToLocal(*back), local);
      }
    }
  }
}

// Times taken in no order (as a profile's messages come), over years and
// their changes of rule, convert as each one alone does: the rule the zone
// gives for that very second.
TEST_F(TimeZoneTest, TimesInAnyOrderFollowTheRuleOfTheirSecond) {
  for (const char* zone : {"Europe/Paris", "America/New_York", "Australia/Sydney"}) {
    SCOPED_TRACE(zone);
    UseZone(zone);
    const std::int64_t start = FileTimeToUnix(*ToFileTime(At(1965, 1, 1, 0)));
    constexpr std::int64_t kSpan = 70LL * 366 * 86400;
    for (std::int64_t i = 0; i < 20000; ++i) {
      // Steps of a prime number of seconds, folded into the span.
      const std::int64_t unix = start + (i * 2'147'483'629LL + (i % 7) * 1800) % kSpan;
      time_t t = static_cast<time_t>(unix);
      tm parts{};
      ASSERT_TRUE(localtime_r(&t, &parts));
      const FileTime utc = *FileTimeFromUnix(unix);
      const std::optional<FileTime> local = UtcToLocal(utc);
      ASSERT_TRUE(local);
      ASSERT_EQ(FileTimeToUnix(*local) - unix, parts.tm_gmtoff) << unix;
      ASSERT_EQ(BiasAt(utc), -parts.tm_gmtoff / 60) << unix;
      const std::optional<FileTime> back = LocalToUtc(*local);
      ASSERT_TRUE(back);
      if (*back != utc) ASSERT_EQ(UtcToLocal(*back), local) << unix;  // the first of two equal readings
    }
  }
}

TEST_F(TimeZoneTest, BadRecordsFail) {
  UseZone("Europe/Paris");
  EXPECT_FALSE(UtcToLocal(SystemTime{2023, 2, 0, 29, 0, 0, 0, 0}));
  EXPECT_FALSE(LocalToUtc(SystemTime{2024, 13, 0, 1, 0, 0, 0, 0}));
  // 1601-01-01 00:00 local in a zone east of UTC lies before the first file time.
  EXPECT_FALSE(LocalToUtc(SystemTime{1601, 1, 0, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(UtcToLocal(FileTime{1} << 63));
}

TEST_F(TimeZoneTest, LocalNowFollowsTz) {
  VirtualClock clock({.startTick = 1000, .startWall = *ToFileTime(At(2024, 7, 1, 10))});
  UseZone("Asia/Kolkata");
  EXPECT_EQ(LocalNow(), At(2024, 7, 1, 15, 30));
  UseZone("America/New_York");
  EXPECT_EQ(LocalNow(), At(2024, 7, 1, 6));
  EXPECT_EQ(UtcNow(), At(2024, 7, 1, 10));
}

}  // namespace
}  // namespace plat
