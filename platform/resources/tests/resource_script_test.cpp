/*
 * Tests the parser and the source writer on text held in memory, with no files involved. Scripts
 * go through ParseResourceScript, and the entries or the error that come back are compared with
 * tables of expected values. The remaining tests cover the lookup key of named resources, UTF-8
 * checking and the escaping of literals.
 */
#include "platform/resources/ResourceScript.h"
#include "platform/text/Unicode.h"

#include <gtest/gtest.h>

#include "platform/resources/TableSource.h"

namespace {

using plat::ResourceKind;

// One script mixes both kinds of line end, a byte-order mark, tabs between words, a '#' inside
// quotes and a last line without an end. Ids 0 and 65535 are the two ends of the allowed range.
TEST(ResourceScript, LinesThatParse) {
  const std::string script =
      "\xEF\xBB\xBF# comment\r\n"
      "\r\n"
      "  21314   \"a \\\"b\\\" \\\\ \\n\\r\\t\"  # trailing comment\r\n"
      "0 \"\"\n"
      "65535 \"# inside quotes\"\n"
      "bitmap 130 \"res/toolbar.bmp\"\n"
      "icon\t128\t\"res/Dravinsel.ico\"\n"
      "128 \"same id, other kind\"";  // last line without its line end
  std::vector<plat::ScriptEntry> entries;
  plat::ScriptError error;
  ASSERT_TRUE(plat::ParseResourceScript(script, entries, error)) << error.line << ": " << error.message;
  struct Expected { ResourceKind kind; std::uint32_t id; const char* text; int line; };
  const Expected expected[] = {
      {ResourceKind::String, 21314, "a \"b\" \\ \n\r\t", 3},
      {ResourceKind::String, 0, "", 4},
      {ResourceKind::String, 65535, "# inside quotes", 5},
      {ResourceKind::Bitmap, 130, "res/toolbar.bmp", 6},
      {ResourceKind::Icon, 128, "res/Dravinsel.ico", 7},
      {ResourceKind::String, 128, "same id, other kind", 8},
  };
  // Must stop the test on a mismatch, as the loop indexes `expected` by the number of entries.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].kind, expected[i].kind) << i;
    EXPECT_EQ(entries[i].id, expected[i].id) << i;
    EXPECT_EQ(entries[i].text, expected[i].text) << i;
    EXPECT_EQ(entries[i].line, expected[i].line) << i;
  }
}

TEST(ResourceScript, MistakesNameTheirLine) {
  struct Case { const char* script; int line; const char* message; };
  // The twenty nines exceed even a 64-bit integer and must be reported as too large, not wrap
  // round to a valid id. "12a" starts with a digit and counts as a bad id, whereas "-1" does not
  // and counts as an unknown word. In the second case the last quote is escaped, so the text stays
  // open. The last case repeats a type and name in another case.
  const Case cases[] = {
      {"1 \"a\"\n2 \"b\n", 2, "missing closing quote"},
      {"1 \"a\\\"", 1, "missing closing quote"},
      {"1 \"bad \\x41\"", 1, "unknown escape \\x"},
      {"1 \"a\" b", 1, "unexpected text after the closing quote"},
      {"1 unquoted", 1, "expected a quoted text"},
      {"65536 \"x\"", 1, "above 65535"},
      {"99999999999999999999 \"x\"", 1, "above 65535"},
      {"12a \"x\"", 1, "bad resource id"},
      {"-1 \"x\"", 1, "unknown word"},
      {"IDS_TITLE \"x\"", 1, "unknown word"},
      {"bitmap \"x.bmp\"", 1, "expected a resource id"},
      {"bitmap 1 \"\"", 1, "empty image file name"},
      {"1 \"\xC3\"", 1, "not UTF-8"},
      {"\n\n7 \"a\"\n# x\n7 \"b\"\n", 5, "string id 7 is already given on line 3"},
      {"icon 7 \"a.ico\"\nicon 7 \"b.ico\"\n", 2, "icon id 7 is already given on line 1"},
      {"resource SKINFILE \"a.sm2\"", 1, "expected a resource name"},
      {"resource \"a.sm2\"", 1, "expected a resource type"},
      {"resource SKIN-FILE DEFAULT \"a.sm2\"", 1, "bad resource type"},
      {"resource SKINFILE DEFAULT \"\"", 1, "empty resource file name"},
      {"resource SKINFILE DEFAULT a.sm2", 1, "expected a quoted text"},
      {"resource T N \"a\"\nresource t n \"b\"\n", 2, "resource t n is already given on line 1"},
  };
  for (const auto& c : cases) {
    std::vector<plat::ScriptEntry> entries;
    plat::ScriptError error;
    EXPECT_FALSE(plat::ParseResourceScript(c.script, entries, error)) << c.script;
    EXPECT_EQ(error.line, c.line) << c.script;
    // Looks for a part of the message, so wording around it may change without breaking the test.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << c.script << " -> " << error.message;
  }
}

// Two named resources of one type both have id 0 and must not count as duplicates; type and name
// tell them apart. The stored name keeps its case, as "Other" shows, and folding is left to
// NamedResourceKey.
TEST(ResourceScript, NamedResourcesKeepTypeAndName) {
  std::vector<plat::ScriptEntry> entries;
  plat::ScriptError error;
  ASSERT_TRUE(plat::ParseResourceScript("resource SKINFILE DEFAULT_SKINFILE \"skins/default.sm2\"\n"
                                        "7 \"id 0 of a string is apart\"\n"
                                        "resource SKINFILE Other \"b.sm2\" # two of one type\n",
                                        entries, error))
      << error.line << ": " << error.message;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].kind, ResourceKind::Named);
  EXPECT_EQ(entries[0].type, "SKINFILE");
  EXPECT_EQ(entries[0].name, "DEFAULT_SKINFILE");
  EXPECT_EQ(entries[0].text, "skins/default.sm2");
  EXPECT_EQ(entries[2].name, "Other");
  EXPECT_EQ(plat::NamedResourceKey("SkinFile", "default_skinfile"), plat::NamedResourceKey("SKINFILE", "DEFAULT_SKINFILE"));
  // The key must keep the border between type and name: joined directly, both pairs would give
  // "ABC".
  EXPECT_NE(plat::NamedResourceKey("AB", "C"), plat::NamedResourceKey("A", "BC"));
}

TEST(ResourceScript, Utf8Validation) {
  struct Case { const char* text; bool valid; };
  // C0 AF and E0 80 AF are overlong forms of '/'. ED A0 80 would be the surrogate U+D800, and F4
  // 90 80 80 would be U+110000, just past the last code point. E2 9C lacks its third byte.
  const Case cases[] = {
      {"plain", true},           {"\xC3\xA9", true},          {"\xE2\x9C\x93", true},
      {"\xF0\x9F\x98\x80", true}, {"\xC0\xAF", false},        {"\xE0\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},   {"\xF4\x90\x80\x80", false},  {"\xE9t\xE9", false},      // Windows-1252
      {"\xE2\x9C", false},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(TableSource, LiteralsKeepEveryByte) {
  // In octal the quote is 042, the backslash 134, the question mark 077 and the line feed 012.
  EXPECT_EQ(plat::CppLiteralBody("a\"b\\c?\n"), "a\\042b\\134c\\077\\012");
  // The literal is split so that the test's own compiler does not read \01 as one byte, and the
  // length is given because the text starts with a null.
  EXPECT_EQ(plat::CppLiteralBody(std::string("\0" "1", 2)), "\\0001");
  EXPECT_EQ(plat::CppLiteralBody("\xC3\xA9"), "\\303\\251");
  // With no resources the table is still defined, over an empty span, and so is the anchor.
  const std::string source = plat::TableSource("app/x.strings", "nuv_anchor", {});
  EXPECT_NE(source.find("const int nuv_anchor = 0;"), std::string::npos);
  EXPECT_NE(source.find("kTable(\"app/x.strings\", {})"), std::string::npos);
}

}  // namespace
