/*
 * Checks the conversions between calendar times, file times (100-nanosecond ticks since 1601) and
 * Unix times. A table of fixed pairs runs both ways, so an error that cancels out over a round
 * trip still shows against the listed number, and random values then cover the range between.
 * Other tests go just past the limits, where the conversions must give an empty result. The tests
 * share only constants and can run in any order.
 */
#include "platform/clock/SystemTime.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace plat {
namespace {

// Weekdays count from Sunday as 0: 1900-03-04 carries 0, and 1601-01-01, a Monday, carries 1.
struct KnownTime {
  SystemTime time;  // dayOfWeek filled as ToSystemTime gives it back
  FileTime fileTime;
};

// File times worked out independently (days since 1601 times 864'000'000'000).
const KnownTime kKnown[] = {
    {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},                                      // a Monday
    {{1601, 1, 1, 1, 0, 0, 0, 1}, 10'000},                                 // one millisecond
    {{1970, 1, 4, 1, 0, 0, 0, 0}, kUnixEpochAsFileTime},                   // a Thursday
    {{1900, 3, 0, 4, 0, 0, 0, 0}, 94'408'416'000'000'000ULL},              // 1900 is no leap year
    {{2000, 2, 2, 29, 23, 59, 59, 999}, 125'963'423'999'990'000ULL},        // 2000 is one
    {{2024, 3, 5, 1, 12, 0, 0, 0}, 133'537'680'000'000'000ULL},
    {{30827, 12, 5, 31, 23, 59, 59, 999}, 9'223'149'887'999'990'000ULL},  // the last one there is
};

TEST(SystemTimeTest, KnownTimesConvertBothWays) {
  for (const KnownTime& k : kKnown) {
    SCOPED_TRACE(testing::Message() << k.time.year << "-" << k.time.month << "-" << k.time.day);
    const std::optional<FileTime> ft = ToFileTime(k.time);
    ASSERT_TRUE(ft);
    const std::optional<SystemTime> back = ToSystemTime(*ft);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, k.time);
    EXPECT_EQ(*ft, k.fileTime);
  }
}

TEST(SystemTimeTest, DayOfWeekIsIgnoredOnInput) {
  SystemTime t{2024, 3, 6, 1, 12, 0, 0, 0};  // says Saturday; 2024-03-01 is a Friday
  const std::optional<FileTime> ft = ToFileTime(t);
  ASSERT_TRUE(ft);
  EXPECT_EQ(ToSystemTime(*ft)->dayOfWeek, 5);
}

TEST(SystemTimeTest, BadDatesFail) {
  // Each row breaks one rule and keeps the other fields in range, so a dropped check shows up in
  // its own row.
  const SystemTime bad[] = {
      {1600, 12, 0, 31, 23, 59, 59, 999},  // before 1601
      {30828, 1, 0, 1, 0, 0, 0, 0},        // after 30827
      {2023, 2, 0, 29, 0, 0, 0, 0},        // no 29 February
      {1900, 2, 0, 29, 0, 0, 0, 0},        // a century that is no leap year
      {2024, 4, 0, 31, 0, 0, 0, 0},        // April has 30 days
      {2024, 0, 0, 1, 0, 0, 0, 0},
      {2024, 13, 0, 1, 0, 0, 0, 0},
      {2024, 1, 0, 0, 0, 0, 0, 0},
      {2024, 1, 0, 1, 24, 0, 0, 0},
      {2024, 1, 0, 1, 0, 60, 0, 0},
      {2024, 1, 0, 1, 0, 0, 60, 0},
      {2024, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const SystemTime& t : bad) {
    SCOPED_TRACE(testing::Message() << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute
                                    << ":" << t.second << "." << t.milliseconds);
    EXPECT_FALSE(IsValidSystemTime(t));
    // The conversion must refuse what the check refuses, rather than carry 24:00 into the next
    // day.
    EXPECT_FALSE(ToFileTime(t));
  }
}

// The limit is the last millisecond of year 30827, not 2^63. One millisecond more is
// 9'223'149'888'000'000'000, still below 2^63 (9'223'372'036'854'775'808), so testing the top bit
// alone would let it through.
TEST(SystemTimeTest, FileTimesPastTheRangeFail) {
  EXPECT_FALSE(ToSystemTime(FileTime{1} << 63));
  EXPECT_FALSE(ToSystemTime(~FileTime{0}));
  // Between the last day of 30827 and 2^63.
  EXPECT_FALSE(ToSystemTime(*ToFileTime({30827, 12, 0, 31, 23, 59, 59, 999}) + kFileTimeTicksPerMs));
}

TEST(SystemTimeTest, RandomFileTimesRoundTripToTheMillisecond) {
  std::mt19937_64 rng(20240301);
  const FileTime last = *ToFileTime({30827, 12, 0, 31, 23, 59, 59, 999});
  for (int i = 0; i < 20000; ++i) {
    const FileTime ft = rng() % last;
    const std::optional<SystemTime> t = ToSystemTime(ft);
    ASSERT_TRUE(t) << ft;
    ASSERT_TRUE(IsValidSystemTime(*t)) << ft;
    // Calendar times hold whole milliseconds, so up to 9'999 ticks are lost: 25'007 comes back as
    // 20'000.
    ASSERT_EQ(ToFileTime(*t), ft - ft % kFileTimeTicksPerMs) << ft;
  }
}

TEST(SystemTimeTest, UnixSecondsAndFileTimes) {
  struct Case {
    std::int64_t unix;
    FileTime fileTime;
  };
  const Case cases[] = {
      {0, kUnixEpochAsFileTime},
      {-1, kUnixEpochAsFileTime - kFileTimeTicksPerSecond},
      {-11'644'473'600, 0},
      {1'709'294'400, 133'537'680'000'000'000ULL},  // 2024-03-01 12:00 UTC
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileTimeFromUnix(c.unix), c.fileTime) << c.unix;
    EXPECT_EQ(FileTimeToUnix(c.fileTime), c.unix) << c.unix;
    EXPECT_EQ(FileTimeFromUnixMs(c.unix * 1000), c.fileTime) << c.unix;
    EXPECT_EQ(FileTimeToUnixMs(c.fileTime), c.unix * 1000) << c.unix;
  }
  // Parts of a second round towards the past, before 1970 too.
  EXPECT_EQ(FileTimeToUnix(kUnixEpochAsFileTime + kFileTimeTicksPerSecond - 1), 0);
  // One tick before 1970 belongs to second -1; a division that cuts towards zero would give 0 and
  // merge it with the epoch's own second.
  EXPECT_EQ(FileTimeToUnix(kUnixEpochAsFileTime - 1), -1);
  EXPECT_EQ(FileTimeToUnixMs(kUnixEpochAsFileTime - 1), -1);
  // Before 1601 there is no file time.
  EXPECT_FALSE(FileTimeFromUnix(-11'644'473'601));
  EXPECT_FALSE(FileTimeFromUnixMs(-11'644'473'600'001));
  // The tick count would not fit 64 bits, so the result must be empty instead of a wrapped value.
  EXPECT_FALSE(FileTimeFromUnix(std::numeric_limits<std::int64_t>::max()));
}

TEST(SystemTimeTest, HalvesOfAFileTime) {
  const FileTime ft = 0x01D96BC2'12345678ULL;
  // The two halves have different digits, so swapping them would fail here.
  EXPECT_EQ(FileTimeLow(ft), 0x12345678u);
  EXPECT_EQ(FileTimeHigh(ft), 0x01D96BC2u);
  EXPECT_EQ(MakeFileTime(FileTimeLow(ft), FileTimeHigh(ft)), ft);
}

}  // namespace
}  // namespace plat
