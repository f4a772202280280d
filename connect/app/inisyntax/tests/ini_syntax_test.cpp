#include "connect/app/inisyntax/IniKeyMap.h"
#include "connect/app/inisyntax/IniSyntax.h"

#include <gtest/gtest.h>

#include <string>

namespace nuvini {
namespace {

struct KeyLineCase {
  const char* line;
  bool used;
  const char* key;
  const char* value;
};

class KeyLineTest : public ::testing::TestWithParam<KeyLineCase> {};

TEST_P(KeyLineTest, SplitsKeyAndValue) {
  const KeyLineCase& c = GetParam();
  const auto pair = ParseKeyLine(c.line);
  ASSERT_EQ(pair.has_value(), c.used) << c.line;
  if (!pair) return;
  EXPECT_EQ(pair->key, c.key);
  EXPECT_EQ(pair->value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeyLineTest,
    ::testing::Values(KeyLineCase{"Name=Smith", true, "Name", "Smith"},
                      KeyLineCase{"  Name  =   Smith", true, "Name", "Smith"},
                      KeyLineCase{"Key=a b ; c ;", true, "Key", "a b ; c ;"},  // blanks and ';' belong to it
                      KeyLineCase{"Key=before\tafter", true, "Key", "before"},  // a tab ends it
                      KeyLineCase{"Key=\t\tafter tabs", true, "Key", "after tabs"},
                      KeyLineCase{"Key\t=v", true, "Key\t", "v"},  // tabs before "=" stay in the key
                      KeyLineCase{"Key=", false, "", ""},
                      KeyLineCase{"Key=   ", false, "", ""},
                      KeyLineCase{"no equals sign", false, "", ""},
                      KeyLineCase{"a=b=c", true, "a", "b=c"},
                      KeyLineCase{"=orphan", true, "", "orphan"}));

TEST(IniSyntax, SectionLinesNameTheirSection) {
  EXPECT_EQ(SectionNameFromLine("[SMS]"), "SMS");
  EXPECT_EQ(SectionNameFromLine("[a]b]"), "a]b");           // up to the last "]"
  EXPECT_EQ(SectionNameFromLine("[no closing"), "no closing");
  EXPECT_EQ(SectionNameFromLine("[]"), "");
  EXPECT_EQ(SectionNameFromLine("plain"), "plain");
}

TEST(IniSyntax, ParsesAWholeFile) {
  const std::string text =
      "ignored=before any section\r\n"
      "; comment\r\n"
      "\r\n"
      "   [First]  \n"
      "a=1\r"
      "\t b = 2\r\n"
      ";c=3\r\n"
      "a=again\r\n"
      "[sms]\r\n"
      "[SMS]\r\n"
      "x=y";
  const IniParseResult r = ParseIniText(text);
  ASSERT_EQ(r.sections.size(), 3u);
  EXPECT_EQ(r.sections[0].name, "First");
  ASSERT_EQ(r.sections[0].pairs.size(), 3u);
  EXPECT_EQ(r.sections[0].pairs[1].key, "b");
  EXPECT_EQ(r.sections[0].pairs[2].value, "again");
  EXPECT_EQ(r.sections[1].name, "sms");
  EXPECT_TRUE(r.sections[1].pairs.empty());
  EXPECT_EQ(r.sections[2].name, "SMS");
  EXPECT_EQ(r.sections[2].pairs[0].value, "y");
  EXPECT_EQ(r.nulBytes, 0u);
}

TEST(IniSyntax, NulBytesMarkTheFileDamagedAndReadingGoesOn) {
  using namespace std::string_literals;
  const std::string text = "[A]\r\nk1=v1\r\n"s + std::string(16, '\0') + "k2=v2\0tail\r\n[B]\r\nk3=v3\r\n"s;
  const IniParseResult r = ParseIniText(text);
  EXPECT_EQ(r.nulBytes, 17u);
  ASSERT_EQ(r.sections.size(), 2u);
  ASSERT_EQ(r.sections[0].pairs.size(), 2u);
  EXPECT_EQ(r.sections[0].pairs[1].value, "v2");
  EXPECT_EQ(r.sections[1].pairs[0].value, "v3");
}

TEST(IniKeyMap, KeysIgnoreCaseAndKeepTheirFirstPlace) {
  IniKeyMap map;
  EXPECT_TRUE(map.Set("Name", "a"));
  EXPECT_TRUE(map.Set("other", "b"));
  EXPECT_FALSE(map.Set("NAME", "a"));  // same value: no change
  EXPECT_TRUE(map.Set("name", "c"));
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.entries()[0], (IniKeyMap::Entry{"NAME", "c"}));
  EXPECT_EQ(map.entries()[1], (IniKeyMap::Entry{"OTHER", "b"}));
  EXPECT_EQ(*map.Find("nAmE"), "c");
  EXPECT_TRUE(map.Remove("NaMe"));
  EXPECT_FALSE(map.Remove("name"));
  EXPECT_EQ(map.Find("name"), nullptr);
  EXPECT_EQ(*map.Find("OTHER"), "b");  // the index follows the removal
  EXPECT_TRUE(map.Set("\xE9t\xE9", "accented"));  // ANSI letters fold too
  EXPECT_EQ(*map.Find("\xC9T\xC9"), "accented");
}

TEST(IniKeyMap, ContainedLookupTakesTheFirstStoredKeyInFileOrder) {
  IniKeyMap map;
  map.Set("", "empty key");
  map.Set("0801", "later in the asked key");
  map.Set("208", "country");
  map.Set("20801", "network");
  EXPECT_EQ(*map.Find("20801", IniLookup::Contained), "network");  // an exact key wins
  EXPECT_EQ(*map.Find("20810", IniLookup::Contained), "country");
  EXPECT_EQ(*map.Find("208015", IniLookup::Contained),
            "later in the asked key");  // "0801" was stored before "208"
  EXPECT_EQ(map.Find("20810"), nullptr);  // exact by default
  EXPECT_EQ(map.Find("999", IniLookup::Contained), nullptr);  // the empty key never matches
}

}  // namespace
}  // namespace nuvini
