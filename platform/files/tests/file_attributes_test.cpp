/*
 * Checks how Unix modes, names and timestamps come back as Windows-style attributes, error codes
 * and file times. Entries with known metadata are made in a temporary folder, queried through
 * plat, and compared exactly. A failed query is followed by a look at LastError() before another
 * plat call can replace it.
 */
#include "platform/files/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/files/tests/FilesFixture.h"

namespace {

namespace fs = std::filesystem;
using filestest::Write;

TEST(FileAttributes, FileTimeCountsFrom1601InHundredNanoseconds) {
  EXPECT_EQ(plat::FileTimeFromUnix(0, 0), 116444736000000000ULL);
  // One second adds 10,000,000 units and 999 ns adds 9, since the part below 100 ns is cut off,
  // not rounded.
  EXPECT_EQ(plat::FileTimeFromUnix(1, 999), 116444736010000009ULL);
  // 2004-01-01 00:00:00 UTC, a date the suite's files carry.
  EXPECT_EQ(plat::FileTimeFromUnix(1072915200, 0), 127173888000000000ULL);
  // One second before 1601 would be negative in an unsigned count, so the result stops at 0.
  EXPECT_EQ(plat::FileTimeFromUnix(-11644473600LL - 1, 0), 0u);
}

class FileAttributesTest : public ::testing::Test {
 protected:
  nuvtest::TempDir dir_;
};

TEST_F(FileAttributesTest, AttributesOfRealEntries) {
  Write(dir_ / "plain.rlg", "x");
  Write(dir_ / ".hidden", "x");
  Write(dir_ / "locked.dvz", "x");
  chmod((dir_ / "locked.dvz").c_str(), 0444);
  fs::create_directory(dir_ / "folder");
  fs::create_directory(dir_ / ".cache");
  // The link must report its target's folder bit and nothing of its own.
  fs::create_symlink(dir_ / "folder", dir_ / "link");

  struct Case { const char* name; std::uint32_t attrs; };
  const Case cases[] = {
      {"plain.rlg", plat::attr::Normal},
      {".hidden", plat::attr::Hidden},
      {"locked.dvz", plat::attr::ReadOnly},
      {"folder", plat::attr::Directory},
      {".cache", plat::attr::Directory | plat::attr::Hidden},
      {"link", plat::attr::Directory},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::AttributesOf(dir_ / c.name), c.attrs) << c.name;
}

TEST_F(FileAttributesTest, MissingNamesReportFileOrPathNotFound) {
  EXPECT_EQ(plat::AttributesOf(dir_ / "nothing"), plat::attr::Invalid);
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  // Callers test the folder bit of a failed query: it is set.
  EXPECT_NE(plat::AttributesOf(dir_ / "no" / "thing") & plat::attr::Directory, 0u);
  EXPECT_EQ(plat::LastError(), plat::err::PathNotFound);
  EXPECT_FALSE(plat::PathExists(dir_ / "nothing"));
  // The odd starting value shows that a failed query leaves the output alone.
  std::uint64_t size = 7;
  EXPECT_FALSE(plat::SizeOf(dir_ / "nothing", size));
  EXPECT_EQ(size, 7u);
}

TEST_F(FileAttributesTest, SizeAndLastWriteTime) {
  Write(dir_ / "data.bin", std::string(5000, 'z'));
  // The second entry is the modification time. Its 123456789 ns become 1234567 units, while the
  // access time has no fraction, so reading the wrong one would show.
  const struct timespec times[2] = {{1072915200, 0}, {1072915200, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "data.bin").c_str(), times, 0), 0);

  std::uint64_t size = 0;
  ASSERT_TRUE(plat::SizeOf(dir_ / "data.bin", size));
  EXPECT_EQ(size, 5000u);
  plat::FileTime t = 0;
  ASSERT_TRUE(plat::LastWriteTimeOf(dir_ / "data.bin", t));
  EXPECT_EQ(t, 127173888000000000ULL + 1234567);
  // A folder succeeds with size 0, whatever the file system stores for it.
  ASSERT_TRUE(plat::SizeOf(dir_.path(), size));
  EXPECT_EQ(size, 0u);
}

TEST_F(FileAttributesTest, ReadOnlyFlagRoundTrips) {
  Write(dir_ / "f", "x");
  chmod((dir_ / "f").c_str(), 0664);
  ASSERT_TRUE(plat::SetReadOnly(dir_ / "f", true));
  EXPECT_EQ(filestest::ModeOf(dir_ / "f"), 0444u);
  EXPECT_EQ(plat::AttributesOf(dir_ / "f"), plat::attr::ReadOnly);
  // Clearing the flag gives write permission back to the owner only, so the group's write bit from
  // 0664 is not restored.
  ASSERT_TRUE(plat::SetReadOnly(dir_ / "f", false));
  EXPECT_EQ(filestest::ModeOf(dir_ / "f"), 0644u);
  EXPECT_FALSE(plat::SetReadOnly(dir_ / "missing", true));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
}

TEST_F(FileAttributesTest, FreeDiskSpaceOfARealFileSystem) {
  std::uint64_t bytes = 0;
  ASSERT_TRUE(plat::FreeDiskSpace(dir_.path(), bytes));
  EXPECT_GT(bytes, 0u);
  EXPECT_FALSE(plat::FreeDiskSpace(dir_ / "missing", bytes));
}

}  // namespace
