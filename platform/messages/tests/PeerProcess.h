#pragma once
// A second process for the tests between programs: this test program run
// again (fork and exec of /proc/self/exe) with only MessagePeer.Child
// selected (disabled in a plain run, where it has nothing to do) and its
// role in the environment. The child reports on descriptor
// 3, one line per event; its standard input is a pipe the parent can close.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace plat::testsupport {

inline constexpr const char* kPeerRoleVariable = "NUV_MESSAGES_PEER";
inline constexpr const char* kPeerClassVariable = "NUV_MESSAGES_PEER_CLASS";
inline constexpr int kPeerReportFd = 3;

class PeerProcess {
 public:
  PeerProcess(const std::string& role, const std::string& className) {
    // Everything the child needs is made before fork: between fork and exec
    // it only calls what is safe in a copy of a multithreaded process.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(kPeerRoleVariable) + "=" + role);
    env.push_back(std::string(kPeerClassVariable) + "=" + className);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {"plat_messages_test", "--gtest_filter=MessagePeer.DISABLED_Child", "--gtest_also_run_disabled_tests", nullptr};
    int report[2];
    int input[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(input, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(report[1], kPeerReportFd);
      ::dup2(input[0], 0);
      ::execve("/proc/self/exe", const_cast<char* const*>(argv), envp.data());
      ::_exit(127);
    }
    ::close(report[1]);
    ::close(input[0]);
    report_ = report[0];
    input_ = input[1];
  }
  ~PeerProcess() {
    CloseInput();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      (void)Wait();
    }
    if (report_ >= 0) ::close(report_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  [[nodiscard]] bool started() const { return pid_ > 0 && report_ >= 0; }

  // The next report line, or nothing when the child closed its end or said
  // nothing for a long while (a safety bound against a hung child, not a timing).
  std::optional<std::string> ReadLine() {
    for (;;) {
      const auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      pollfd pfd{report_, POLLIN, 0};
      if (::poll(&pfd, 1, 20'000) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t n = ::read(report_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void Kill() {
    if (pid_ > 0 && !exited_) ::kill(pid_, SIGKILL);
  }
  // The exit status as waitpid gives it.
  int Wait() {
    if (exited_ || pid_ <= 0) return status_;
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  int input_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string buffer_;
};

// For the child: one report line to the parent.
inline void Report(const std::string& line) {
  const std::string text = line + "\n";
  (void)!::write(kPeerReportFd, text.data(), text.size());
}

}  // namespace plat::testsupport
