/*
 * Owns one notification-area icon and keeps the tip, picture number and id needed to put it up
 * again. Construction and OnTaskbarCreated both go through AddToArea, the one place that clears
 * removed_; SetTip and the destructor leave the area alone while removed_ is set. OnNotifyMessage
 * filters the owner's messages and passes the icon's own to the virtual OnTrayNotification.
 */
#include "connect/app/application/TrayIcon.h"

#include <QIcon>
#include <QPixmap>

#include "platform/text/AnsiLimits.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/Window.h"

namespace nuvgprs {
namespace {

std::unique_ptr<plat::ui::TrayIcon> AreaFor(plat::ui::Window* owner, plat::MessageId callback, std::uint32_t id) {
  if (owner == nullptr) return nullptr;
  return plat::ui::CreateTrayIcon(*owner, callback, id);
}

QIcon TrayPicture(std::uint32_t resource, bool small) {
  if (resource == 0) return {};
  // Only the low 16 bits name the resource: 0x10081 loads 129.
  const QImage image = plat::ui::LoadIconResource(resource & 0xFFFFu);
  if (image.isNull()) return {};
  const int side = small ? 16 : 32;
  // The aspect ratio is kept, so a 48 x 24 image becomes 32 x 16 and is not stretched to a square.
  return QIcon(QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace

CTrayIcon::CTrayIcon(plat::ui::Window* owner, std::uint32_t iconId, std::uint32_t iconResource, const char* tip,
                     plat::MessageId callbackMessage, bool smallIcon)
    : CTrayIcon(AreaFor(owner, callbackMessage, iconId), owner, iconId, iconResource, tip, callbackMessage,
                smallIcon) {}

CTrayIcon::CTrayIcon(std::unique_ptr<plat::ui::TrayIcon> area, plat::ui::Window* owner, std::uint32_t iconId,
                     std::uint32_t iconResource, const char* tip, plat::MessageId, bool smallIcon)
    : area_(std::move(area)), owner_(owner), id_(iconId), iconResource_(iconResource), smallIcon_(smallIcon) {
  if (tip != nullptr) {
    tip_ = plat::CutAnsiChars(tip, kTipChars);
    hasTip_ = true;
  }
  (void)AddToArea();
}

CTrayIcon::~CTrayIcon() {
  if (removed_) return;
  removed_ = true;
  if (area_) (void)area_->Delete();
  if (owner_ != nullptr) (void)owner_->KillTimer(kClickTimer);
}

bool CTrayIcon::AddToArea() {
  removed_ = true;
  if (!area_) return false;
  // An icon the area still reports as visible is deleted first, so that adding again does not
  // build on the old one.
  if (area_->visible()) (void)area_->Delete();
  if (area_->Add(TrayPicture(iconResource_, smallIcon_), hasTip_ ? tip_ : std::string())) removed_ = false;
  return !removed_;
}

bool CTrayIcon::SetTip(const char* tip) {
  if (tip != nullptr) {
    tip_ = plat::CutAnsiChars(tip, kTipChars);
    hasTip_ = true;
  } else {
    tip_.clear();
    hasTip_ = false;
  }
  // The new tip is already stored at this point, so a later AddToArea uses it even though nothing
  // is shown now.
  if (!area_ || removed_) return false;
  return area_->Modify(TrayPicture(iconResource_, smallIcon_), tip_);
}

int CTrayIcon::OnNotifyMessage(const plat::ui::Window* window, plat::WParam iconId, plat::LParam mouseMessage) {
  // The null test is needed because owner_ may be null too, and two nulls would otherwise match.
  if (window == nullptr || window != owner_ || iconId != id_) return 0;
  return OnTrayNotification(mouseMessage);
}

bool CTrayIcon::OnTaskbarCreated() { return AddToArea(); }

int CTrayIcon::OnTrayNotification(plat::LParam) { return 1; }

}  // namespace nuvgprs
