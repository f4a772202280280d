/*
 * Pins down the rules for registry names: when two names count as the same, how a key path is cut
 * into levels, and which value names are accepted. The folding and path tests walk a table of
 * cases, and a failing row prints its input. No hive is needed, as the functions under test work
 * on text alone.
 */
#include "platform/registry/KeyName.h"

#include <gtest/gtest.h>

namespace {

namespace err = plat::err;
using plat::keyname::FoldName;

// Two folded names are compared with each other, not with a fixed text, so the test does not care
// whether folding goes to capitals or to small letters.
TEST(KeyNameTest, FoldingMatchesNamesOfEitherCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // A hex escape takes in every hex digit that follows it. This is why "\xff" and "b" are separate
  // literals, and why d and D are written as \x64 and \x44 in the Polish row.
  const Case cases[] = {
      {"Software", "SOFTWARE", true},
      {"Profile_1", "profile_1", true},
      {"caf\xc3\xa9", "CAF\xc3\x89", true},                       // e acute, Latin-1
      {"\xc5\xa1koda", "\xc5\xa0KODA", true},                     // s caron, Latin Extended-A (1250, 1252)
      {"\xc5\x82\xc3\xb3\x64\xc5\xba", "\xc5\x81\xc3\x93\x44\xc5\xb9", true},  // Polish l-stroke, o acute, z acute
      {"\xc3\xbf", "\xc5\xb8", true},                             // y diaeresis and its capital
      {"\xd1\x81\xd0\xb5\xd1\x82\xd1\x8c", "\xd0\xa1\xd0\x95\xd0\xa2\xd0\xac", true},  // Cyrillic
      {"\xcf\x83\xcf\x82", "\xce\xa3\xce\xa3", true},             // Greek sigma and final sigma
      {"\xc3\xb7", "\xc3\x97", false},                            // division and multiplication signs stay apart
      {"a\xff" "b", "A\xff" "B", true},                           // a stray byte stands for itself
      {"a\xff", "a\xfe", false},
      {"\xc3", "\xc3", true},                                     // cut-off sequence
      {"Line", "Lines", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldName(c.a) == FoldName(c.b), c.same) << c.a << " / " << c.b;
  }
}

// One backslash at the end is accepted, while a leading or doubled one is a bad path. A level may
// have 255 characters, counted as characters and not as bytes. The row with a NUL passes its
// length, as the string would otherwise end at "a".
TEST(KeyNameTest, PathsSplitIntoLevels) {
  struct Case {
    std::string path;
    plat::ErrorCode rc;
    std::vector<std::string_view> levels;
  };
  const Case cases[] = {
      {"", err::Success, {}},
      {"Software", err::Success, {"Software"}},
      {"Software\\NUV\\NUVGPRS\\Line", err::Success, {"Software", "NUV", "NUVGPRS", "Line"}},
      {"Software\\NUV\\", err::Success, {"Software", "NUV"}},
      {"\\Software", err::BadPathname, {}},
      {"\\", err::BadPathname, {}},
      {"a\\\\b", err::BadPathname, {}},
      {"a\\b\\\\", err::BadPathname, {}},
      {std::string(255, 'x'), err::Success, {}},
      {std::string(256, 'x'), err::InvalidParameter, {}},
      // 255 characters of two bytes each are still 255 characters.
      {[] { std::string s; for (int i = 0; i < 255; ++i) s += "\xc3\xa9"; return s; }(), err::Success, {}},
      {std::string("a\0b", 3), err::InvalidParameter, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string_view> levels;
    EXPECT_EQ(plat::keyname::SplitKeyPath(c.path, levels), c.rc) << c.path;
    // A row with an empty list checks the return code alone; the 255-character rows succeed with a
    // level that the table does not spell out.
    if (c.rc == err::Success && !c.levels.empty()) {
      EXPECT_EQ(levels, c.levels) << c.path;
    }
  }
}

// The limit for a value name is 16383 characters, far above the 255 of a key level.
TEST(KeyNameTest, ValueNamesMayHoldBackslashesButNotNuls) {
  EXPECT_EQ(plat::keyname::CheckValueName("C:\\path\\name"), err::Success);
  EXPECT_EQ(plat::keyname::CheckValueName(std::string(16383, 'v')), err::Success);
  EXPECT_EQ(plat::keyname::CheckValueName(std::string(16384, 'v')), err::InvalidParameter);
  EXPECT_EQ(plat::keyname::CheckValueName(std::string("a\0", 2)), err::InvalidParameter);
}

}  // namespace
