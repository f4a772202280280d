#pragma once
// Work done in a child process of its own, for a benchmark whose set-up
// would otherwise leave the measured process's heap as no program's start
// leaves it (a profile of 100 000 contacts made and freed before the
// program's opening of it is measured). Only what the child writes to
// files outlives it: the registry and everything in memory stay the
// parent's, as they were before.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace nuvtest {

// True when `work` ran to its end in the child and returned true.
inline bool RunInChildProcess(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace nuvtest
