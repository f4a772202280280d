#pragma once
// A desktop for the program's own tests of the road a user takes: a real X
// server (Xvfb) of the test's own, the program started on it as a process
// of its own (Qt's xcb platform), and a second X client (xdotool) that
// looks for its windows and types into them as a user's keyboard would.
// Screenshots of the whole screen are taken with ffmpeg's X11 grabber.
//
// Every wait is bounded in real time, so a test never hangs: a window that
// does not come is reported as not found.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include "testing/XSession.h"

extern char** environ;

namespace dravinsel::x11test {

inline bool HaveTool(const char* path) { return ::access(path, X_OK) == 0; }

// A child process with extra environment; killed (and reaped) at the end.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               int displayFd = -1) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (env.count(name) == 0) environment.push_back(entry);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (displayFd >= 0) posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    Stop();
    pid_ = other.pid_;
    other.pid_ = -1;
    return *this;
  }
  ~ChildProcess() { Stop(); }

  [[nodiscard]] bool Started() const { return pid_ > 0; }
  [[nodiscard]] bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }
  // Asks the process to end, then ends it.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

class X11Desktop {
 public:
  // The server is the tests' shared one, at the screen the screenshots grab.
  X11Desktop() : server_("1024x768x24"), display_(server_.name()) {}

  [[nodiscard]] bool Ready() const { return !display_.empty(); }
  [[nodiscard]] const std::string& display() const { return display_; }

  // The environment a program needs to show its windows here.
  [[nodiscard]] std::map<std::string, std::string> Environment() const {
    return {{"DISPLAY", display_}, {"QT_QPA_PLATFORM", "xcb"}};
  }

  // What xdotool printed (its words joined by blanks, quoted as given).
  std::string Xdotool(const std::string& arguments) const { return nuvtest::Xdotool(display_, arguments); }

  // The first visible window whose name matches `pattern` (xdotool's
  // regular expression), waiting at most `bound`; empty when none came.
  std::string WaitForWindow(const std::string& pattern, std::chrono::seconds bound = std::chrono::seconds(60)) const {
    return nuvtest::WaitForWindow(display_, pattern, bound);
  }
  // Whether no visible window matches `pattern` now.
  bool NoWindow(const std::string& pattern) const {
    return Xdotool("search --onlyvisible --name '" + pattern + "'").empty();
  }
  // The window's name as X has it.
  std::string WindowName(const std::string& window) const {
    std::string name = Xdotool("getwindowname " + window);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }

  // Keyboard focus to the window, then keys typed (text) or pressed (key
  // names such as "Return", "Tab", "alt+t").
  void Type(const std::string& window, const std::string& text) const {
    (void)Xdotool("windowfocus --sync " + window + " type --delay 30 '" + text + "'");
  }
  void Keys(const std::string& window, const std::string& keys) const {
    (void)Xdotool("windowfocus --sync " + window + " key --delay 60 " + keys);
  }

  // A click of the left button at (x, y) of the window.
  void Click(const std::string& window, int x, int y) const { nuvtest::ClickAt(display_, window, x, y); }

  // The whole screen as a PNG; false when ffmpeg could not grab it.
  bool Screenshot(const std::filesystem::path& png) const { return nuvtest::ScreenshotTo(display_, "1024x768", png); }

 private:
  nuvtest::XvfbDisplay server_;
  std::string display_;
};

}  // namespace dravinsel::x11test
