// The cache's vocabulary: categories, cache states and synchronisation
// states between their numbers and the texts of the cache files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cache/kvcachl/CommonDefs.h"

namespace {

using kvcache::CCommonDefs;

// One row of the number-to-text direction: named is the result the call must return, and text what
// it must leave in the output, which is empty wherever named is false.
struct NumberToTextCase {
  std::uint32_t value;
  const char* text;
  bool named;
};

TEST(CommonDefsTest, CategoriesToTextInBitOrder) {
  // Each known bit adds one name, lowest bit first: 0x45 is 0x40 + 0x4 + 0x1. Unknown bits are
  // skipped, so 0x8000000A gives the names of 0x2 and 0x8, while 0x80 alone has nothing to name
  // and fails.
  const NumberToTextCase cases[] = {
      {0x45, "Pictures;Ringtones;VTodos", true},
      {0, "", false},
      {0x7F, "Pictures;Sounds;Ringtones;Animations;VCards;VEvents;VTodos", true},
      {0x80, "", false},           // above the known bits
      {0x8000000A, "Sounds;Animations", true},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that a failing call is also seen to clear the output.
    std::string text = "stale";
    EXPECT_EQ(CCommonDefs::CatID2XML(c.value, text), c.named) << std::hex << c.value;
    EXPECT_EQ(text, c.text) << std::hex << c.value;
  }
}

struct TextToNumberCase {
  const char* text;
  std::uint32_t value;
  bool result;
};

TEST(CommonDefsTest, CategoryListsToBits) {
  // The result tells whether the list held a non-empty piece, not whether a piece was known. In
  // the first row Video adds nothing and the empty piece is dropped, leaving 0x2 | 0x10 = 0x12.
  const TextToNumberCase cases[] = {
      {"Sounds;Video;;VCards", 0x12, true},
      {"", 0, false},
      {";;;", 0, false},
      {"Video", 0, true},            // a piece, but no category travels as "Video"
      {"pictures", 0, true},         // case matters
      {" Pictures", 0, true},        // no trimming
      {"Animations;Animations", 0x8, true},
  };
  for (const auto& c : cases) {
    std::uint32_t value = 0xDEAD;
    EXPECT_EQ(CCommonDefs::CatXML2ID(c.text, value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  std::uint32_t single = 7;
  EXPECT_FALSE(CCommonDefs::CatSingleXML2ID("Video", single));
  EXPECT_EQ(single, 0u);
  EXPECT_TRUE(CCommonDefs::CatSingleXML2ID("VEvents", single));
  EXPECT_EQ(single, 0x20u);
}

TEST(CommonDefsTest, CacheStatesBothWays) {
  // The order of the texts is not the bit order: in 0x2C, Downloaded (0x8) comes before the text
  // of 0x4. Renamed is written beside Modified, yet 0x1000 alone has no text.
  const NumberToTextCase cases[] = {
      {0x1010, "Modified;Renamed", true},
      {0x1000, "", false},
      {0x2C, "Downloaded;Not Downloaded;To Delete", true},
      {0x1018, "Downloaded;Modified;Renamed", true},
      {0x2, "New", true},
      {0, "", false},
  };
  for (const auto& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(CCommonDefs::CacheID2XML(c.value, text), c.named) << std::hex << c.value;
    EXPECT_EQ(text, c.text) << std::hex << c.value;
    if (!c.named) continue;
    std::uint32_t back = 0;
    EXPECT_TRUE(CCommonDefs::CacheXML2ID(text, back));
    EXPECT_EQ(back, c.value) << text;
  }
  std::uint32_t value = 0x8;
  EXPECT_FALSE(CCommonDefs::CacheSingleXML2ID("downloaded", value));
  EXPECT_EQ(value, 0x8u);  // an unknown text leaves the value
  // Unlike the single lookup above, the list reader resets the value before it fails.
  EXPECT_FALSE(CCommonDefs::CacheXML2ID("", value));
  EXPECT_EQ(value, 0u);
}

TEST(CommonDefsTest, SyncStatesAreSingleValues) {
  // Sync states are compared whole, not bit by bit, so 6 (2 | 4) has no text.
  const NumberToTextCase cases[] = {
      {2, "To Sync", true}, {4, "Sync", true}, {8, "Archived", true},
      {6, "", false},       {0, "", false},    {0x10, "", false},
  };
  for (const auto& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(CCommonDefs::SyncID2XML(c.value, text), c.named) << c.value;
    EXPECT_EQ(text, c.text) << c.value;
    std::uint32_t back = 99;
    EXPECT_EQ(CCommonDefs::SyncXML2ID(c.text, back), c.named) << c.text;
    EXPECT_EQ(back, c.named ? c.value : 99u) << c.text;
  }
}

TEST(CommonDefsTest, IsCategoryWantsEveryBit) {
  EXPECT_TRUE(CCommonDefs::IsCategory(0x7, 0x5));
  // 0x3 & 0x5 is 0x1, one of the two wanted bits.
  EXPECT_FALSE(CCommonDefs::IsCategory(0x3, 0x5));
  EXPECT_TRUE(CCommonDefs::IsCategory(0, 0));
}

}  // namespace
