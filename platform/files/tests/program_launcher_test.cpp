// Programs started with an argument vector, never through a shell: words
// a shell would read arrive exactly as given; missing and refused programs;
// documents handed to the desktop's opener (a stand-in opener on PATH).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/Errors.h"
#include "platform/files/ProgramLauncher.h"
#include "testing/TempDir.h"

namespace plat {
namespace {

// Gives the exit status, or -1 when the wait fails or a signal ended the program. It works only
// for a child that nobody has collected yet.
int WaitForLaunched(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that is missing or still empty gives an empty string, which the polling loop below takes
// as "not yet".
std::string LauncherFileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProgramLauncher, WordsReachTheProgramAsGivenWithoutAShell) {
  nuvtest::TempDir dir("launch");
  // The whole string is one file name. A shell would cut it at the semicolon and run "touch
  // pwned".
  const std::string tricky = (dir.path() / "a b; touch pwned $(id) `x` \"q\"").string();
  pid_t pid = 0;
  // Taking the process id makes the caller responsible for collecting the child.
  ASSERT_TRUE(LaunchProgram("/usr/bin/touch", {tricky}, &pid));
  EXPECT_EQ(WaitForLaunched(pid), 0);
  EXPECT_TRUE(std::filesystem::exists(tricky));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
  // A shell would run the injected command in the current folder, so that place is checked too.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// A companion program started and forgotten (the caller keeps no process
// id) must not stay a zombie of ours once it quits.
TEST(ProgramLauncher, AProgramNobodyWaitsForLeavesNoZombie) {
  nuvtest::TempDir dir("launch");
  const std::filesystem::path pidFile = dir.path() / "pid";
  // The shell writes its own id to the file, the only way to learn it here, since no id is asked
  // for.
  ASSERT_TRUE(LaunchProgram("/bin/sh", {"-c", "echo $$ > '" + pidFile.string() + "'"}));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string pid;
  bool gone = false;
  while (std::chrono::steady_clock::now() < until) {
    // The redirection creates the file before echo fills it, so an empty read is simply tried
    // again.
    if (pid.empty()) {
      pid = LauncherFileText(pidFile);
      while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    }
    // A zombie keeps its /proc entry (state Z) until it is collected.
    if (!pid.empty() && LaunchedProgramExitStatus(std::stoi(pid)).has_value()) {
      // Once an exit status is known the child must have been collected, so its /proc entry should
      // be gone.
      gone = !std::filesystem::exists("/proc/" + pid);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(pid.empty()) << "the program ran";
  EXPECT_TRUE(gone) << "process " << pid << " still there: " << LauncherFileText("/proc/" + pid + "/stat");
  EXPECT_EQ(LaunchedProgramExitStatus(std::stoi(pid)), 0) << "how it ended is kept";
  EXPECT_FALSE(LaunchedProgramExitStatus(::getpid()).has_value()) << "a process it never started";
}

TEST(ProgramLauncher, MissingAndRefusedProgramsFailWithTheirError) {
  nuvtest::TempDir dir("launch");
  const std::filesystem::path plain = dir.path() / "not-executable";
  // The content is a valid script start, so only the missing execute bit can cause the refusal.
  std::ofstream(plain) << "#!/bin/sh\n";
  ::chmod(plain.c_str(), 0644);
  // The last case holds a zero byte inside an argument. Programs receive arguments as
  // zero-terminated strings, so it would arrive as "a"; it is refused instead.
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    ErrorCode error;
  } const cases[] = {
      {(dir.path() / "missing").string(), {}, err::FileNotFound},
      {plain.string(), {}, err::AccessDenied},
      {"", {}, err::InvalidParameter},
      {"/usr/bin/true", {std::string("a\0b", 3)}, err::InvalidParameter},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(LaunchProgram(c.program, c.arguments)) << c.program;
    EXPECT_EQ(LastError(), c.error) << c.program;
  }
}

TEST(ProgramLauncher, DocumentsGoToTheDesktopsOpener) {
  nuvtest::TempDir dir("launch");
  const std::filesystem::path opener = dir.path() / "xdg-open";
  const std::filesystem::path record = dir.path() / "opened";
  // printf repeats its format for each argument, so a single bar at the end of the record proves
  // that the address arrived as one word, space included.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << record.string() << "'\n";
  ::chmod(opener.c_str(), 0755);
  const char* oldPath = std::getenv("PATH");
  // Copied, because the pointer from getenv may no longer be valid after setenv.
  const std::string saved = oldPath != nullptr ? oldPath : "";
  ::setenv("PATH", (dir.path().string() + ":" + saved).c_str(), 1);
  pid_t pid = 0;
  // The result is kept and PATH restored before the assertion, which could otherwise leave the
  // test with the changed PATH.
  const bool opened = OpenDocument("https://example.org/a b?x=1&y=$(id)", &pid);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(opened);
  // The record is complete only after the opener has ended, so the wait comes before the read.
  EXPECT_EQ(WaitForLaunched(pid), 0);
  EXPECT_EQ(LauncherFileText(record), "https://example.org/a b?x=1&y=$(id)|");
  EXPECT_FALSE(OpenDocument(""));
  EXPECT_EQ(LastError(), err::InvalidParameter);
}

}  // namespace
}  // namespace plat
