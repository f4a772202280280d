/*
 * Holds the registry text form to account in both directions, on strings in memory. Values and a
 * key path are formatted, compared with the exact expected line and parsed back to the same bytes,
 * so writer and reader are checked against each other as well as against literals. Looser texts
 * must be accepted, and malformed ones refused at the right line with no keys returned.
 */
#include "platform/registry/RegTextFormat.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
namespace regtext = plat::regtext;
namespace regtype = plat::regtype;

// Takes a std::string so that bytes after a NUL are kept: "\x2a\0\0\0"s is four bytes, while the
// same literal without the s suffix would end after the first.
plat::RegBytes RegtextBytes(const std::string& s) { return plat::RegBytes(s.begin(), s.end()); }

TEST(RegTextTest, ValuesAreWrittenReadablyAndReadBackExactly) {
  struct Case {
    regtext::Value value;
    const char* line;
  };
  // The data includes its terminators. In the "m" row the bytes a 0 0 b 0 0 0 are the items "a",
  // "", "b" and "", each ended by a NUL, and one more NUL that ends the list.
  const Case cases[] = {
      {{"", regtype::String, RegtextBytes("x\0"s)}, R"(@=sz:"x")"},
      {{"Name", regtype::String, RegtextBytes("say \"hi\"\\\n\0"s)}, R"("Name"=sz:"say \"hi\"\\\n")"},
      {{"ctl", regtype::String, RegtextBytes("a\x01\x7f\0"s)}, R"("ctl"=sz:"a\x01\x7f")"},
      {{"utf8", regtype::String, RegtextBytes("\xc3\xa9\0"s)}, "\"utf8\"=sz:\"\xc3\xa9\""},
      {{"exp", regtype::ExpandString, RegtextBytes("%HOME%\0"s)}, R"("exp"=expand:"%HOME%")"},
      {{"m", regtype::MultiString, RegtextBytes("a\0\0b\0\0\0"s)}, R"("m"=multi:"a","","b","")"},
      {{"none", regtype::MultiString, RegtextBytes("\0"s)}, R"("none"=multi:)"},
      {{"d", regtype::Dword, RegtextBytes("\x2a\0\0\0"s)}, R"("d"=dword:42)"},
      {{"q", regtype::Qword, RegtextBytes("\xff\xff\xff\xff\xff\xff\xff\xff")}, R"("q"=qword:18446744073709551615)"},
      {{"b", regtype::Binary, RegtextBytes("\0\x01\xff"s)}, R"("b"=hex:00,01,ff)"},
      {{"e", regtype::Binary, {}}, R"("e"=hex:)"},
      // RegtextBytes the readable forms cannot give back exactly fall back to hex(N).
      {{"nonul", regtype::String, RegtextBytes("ab")}, R"("nonul"=hex(1):61,62)"},
      {{"latin1", regtype::String, RegtextBytes("\xe9\0"s)}, R"("latin1"=hex(1):e9,00)"},
      {{"inner", regtype::String, RegtextBytes("a\0b\0"s)}, R"("inner"=hex(1):61,00,62,00)"},
      {{"open", regtype::MultiString, RegtextBytes("a\0"s)}, R"("open"=hex(7):61,00)"},
      {{"own", 0x1234, RegtextBytes("\x05")}, R"("own"=hex(4660):05)"},
      {{"void", regtype::None, {}}, R"("void"=hex(0):)"},
  };
  std::string text = "[HKEY_CURRENT_USER\\Software]\n";
  for (const auto& c : cases) {
    EXPECT_EQ(regtext::FormatValueLine(c.value), c.line);
    text += regtext::FormatValueLine(c.value) + "\n";
  }
  const auto parsed = regtext::Parse(text);
  ASSERT_TRUE(parsed.ok) << parsed.errorLine << ": " << parsed.error;
  ASSERT_EQ(parsed.keys.size(), 1u);
  ASSERT_EQ(parsed.keys[0].values.size(), std::size(cases));
  // Values come back in line order, so index i pairs each with its case; the size assertion above
  // keeps the indexing in range.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(parsed.keys[0].values[i], cases[i].value) << cases[i].line;
}

TEST(RegTextTest, KeyLinesEscapeWhatWouldBreakTheLine) {
  const std::string path = "HKEY_LOCAL_MACHINE\\Software\\100% [sure]\x01\n";
  const std::string line = regtext::FormatKeyLine(path);
  // '%' starts an escape, so it is itself written as %25; the newline becomes %0a, as it would
  // otherwise end the line. Brackets inside the path stay as they are.
  EXPECT_EQ(line, "[HKEY_LOCAL_MACHINE\\Software\\100%25 [sure]%01%0a]");
  const auto parsed = regtext::Parse(line + "\n");
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.keys[0].path, path);
}

TEST(RegTextTest, TextsReadFromOtherHandsAreTolerated) {
  const auto parsed = regtext::Parse(
      "; comment\r\n"
      "  [HKCU\\Software\\NUV]  \r\n"
      "\"a\" = dword:0x10\r\n"
      "\"m\"=multi: \"x\" , \"y\"\n"
      "\"h\"=hex:00 01,02\n"
      "\n"
      "[hklm\\Software]\n");
  ASSERT_TRUE(parsed.ok) << parsed.errorLine << ": " << parsed.error;
  ASSERT_EQ(parsed.keys.size(), 2u);
  // The root stays as the text spelled it; the short name is not expanded.
  EXPECT_EQ(parsed.keys[0].path, "HKCU\\Software\\NUV");
  ASSERT_EQ(parsed.keys[0].values.size(), 3u);
  // 0x10 is 16, held as four bytes with the lowest first.
  EXPECT_EQ(parsed.keys[0].values[0].data, RegtextBytes("\x10\0\0\0"s));
  EXPECT_EQ(parsed.keys[0].values[1].data, RegtextBytes("x\0y\0\0"s));
  EXPECT_EQ(parsed.keys[0].values[2].data, RegtextBytes("\0\x01\x02"s));
}

TEST(RegTextTest, BadLinesAreNamedAndNothingIsKept) {
  struct Case {
    std::string text;
    std::size_t line;
  };
  const Case cases[] = {
      {"\"v\"=sz:\"x\"\n", 1},
      {"[HKCU\\Software\n", 1},
      {"[Software\\NUV]\n", 1},
      {"[HKCU\\\\Software]\n", 1},
      {"[HKCU\\Soft%zzware]\n", 1},
      {"[HKCU\\Soft%00ware]\n", 1},
      {"[HKCU\\S]\n\"v\"=sz:\"open\n", 2},
      {"[HKCU\\S]\n\"v\"=sz:\"a\\x00b\"\n", 2},
      {"[HKCU\\S]\n\"v\"=sz:\"a\\q\"\n", 2},
      {"[HKCU\\S]\n\"v\"=sz:\"a\" trailing\n", 2},
      {"[HKCU\\S]\nv=sz:\"a\"\n", 2},
      {"[HKCU\\S]\n\"v\" sz:\"a\"\n", 2},
      {"[HKCU\\S]\n\"v\"=dword:4294967296\n", 2},
      {"[HKCU\\S]\n\"v\"=dword:-1\n", 2},
      {"[HKCU\\S]\n\"v\"=qword:\n", 2},
      {"[HKCU\\S]\n\"v\"=hex:0\n", 2},
      {"[HKCU\\S]\n\"v\"=hex(4):01\n", 2},
      {"[HKCU\\S]\n\"v\"=hex(x):01\n", 2},
      {"[HKCU\\S]\n\"v\"=multi:\"a\",\n", 2},
      {"[HKCU\\S]\n\"ok\"=sz:\"1\"\n\"v\"=text:1\n", 3},
  };
  for (const auto& c : cases) {
    const auto parsed = regtext::Parse(c.text);
    EXPECT_FALSE(parsed.ok) << c.text;
    EXPECT_EQ(parsed.errorLine, c.line) << c.text;
    EXPECT_FALSE(parsed.error.empty()) << c.text;
    EXPECT_TRUE(parsed.keys.empty()) << c.text;
  }
}

}  // namespace
