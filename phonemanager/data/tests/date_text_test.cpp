/*
 * Checks the conversions between UTC, local time and the 14-digit text form against answers from
 * Python's zoneinfo. The fixture asks Python once about the whole table and keeps the rows under
 * "zone@utc"; the zone test then sets TZ for each zone and compares every conversion with its row.
 * TZ belongs to the whole process, so it must be set before a conversion that uses the system's
 * zone and put back afterwards. The remaining tests use fixed values for accepted, rejected and
 * invalid input.
 */
#include "phonemanager/data/text/DateText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "phonemanager/data/tests/PythonOracle.h"
#include "platform/clock/Clock.h"
#include "platform/clock/VirtualClock.h"

namespace dravinsel {
namespace {

// Python's zoneinfo (tzdata) answers, for a zone and a UTC time, the local
// time, and for that local time (first occurrence when it repeats) the Unix
// time it stands for.
constexpr const char* kZoneOracle = R"(
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
for arg in sys.argv[1:]:
    zone, utc = arg.split('@')
    t = datetime.strptime(utc, '%Y%m%d%H%M%S').replace(tzinfo=timezone.utc)
    local = t.astimezone(ZoneInfo(zone))
    text = local.strftime('%Y%m%d%H%M%S')
    naive = datetime.strptime(text, '%Y%m%d%H%M%S').replace(tzinfo=ZoneInfo(zone), fold=0)
    print(zone, utc, text, int(t.timestamp()), int(naive.timestamp()))
)";

struct OracleRow {
  std::string local;
  long long epoch = 0;
  // Differs from epoch only where a local time repeats. For Paris, 20241027010000 UTC reads
  // 02:00:00, which first occurred at 00:00:00 UTC, so this value is 3600 less than epoch.
  long long localEpoch = 0;
};

class ScopedTz {
 public:
  explicit ScopedTz(const std::string& zone) {
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
  }
  ~ScopedTz() {
    if (saved_) ::setenv("TZ", saved_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Empty means TZ was not set at all; the destructor then removes it instead of setting an empty
  // value.
  std::optional<std::string> saved_;
};

// With the year left at 0, day counts the weekday's occurrence in the month and 5 means the last
// one: Rule(10, 5, 3) is the last Sunday of October at 03:00.
plat::SystemTime Rule(int month, int week, int hour) {
  plat::SystemTime t{};
  t.month = static_cast<std::uint16_t>(month);
  t.dayOfWeek = 0;  // Sunday
  t.day = static_cast<std::uint16_t>(week);
  t.hour = static_cast<std::uint16_t>(hour);
  return t;
}

// Biases are minutes added to local time to get UTC, and the daylight bias comes on top: Paris has
// -60 in winter and -60 + -60 = -120 in summer.
plat::TimeZoneInfo Zone(int bias, plat::SystemTime standard, plat::SystemTime daylight, int daylightBias) {
  plat::TimeZoneInfo z;
  z.bias = bias;
  z.standardDate = standard;
  z.daylightDate = daylight;
  z.daylightBias = daylightBias;
  return z;
}

// Zones with and without daylight time, in both hemispheres, written as the
// zone records of the system (weekday rules), and the UTC times to check:
// the last second before and the first second of each change, and days far
// from them.
struct ZoneCase {
  std::string zone;
  // Without a record only the system's own zone is checked.
  std::optional<plat::TimeZoneInfo> record;
  std::vector<std::string> utc;
};

// Rule hours are in the local time in force before the change. Sydney leaves daylight time at
// 03:00 on 7 April, eleven hours ahead of UTC, hence 20240406160000.
std::vector<ZoneCase> DateTextCases() {
  return {
      {"Europe/Paris",
       Zone(-60, Rule(10, 5, 3), Rule(3, 5, 2), -60),
       {"20240331005959", "20240331010000", "20241027005959", "20241027010000", "20240115120000", "20240715120000",
        "20241231233000", "20230326010000", "20231029005959"}},
      {"America/New_York",
       Zone(300, Rule(11, 1, 2), Rule(3, 2, 2), -60),
       {"20240310065959", "20240310070000", "20241103055959", "20241103060000", "20240115120000",
        "20240715120000", "20250101043000"}},
      {"Australia/Sydney",
       Zone(-600, Rule(4, 1, 3), Rule(10, 1, 2), -60),
       {"20240406155959", "20240406160000", "20241005155959", "20241005160000", "20240115120000",
        "20240715120000", "20241231233000", "20250101000000"}},
      {"Asia/Kolkata", Zone(-330, plat::SystemTime{}, plat::SystemTime{}, 0), {"20240115120000", "20240715183000"}},
      {"America/Sao_Paulo",
       Zone(180, plat::SystemTime{}, plat::SystemTime{}, 0),
       {"20240115120000", "20240715120000"}},
      // Daylight time that tzdata knows but today's rules do not: only the
      // system's conversion can answer it.
      {"America/Sao_Paulo", std::nullopt, {"20181104025959", "20181104030000", "20190216015959", "20190217020000"}},
  };
}

class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string args;
    for (const ZoneCase& c : DateTextCases()) {
      // The quotes keep each pair one shell argument; the script splits it at the '@'.
      for (const std::string& utc : c.utc) args += " '" + c.zone + "@" + utc + "'";
    }
    int status = 0;
    std::istringstream out(test::RunPython(dir_, kZoneOracle, args, &status));
    // A fatal failure here makes gtest skip the test body, so the lookups never run on an empty
    // table.
    ASSERT_EQ(status, 0) << out.str();
    std::string zone, utc;
    OracleRow row;
    while (out >> zone >> utc >> row.local >> row.epoch >> row.localEpoch) oracle_[zone + "@" + utc] = row;
  }
  nuvtest::TempDir dir_;
  std::map<std::string, OracleRow> oracle_;
};

TEST_F(ZoneTest, LocalTimesMatchTzdata) {
  for (const ZoneCase& c : DateTextCases()) {
    const ScopedTz tz(c.zone);
    for (const std::string& utcText : c.utc) {
      SCOPED_TRACE(c.zone + " " + utcText);
      const OracleRow& expected = oracle_.at(c.zone + "@" + utcText);
      const plat::SystemTime utc = ParseDateText(utcText);

      plat::SystemTime local{};
      // A null record selects the system's zone, which is the one ScopedTz has just set.
      ASSERT_TRUE(UtcToLocal(nullptr, utc, local));
      EXPECT_EQ(FormatSystemTime14(local), expected.local) << "the system's zone";
      if (c.record) {
        ASSERT_TRUE(UtcToLocal(&*c.record, utc, local));
        EXPECT_EQ(FormatSystemTime14(local), expected.local) << "the zone record's rules";
        const plat::TimeZoneInfo ofYear = plat::TimeZoneForYear(utc.year);
        ASSERT_TRUE(UtcToLocal(&ofYear, utc, local));
        EXPECT_EQ(FormatSystemTime14(local), expected.local) << "the platform's record of that year";
      }
      EXPECT_EQ(FormatDateTime14(static_cast<std::time_t>(expected.epoch)), expected.local);
      // In a repeated hour the text alone cannot tell which pass is meant; the first one is
      // expected.
      EXPECT_EQ(ParseTime14(expected.local), expected.localEpoch);
    }
  }
}

TEST(DateText, ParseTime14ReadsLocalTimeOrGivesNow) {
  plat::VirtualClock::Options options;
  // A fixed start time makes the fallback to "now" an exact value to compare with.
  options.startWall = plat::FileTimeFromUnix(1700000000);
  const plat::VirtualClock clock(options);
  const ScopedTz tz("Europe/Paris");
  EXPECT_EQ(ParseTime14("20050131235959"), 1107212399);  // 22:59:59 UTC
  EXPECT_EQ(FormatDateTime14(1107212399), "20050131235959");
  // Wrong lengths (4, 0, 13 and 15 digits), a letter, month 13 and 30 February.
  for (const char* notATime : {"2005", "", "2005013123595", "200501312359590", "2005013123595x", "20051331000000",
                               "20050230000000"}) {
    EXPECT_EQ(ParseTime14(notATime), 1700000000) << notATime;
  }
}

TEST(DateText, ParseDateTextReadsItsThreeForms) {
  const auto check = [](const char* text, int y, int mo, int d, int h, int mi, int s) {
    const plat::SystemTime t = ParseDateText(text);
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<int>({y, mo, d, h, mi, s}))
        << text;
  };
  check("2005-01-31", 2005, 1, 31, 0, 0, 0);
  check("2005/01/31", 2005, 1, 31, 0, 0, 0);
  check("20050131", 2005, 1, 31, 0, 0, 0);
  check("20050131235958", 2005, 1, 31, 23, 59, 58);
  check("2005013", 0, 0, 0, 0, 0, 0);
  check("2005-0a-31", 0, 0, 0, 0, 0, 0);
  check("2005013123595x", 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(FormatSystemTime14(ParseDateText("20050131235958")), "20050131235958");
}

// Even in a leap year February has no day 30. The year 1 put into the output beforehand shows
// whether a refused conversion wrote to it.
TEST(DateText, AnInvalidRecordIsRefused) {
  plat::SystemTime bad{};
  bad.year = 2024;
  bad.month = 2;
  bad.day = 30;
  plat::SystemTime out{};
  out.year = 1;
  EXPECT_FALSE(UtcToLocal(nullptr, bad, out));
  const plat::TimeZoneInfo paris = Zone(-60, Rule(10, 5, 3), Rule(3, 5, 2), -60);
  EXPECT_FALSE(UtcToLocal(&paris, bad, out));
  EXPECT_EQ(out.year, 1) << "left untouched";
}

}  // namespace
}  // namespace dravinsel
