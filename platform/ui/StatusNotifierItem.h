#pragma once
// A tray icon of the StatusNotifierItem protocol, which the desktops without
// an X tray (KDE Plasma, GNOME with its indicator extension, the panels of
// Wayland sessions) offer on the session bus: the item is an object of its
// own connection ("org.kde.StatusNotifierItem-<pid>-<n>", object
// "/StatusNotifierItem") that registers with "org.kde.StatusNotifierWatcher";
// the desktop's host reads its icon and tip there and calls it back on
// clicks.
//
// Qt uses that road itself only when the watcher is there as the program
// starts, and never looks again; this item is how an icon gets there when the
// watcher comes later (a panel that starts after the session's programs, or
// restarts). WatchForStatusNotifierWatcher tells when a watcher appears.
//
// Clicks reach `click` as the mouse messages of a tray icon: the host's
// primary activation (a left click) as WM_LBUTTONDOWN, its secondary one (a
// middle click) as WM_LBUTTONDBLCLK, which brings a program's window forward,
// and its context menu request as WM_RBUTTONUP.
//
// Failure modes: without a session bus or a watcher, Show answers false and
// the icon stays hidden; a watcher that refuses the item counts the same.
// Everything runs on the user-interface thread.
#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/messages/MessageTypes.h"

namespace plat::ui {

class StatusNotifierItem {
 public:
  using Click = std::function<void(MessageId mouseMessage)>;

  explicit StatusNotifierItem(Click click);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Whether the session bus has a watcher now.
  [[nodiscard]] static bool WatcherPresent();

  // Puts the item on the bus and registers it with the watcher.
  bool Show(const QIcon& icon, std::string_view tip);
  // New icon and tip of an item shown (the host is told to read them again).
  void Change(const QIcon& icon, std::string_view tip);
  // Takes the item off the bus.
  void Hide();
  [[nodiscard]] bool shown() const;

 private:
  class Object;
  std::unique_ptr<Object> object_;
};

// Calls `appeared` on the user-interface thread each time a watcher takes its
// name on the session bus, for the life of `context`. False without a
// session bus.
bool WatchForStatusNotifierWatcher(QObject* context, std::function<void()> appeared);

}  // namespace plat::ui
