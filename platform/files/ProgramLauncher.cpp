/*
 * Starts programs without waiting for them and keeps a short record of how they ended.
 * LaunchProgram and OpenDocument both go through Spawn, which checks the words, builds the
 * argument vector and starts the process. When the caller does not take the process id, a detached
 * thread waits for the child and stores its status, which LaunchedProgramExitStatus reads under
 * the same mutex.
 */
#include "platform/files/ProgramLauncher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/core/Errors.h"

extern char** environ;

namespace plat {
namespace {

// How the programs collected in the background ended, by process id; a
// few hundred at most (the oldest go first).
struct EndedPrograms {
  std::mutex mutex;
  std::deque<std::pair<pid_t, int>> statuses;
};
EndedPrograms& Ended() {
  // Never destroyed, because detached collector threads may still use it while static objects are
  // torn down at exit.
  static auto* ended = new EndedPrograms;  // lives until the process ends
  return *ended;
}

// Uses one thread per child, blocked in waitpid until that child ends. The wait is restarted when
// a signal interrupts it; on other failures nothing is recorded.
void CollectInBackground(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    pid_t got = -1;
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got != pid) return;
    EndedPrograms& ended = Ended();
    const std::lock_guard lock(ended.mutex);
    // An exit code is stored as it is, a signal as 128 plus its number: SIGKILL (9) gives 137.
    ended.statuses.emplace_back(pid, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    if (ended.statuses.size() > 256) ended.statuses.pop_front();
  }).detach();
}

bool HasNul(const std::string& word) { return word.find('\0') != std::string::npos; }

bool Spawn(const std::string& program, const std::vector<std::string>& arguments, bool searchPath, pid_t* started) {
  if (program.empty() || HasNul(program)) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  std::vector<std::string> words{program};
  for (const std::string& argument : arguments) {
    if (HasNul(argument)) {
      SetLastError(err::InvalidParameter);
      return false;
    }
    words.push_back(argument);
  }
  std::vector<char*> argv;
  // The pointers are taken only once words is complete, since a growing vector may move its
  // strings and leave them dangling.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Checked up front to give a precise error number. With searchPath the program is a bare name to
  // be found on PATH, so testing it as a path would be wrong.
  if (!searchPath && ::access(program.c_str(), F_OK) != 0) {
    SetLastError(err::FileNotFound);
    return false;
  }
  if (!searchPath && ::access(program.c_str(), X_OK) != 0) {
    SetLastError(err::AccessDenied);
    return false;
  }
  pid_t pid = 0;
  const int rc = searchPath ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                            : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    // posix_spawn returns its error number, so rc is examined and not errno.
    SetLastError(rc == ENOENT ? err::FileNotFound : rc == EACCES ? err::AccessDenied : err::GenFailure);
    return false;
  }
  if (started != nullptr) {
    *started = pid;
  } else {
    // Nobody else waits for it: its end is collected here, so a program
    // that ran and quit does not stay a zombie of ours for our lifetime.
    CollectInBackground(pid);
  }
  SetLastError(err::Success);
  return true;
}

}  // namespace

bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments, pid_t* started) {
  return Spawn(program, arguments, false, started);
}

std::optional<int> LaunchedProgramExitStatus(pid_t pid) {
  EndedPrograms& ended = Ended();
  const std::lock_guard lock(ended.mutex);
  // Searched newest first, because the system reuses process ids and an older entry may belong to
  // an earlier program.
  for (auto it = ended.statuses.rbegin(); it != ended.statuses.rend(); ++it) {
    if (it->first == pid) return it->second;
  }
  return std::nullopt;
}

bool OpenDocument(const std::string& target, pid_t* started) {
  if (target.empty()) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  return Spawn("xdg-open", {target}, true, started);
}

}  // namespace plat
