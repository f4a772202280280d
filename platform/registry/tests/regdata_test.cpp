/*
 * Checks how registry values are turned into bytes and back, and how %NAME% variables are
 * expanded. The expected bytes are written out in full, since they are what gets stored and what
 * other writers may have left behind. Decoding is lenient about missing terminators in strings but
 * strict about the size of numbers.
 */
#include "platform/registry/RegData.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
namespace regdata = plat::regdata;

// Copies by length, so NULs inside the text are kept and none is added at the end.
plat::RegBytes RegdataBytes(const std::string& s) { return plat::RegBytes(s.begin(), s.end()); }

// Each item ends with a NUL and one more NUL closes the list: "a" and "b" become a, NUL, b, NUL,
// NUL. A single NUL is thus an empty list, and two are a list of one empty item.
TEST(RegDataTest, MultiStringsKeepEveryItem) {
  struct Case {
    std::string bytes;
    std::vector<std::string> items;
    bool canonical;  // what EncodeMultiString makes of the items
  };
  // The s suffix keeps the NULs, where a plain literal would end at the first one.
  const Case cases[] = {
      {"\0"s, {}, true},
      {"\0\0"s, {""}, true},
      {"a\0\0"s, {"a"}, true},
      {"a\0b\0\0"s, {"a", "b"}, true},
      {"a\0\0\0\0"s, {"a", "", ""}, true},
      {"a\0\0b\0\0"s, {"a", "", "b"}, true},
      // What other writers leave: missing terminators are supplied.
      {""s, {}, false},
      {"a\0b\0"s, {"a", "b"}, false},
      {"a\0b"s, {"a", "b"}, false},
      {"abc"s, {"abc"}, false},
  };
  for (const auto& c : cases) {
    const auto data = RegdataBytes(c.bytes);
    EXPECT_EQ(regdata::DecodeMultiString(data.data(), data.size()), c.items) << testing::PrintToString(c.bytes);
    EXPECT_EQ(regdata::EncodeMultiString(c.items) == data, c.canonical) << testing::PrintToString(c.bytes);
  }
}

// The lowest byte comes first, so 0x12345678 is stored as 78 56 34 12. A Dword is decoded from
// exactly 4 bytes: 8 bytes are not cut down and 3 are not filled up.
TEST(RegDataTest, NumbersAreLittleEndianOfExactSize) {
  EXPECT_EQ(regdata::EncodeDword(0x12345678), RegdataBytes("\x78\x56\x34\x12"));
  EXPECT_EQ(regdata::EncodeQword(0x0102030405060708ull), RegdataBytes("\x08\x07\x06\x05\x04\x03\x02\x01"));
  const auto q = regdata::EncodeQword(~0ull);
  EXPECT_EQ(regdata::DecodeQword(q.data(), q.size()), ~0ull);
  EXPECT_FALSE(regdata::DecodeDword(q.data(), q.size()).has_value());
  EXPECT_FALSE(regdata::DecodeDword(q.data(), 3).has_value());
}

TEST(RegDataTest, StringsEndAtTheFirstNul) {
  const auto d = RegdataBytes("ab\0cd\0"s);
  EXPECT_EQ(regdata::DecodeString(d.data(), d.size()), "ab");
  const auto u = RegdataBytes("abc");
  EXPECT_EQ(regdata::DecodeString(u.data(), u.size()), "abc");
  EXPECT_EQ(regdata::EncodeString("abc"), RegdataBytes("abc\0"s));
}

// An unknown name stays as written, and its closing percent sign may open the next variable: in
// "%UNKNOWN%HOME%" the text "%UNKNOWN" is kept and "%HOME%" is replaced. A variable that is known
// but empty vanishes.
TEST(RegDataTest, VariablesExpandFromTheLookup) {
  const regdata::VariableLookup lookup = [](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return "/home/u";
    if (name == "EMPTY") return "";
    return std::nullopt;
  };
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"%HOME%\\x", "/home/u\\x"},
      {"a%EMPTY%b", "ab"},
      {"%UNKNOWN%", "%UNKNOWN%"},
      {"%UNKNOWN%HOME%", "%UNKNOWN/home/u"},
      {"100%", "100%"},
      {"100%% done", "100%% done"},
      {"%HOME%%HOME%", "/home/u/home/u"},
      {"no variables", "no variables"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(regdata::ExpandVariables(c.in, lookup), c.out) << c.in;

  // Set in capitals and looked up in small letters: environment names match in either case.
  setenv("NUV_REGDATA_TEST_VAR", "value", 1);
  EXPECT_EQ(regdata::ExpandEnvironmentVariables("<%nuv_regdata_test_var%>"), "<value>");
  unsetenv("NUV_REGDATA_TEST_VAR");
}

}  // namespace
