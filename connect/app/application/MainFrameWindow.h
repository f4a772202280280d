#pragma once
// The window of class "NUVGPRS" as the application object drives it at
// start and exit: made with the program's title, given its notification-
// area icon, brought forward, told that the profiles or shortcuts changed,
// destroyed. The program installs the maker of its main frame
// (CNUVGPRSApp::SetMainFrameMaker); without one the application makes its
// plain stand-in window (CStandInFrame).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/messages/MessageTypes.h"

namespace plat::ui {
class Window;
}

namespace nuvgprs {

class CNUVGPRSApp;

// Sets the main window's status-bar text to the string whose id is the
// wParam (0 clears it); what the dial steps and the hang-up send it.
inline constexpr plat::MessageId kSetMessageString = 0x0362;

class IMainFrameWindow {
 public:
  virtual ~IMainFrameWindow() = default;
  [[nodiscard]] virtual plat::ui::Window& window() = 0;
  // The widget and the handle of class "NUVGPRS" (registered before).
  virtual bool Create(const std::string& title) = 0;
  // False when the desktop has no notification area.
  virtual bool AddTrayIcon() = 0;
  virtual void BringForward() = 0;
  virtual void RefreshConnections() = 0;
  // The skinned main window's shortcut buttons, after the shortcuts changed.
  virtual void RefreshShortCutButtons() {}
  // The last step of the start: the background reading of the recorded
  // mobile's status, once the imports and the first start's detection,
  // which use the phone themselves, are done.
  virtual void StartStatusPolling() {}
  // At exit: the wireless link the program made is ended, not left up.
  virtual void DisconnectWireless() {}
  // The skinned main window, when the frame made one.
  [[nodiscard]] virtual plat::ui::Window* skinnedWindow() { return nullptr; }
  // The connection statistics window while it exists.
  [[nodiscard]] virtual plat::ui::Window* statisticsWindow() { return nullptr; }
};

using MainFrameMaker = std::function<std::unique_ptr<IMainFrameWindow>(CNUVGPRSApp& app)>;

}  // namespace nuvgprs
