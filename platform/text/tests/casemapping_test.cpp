// Case of ANSI and UTF-16 text, the case-insensitive compare and search,
// and the UTF-16 mapping against Python's as an independent oracle.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "platform/text/CaseMapping.h"
#include "platform/text/tests/RunProcess.h"

namespace {

struct AnsiCase {
  plat::CodePageId page;
  unsigned char lower;
  unsigned char upper;
  const char* what;
};

// Letters above 0x80 whose other case the page holds.
const AnsiCase kLetterPairs[] = {
    {1252, 0xE0, 0xC0, "a grave"},   {1252, 0xE9, 0xC9, "e acute"},   {1252, 0xFE, 0xDE, "thorn"},
    {1252, 0xFF, 0x9F, "y diaeresis"}, {1252, 0x9A, 0x8A, "s caron"}, {1252, 0x9E, 0x8E, "z caron"},
    {1252, 0x9C, 0x8C, "oe"},        {1250, 0xB9, 0xA5, "a ogonek"},  {1250, 0xB3, 0xA3, "l stroke"},
    {1250, 0x9F, 0x8F, "z acute"},   {1250, 0x9D, 0x8D, "t caron"},   {1250, 0xBE, 0xBC, "l caron"},
    {1250, 0x9A, 0x8A, "s caron"},   {1250, 0xF8, 0xD8, "r caron"},   {1250, 0xFB, 0xDB, "u double acute"},
};

TEST(AnsiCase, HighLettersChangeCaseBothWays) {
  for (const AnsiCase& c : kLetterPairs) {
    EXPECT_EQ(static_cast<unsigned char>(plat::AnsiCharUpper(static_cast<char>(c.lower), c.page)), c.upper)
        << c.page << ' ' << c.what;
    EXPECT_EQ(static_cast<unsigned char>(plat::AnsiCharLower(static_cast<char>(c.upper), c.page)), c.lower)
        << c.page << ' ' << c.what;
  }
}

TEST(AnsiCase, BytesWithoutASingleByteOtherCaseStay) {
  // ß (no single upper case), µ (its upper case is Greek), ª º ¹ and the
  // symbols; on 1250 0xFF is a dot above, not ÿ.
  for (const unsigned char b : {0xDF, 0xB5, 0xAA, 0xBA, 0xB9, 0xD7, 0xF7, 0x80, 0x81, 0xA0}) {
    EXPECT_EQ(static_cast<unsigned char>(plat::AnsiCharUpper(static_cast<char>(b), 1252)), b) << std::hex << +b;
    EXPECT_EQ(static_cast<unsigned char>(plat::AnsiCharLower(static_cast<char>(b), 1252)), b) << std::hex << +b;
  }
  EXPECT_EQ(static_cast<unsigned char>(plat::AnsiCharUpper('\xFF', 1250)), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(plat::AnsiCharUpper('\xDF', 1250)), 0xDF);
}

TEST(AnsiCase, StringsAndTheAnsiSetting) {
  EXPECT_EQ(plat::AnsiUpper("stra\xDF" "e \xE0 la cr\xE8me \xFF", 1252), "STRA\xDF" "E \xC0 LA CR\xC8ME \x9F");
  EXPECT_EQ(plat::AnsiLower("\x8A\x8E\x8C\x9F", 1252), "\x9A\x9E\x9C\xFF");
  char buffer[] = "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";  // ąćęłńóśźż
  plat::AnsiUpperInPlace(std::span(buffer, sizeof buffer - 1), 1250);
  EXPECT_STREQ(buffer, "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF");
  EXPECT_EQ(plat::AnsiUpper("\xE9"), "\xC9");  // the ANSI page, 1252 by default
  EXPECT_THROW((void)plat::AnsiUpper("a", 12345), std::invalid_argument);
}

struct CompareCase {
  const char* a;
  const char* b;
  int sign;
};

TEST(AnsiCase, CompareNoCase) {
  const CompareCase cases[] = {
      {"Ren\xC9", "ren\xE9", 0}, {"\x8A" "koda", "\x9A" "KODA", 0}, {"abc", "ABD", -1}, {"abc", "AB", 1},
      {"", "", 0},               {"_", "a", -1},                    {"\xE9", "f", 1},   {"stra\xDF" "e", "STRASSE", 1},
  };
  for (const CompareCase& c : cases) {
    const int r = plat::AnsiCompareNoCase(c.a, c.b, 1252);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ(plat::AnsiEqualNoCase(c.a, c.b, 1252), c.sign == 0);
  }
}

TEST(AnsiCase, FindNoCase) {
  EXPECT_EQ(plat::AnsiFindNoCase("+CPBR: 1,\"Ren\xC9\"", "ren\xE9", 0, 1252), 10u);
  EXPECT_EQ(plat::AnsiFindNoCase("abcABC", "abc", 1, 1252), 3u);
  EXPECT_EQ(plat::AnsiFindNoCase("abc", "", 3, 1252), 3u);
  EXPECT_EQ(plat::AnsiFindNoCase("abc", "x", 0, 1252), std::string_view::npos);
  EXPECT_EQ(plat::AnsiFindNoCase("abc", "a", 4, 1252), std::string_view::npos);
}

TEST(AnsiCase, MultiBytePagesLeaveTrailBytesAlone) {
  // In Shift-JIS, 0x83 0x61 is one katakana; its trail byte is the code of 'a'.
  const std::string text = "\x83\x61" "a";
  EXPECT_EQ(plat::AnsiUpper(text, 932), "\x83\x61" "A");
  EXPECT_EQ(plat::AnsiFindNoCase(text, "A", 0, 932), 2u);
  EXPECT_TRUE(plat::AnsiEqualNoCase(text, "\x83\x61" "A", 932));
  EXPECT_FALSE(plat::AnsiEqualNoCase(text, "\x83\x41" "A", 932));
}

TEST(WideCase, ExamplesOfEachScript) {
  EXPECT_EQ(plat::WideUpper(u"straße àÿ œ ĳ ł ž"), u"STRAßE ÀŸ Œ Ĳ Ł Ž");
  EXPECT_EQ(plat::WideLower(u"ÀŸ İI"), u"àÿ ii");
  EXPECT_EQ(plat::WideUpper(u"αβγ ς ά ώ"), u"ΑΒΓ Σ Ά Ώ");
  EXPECT_EQ(plat::WideUpper(u"привет ёђ"), u"ПРИВЕТ ЁЂ");
  EXPECT_EQ(plat::WideUpper(u"\U0001F600"), u"\U0001F600");
  EXPECT_EQ(plat::WideCompareNoCase(u"ΟΔΥΣΣΕΥΣ", u"οδυσσευσ"), 0);
  EXPECT_LT(plat::WideCompareNoCase(u"_x", u"ax"), 0);
  EXPECT_TRUE(plat::WideEqualNoCase(u"C:\\Фото\\A.JPG", u"c:\\фото\\a.jpg"));
  EXPECT_EQ(plat::WideFindNoCase(u"Моя Папка", u"папка"), 4u);
  EXPECT_EQ(plat::WideFindNoCase(u"abc", u"d"), std::u16string_view::npos);
}

// Every unit of the blocks the mapping covers, against Python's simple case
// (where Python's full mapping is more than one character, the simple
// mapping keeps the letter, except U+0130 whose simple lower case is i).
TEST(WideCase, AgreesWithPythonOverTheCoveredBlocks) {
  const std::pair<char16_t, char16_t> blocks[] = {{0x0000, 0x017F}, {0x0370, 0x052F}, {0x0530, 0x058F},
                                                  {0x1E00, 0x1EFF}, {0xFF00, 0xFFEF}};
  std::ostringstream script;
  script << "import sys\n"
            "for lo, hi in " << "[";
  unsigned expected = 0;
  for (const auto& [lo, hi] : blocks) {
    script << "(" << unsigned{lo} << "," << unsigned{hi} << "),";
    expected += hi - lo + 1u;
  }
  script << "]:\n"
            "    for c in range(lo, hi + 1):\n"
            "        ch = chr(c)\n"
            "        u, l = ch.upper(), ch.lower()\n"
            "        u = ord(u) if len(u) == 1 else c\n"
            "        l = ord(l) if len(l) == 1 else (0x69 if c == 0x130 else c)\n"
            "        print(c, u, l)\n";
  const auto oracle = texttest::RunProcess({"/usr/bin/python3", "-c", script.str()}, "");
  ASSERT_EQ(oracle.exitCode, 0);
  std::istringstream lines(oracle.output);
  unsigned count = 0;
  for (unsigned c, u, l; lines >> c >> u >> l; ++count) {
    EXPECT_EQ(plat::WideCharUpper(static_cast<char16_t>(c)), u) << "upper of U+" << std::hex << c;
    EXPECT_EQ(plat::WideCharLower(static_cast<char16_t>(c)), l) << "lower of U+" << std::hex << c;
  }
  EXPECT_EQ(count, expected);  // the oracle answered for every unit
}

}  // namespace
