/*
 * Keeps a process-wide list of tray icon objects and plays the desktop's part for them. Icons
 * enter the list when constructed and leave it when destroyed; Add, Delete and Vanish only change
 * whether they are shown. Clicks and the restart notice travel as posted messages to the owner's
 * window handle.
 */
#include "platform/ui/StandInTray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/messages/Messages.h"
#include "platform/messages/RegisteredMessages.h"
#include "platform/ui/StandInTrayIcon.h"
#include "platform/ui/Window.h"

namespace plat::ui {
namespace {

struct StandInArea {
  bool inUse = false;
  bool present = true;
  // The pointers are not owned; the constructor and destructor of StandInTrayIcon keep the list in
  // step with the objects.
  std::vector<StandInTrayIcon*> icons;  // every live icon object, shown or not
};

StandInArea& Area() {
  // The environment is read once, at the first use of the area; a later UseStandInTray overrides
  // it. Values other than exactly "1" leave it off.
  static StandInArea area = [] {
    StandInArea made;
    const char* env = std::getenv("NUV_STANDIN_TRAY");
    made.inUse = env != nullptr && std::strcmp(env, "1") == 0;
    return made;
  }();
  return area;
}

}  // namespace

void UseStandInTray(bool on) { Area().inUse = on; }
bool StandInTrayInUse() { return Area().inUse; }

std::vector<StandInTrayEntry> StandInTrayIcons() {
  std::vector<StandInTrayEntry> shown;
  for (const StandInTrayIcon* icon : Area().icons) {
    if (icon->visible()) shown.push_back(StandInTrayEntry{icon->owner(), icon->id(), icon->tip(), icon->hasIcon()});
  }
  return shown;
}

// Coming back does not show the old icons again: each needs a new Add.
void SetStandInTrayPresent(bool present) {
  Area().present = present;
  if (present) return;
  for (StandInTrayIcon* icon : Area().icons) icon->Vanish();
}

void RestartStandInTray() {
  SetStandInTrayPresent(false);
  // Set before the messages go out, since Add refuses while the area is absent.
  Area().present = true;
  const MessageId created = TaskbarCreatedMessage();
  for (const StandInTrayIcon* icon : Area().icons) {
    if (icon->owner()) (void)plat::PostMessage(icon->owner(), created, 0, 0);
  }
}

bool ClickStandInTrayIcon(WindowHandle owner, std::uint32_t id, MessageId mouseMessage) {
  for (StandInTrayIcon* icon : Area().icons) {
    // A hidden icon still in the list must not take the click, so visibility is part of the match.
    if (icon->visible() && icon->owner() == owner && icon->id() == id) return icon->Click(mouseMessage);
  }
  return false;
}

MessageId TaskbarCreatedMessage() { return RegisterWindowMessage("TaskbarCreated"); }

StandInTrayIcon::StandInTrayIcon(Window& owner, MessageId callbackMessage, std::uint32_t iconId)
    : owner_(owner.GetSafeHwnd()), callback_(callbackMessage), id_(iconId) {
  Area().icons.push_back(this);
}

StandInTrayIcon::~StandInTrayIcon() { std::erase(Area().icons, this); }

bool StandInTrayIcon::Add(const QIcon& icon, std::string_view tip) {
  // A second Add without a Delete fails; Modify is the way to change a shown icon.
  if (visible_ || !Area().present) return false;
  visible_ = true;
  hasIcon_ = !icon.isNull();
  tip_ = tip;
  return true;
}

bool StandInTrayIcon::Modify(const QIcon& icon, std::string_view tip) {
  if (!visible_) return false;
  hasIcon_ = !icon.isNull();
  tip_ = tip;
  return true;
}

bool StandInTrayIcon::Delete() {
  if (!visible_) return false;
  visible_ = false;
  return true;
}

bool StandInTrayIcon::ShowBalloon(std::string_view, std::string_view, std::uint32_t) { return visible_; }

bool StandInTrayIcon::Click(MessageId mouseMessage) {
  // The icon's id goes in the first parameter and the mouse event in the second, so one callback
  // message can serve several icons.
  return owner_ && plat::PostMessage(owner_, callback_, id_, static_cast<LParam>(mouseMessage));
}

}  // namespace plat::ui
