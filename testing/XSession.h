#pragma once
// An X session of a test's own: Xvfb on the first free display number, and
// programs started on it as a user starts them (a second X client such as
// xdotool drives them), each with its output kept in a file. Everything
// started ends with its object, so a failing test leaves nothing running.
//
//   nuvtest::XvfbDisplay display;
//   ASSERT_FALSE(display.name().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
//   nuvtest::XClient program({DRAVINSEL_PROGRAM}, display.name(), out / "dravinsel");
//   const std::string window = nuvtest::WaitForWindow(display.name(), "^NUV Connection Manager$");
//   nuvtest::ClickAt(display.name(), window, 110, 108);
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testing/OracleProcess.h"

extern "C" char** environ;

namespace nuvtest {

// A program of the X session: started with the session's display (and Qt on
// it), its output kept in a file; ended, if it still runs, when it goes.
class XClient {
 public:
  // `ownGroup`: the program gets a process group of its own, and everything
  // in it is ended with it (a script and the programs it started).
  XClient(const std::vector<std::string>& argv, const std::string& display, const std::filesystem::path& out,
          bool ownGroup = false)
      : out_(out), ownGroup_(ownGroup) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup_) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~XClient() {
    if (pid_ > 0 && ownGroup_) {
      // Asked first, so that a script's own clean-up runs.
      kill(-pid_, SIGTERM);
      if (Wait(std::chrono::seconds(10)) < 0) kill(-pid_, SIGKILL);
      kill(-pid_, SIGKILL);
    }
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  [[nodiscard]] pid_t pid() const { return pid_; }
  // Its exit status once it ended within the bound, else -1.
  int Wait(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!ended_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }
  [[nodiscard]] std::string Output() const { return ReadWholeFile(out_); }
  [[nodiscard]] std::string Errors() const { return ReadWholeFile(out_.string() + ".err"); }

 private:
  std::filesystem::path out_;
  bool ownGroup_ = false;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// What a shell command printed.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

// What xdotool printed for its arguments on the display.
inline std::string Xdotool(const std::string& display, const std::string& arguments) {
  return CommandOutput("DISPLAY=" + display + " /usr/bin/xdotool " + arguments + " 2>/dev/null");
}

// The first visible window whose name matches `pattern` (xdotool's regular
// expression), waiting at most `bound`; empty when none came.
inline std::string WaitForWindow(const std::string& display, const std::string& pattern,
                                 std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  do {
    std::string found = Xdotool(display, "search --onlyvisible --name '" + pattern + "'");
    if (const std::size_t line = found.find('\n'); line != std::string::npos) found.resize(line);
    if (!found.empty()) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return {};
}

// Whether a visible window matching `pattern` is gone within `bound`.
inline bool WaitWindowGone(const std::string& display, const std::string& pattern,
                           std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  do {
    if (Xdotool(display, "search --onlyvisible --name '" + pattern + "'").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// A click of the left button at (x, y) of the window.
inline void ClickAt(const std::string& display, const std::string& window, int x, int y) {
  (void)Xdotool(display, "mousemove --sync --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                             " click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// The screen (of `size`, "1024x768") as a PNG; false when ffmpeg could not
// grab it.
inline bool ScreenshotTo(const std::string& display, const std::string& size, const std::filesystem::path& png) {
  std::filesystem::create_directories(png.parent_path());
  const std::string command = "/usr/bin/ffmpeg -loglevel error -y -f x11grab -video_size " + size + " -i " + display +
                              " -frames:v 1 '" + png.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(png);
}

// Whether `file` holds `text` within `bound` (a program's trace log).
inline bool WaitForFileText(const std::filesystem::path& file, const std::string& text,
                            std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (ReadWholeFile(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A window's client rectangle on the screen, as xdotool tells it.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  [[nodiscard]] int right() const { return x + width; }
  [[nodiscard]] int bottom() const { return y + height; }
  [[nodiscard]] bool valid() const { return width > 0 && height > 0; }
};
inline std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
  return out << r.width << "x" << r.height << " at " << r.x << "," << r.y;
}
inline ScreenRect WindowClientRect(const std::string& display, const std::string& window) {
  const std::string text = Xdotool(display, "getwindowgeometry " + window);
  ScreenRect r;
  const std::size_t position = text.find("Position: ");
  const std::size_t size = text.find("Geometry: ");
  if (position == std::string::npos || size == std::string::npos ||
      std::sscanf(text.c_str() + position, "Position: %d,%d", &r.x, &r.y) != 2 ||
      std::sscanf(text.c_str() + size, "Geometry: %dx%d", &r.width, &r.height) != 2) {
    return {};
  }
  return r;
}

// The screen's pixels in the rectangle as RGB bytes (empty when ffmpeg
// could not grab them); `scratch` is a file the grab may write.
inline std::string ScreenPixels(const std::string& display, const ScreenRect& area,
                                const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch.parent_path());
  std::filesystem::remove(scratch);
  const std::string command = "/usr/bin/ffmpeg -loglevel error -y -f x11grab -video_size " +
                              std::to_string(area.width) + "x" + std::to_string(area.height) + " -i " + display + "+" +
                              std::to_string(area.x) + "," + std::to_string(area.y) +
                              " -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + scratch.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return ReadWholeFile(scratch);
}

// A display of its own: Xvfb on the first free number, which it tells
// through a pipe; ended with the object.
class XvfbDisplay {
 public:
  explicit XvfbDisplay(const std::string& screen = "1600x1000x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> words{"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (poll(&wait, 1, 200) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      number += c;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (!number.empty()) name_ = ":" + number;
  }
  ~XvfbDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Empty when no display came up.
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace nuvtest
