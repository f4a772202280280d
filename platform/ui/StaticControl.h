#pragma once
// A static control (CStatic): a text, an icon or a picture; a QLabel.
#include <QIcon>
#include <QImage>

#include "platform/ui/Window.h"

namespace plat::ui {

class StaticControl : public Window {
 public:
  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  // Shows the icon at the control's size (a standard icon: StandardIcon).
  void SetIcon(const QIcon& icon);
  void SetBitmap(const QImage& image);
  [[nodiscard]] bool HasPicture() const;
};

}  // namespace plat::ui
