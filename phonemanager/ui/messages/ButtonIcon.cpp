/*
 * Puts a program icon on a Qt button and picks the insertion-field icon by colour depth.
 */
#include "phonemanager/ui/messages/ButtonIcon.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "platform/ui/ResourceImages.h"

namespace dravinsel {

bool SetButtonIcon(plat::ui::Window& button, std::uint32_t iconId) {
  auto* push = qobject_cast<QAbstractButton*>(button.widget());
  if (push == nullptr) return false;
  const QImage image = plat::ui::LoadIconResource(iconId);
  if (image.isNull()) return false;
  QPixmap pixmap = QPixmap::fromImage(image.scaled(16, 16));
  // Works after scaling because the default fast scaling blends no colours, so magenta pixels
  // still match exactly.
  pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255)));
  push->setIcon(QIcon(pixmap));
  push->setIconSize(QSize(16, 16));
  return true;
}

std::uint32_t InsertionFieldIconForDisplay() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the answer is 246.
  return screen != nullptr && screen->depth() <= 8 ? 228u : 246u;
}

}  // namespace dravinsel
