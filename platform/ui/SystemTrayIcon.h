#pragma once
// The tray icon on Qt's QSystemTrayIcon (see TrayIcon.h for the contract).
//
// A desktop's tray may start after the session's programs: an icon is then
// made all the same, its Add fails while there is no tray, and when a tray
// comes every icon's owner gets "TaskbarCreated" (as a restarted shell sends
// it), on which the program adds its icon again. A tray comes as an X tray
// taking the tray selection, or as a StatusNotifier watcher taking its name
// on the session bus (also one that restarts); Qt follows only the first, so
// an icon added after a late watcher is a StatusNotifierItem of our own
// (StatusNotifierItem.h).
#include <QSystemTrayIcon>
#include <memory>

#include "platform/ui/TrayIcon.h"

namespace plat::ui {

class StatusNotifierItem;

class SystemTrayIcon : public TrayIcon {
 public:
  SystemTrayIcon(Window& owner, MessageId callbackMessage, std::uint32_t iconId);
  ~SystemTrayIcon() override;
  SystemTrayIcon(const SystemTrayIcon&) = delete;
  SystemTrayIcon& operator=(const SystemTrayIcon&) = delete;

  bool Add(const QIcon& icon, std::string_view tip) override;
  bool Modify(const QIcon& icon, std::string_view tip) override;
  bool Delete() override;
  bool ShowBalloon(std::string_view title, std::string_view text, std::uint32_t timeoutMs) override;
  [[nodiscard]] bool visible() const override;

 private:
  void Post(MessageId mouseMessage);
  friend void TellTrayOwners();

  Window& owner_;
  MessageId callback_;
  std::uint32_t id_;
  QSystemTrayIcon icon_;
  std::unique_ptr<StatusNotifierItem> item_;
};

// Posts "TaskbarCreated" to the owner of every icon alive.
void TellTrayOwners();

}  // namespace plat::ui
