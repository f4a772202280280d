#pragma once
// What the dial status window asks of the application it runs in: the
// setting "SpeedConnexion", the dial-up error texts, hanging up, the main
// window's status-bar text, the error box, the dialog parent and the trace
// channel.
#include <cstdint>
#include <optional>
#include <string>

namespace plat::ui {
class Window;
}

namespace nuvgprs {

class CLogClient;

class IDialStatusHost {
 public:
  virtual ~IDialStatusHost() = default;
  [[nodiscard]] virtual std::uint32_t SpeedConnexion() = 0;
  [[nodiscard]] virtual std::optional<std::string> DialErrorText(std::uint32_t error) = 0;
  // Hangs up the application's current connection without waiting.
  virtual void CloseConnection() = 0;
  // Hangs up the current connection and waits until it is gone.
  virtual void HangUpAndWait() = 0;
  // The status-bar text of the main window (0: none).
  virtual void SetStatusText(std::uint32_t stringId) = 0;
  // The standard message box over the main window (exclamation icon).
  virtual void ShowErrorBox(const std::string& text) = 0;
  [[nodiscard]] virtual plat::ui::Window* DialogParent() = 0;
  [[nodiscard]] virtual bool SkinnedDialogs() = 0;
  // The channel the window traces each notification on (none: no trace).
  [[nodiscard]] virtual CLogClient* TraceLog() { return nullptr; }
};

}  // namespace nuvgprs
