#include "platform/ui/SystemTrayIcon.h"

#include "platform/ui/MessagePump.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/StandInTray.h"
#include "platform/ui/StandInTrayIcon.h"
#include "platform/ui/Window.h"

namespace plat::ui {

SystemTrayIcon::SystemTrayIcon(Window& owner, MessageId callbackMessage, std::uint32_t iconId)
    : owner_(owner), callback_(callbackMessage), id_(iconId) {
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
      case QSystemTrayIcon::DoubleClick: return Post(WM_LBUTTONDBLCLK);
      case QSystemTrayIcon::Context: return Post(WM_RBUTTONUP);
      case QSystemTrayIcon::Trigger: return Post(WM_LBUTTONDOWN);
      default: return;
    }
  });
}

void SystemTrayIcon::Post(MessageId mouseMessage) { owner_.PostMessage(callback_, id_, static_cast<LParam>(mouseMessage)); }

bool SystemTrayIcon::Add(const QIcon& icon, std::string_view tip) {
  if (icon_.isVisible()) return false;
  icon_.setIcon(icon);
  icon_.setToolTip(ToQString(tip));
  icon_.show();
  return true;
}

bool SystemTrayIcon::Modify(const QIcon& icon, std::string_view tip) {
  if (!icon_.isVisible()) return false;
  icon_.setIcon(icon);
  icon_.setToolTip(ToQString(tip));
  return true;
}

bool SystemTrayIcon::Delete() {
  if (!icon_.isVisible()) return false;
  icon_.hide();
  return true;
}

bool SystemTrayIcon::ShowBalloon(std::string_view title, std::string_view text, std::uint32_t timeoutMs) {
  if (!icon_.isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
  icon_.showMessage(ToQString(title), ToQString(text), QSystemTrayIcon::Information, static_cast<int>(timeoutMs));
  return true;
}

std::unique_ptr<TrayIcon> CreateTrayIcon(Window& owner, MessageId callbackMessage, std::uint32_t iconId) {
  EnsureQtApplication();
  if (StandInTrayInUse()) return std::make_unique<StandInTrayIcon>(owner, callbackMessage, iconId);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::make_unique<SystemTrayIcon>(owner, callbackMessage, iconId);
}

}  // namespace plat::ui
