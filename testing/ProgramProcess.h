#pragma once
// One of the suite's programs started as a process of its own, as a user
// starts it, with the test's environment (its NUV_ROOT) and without a
// display (QT_QPA_PLATFORM=offscreen), and its end awaited within a bound
// of real time: a program that does not end in time is killed, so a test
// never hangs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/ProgramLauncher.h"

extern char** environ;

namespace nuvtest {

// How `pid` ended, once it has: collected here, or already collected by
// the program launcher of the code under test (a program it started and
// does not wait for).
inline std::optional<int> EndedStatus(pid_t pid) {
  int status = 0;
  const pid_t got = waitpid(pid, &status, WNOHANG);
  if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (got < 0 && errno == ECHILD) return plat::LaunchedProgramExitStatus(pid);
  return std::nullopt;
}

// The pid, or -1 when the program could not be started.
inline pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments = {}) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string path = program.string();
  std::vector<std::string> words = arguments;
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit status of `pid` once it ended within the bound (128 + the signal
// when a signal ended it), else -1: the process is then killed, unless
// `killLate` is false.
inline int WaitForProgramEnd(pid_t pid, std::chrono::seconds bound, bool killLate = true) {
  const auto end = std::chrono::steady_clock::now() + bound;
  do {
    if (const std::optional<int> status = EndedStatus(pid)) return *status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  if (!killLate) return -1;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Whether the process has ended (and is reaped) already.
inline bool ProgramEnded(pid_t pid) { return EndedStatus(pid).has_value(); }

}  // namespace nuvtest
