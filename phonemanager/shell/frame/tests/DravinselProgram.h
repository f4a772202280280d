#pragma once
// What the tests of the real program under Xvfb share: where the built
// Dravinsel is, where screenshots go, a record of everything the program
// said to the phone simulator, and a fixture with the desktop, the phone on
// its pty (the profile's device record on its port) and the program.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "phonemanager/shell/frame/tests/RealPhoneFixture.h"
#include "phonemanager/shell/frame/tests/X11Desktop.h"
#include "platform/serial/ComPortMap.h"
#include "testing/DataRootFixture.h"
#include "testing/phonesim/PhonePty.h"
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

// The program's trace (the .rlg files under the data root), whole.
inline std::string ProgramTraceOf(const fs::path& root) {
  std::string all;
  std::error_code error;
  for (const auto& item : fs::recursive_directory_iterator(root, error)) {
    if (item.path().extension() != ".rlg") continue;
    std::ifstream in(item.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

class RealProgramFixture : public nuvtest::DataRootFixture {
 protected:
  RealProgramFixture() : DataRootFixture(nuvtest::RegistryKind::Files) {}

  // Skipped where a tool the tests drive the desktop with is missing.
  void SetUpWith(std::initializer_list<const char*> tools) {
    DataRootFixture::SetUp();
    for (const char* tool : tools) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    }
    ASSERT_TRUE(fs::exists(DravinselProgramPath())) << DravinselProgramPath();
    desktop_.emplace();
    ASSERT_TRUE(desktop_->Ready()) << "Xvfb did not start";
  }
  void SetUp() override { SetUpWith({"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/ffmpeg"}); }
  void TearDown() override {
    program_.Stop();
    pty_.reset();
    desktop_.reset();
    DataRootFixture::TearDown();
  }

  // The phone on its pty and the profile's device record on its port; the port.
  std::uint16_t PlugIn(nuvtest::PhoneState state) {
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state));
    line_.Attach(*phone_);
    pty_ = std::make_unique<nuvtest::PhonePty>(*phone_);
    plat::ComPortMap map;
    std::uint16_t port = 0;
    EXPECT_EQ(map.AddDevice(pty_->slavePath(), &port), plat::err::Success);
    frametest::WriteRealPhoneProfile(port);
    return port;
  }
  // The program on the desktop, on this test's data root.
  void StartProgram(std::vector<std::string> arguments = {}, std::map<std::string, std::string> extra = {}) {
    auto env = desktop_->Environment();
    env["NUV_ROOT"] = dataRoot().string();
    for (auto& [name, value] : extra) env[name] = value;
    arguments.insert(arguments.begin(), DravinselProgramPath().string());
    program_ = ChildProcess(arguments, env);
    ASSERT_TRUE(program_.Started());
  }
  void Shot(const std::string& name) { EXPECT_TRUE(desktop_->Screenshot(ScreenshotPath(name))) << name; }

  std::optional<X11Desktop> desktop_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvtest::PhonePty> pty_;
  LineRecord line_;
  ChildProcess program_;
};

}  // namespace dravinsel::x11test
