#include "platform/ui/SystemTrayIcon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <vector>

#include "platform/ui/MessagePump.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/StandInTray.h"
#include "platform/ui/StandInTrayIcon.h"
#include "platform/ui/StatusNotifierItem.h"
#include "platform/ui/Window.h"

namespace plat::ui {
namespace {

// The icons alive (all on the user-interface thread).
std::vector<SystemTrayIcon*>& LiveIcons() {
  static std::vector<SystemTrayIcon*> icons;
  return icons;
}

// Only the desktops' own displays have trays that come and go with a
// program of their own (an X tray, or a StatusNotifier watcher on the session
// bus); the headless platforms never have one.
bool TrayMayComeLater() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

// Once per process, two roads by which a tray comes: X's tray manager
// announces itself (the MANAGER message of the tray selection), which Qt's X
// platform relays as a signal of its native interface; and a StatusNotifier
// watcher takes its name on the session bus. Both reach a zero-time timer, so
// that the owners are told from the event loop, after Qt has noted the new
// tray.
void WatchForTray() {
  static bool watching = false;
  if (watching || !TrayMayComeLater()) return;
  watching = true;
  auto* relay = new QTimer(QCoreApplication::instance());
  relay->setSingleShot(true);
  relay->setInterval(0);
  QObject::connect(relay, &QTimer::timeout, relay, [] {
    if (QSystemTrayIcon::isSystemTrayAvailable() || StatusNotifierItem::WatcherPresent()) TellTrayOwners();
  });
  if (QObject* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
      native != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
    (void)QObject::connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), relay, SLOT(start()));
  }
  (void)WatchForStatusNotifierWatcher(relay, [relay] { relay->start(); });
  // Asking once makes the X platform follow the tray selection from now on.
  (void)QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace

void TellTrayOwners() {
  const MessageId created = TaskbarCreatedMessage();
  for (SystemTrayIcon* icon : LiveIcons()) (void)icon->owner_.PostMessage(created, 0, 0);
}

SystemTrayIcon::SystemTrayIcon(Window& owner, MessageId callbackMessage, std::uint32_t iconId)
    : owner_(owner),
      callback_(callbackMessage),
      id_(iconId),
      item_(std::make_unique<StatusNotifierItem>([this](MessageId mouseMessage) { Post(mouseMessage); })) {
  LiveIcons().push_back(this);
  WatchForTray();
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::DoubleClick: return Post(WM_LBUTTONDBLCLK);
      case QSystemTrayIcon::Context: return Post(WM_RBUTTONUP);
      case QSystemTrayIcon::Trigger: return Post(WM_LBUTTONDOWN);
      default: return;
    }
  });
}

SystemTrayIcon::~SystemTrayIcon() { std::erase(LiveIcons(), this); }

void SystemTrayIcon::Post(MessageId mouseMessage) { owner_.PostMessage(callback_, id_, static_cast<LParam>(mouseMessage)); }

bool SystemTrayIcon::visible() const { return icon_.isVisible() || item_->shown(); }

bool SystemTrayIcon::Add(const QIcon& icon, std::string_view tip) {
  if (visible()) return false;
  // Qt's own road while it has one: the X tray, or the StatusNotifier watcher
  // that was there when the program started.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    icon_.setIcon(icon);
    icon_.setToolTip(ToQString(tip));
    icon_.show();
    return true;
  }
  // A watcher that came later, which Qt no longer looks for. With neither,
  // no tray (yet): the owner is told when one comes.
  return StatusNotifierItem::WatcherPresent() && item_->Show(icon, tip);
}

bool SystemTrayIcon::Modify(const QIcon& icon, std::string_view tip) {
  if (item_->shown()) {
    item_->Change(icon, tip);
    return true;
  }
  if (!icon_.isVisible()) return false;
  icon_.setIcon(icon);
  icon_.setToolTip(ToQString(tip));
  return true;
}

bool SystemTrayIcon::Delete() {
  if (item_->shown()) {
    item_->Hide();
    return true;
  }
  if (!icon_.isVisible()) return false;
  icon_.hide();
  return true;
}

bool SystemTrayIcon::ShowBalloon(std::string_view title, std::string_view text, std::uint32_t timeoutMs) {
  // No program of the suite shows balloons; an item of our own has none.
  if (item_->shown()) return false;
  if (!icon_.isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
  icon_.showMessage(ToQString(title), ToQString(text), QSystemTrayIcon::Information, static_cast<int>(timeoutMs));
  return true;
}

std::unique_ptr<TrayIcon> CreateTrayIcon(Window& owner, MessageId callbackMessage, std::uint32_t iconId) {
  EnsureQtApplication();
  if (StandInTrayInUse()) return std::make_unique<StandInTrayIcon>(owner, callbackMessage, iconId);
  if (!QSystemTrayIcon::isSystemTrayAvailable() && !TrayMayComeLater()) return nullptr;
  return std::make_unique<SystemTrayIcon>(owner, callbackMessage, iconId);
}

}  // namespace plat::ui
