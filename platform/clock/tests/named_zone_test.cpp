// Zones named by outside input, read from the system's zone files (the
// tzdata package is the peer): offsets at known moments, wall-clock times
// around the changes, vendor prefixes, names that must never become a path
// outside the zone folder, and files that are no zone files.
#include "platform/clock/NamedZone.h"

#include <gtest/gtest.h>

#include <string>

namespace plat {
namespace {

std::int64_t NamedZoneUnix(int y, int mo, int d, int h, int mi) {
  SystemTime t{};
  t.year = static_cast<std::uint16_t>(y);
  t.month = static_cast<std::uint16_t>(mo);
  t.day = static_cast<std::uint16_t>(d);
  t.hour = static_cast<std::uint16_t>(h);
  t.minute = static_cast<std::uint16_t>(mi);
  return FileTimeToUnix(*ToFileTime(t));
}

struct NamedZoneCase {
  const char* zone;
  SystemTime wall;
  SystemTime utc;
};

TEST(NamedZoneTest, WallTimesOfRealZonesBecomeUtc) {
  const NamedZoneCase cases[] = {
      {"America/New_York", {2024, 12, 0, 24, 18, 0, 0, 0}, {2024, 12, 0, 24, 23, 0, 0, 0}},
      {"America/New_York", {2024, 7, 0, 4, 12, 0, 0, 0}, {2024, 7, 0, 4, 16, 0, 0, 0}},
      {"Australia/Sydney", {2024, 1, 0, 15, 9, 0, 0, 0}, {2024, 1, 0, 14, 22, 0, 0, 0}},
      {"Asia/Kolkata", {2024, 1, 0, 15, 12, 0, 0, 0}, {2024, 1, 0, 15, 6, 30, 0, 0}},
      // The hour skipped in spring is taken on the offset before it, the
      // hour repeated in autumn as its first pass.
      {"Europe/Berlin", {2024, 3, 0, 31, 2, 30, 0, 0}, {2024, 3, 0, 31, 1, 30, 0, 0}},
      {"Europe/Berlin", {2024, 10, 0, 27, 2, 30, 0, 0}, {2024, 10, 0, 27, 0, 30, 0, 0}},
      {"/freeassociation.sourceforge.net/Europe/Berlin", {2024, 1, 0, 10, 12, 0, 0, 0},
       {2024, 1, 0, 10, 11, 0, 0, 0}},
      {"/mozilla.org/20050126_1/America/Argentina/Buenos_Aires", {2024, 1, 0, 10, 12, 0, 0, 0},
       {2024, 1, 0, 10, 15, 0, 0, 0}},
  };
  for (const NamedZoneCase& c : cases) {
    SCOPED_TRACE(c.zone);
    const std::optional<NamedZone> zone = NamedZone::Load(c.zone);
    ASSERT_TRUE(zone.has_value());
    const std::optional<SystemTime> utc = zone->WallToUtc(c.wall);
    ASSERT_TRUE(utc.has_value());
    EXPECT_EQ(utc->year, c.utc.year);
    EXPECT_EQ(utc->month, c.utc.month);
    EXPECT_EQ(utc->day, c.utc.day);
    EXPECT_EQ(utc->hour, c.utc.hour);
    EXPECT_EQ(utc->minute, c.utc.minute);
  }
  const std::optional<NamedZone> paris = NamedZone::Load("Europe/Paris");
  ASSERT_TRUE(paris.has_value());
  EXPECT_EQ(paris->OffsetAtUtc(NamedZoneUnix(2024, 1, 1, 12, 0)), 3600);
  EXPECT_EQ(paris->OffsetAtUtc(NamedZoneUnix(2024, 7, 1, 12, 0)), 7200);
}

TEST(NamedZoneTest, NamesThatCouldLeaveTheZoneFolderAreRefused) {
  for (const char* name : {"../../etc/passwd", "Europe/../../../etc/passwd", "Europe//Paris", "./Europe/Paris",
                           "Europe/Paris/", "Europe/Pa ris", "Europe\\Paris", "", "Europe/Paris\n"}) {
    EXPECT_FALSE(NamedZone::IsAcceptableName(name)) << name;
    EXPECT_FALSE(NamedZone::Load(name).has_value()) << name;
  }
  EXPECT_FALSE(NamedZone::Load(std::string(200, 'a')).has_value());
  EXPECT_FALSE(NamedZone::Load("Nowhere/Nothing").has_value());
  // A prefixed name is looked up only by its last components, inside the folder.
  EXPECT_FALSE(NamedZone::Load("/etc/passwd").has_value());
  EXPECT_TRUE(NamedZone::IsAcceptableName("America/Argentina/Buenos_Aires"));
  EXPECT_TRUE(NamedZone::IsAcceptableName("Etc/GMT+5"));
}

std::string NamedZoneBe32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A version 1 file: one transition at `at` from type 0 to type 1.
std::string NamedZoneFile(std::uint32_t times, std::uint32_t types, std::int32_t offset0, std::int32_t offset1,
                          std::uint32_t at) {
  std::string b = "TZif";
  b += std::string(16, '\0');
  for (std::uint32_t n : {0u, 0u, 0u, times, types, 4u}) b += NamedZoneBe32(n);
  if (times > 0) b += NamedZoneBe32(at);
  if (times > 0) b += '\1';
  b += NamedZoneBe32(static_cast<std::uint32_t>(offset0)) + std::string("\0\0", 2);
  b += NamedZoneBe32(static_cast<std::uint32_t>(offset1)) + std::string("\1\4", 2);
  b += std::string("AAA\0", 4);
  return b;
}

TEST(NamedZoneTest, FilesThatAreNoZoneFilesAreRefused) {
  const std::string good = NamedZoneFile(1, 2, 3600, 7200, 1'000'000'000);
  const std::optional<NamedZone> zone = NamedZone::FromFileBytes(good);
  ASSERT_TRUE(zone.has_value());
  EXPECT_EQ(zone->OffsetAtUtc(999'999'999), 3600);
  EXPECT_EQ(zone->OffsetAtUtc(1'000'000'000), 7200);
  struct {
    const char* name;
    std::string bytes;
  } const bad[] = {
      {"empty", ""},
      {"not a zone file", "root:x:0:0:root:/root:/bin/bash\n" + std::string(64, 'x')},
      {"cut short", good.substr(0, good.size() - 3)},
      {"counts past the end", NamedZoneFile(1'000'000, 2, 3600, 7200, 0)},
      {"no types", NamedZoneFile(0, 0, 3600, 7200, 0)},
      {"a transition to a type that is not there", [&] {
         std::string b = good;
         b[44 + 4] = '\7';
         return b;
       }()},
      {"an offset of days", NamedZoneFile(1, 2, 3600, 400000, 0)},
  };
  for (const auto& c : bad) EXPECT_FALSE(NamedZone::FromFileBytes(c.bytes).has_value()) << c.name;
}

}  // namespace
}  // namespace plat
