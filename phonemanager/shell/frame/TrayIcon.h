#pragma once
// CTrayIcon: one icon in the desktop's notification area, kept there until
// the object goes. The main frame makes one when new messages arrive and the
// reaction is "tray icon" (OnNewMsg 3): the tip tells how many, and a double
// click comes back to the frame as its callback message (WM_USER + 1001,
// wParam the icon id, lParam the mouse message).
//
// The tip holds at most 127 characters (cut at a whole character). A desktop
// without a notification area refuses the icon: the object then exists and
// shows nothing (IsHidden), and its destructor removes nothing. When a tray
// starts later (or restarts) the frame hears "TaskbarCreated" and the icon
// goes in again (OnTaskbarCreated), unless it was hidden on purpose.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/messages/MessageTypes.h"

namespace plat::ui {
class TrayIcon;
class Window;
}  // namespace plat::ui

namespace dravinsel {

class CTrayIcon {
 public:
  static constexpr std::size_t kTipChars = 127;

  CTrayIcon(plat::ui::Window& owner, std::uint32_t iconId, std::uint32_t iconResource, const char* tip,
            plat::MessageId callbackMessage);
  // For tests: the notification area to use (null: none).
  CTrayIcon(std::unique_ptr<plat::ui::TrayIcon> area, plat::ui::Window& owner, std::uint32_t iconId,
            std::uint32_t iconResource, const char* tip, plat::MessageId callbackMessage);
  virtual ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  virtual bool OnTrayMessage(plat::LParam mouseMessage) {
    (void)mouseMessage;
    return true;
  }
  // The owner and the id are this icon's and OnTrayMessage accepts it.
  [[nodiscard]] bool IsMyNotification(const plat::ui::Window* owner, plat::WParam id, plat::LParam mouseMessage);

  bool Show();
  void Hide();
  // A tray came: the icon goes in again unless Hide took it out.
  bool OnTaskbarCreated();
  // Null clears the tip.
  bool SetTip(const char* tip);
  [[nodiscard]] const std::string& tip() const { return tip_; }
  [[nodiscard]] bool IsHidden() const { return hidden_; }
  [[nodiscard]] std::uint32_t id() const { return id_; }

 private:
  std::unique_ptr<plat::ui::TrayIcon> area_;
  plat::ui::Window& owner_;
  std::uint32_t id_;
  std::uint32_t iconResource_;
  std::string tip_;
  bool hidden_ = true;
  bool hiddenOnPurpose_ = false;
};

}  // namespace dravinsel
