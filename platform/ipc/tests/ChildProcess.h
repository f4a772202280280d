#pragma once
// A forked child process as a real peer for tests of named objects: it runs
// a function and exits with its result, and it and the test exchange single
// bytes over two pipes to step through a scenario ("I hold it", "let go").
// A child still running when the object goes away is killed with SIGKILL,
// so a failing test never leaves processes behind.
//
// Waiting for a byte gives up after a generous guard time so that a broken
// peer fails the test instead of hanging it; no test measures that time.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace ipctest {

class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int(ChildProcess&)>& body) {
    if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      isChild_ = true;
      ::close(toParent_[0]);
      ::close(toChild_[1]);
      int code = 99;
      try {
        code = body(*this);
      } catch (...) {
        code = 98;
      }
      ::_exit(code);  // no destructors or atexit handlers of the test program in the child
    }
    ::close(toParent_[1]);
    ::close(toChild_[0]);
  }
  ~ChildProcess() {
    if (pid_ > 0 && !reaped_) Kill();
    ::close(isChild_ ? toParent_[1] : toParent_[0]);
    ::close(isChild_ ? toChild_[0] : toChild_[1]);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // From the child: send one byte to the test. From the test: to the child.
  void Send(char c) const {
    const int fd = isChild_ ? toParent_[1] : toChild_[1];
    if (::write(fd, &c, 1) != 1) {
      if (isChild_) ::_exit(97);
    }
  }
  // Waits for the next byte from the other side; false when it is another
  // byte, the other side is gone, or nothing came within the guard time.
  [[nodiscard]] bool Await(char expected) const {
    const int fd = isChild_ ? toChild_[0] : toParent_[0];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kGuardMs) != 1) return false;
    char c = 0;
    return ::read(fd, &c, 1) == 1 && c == expected;
  }

  void Kill() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    (void)Join();
  }
  // Exit code of the child, or 128 + signal number when a signal ended it.
  int Join() {
    if (reaped_) return status_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        reaped_ = true;
        return status_ = -1;
      }
    }
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  static constexpr int kGuardMs = 20000;
  int toParent_[2] = {-1, -1};
  int toChild_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool isChild_ = false;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace ipctest
