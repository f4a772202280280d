#include "connect/app/inisyntax/IniKeyMap.h"
#include "connect/app/inisyntax/IniSyntax.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// A value ends at its line's end or its first tab wherever that stands in
// a long line, also among bytes of the upper half that differ from CR, LF,
// tab and NUL in their top bit alone.
TEST(IniSyntax, LongLinesEndAtTheirFirstLineEndOrTab) {
  using namespace std::string_literals;
  for (const char filler : {'a', '\x8D', '\x8A', '\x89', '\x80', '\xE9'}) {
    for (const char stop : {'\r', '\n', '\0', '\t'}) {
      for (std::size_t length = 0; length < 20; ++length) {
        const std::string value = "v" + std::string(length, filler);
        const std::string text = "[S]\r\nKEY="s + value + stop + "rest\r\n" + value + "\r\n";
        SCOPED_TRACE(testing::Message() << "filler " << int(filler) << " stop " << int(stop) << " length " << length);
        const IniParseResult r = ParseIniText(text);
        ASSERT_EQ(r.sections.size(), 1u);
        ASSERT_EQ(r.sections[0].pairs.size(), 1u);
        EXPECT_EQ(r.sections[0].pairs[0].value, value);
        EXPECT_EQ(r.nulBytes, stop == '\0' ? 1u : 0u);
      }
    }
  }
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

// The texts live in the map's own buffer, which moves as it grows: values
// taken from the map itself, copies and moved maps keep every text whole.
TEST(IniKeyMap, TextsSurviveGrowthCopiesAndMoves) {
  IniKeyMap map;
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(map.Set("key" + std::to_string(i), std::string(static_cast<std::size_t>(i % 40) + 1, 'a' + i % 26)));
  }
  // A value viewing the map's own text, set while the map has to grow.
  for (int i = 0; i < 500; ++i) {
    const std::string_view* earlier = map.Find("key" + std::to_string(i / 2));
    ASSERT_NE(earlier, nullptr);
    const std::string expected(*earlier);
    ASSERT_TRUE(map.Set("copy" + std::to_string(i), *earlier));
    EXPECT_EQ(*map.Find("COPY" + std::to_string(i)), expected);
  }
  // A value replaced by a longer one many times leaves one value.
  for (int i = 0; i < 200; ++i) (void)map.Set("key7", std::string(static_cast<std::size_t>(i) + 1, 'z'));
  EXPECT_EQ(*map.Find("key7"), std::string(200, 'z'));
  const IniKeyMap copy = map;
  IniKeyMap moved = std::move(map);
  map.Set("fresh", "again");  // the moved-from map is empty and usable
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(*map.Find("FRESH"), "again");
  ASSERT_EQ(copy.size(), 1000u);
  ASSERT_EQ(moved.size(), 1000u);
  for (std::size_t i = 0; i < copy.size(); ++i) EXPECT_EQ(copy.entries()[i], moved.entries()[i]);
  EXPECT_EQ(*copy.Find("key499"), std::string(20, 'a' + 499 % 26));
  EXPECT_TRUE(moved.Remove("key0"));
  EXPECT_EQ(moved.Find("key0"), nullptr);
  EXPECT_EQ(*moved.Find("copy0"), "a");
}

// Pairs kept as views of the file text: a lower-case key and a pair from
// elsewhere are copied, a later key of a name wins, and the values stay
// right through growth, changes, copies and the text's first owner gone.
TEST(IniKeyMap, PairsViewingTheFileTextStayRightThroughChanges) {
  auto text = std::make_shared<const std::string>("NB=2\nln=Smith\nNB=3\n0=0;1;2;0611;x\n");
  const std::string_view whole(*text);
  const std::string outside = "elsewhere";
  const std::vector<IniKeyMap::Entry> pairs = {{whole.substr(0, 2), whole.substr(3, 1)},
                                               {whole.substr(5, 2), whole.substr(8, 5)},
                                               {whole.substr(14, 2), whole.substr(17, 1)},
                                               {whole.substr(19, 1), whole.substr(21, 12)},
                                               {"OUT", outside}};
  IniKeyMap map;
  map.SetViewing(pairs, text);
  text.reset();  // the map holds the text now
  const std::vector<IniKeyMap::Entry> expected = {{"NB", "3"}, {"LN", "Smith"}, {"0", "0;1;2;0611;x"}, {"OUT", "elsewhere"}};
  ASSERT_EQ(map.entries(), expected);
  // Growth of the map's own text (a value viewing it, and one viewing the
  // file text) leaves every view right.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(map.Set("new" + std::to_string(i), std::string(static_cast<std::size_t>(i % 30) + 1, 'a' + i % 26)));
    ASSERT_TRUE(map.Set("again" + std::to_string(i), *map.Find(i % 2 ? "LN" : "new0")));
  }
  EXPECT_TRUE(map.Set("nb", "4"));
  EXPECT_TRUE(map.Remove("0"));
  const IniKeyMap copy = map;
  map.Clear();
  EXPECT_EQ(*copy.Find("LN"), "Smith");
  EXPECT_EQ(*copy.Find("NB"), "4");
  EXPECT_EQ(*copy.Find("again299"), "Smith");
  EXPECT_EQ(*copy.Find("again298"), "a");
  EXPECT_EQ(*copy.Find("new299"), std::string(30, 'a' + 299 % 26));
  EXPECT_EQ(copy.Find("0"), nullptr);
  // A second text is not viewed beside the first: its pairs are copied.
  IniKeyMap two;
  auto first = std::make_shared<const std::string>("A=1");
  auto second = std::make_shared<const std::string>("B=2");
  two.SetViewing({{std::string_view(*first).substr(0, 1), std::string_view(*first).substr(2, 1)}}, first);
  two.SetViewing({{std::string_view(*second).substr(0, 1), std::string_view(*second).substr(2, 1)}}, second);
  second.reset();
  first.reset();
  EXPECT_EQ(*two.Find("A"), "1");
  EXPECT_EQ(*two.Find("B"), "2");
}

// The pairs of one section of a file, as views of its text.
class SectionPairs final : public IniLineVisitor {
 public:
  void OnSection(std::string_view) override {}
  void OnPair(std::string_view key, std::string_view value) override { pairs.emplace_back(key, value); }
  std::vector<IniKeyMap::Entry> pairs;
};

// A section's pairs taken as they stand (upper-case keys, some read twice)
// answer whatever is asked first as the same pairs set one by one do: each
// key once, at its first place, with its later value.
TEST(IniKeyMap, PairsTakenAsReadAnswerAsPairsSetInOrder) {
  auto text = std::make_shared<const std::string>("[0]\nNB=1\nLN=Early\n0=a\nNB=2\n1=b\nLN=Late\n0=c\nCM=x\n");
  SectionPairs visited;
  (void)VisitIniText(*text, visited);
  IniKeyMap expected;
  for (const auto& [key, value] : visited.pairs) expected.Set(key, value);
  const std::vector<IniKeyMap::Entry> settled = {{"NB", "2"}, {"LN", "Late"}, {"0", "c"}, {"1", "b"}, {"CM", "x"}};
  ASSERT_EQ(expected.entries(), settled);
  const std::vector<std::function<void(IniKeyMap&)>> firstAsked = {
      [](IniKeyMap& m) { EXPECT_EQ(*m.Find("ln"), "Late"); },
      [](IniKeyMap& m) { EXPECT_EQ(*m.Find("X0", IniLookup::Contained), "c"); },
      [](IniKeyMap& m) { EXPECT_EQ(m.size(), 5u); },
      [](IniKeyMap& m) { EXPECT_TRUE(m.Set("NB", "3")); },
      [](IniKeyMap& m) { EXPECT_TRUE(m.Set("NEW", "n")); },
      [](IniKeyMap& m) { EXPECT_TRUE(m.Remove("0")); },
      [](IniKeyMap& m) { m = IniKeyMap(m); },
      [](IniKeyMap& m) { IniKeyMap moved = std::move(m); m = moved; },
  };
  for (std::size_t i = 0; i < firstAsked.size(); ++i) {
    SCOPED_TRACE(i);
    IniKeyMap map;
    map.SetViewing(visited.pairs, text);
    EXPECT_EQ(map.pairsAsRead(), visited.pairs) << "taken as they stand";
    IniKeyMap reference = expected;
    firstAsked[i](map);
    firstAsked[i](reference);
    EXPECT_EQ(map.entries(), reference.entries());
    for (const auto& [key, value] : reference.entries()) EXPECT_EQ(*map.Find(key), value) << key;
    EXPECT_EQ(map.pairsAsRead(), reference.entries());
  }
}

TEST(IniKeyMap, ReadersSharingASectionReadOnceAllFindItsKeys) {
  // Each key twice, so the first lookup has places to settle.
  std::string file = "[0]\n";
  constexpr int kKeys = 4000;
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < kKeys; ++k) file += "K" + std::to_string(k) + "=" + std::to_string(k + round) + "\n";
  }
  auto text = std::make_shared<const std::string>(std::move(file));
  SectionPairs visited;
  (void)VisitIniText(*text, visited);
  for (int attempt = 0; attempt < 20; ++attempt) {
    IniKeyMap map;
    map.SetViewing(visited.pairs, text);
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
      readers.emplace_back([&, r] {
        while (!go.load()) std::this_thread::yield();
        for (int k = r; k < kKeys; k += 7) {
          const std::string_view* value = map.Find("k" + std::to_string(k));
          if (value == nullptr || *value != std::to_string(k + 1)) wrong.fetch_add(1);
        }
      });
    }
    go.store(true);
    for (auto& reader : readers) reader.join();
    ASSERT_EQ(wrong.load(), 0) << "attempt " << attempt;
    EXPECT_EQ(map.size(), static_cast<std::size_t>(kKeys));
  }
}

}  // namespace
}  // namespace nuvini
