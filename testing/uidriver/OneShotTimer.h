#pragma once
// A window whose platform timer runs an action once, on the thread's
// message pump (a modal loop's or a search's own pump included), for the
// tests that must act while a dialog runs; and where such tests keep their
// screenshots (NUV_SCREENSHOT_DIR of the test program, else the temporary
// folder).
//
//   nuvtest::OneShotTimerWindow timer;
//   timer.After(50, [&] { driver.Click(IDCANCEL); });
//   dialog.DoModal();
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/Window.h"

namespace nuvtest {

class OneShotTimerWindow : public plat::ui::Window {
 public:
  OneShotTimerWindow() : widget_(new QWidget()) { Attach(widget_.get()); }
  void After(std::uint32_t ms, std::function<void()> action) {
    action_ = std::move(action);
    (void)SetTimer(7, ms);
  }
  void OnTimer(std::uintptr_t) override {
    if (!action_) return;
    auto action = std::move(action_);
    action_ = nullptr;
    action();
  }

 private:
  std::unique_ptr<QWidget> widget_;
  std::function<void()> action_;
};

inline std::filesystem::path ScreenshotPath(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

}  // namespace nuvtest
