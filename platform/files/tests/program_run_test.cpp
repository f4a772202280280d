// Running a program to its end: its exit code, its output in the caller's
// file, words that reach it exactly as given, the bound that stops it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/files/ProgramRun.h"
#include "testing/TempDir.h"

namespace plat {
namespace {

std::string ReadRunOutput(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgramRunTest, TheExitCodeAndTheOutputComeBack) {
  nuvtest::TempDir dir;
  const auto out = dir.path() / "out";
  ProgramRunResult run = RunProgramToEnd("/bin/echo", {"a \"b\"; $(c)", "d"}, out, 10000);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadRunOutput(out), "a \"b\"; $(c) d\n");
  EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
  run = RunProgramToEnd("/bin/false", {}, {}, 10000);
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.exitCode, 1);
}

TEST(ProgramRunTest, AProgramPastTheBoundIsStoppedAndAMissingOneNeverStarts) {
  ProgramRunResult run = RunProgramToEnd("/bin/sleep", {"30"}, {}, 50);
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.timedOut);
  run = RunProgramToEnd("/nonexistent/netsh", {"-f", "x"}, {}, 1000);
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.error, 2u);
  run = RunProgramToEnd("/bin/echo", {std::string("a\0b", 3)}, {}, 1000);
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.error, 87u);
}

}  // namespace
}  // namespace plat
