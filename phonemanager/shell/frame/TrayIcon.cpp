/*
 * Puts one icon into the notification area and keeps track of whether it is there. Show, Hide and
 * OnTaskbarCreated share two flags: one says that the icon is out, the other that Hide took it
 * out. The tip is stored cut to length, so a later Show uses the latest one.
 */
#include "phonemanager/shell/frame/TrayIcon.h"

#include <QIcon>
#include <QPixmap>

#include "platform/text/AnsiLimits.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/Window.h"

namespace dravinsel {
namespace {

std::string CutTip(const char* tip) {
  if (tip == nullptr) return {};
  // Whole characters of the ANSI page: never half of an accented letter on
  // UTF-8, and on Windows-1252 every byte one character.
  return plat::CutAnsiChars(tip, CTrayIcon::kTipChars);
}

}  // namespace

CTrayIcon::CTrayIcon(plat::ui::Window& owner, std::uint32_t iconId, std::uint32_t iconResource, const char* tip,
                     plat::MessageId callbackMessage)
    : CTrayIcon(plat::ui::CreateTrayIcon(owner, callbackMessage, iconId), owner, iconId, iconResource, tip,
                callbackMessage) {}

// The area already carries the callback message, so that parameter stays unnamed here.
CTrayIcon::CTrayIcon(std::unique_ptr<plat::ui::TrayIcon> area, plat::ui::Window& owner, std::uint32_t iconId,
                     std::uint32_t iconResource, const char* tip, plat::MessageId)
    : area_(std::move(area)), owner_(owner), id_(iconId), iconResource_(iconResource), tip_(CutTip(tip)) {
  Show();
}

CTrayIcon::~CTrayIcon() {
  if (!hidden_ && area_) area_->Delete();
}

// The order matters: OnTrayMessage, which a subclass may override, runs only once owner and id
// match.
bool CTrayIcon::IsMyNotification(const plat::ui::Window* owner, plat::WParam id, plat::LParam mouseMessage) {
  return owner == &owner_ && id == id_ && OnTrayMessage(mouseMessage);
}

bool CTrayIcon::Show() {
  hiddenOnPurpose_ = false;
  if (!area_) return false;
  QIcon icon;
  if (iconResource_ != 0) {
    const QImage image = plat::ui::LoadIconResource(iconResource_);
    if (!image.isNull()) icon = QIcon(QPixmap::fromImage(image));
  }
  if (area_->Add(icon, tip_)) hidden_ = false;
  return !hidden_;
}

void CTrayIcon::Hide() {
  hidden_ = true;
  hiddenOnPurpose_ = true;
  if (area_) area_->Delete();
}

bool CTrayIcon::OnTaskbarCreated() {
  if (hiddenOnPurpose_ || !area_) return false;
  // The old tray took the icon with it; one still shown is put in anew.
  if (area_->visible()) (void)area_->Delete();
  // Show clears this flag only when Add succeeds, so setting it first makes the result tell
  // whether the new icon went in.
  hidden_ = true;
  return Show();
}

bool CTrayIcon::SetTip(const char* tip) {
  // Stored even while the icon is hidden; the call then returns false and the next Show passes the
  // new tip.
  tip_ = CutTip(tip);
  if (!area_ || hidden_) return false;
  QIcon icon;
  if (iconResource_ != 0) icon = QIcon(QPixmap::fromImage(plat::ui::LoadIconResource(iconResource_)));
  return area_->Modify(icon, tip_);
}

}  // namespace dravinsel
