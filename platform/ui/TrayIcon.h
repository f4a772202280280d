#pragma once
// The notification-area (tray) icon of a program: an icon with a tip, an
// optional balloon, and mouse events that come back to a window as its
// callback message (wParam = the icon id, lParam = WM_LBUTTONDOWN,
// WM_LBUTTONDBLCLK, WM_RBUTTONUP ...), posted through the window's queue as
// the shell's notification icons do.
//
// CreateTrayIcon gives null when the display can have no notification area
// (a headless one): callers then run without it, as they must where the
// shell refuses the icon. On X, whose tray may start after the program, it
// gives an icon whose Add fails until a tray is there; the owner is then
// sent "TaskbarCreated" (StandInTray.h's TaskbarCreatedMessage) and adds
// it again. With the stand-in area switched on (StandInTray.h) it gives an
// icon of that area instead.
#include <QIcon>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/messages/MessageTypes.h"

namespace plat::ui {

class Window;

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // NIM_ADD, NIM_MODIFY, NIM_DELETE.
  virtual bool Add(const QIcon& icon, std::string_view tip) = 0;
  virtual bool Modify(const QIcon& icon, std::string_view tip) = 0;
  virtual bool Delete() = 0;
  virtual bool ShowBalloon(std::string_view title, std::string_view text, std::uint32_t timeoutMs) = 0;
  [[nodiscard]] virtual bool visible() const = 0;
};

[[nodiscard]] std::unique_ptr<TrayIcon> CreateTrayIcon(Window& owner, MessageId callbackMessage, std::uint32_t iconId);

}  // namespace plat::ui
