#pragma once
// ITAPIWaitWindow: the window a wait for a TAPI call disables while it pumps
// the thread's messages (the callback form delivers them there), so that the
// user cannot start another operation meanwhile. The windowed layers
// implement it; SetActiveWindowSource names the program's active window for
// waits that are given none.
#include <functional>

namespace dravinsel {

class ITAPIWaitWindow {
 public:
  virtual ~ITAPIWaitWindow() = default;
  [[nodiscard]] virtual bool IsWindowEnabled() const = 0;
  virtual void EnableWindow(bool enable) = 0;

  // The program's active window, or null (no window: nothing is disabled).
  static void SetActiveWindowSource(std::function<ITAPIWaitWindow*()> source);
  [[nodiscard]] static ITAPIWaitWindow* ActiveWindow();
};

}  // namespace dravinsel
