/*
 * Checks name matching and folder searches as Windows callers expect them, on a file system that
 * tells upper from lower case. Patterns are tried on bare strings first, then through FindFiles on
 * real folders, and finally single names are looked up without regard to case. Results must come
 * in byte order, because the order in which a folder is read is not fixed.
 */
#include "platform/files/FindFiles.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/files/Wildcard.h"
#include "platform/files/tests/FilesFixture.h"

namespace {

namespace fs = std::filesystem;
using filestest::Write;

// A star may take nothing, so "Profile_*.dvz" matches "profile_.DVZ", while a question mark takes
// exactly one UTF-8 character. "*.*" matches names without a dot too. For "*a" against "aaaa" the
// star has to stretch over three letters before the final one fits, so a matcher that stops at its
// first try would fail.
TEST(Wildcard, PatternsAsWindowsCallersWriteThem) {
  struct Case { const char* pattern; const char* name; bool match; };
  const Case cases[] = {
      {"*.rlg", "Dravinsel.rlg", true},
      {"*.rlg", "DRAVINSEL.RLG", true},
      {"*.rlg", "Dravinsel.rlg.bak", false},
      {"*.rlg", "rlg", false},
      {"Profile_*.dvz", "Profile_12.dvz", true},
      {"Profile_*.dvz", "profile_.DVZ", true},
      {"Profile_*.dvz", "Profile_1.dvz.tmp", false},
      {"Profile_?.dvz", "Profile_1.dvz", true},
      {"Profile_?.dvz", "Profile_12.dvz", false},
      {"Profile_?.dvz", "Profile_.dvz", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},
      {"*.*", "README", true},
      {"*.*", ".hidden", true},
      {"*", "", true},
      {"", "x", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*a", "aaaa", true},
      {"\xC3\x89*", "\xC3\xA9t\xC3\xA9", false},  // non-ASCII letters compare exactly
  };
  for (const auto& c : cases) EXPECT_EQ(plat::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

class FindFilesTest : public ::testing::Test {
 protected:
  nuvtest::TempDir dir_;
};

TEST_F(FindFilesTest, ListsMatchesSortedWithTheirDetails) {
  Write(dir_ / "b.rlg", "12345");
  Write(dir_ / "A.RLG", "1");
  Write(dir_ / "c.txt", "x");
  Write(dir_ / ".old.rlg", "");
  chmod((dir_ / "b.rlg").c_str(), 0444);
  fs::create_directory(dir_ / "folder.rlg");

  std::vector<plat::FoundFile> found;
  ASSERT_TRUE(plat::FindFiles(dir_.path(), "*.rlg", found));
  std::vector<std::string> names;
  for (const auto& f : found) names.push_back(f.name);
  // Byte order puts the dot (0x2E) before "A" (0x41) and both before small letters. The indices
  // used below rely on this order.
  EXPECT_EQ(names, (std::vector<std::string>{".old.rlg", "A.RLG", "b.rlg", "folder.rlg"}));
  EXPECT_EQ(found[0].attributes, plat::attr::Hidden);
  EXPECT_EQ(found[2].attributes, plat::attr::ReadOnly);
  EXPECT_EQ(found[2].size, 5u);
  EXPECT_EQ(found[3].attributes, plat::attr::Directory);
  plat::FileTime t = 0;
  ASSERT_TRUE(plat::LastWriteTimeOf(dir_ / "b.rlg", t));
  EXPECT_EQ(found[2].lastWrite, t);

  // No match is a success, and the earlier results in the vector are cleared.
  ASSERT_TRUE(plat::FindFiles(dir_.path(), "*.zip", found));
  EXPECT_TRUE(found.empty());
}

TEST_F(FindFilesTest, FolderThatIsMissingOrNoFolder) {
  std::vector<plat::FoundFile> found;
  EXPECT_FALSE(plat::FindFiles(dir_ / "missing", "*", found));
  // A missing folder is a missing path here, even when only its last component is absent.
  EXPECT_EQ(plat::LastError(), plat::err::PathNotFound);
  Write(dir_ / "file", "x");
  EXPECT_FALSE(plat::FindFiles(dir_ / "file", "*", found));
  EXPECT_EQ(plat::LastError(), 267u);
}

TEST_F(FindFilesTest, NoCaseLookupPrefersTheExactName) {
  Write(dir_ / "dravinsel.RLG", "lower");
  Write(dir_ / "DRAVINSEL.rlg", "upper");
  Write(dir_ / "Dravinsel.rlg", "exact");

  auto exact = plat::FindFileNoCase(dir_.path(), "Dravinsel.rlg");
  // A failed lookup gives an empty result, which must not be dereferenced, so the test stops here
  // in that case.
  ASSERT_TRUE(exact);
  EXPECT_EQ(*exact, dir_ / "Dravinsel.rlg");
  fs::remove(dir_ / "Dravinsel.rlg");
  auto other = plat::FindFileNoCase(dir_.path(), "Dravinsel.rlg");
  ASSERT_TRUE(other);
  // "D" is 0x44 and "d" is 0x64, so the upper-case name wins.
  EXPECT_EQ(*other, dir_ / "DRAVINSEL.rlg");  // first by byte order, every time
}

TEST_F(FindFilesTest, NoCaseLookupFailures) {
  struct Case { fs::path folder; std::string name; plat::ErrorCode error; };
  // The file is real, so a name with a zero byte, "x\0y", would wrongly find it if it were cut at
  // that byte.
  Write(dir_ / "x", "");
  const Case cases[] = {
      {dir_.path(), "absent.ini", plat::err::FileNotFound},
      {dir_ / "missing", "x", plat::err::PathNotFound},
      {dir_.path(), "../x", plat::err::InvalidName},
      {dir_.path(), "", plat::err::InvalidName},
      {dir_.path(), std::string("x\0y", 3), plat::err::InvalidName},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(plat::FindFileNoCase(c.folder, c.name)) << c.name;
    EXPECT_EQ(plat::LastError(), c.error) << c.name;
  }
}

}  // namespace
