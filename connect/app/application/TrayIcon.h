#pragma once
// CTrayIcon: the connection manager's one icon in the desktop's notification
// area. The connection controller derives from it and answers the icon's
// mouse messages (OnTrayNotification); the main frame hands the icon's
// callback message to OnNotifyMessage, and the registered message
// "TaskbarCreated" to OnTaskbarCreated.
//
// The icon is added at construction and removed at destruction; in between
// only its tip changes (at most 127 characters, cut at a whole character of
// the ANSI page). When the notification area comes back after it went away
// (a desktop shell restarted), OnTaskbarCreated adds the icon again with its
// current tip: without that a program started hidden in the tray could not
// be reached any more.
//
// A desktop without a notification area, or one that refuses the icon,
// leaves the object marked removed (IsRemoved): the destructor then neither
// removes the icon nor kills the owner's timer 1001. A missing icon
// resource leaves the icon without a picture; it is still added.
//
// UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/messages/MessageTypes.h"

namespace plat::ui {
class TrayIcon;
class Window;
}  // namespace plat::ui

namespace nuvgprs {

class CTrayIcon {
 public:
  static constexpr std::size_t kTipChars = 127;
  // The owner's single-click timer, killed with the icon.
  static constexpr std::uintptr_t kClickTimer = 1001;

  // `owner` receives `callbackMessage` (wParam: the icon id, lParam: the
  // mouse message); none: no icon. `iconResource` 0: no picture. `tip` null:
  // no tip. `smallIcon`: the 16 x 16 picture.
  CTrayIcon(plat::ui::Window* owner, std::uint32_t iconId, std::uint32_t iconResource, const char* tip,
            plat::MessageId callbackMessage, bool smallIcon);
  // For tests: the notification area to use (null: none).
  CTrayIcon(std::unique_ptr<plat::ui::TrayIcon> area, plat::ui::Window* owner, std::uint32_t iconId,
            std::uint32_t iconResource, const char* tip, plat::MessageId callbackMessage, bool smallIcon);
  virtual ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // Null clears the tip. The area's answer (false while the icon is not shown).
  bool SetTip(const char* tip);
  // OnTrayNotification's answer when the window and the id are this icon's, else 0.
  int OnNotifyMessage(const plat::ui::Window* window, plat::WParam iconId, plat::LParam mouseMessage);
  // Adds the icon again; true when it is shown afterwards.
  bool OnTaskbarCreated();

  [[nodiscard]] bool IsRemoved() const { return removed_; }
  [[nodiscard]] const std::string& GetTip() const { return tip_; }
  [[nodiscard]] bool HasTip() const { return hasTip_; }
  [[nodiscard]] std::uint32_t GetIconId() const { return id_; }

 protected:
  // The base answers 1 and does nothing.
  virtual int OnTrayNotification(plat::LParam mouseMessage);

 private:
  bool AddToArea();

  std::unique_ptr<plat::ui::TrayIcon> area_;
  plat::ui::Window* owner_;
  std::uint32_t id_;
  std::uint32_t iconResource_;
  bool smallIcon_;
  std::string tip_;
  bool hasTip_ = false;
  bool removed_ = true;
};

}  // namespace nuvgprs
