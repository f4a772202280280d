// Trim, split, join, hexadecimal text and the ASCII case-insensitive tests.
#include <gtest/gtest.h>

#include "platform/text/StringUtil.h"

namespace {

using Fields = std::vector<std::string>;

// Only the ends are cut; the blank inside the first text stays. A second argument replaces the
// default white-space set, as the quoted case shows.
TEST(StringUtil, Trim) {
  EXPECT_EQ(plat::Trim("  \t+CSQ: 15,99\r\n"), "+CSQ: 15,99");
  EXPECT_EQ(plat::TrimLeft("  a  "), "a  ");
  EXPECT_EQ(plat::TrimRight("  a  "), "  a");
  EXPECT_EQ(plat::Trim(" \r\n "), "");
  EXPECT_EQ(plat::Trim(""), "");
  EXPECT_EQ(plat::Trim("\"quoted\"", "\""), "quoted");
  EXPECT_EQ(plat::Trim("\xA0" "a\xA0"), "\xA0" "a\xA0");  // only ASCII white space
  EXPECT_EQ(plat::Trim(u"  Фото \r\n"), u"Фото");
  EXPECT_EQ(plat::TrimRight(u"a\u00A0 "), u"a\u00A0");
}

TEST(StringUtil, Split) {
  struct Case {
    std::string text;
    plat::EmptyFields empty;
    Fields want;
  };
  // With Keep there is one field more than there are separators, so empty text gives one empty
  // field and "," gives two. Skip can return no fields at all. Quotes have no special meaning and
  // remain in the field.
  const Case cases[] = {
      {"1,\"SM\",,3", plat::EmptyFields::Keep, {"1", "\"SM\"", "", "3"}},
      {"1,\"SM\",,3", plat::EmptyFields::Skip, {"1", "\"SM\"", "3"}},
      {"", plat::EmptyFields::Keep, {""}},
      {"", plat::EmptyFields::Skip, {}},
      {",", plat::EmptyFields::Keep, {"", ""}},
      {"abc", plat::EmptyFields::Keep, {"abc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::Split(c.text, ',', c.empty), c.want) << c.text;
  // The two-character separator is matched as a unit, and the one at the end of the text yields a
  // last empty field.
  EXPECT_EQ(plat::Split("a\r\nb\r\n", "\r\n"), (Fields{"a", "b", ""}));
  EXPECT_EQ(plat::Split("a\r\n\r\nb", "\r\n", plat::EmptyFields::Skip), (Fields{"a", "b"}));
}

TEST(StringUtil, JoinUndoesSplit) {
  const Fields parts{"C:", "Program Files", "NUV"};
  EXPECT_EQ(plat::Join(parts, "\\"), "C:\\Program Files\\NUV");
  // The round trip holds because no part contains the separator itself.
  EXPECT_EQ(plat::Split(plat::Join(parts, "\\"), '\\'), parts);
  EXPECT_EQ(plat::Join(Fields{}, ","), "");
  EXPECT_EQ(plat::Join(Fields{"one"}, ","), "one");
}

TEST(StringUtil, HexBothWays) {
  const std::vector<std::uint8_t> bytes{0x00, 0x41, 0xE9, 0xFF};
  EXPECT_EQ(plat::HexEncode(bytes), "0041E9FF");
  EXPECT_EQ(plat::HexEncode(bytes, false), "0041e9ff");
  EXPECT_EQ(plat::HexEncode(std::string_view("\x01\x7F", 2)), "017F");
  EXPECT_EQ(plat::HexDecode("0041e9FF"), bytes);
  // Empty text is valid and decodes to no bytes, which differs from the missing value returned for
  // bad input.
  EXPECT_EQ(plat::HexDecode(""), std::vector<std::uint8_t>{});
  // The rejected texts have an odd number of digits, or a character that is not a hex digit,
  // including a blank or a sign.
  for (const char* bad : {"0", "004", "0G", "00 1", "+1", "\xE9\xE9"}) {
    EXPECT_FALSE(plat::HexDecode(bad).has_value()) << bad;
  }
}

TEST(StringUtil, AsciiNoCase) {
  EXPECT_TRUE(plat::AsciiEqualNoCase("+cme ERROR", "+CME error"));
  EXPECT_FALSE(plat::AsciiEqualNoCase("\xE9", "\xC9"));  // only A-Z fold
  EXPECT_FALSE(plat::AsciiEqualNoCase("abc", "ab"));
  EXPECT_TRUE(plat::AsciiEqualNoCase(u"#32770", u"#32770"));
  EXPECT_TRUE(plat::AsciiEqualNoCase(u"Setup.NUVGPRS", u"setup.nuvgprs"));
  // '_' (5F) lies between 'Z' (5A) and 'a' (61), so this order holds only when letters are folded
  // to lower case; folding to upper case would reverse it.
  EXPECT_LT(plat::AsciiCompareNoCase("_", "a"), 0);
  EXPECT_GT(plat::AsciiCompareNoCase("\xE9", "z"), 0);  // bytes compare unsigned
  EXPECT_EQ(plat::AsciiCompareNoCase("ABC", "abc"), 0);
  // When one text is a prefix of the other, the shorter sorts first.
  EXPECT_LT(plat::AsciiCompareNoCase("ab", "ABC"), 0);
  EXPECT_EQ(plat::AsciiFindNoCase("\r\n+cgmi: SIEMENS\r\nOK", "+CGMI:"), 2u);
  // The search starts at 1, but the position returned is still counted from the beginning of the
  // text.
  EXPECT_EQ(plat::AsciiFindNoCase("okok", "OK", 1), 2u);
  EXPECT_EQ(plat::AsciiFindNoCase("ok", "OKAY"), std::string_view::npos);
  // An empty pattern matches at the start position as long as that is not past the end: 2 is the
  // length and is accepted, 3 is not.
  EXPECT_EQ(plat::AsciiFindNoCase("ok", "", 2), 2u);
  EXPECT_EQ(plat::AsciiFindNoCase("ok", "", 3), std::string_view::npos);
  EXPECT_TRUE(plat::AsciiStartsWithNoCase("at+cgmi", "AT"));
  EXPECT_TRUE(plat::AsciiEndsWithNoCase("profile.NUVGPRS", ".nuvgprs"));
  // A suffix longer than the text has to be refused before any characters are compared.
  EXPECT_FALSE(plat::AsciiEndsWithNoCase("s", ".nuvgprs"));
  EXPECT_EQ(plat::AsciiUpper("at+cpin?\xE9"), "AT+CPIN?\xE9");
  EXPECT_EQ(plat::AsciiLower("ATZ"), "atz");
}

}  // namespace
