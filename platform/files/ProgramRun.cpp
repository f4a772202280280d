/*
 * Runs a program, waits for its end within a time bound and returns the outcome in a result, not
 * through the last error. The child reads from /dev/null and writes both output streams to one
 * file, or to /dev/null when none is named. The wait is a polling loop that gives
 * RunThreadWaitPump a turn between checks, so the calling thread is not stuck in a blocking wait.
 */
#include "platform/files/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <utility>
#include <thread>

#include "platform/core/Errors.h"
#include "platform/sync/ThreadWaitPump.h"

extern char** environ;

namespace plat {
namespace {

// ENOTDIR means a file stands where the path needs a folder, so the program cannot exist there and
// counts as not found.
std::uint32_t SpawnErrorNumber(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return err::FileNotFound;
    case EACCES:
    case EPERM: return err::AccessDenied;
    default: return err::GenFailure;
  }
}

}  // namespace

ProgramRunResult RunProgramToEnd(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& outputFile, std::uint32_t boundMs) {
  ProgramRunResult result;
  bool nul = program.empty() || program.find('\0') != std::string::npos;
  for (const std::string& a : arguments) nul = nul || a.find('\0') != std::string::npos;
  if (nul) {
    result.error = err::InvalidParameter;
    return result;
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = outputFile.empty() ? std::string("/dev/null") : outputFile.string();
  // File actions run in the order added, so descriptor 1 must be opened before it is duplicated
  // onto 2. Sharing one open file gives both streams a common offset, so neither overwrites the
  // other. Mode 0600 applies only when the file is created.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.error = SpawnErrorNumber(spawned);
    return result;
  }
  result.started = true;
  // The steady clock keeps the bound right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  int status = 0;
  for (;;) {
    // Polled before the deadline is tested, so a program that has already ended is reported with
    // its exit code even if time is up. With boundMs 0 there is still one poll before the kill.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      result.error = err::GenFailure;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      // The killed child must still be collected or it would remain a zombie. Its status is
      // dropped, and timedOut tells the caller what happened.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      result.timedOut = true;
      return result;
    }
    if (RunThreadWaitPump()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // As in a shell, a death by signal becomes 128 plus the signal: SIGSEGV (11) gives 139.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
  return result;
}

}  // namespace plat
