#include "platform/files/ProgramLauncher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/core/Errors.h"

extern char** environ;

namespace plat {
namespace {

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
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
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
    SetLastError(rc == ENOENT ? err::FileNotFound : rc == EACCES ? err::AccessDenied : err::GenFailure);
    return false;
  }
  if (started != nullptr) {
    *started = pid;
  } else {
    // Nobody else waits for it: its end is collected here, so a program
    // that ran and quit does not stay a zombie of ours for our lifetime.
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  SetLastError(err::Success);
  return true;
}

}  // namespace

bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments, pid_t* started) {
  return Spawn(program, arguments, false, started);
}

bool OpenDocument(const std::string& target, pid_t* started) {
  if (target.empty()) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  return Spawn("xdg-open", {target}, true, started);
}

}  // namespace plat
