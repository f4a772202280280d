#pragma once
// What the tests of the real program under Xvfb share: where the built
// Dravinsel is, where screenshots go, and a record of everything the
// program said to the phone simulator.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "testing/phonesim/PhoneSim.h"

namespace dravinsel::x11test {

namespace fs = std::filesystem;

inline fs::path DravinselProgramPath() {
  if (const char* dir = std::getenv("NUV_TEST_BIN_DIR")) return fs::path(dir) / "Dravinsel";
  return fs::read_symlink("/proc/self/exe").parent_path() / "Dravinsel";
}

inline fs::path ScreenshotPath(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return fs::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return fs::temp_directory_path() / (name + ".png");
#endif
}

// Everything the host said to the phone, for the test to look at.
class LineRecord {
 public:
  void Attach(nuvtest::PhoneSim& phone) {
    phone.SetTrace([this](char direction, std::string_view bytes) {
      if (direction != 'H') return;
      std::lock_guard lock(mutex_);
      host_.append(bytes);
    });
  }
  [[nodiscard]] std::string Host() const {
    std::lock_guard lock(mutex_);
    return host_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    host_.clear();
  }
  // Waits (bounded) until the host has sent `text`.
  bool WaitFor(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(60)) const {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (Host().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::string host_;
};

}  // namespace dravinsel::x11test
