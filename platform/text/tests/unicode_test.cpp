// UTF-8 and UTF-16: what is accepted, what is replaced, surrogate pairs,
// and the decoder against Python's as an independent oracle.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/text/StringUtil.h"
#include "platform/text/Unicode.h"
#include "platform/text/tests/RunProcess.h"

namespace {

// One row drives three checks. For a row marked valid, lenient is also the exact result expected
// of the strict decoder; for the others the strict decoder must give no value at all.
struct Utf8Case {
  const char* name;
  // The rows build this from a plain literal, so it would end at the first zero byte; a case with
  // a zero byte inside needs an explicit length.
  std::string bytes;
  std::u16string lenient;  // what the lenient decoder gives
  bool valid;              // whether the strict decoder accepts it
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a dump
// of the struct.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8DecodeTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8DecodeTest, DecodesLenientlyAndStrictly) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(plat::Utf8ToWide(c.bytes), c.lenient);
  const auto strict = plat::Utf8ToWideStrict(c.bytes);
  EXPECT_EQ(strict.has_value(), c.valid);
  // Only a filled optional may be dereferenced; a wrongly refused row has already failed the check
  // above.
  if (strict) {
    EXPECT_EQ(*strict, c.lenient);
  }
  EXPECT_EQ(plat::IsValidUtf8(c.bytes), c.valid);
}

// The number of U+FFFD is part of the contract. E0 80 AF gives three, because 80 may not follow E0
// and so each byte stands alone; E2 82 before 'A' gives one, because E2 82 is a good start that
// was cut. Literals such as "a\x80" "b" are split because a hex escape swallows every hex digit
// after it. The lambda's names become test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8DecodeTest,
    ::testing::Values(
        Utf8Case{"Empty", "", u"", true},
        Utf8Case{"Ascii", "AT+CGMI\r", u"AT+CGMI\r", true},
        Utf8Case{"TwoBytes", "caf\xC3\xA9", u"café", true},
        Utf8Case{"ThreeBytes", "\xE2\x82\xAC", u"€", true},
        Utf8Case{"FourBytesBecomeAPair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
        Utf8Case{"OverlongCarriageReturn", "\xC0\x8D", u"\uFFFD\uFFFD", false},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
        Utf8Case{"OverlongFourBytes", "\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
        Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        Utf8Case{"StrayContinuation", "a\x80" "b", u"a\uFFFDb", false},
        Utf8Case{"CutSequenceIsOneReplacement", "\xE2\x82" "A", u"\uFFFDA", false},
        Utf8Case{"CutAtTheEnd", "A\xF0\x9F\x98", u"A\uFFFD", false},
        Utf8Case{"NeverALeadByte", "\xF5\xFF", u"\uFFFD\uFFFD", false}),
    [](const auto& info) { return std::string(info.param.name); });

// U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give the high half 0xD83D, and its
// lower ten, 0x200, give the low half 0xDE00.
TEST(Utf16, SurrogatePairsBothWays) {
  const std::u16string pair = u"x\U0001F600y";
  // An assertion, not an expectation: the next lines index the string and need its length to be
  // right.
  ASSERT_EQ(pair.size(), 4u);
  EXPECT_EQ(pair[1], 0xD83D);
  EXPECT_EQ(pair[2], 0xDE00);
  EXPECT_EQ(plat::WideToUtf8(pair), "x\xF0\x9F\x98\x80y");
  EXPECT_EQ(plat::Utf8ToWide("x\xF0\x9F\x98\x80y"), pair);
  // Index 1 is the high half, just after 'x'. The length counts UTF-16 units, so a caller that
  // adds it lands on 'y' at index 3.
  const auto c = plat::DecodeUtf16At(pair, 1);
  EXPECT_TRUE(c.valid);
  EXPECT_EQ(c.codePoint, 0x1F600u);
  EXPECT_EQ(c.length, 2);
}

TEST(Utf16, LoneSurrogatesAreReplacedOrRefused) {
  const std::u16string cases[] = {
      std::u16string{u'a', char16_t(0xD83D)},                 // high at the end
      std::u16string{char16_t(0xD83D), u'b'},                 // high before a non-surrogate
      std::u16string{char16_t(0xDE00), u'b'},                 // low first
      std::u16string{char16_t(0xDE00), char16_t(0xD83D)},     // reversed pair: two lone halves
  };
  for (const std::u16string& text : cases) {
    const std::string utf8 = plat::WideToUtf8(text);
    // Asks for at least one replacement, not for a count, so the reversed pair does not pin down
    // how many it yields.
    EXPECT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos) << plat::HexEncode(utf8);
    EXPECT_TRUE(plat::IsValidUtf8(utf8));  // what comes out is always well-formed
    EXPECT_FALSE(plat::WideToUtf8Strict(text).has_value());
  }
}

// The code points stand on both sides of each change in length: 7F takes one byte, 80 and 7FF two,
// 800 and FFFF three, 10000 and 10FFFF four.
TEST(Utf8, EncodesEveryLengthAndRefusesToEncodeSurrogates) {
  std::string out;
  for (const char32_t cp : {U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    // AppendUtf8 adds to what is there, while the decode starts at 0 and its length is compared
    // with the whole string.
    out.clear();
    plat::AppendUtf8(out, cp);
    const auto c = plat::DecodeUtf8At(out, 0);
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.codePoint, cp);
    EXPECT_EQ(c.length, out.size());
  }
  out.clear();
  plat::AppendUtf8(out, 0xD800);
  EXPECT_EQ(out, "\xEF\xBF\xBD");
}

// Random byte strings, rich in lead and continuation bytes, decoded by us
// and by Python (which replaces each maximal ill-formed part by one U+FFFD).
TEST(Utf8, DecoderAgreesWithPythonOnRandomBytes) {
  // The fixed seed gives the same samples in each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                       0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> samples;
  std::ostringstream lines;
  for (int i = 0; i < 3000; ++i) {
    // One to eight bytes, never none. The explicit length lets a sample hold zero bytes.
    std::string s(1 + random() % 8, '\0');
    for (char& c : s) c = static_cast<char>(interesting[random() % sizeof interesting]);
    samples.push_back(s);
    // Hex keeps zero bytes and line feeds from breaking the one-line-per-sample form, by which
    // answers are matched to samples.
    lines << plat::HexEncode(s) << '\n';
  }
  const char* script =
      "import sys\n"
      "for line in sys.stdin:\n"
      "    t = bytes.fromhex(line.strip()).decode('utf-8', 'replace')\n"
      "    print(t.encode('utf-16-le', 'surrogatepass').hex())\n";
  const auto oracle = texttest::RunProcess({"/usr/bin/python3", "-c", script}, lines.str());
  ASSERT_EQ(oracle.exitCode, 0);
  std::istringstream answers(oracle.output);
  std::string line;
  for (const std::string& s : samples) {
    // Answers are matched by order alone, so a missing line ends the test instead of comparing
    // later samples with the wrong answer.
    ASSERT_TRUE(std::getline(answers, line));
    const auto le = plat::HexDecode(line);
    ASSERT_TRUE(le.has_value());
    const std::u16string expected = texttest::FromUtf16Le(std::string(le->begin(), le->end()));
    EXPECT_EQ(plat::Utf8ToWide(s), expected) << plat::HexEncode(s);
  }
}

}  // namespace
