// The volume, rate and duration texts both statistics windows show.
#include <gtest/gtest.h>

#include "connect/network/stats/StatsFormat.h"

namespace nuvgprs {
namespace {

TEST(StatsFormatTest, VolumesChangeFormAtEightKilobytesAndAtThirteenSixteenthsOfAMegabyte) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } const cases[] = {
      {0, "0 bytes."},
      {8191, "8191 bytes."},
      {8192, "8 Kb."},
      {1535, "1535 bytes."},
      {8703, "8 Kb."},
      {8704, "9 Kb."},
      {851967, "832 Kb."},
      {851968, "0.812 Mb."},
      // Whole mebibytes read whole, however many.
      {2u << 20, "2.000 Mb."},
      {3u << 20, "3.000 Mb."},
      {100u << 20, "100.000 Mb."},
      // Thousandths round to the nearest and carry into the whole part.
      {(1u << 20) + 1048, "1.001 Mb."},
      {(2u << 20) - 1, "2.000 Mb."},
      {(1u << 20) + (1u << 19), "1.500 Mb."},
      {0xFFFFFFFFu, "4096.000 Mb."},
      // Sums past 4 GiB (the log's totals) do not wrap.
      {5ULL << 30, "5120.000 Mb."},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatVolume(c.bytes), c.text) << c.bytes;
}

TEST(StatsFormatTest, RatesShowKilobitsWithTenthsCutNotRounded) {
  struct Case {
    std::uint32_t rate;
    const char* text;
  } const cases[] = {
      {0, "0 bits/s"},          {1023, "1023 bits/s"},      {1024, "1.0 Kbits/s"},
      {1100, "1.0 Kbits/s"},    {1536, "1.5 Kbits/s"},      {2047, "1.9 Kbits/s"},
      {57600, "56.2 Kbits/s"},  {0xFFFFFFFFu, "4194303.9 Kbits/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRate(c.rate), c.text) << c.rate;
}

TEST(StatsFormatTest, DurationsShowHoursMinutesAndSeconds) {
  struct Case {
    std::uint64_t ms;
    const char* text;
  } const cases[] = {
      {0, "0:00:00"},        {999, "0:00:00"},         {3723000, "1:02:03"},
      {59 * 60000 + 59999, "0:59:59"}, {100ULL * 3600000, "100:00:00"},
      // Fifty days of summed durations do not wrap at 2^32 ms.
      {50ULL * 24 * 3600000, "1200:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace nuvgprs
