// The shared corpus cache: a command asked for by several test processes
// runs once; a different input file, a different argument or no cache
// folder runs it again; each caller gets its own copy; a failing command
// leaves nothing behind for the next caller to take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/CachedOracle.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

class CachedOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("NUV_ORACLE_CACHE")) saved_ = old;
    setenv("NUV_ORACLE_CACHE", (root_.path() / "cache").c_str(), 1);
  }
  void TearDown() override {
    if (saved_) setenv("NUV_ORACLE_CACHE", saved_->c_str(), 1);
    else unsetenv("NUV_ORACLE_CACHE");
  }
  // A "tool" that counts its runs and copies its input to its output.
  nuvtest::OracleRun Make(const std::filesystem::path& scratch, const std::string& input, const std::string& tag) {
    const std::string counter = (root_.path() / "runs").string();
    return nuvtest::RunOracleCached(
        {"/bin/sh", "-c", "echo run >> \"$0\"; cat \"$1\" > \"$3\"; echo \"$2\" >> \"$3\"", counter,
         (scratch / input).string(), tag, (scratch / "out.bin").string()},
        scratch);
  }
  std::size_t Runs() {
    const std::string text = nuvtest::ReadWholeFile(root_.path() / "runs");
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  static void Write(const std::filesystem::path& path, const std::string& text) {
    nuvtest::WriteWholeFile(path, text.data(), text.size());
  }

  nuvtest::TempDir root_{"cachedoracle"};
  std::optional<std::string> saved_;
};

TEST_F(CachedOracleTest, SameCommandRunsOnceDifferentInputsRunAgain) {
  nuvtest::TempDir first("first");
  nuvtest::TempDir second("second");
  Write(first.path() / "in.txt", "alpha\n");
  Write(second.path() / "in.txt", "alpha\n");
  ASSERT_EQ(Make(first.path(), "in.txt", "t").exitCode, 0);
  ASSERT_EQ(Make(second.path(), "in.txt", "t").exitCode, 0);
  EXPECT_EQ(Runs(), 1u) << "another scratch folder with the same input takes the made file";
  EXPECT_EQ(nuvtest::ReadWholeFile(second.path() / "out.bin"), "alpha\nt\n");

  // The caller's copy is its own: changing it changes nobody else's.
  Write(second.path() / "out.bin", "scribbled");
  nuvtest::TempDir third("third");
  Write(third.path() / "in.txt", "alpha\n");
  ASSERT_EQ(Make(third.path(), "in.txt", "t").exitCode, 0);
  EXPECT_EQ(nuvtest::ReadWholeFile(third.path() / "out.bin"), "alpha\nt\n");
  EXPECT_EQ(Runs(), 1u);

  Write(third.path() / "in.txt", "beta\n");
  ASSERT_EQ(Make(third.path(), "in.txt", "t").exitCode, 0);
  EXPECT_EQ(nuvtest::ReadWholeFile(third.path() / "out.bin"), "beta\nt\n");
  EXPECT_EQ(Runs(), 2u) << "an input of other contents is made again";

  ASSERT_EQ(Make(third.path(), "in.txt", "u").exitCode, 0);
  EXPECT_EQ(nuvtest::ReadWholeFile(third.path() / "out.bin"), "beta\nu\n");
  EXPECT_EQ(Runs(), 3u) << "another argument is another command";
}

TEST_F(CachedOracleTest, WithoutACacheFolderOrAfterAFailureTheCommandRuns) {
  nuvtest::TempDir scratch("scratch");
  Write(scratch.path() / "in.txt", "x\n");
  const std::string counter = (root_.path() / "runs").string();
  const std::vector<std::string> failing = {"/bin/sh", "-c", "echo run >> \"$0\"; exit 3", counter,
                                            (scratch.path() / "out.bin").string()};
  EXPECT_EQ(nuvtest::RunOracleCached(failing, scratch.path()).exitCode, 3);
  EXPECT_EQ(nuvtest::RunOracleCached(failing, scratch.path()).exitCode, 3);
  EXPECT_EQ(Runs(), 2u) << "a failed run is not kept";

  unsetenv("NUV_ORACLE_CACHE");
  ASSERT_EQ(Make(scratch.path(), "in.txt", "t").exitCode, 0);
  ASSERT_EQ(Make(scratch.path(), "in.txt", "t").exitCode, 0);
  EXPECT_EQ(Runs(), 4u);
  EXPECT_EQ(nuvtest::ReadWholeFile(scratch.path() / "out.bin"), "x\nt\n");
}

}  // namespace
