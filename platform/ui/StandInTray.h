#pragma once
// A notification area of our own for desktops without one - Qt's offscreen
// platform, a window manager without a tray - switched on by the program or
// a test (UseStandInTray) or by NUV_STANDIN_TRAY=1 in the environment. It
// keeps the icons in this process: what they show, their tips, and the
// mouse events a user would give them (ClickStandInTrayIcon posts the
// owner's callback message as the shell does).
//
// The area can go away and come back, as a desktop shell that is restarted:
// SetStandInTrayPresent(false) removes every icon and refuses new ones;
// RestartStandInTray() makes it present again and posts the registered
// message "TaskbarCreated" to the owner of every icon object alive, so that
// each adds its icon again (the message an owner must answer).
//
// While it is off, CreateTrayIcon (TrayIcon.h) uses the desktop's own tray
// or none. UI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"

namespace plat::ui {

void UseStandInTray(bool on);
[[nodiscard]] bool StandInTrayInUse();

// An icon shown in the stand-in area.
struct StandInTrayEntry {
  WindowHandle owner;
  std::uint32_t id = 0;
  std::string tip;
  bool hasIcon = false;
};
[[nodiscard]] std::vector<StandInTrayEntry> StandInTrayIcons();

void SetStandInTrayPresent(bool present);
void RestartStandInTray();
// Posts the callback of the shown icon (owner, id) with `mouseMessage`
// (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONUP ...); false when no such
// icon is shown.
bool ClickStandInTrayIcon(WindowHandle owner, std::uint32_t id, MessageId mouseMessage);

// The number of the registered message "TaskbarCreated".
[[nodiscard]] MessageId TaskbarCreatedMessage();

}  // namespace plat::ui
