/*
 * Shows icons and images as the pixmap of the attached QLabel, and does nothing without one.
 */
#include "platform/ui/StaticControl.h"

#include <QLabel>

namespace plat::ui {

bool StaticControl::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QLabel*>(&widget) != nullptr; }

void StaticControl::SetIcon(const QIcon& icon) {
  auto* label = qobject_cast<QLabel*>(widget());
  if (label == nullptr) return;
  // The icon is square and follows the shorter side, but is never under 16: a 40 by 24 label asks
  // for 24, a 10 by 8 one for 16.
  const int side = std::max(16, std::min(label->width(), label->height()));
  label->setPixmap(icon.pixmap(side, side));
}

void StaticControl::SetBitmap(const QImage& image) {
  if (auto* label = qobject_cast<QLabel*>(widget())) label->setPixmap(QPixmap::fromImage(image));
}

bool StaticControl::HasPicture() const {
  auto* label = qobject_cast<QLabel*>(widget());
  return label != nullptr && !label->pixmap().isNull();
}

}  // namespace plat::ui
