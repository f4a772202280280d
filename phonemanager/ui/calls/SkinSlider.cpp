/*
 * Paints a slider from pictures through an event filter that OnAttached installs on the Qt
 * control, with channel and thumb loaded there, the background given by SetSkin, and null pictures
 * left out.
 */
#include "phonemanager/ui/calls/SkinSlider.h"

#include <QEvent>
#include <QPainter>
#include <QSlider>

#include "platform/ui/ResourceImages.h"

namespace dravinsel {

class CSkinSlider::Painter : public QObject {
 public:
  Painter(CSkinSlider& slider, QObject* parent) : QObject(parent), slider_(slider) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* control = static_cast<QSlider*>(watched);
    QPainter painter(control);
    if (!slider_.background_.isNull()) painter.drawImage(QPoint(0, 0), slider_.background_, control->geometry());
    const int middle = control->height() / 2;
    if (!slider_.channel_.isNull()) {
      painter.drawImage(QRect(0, middle - slider_.channel_.height() / 2, control->width(), slider_.channel_.height()),
                        slider_.channel_);
    }
    if (!slider_.thumb_.isNull()) {
      const int span = std::max(1, control->maximum() - control->minimum());
      const int room = std::max(0, control->width() - slider_.thumb_.width());
      // The thumb travels over the width left beside it: with room 100 and range 0 to 50, value 25
      // lands at x 50. The least span of 1 keeps an empty range from dividing by zero.
      const int x = room * (control->value() - control->minimum()) / span;
      painter.drawImage(QPoint(x, middle - slider_.thumb_.height() / 2), slider_.thumb_);
    }
    // Counts as handled, so the slider's own painting does not follow.
    return true;
  }

 private:
  CSkinSlider& slider_;
};

void CSkinSlider::OnAttached() {
  Slider::OnAttached();
  channel_ = plat::ui::LoadBitmapResource(kChannelBitmap);
  thumb_ = plat::ui::LoadBitmapResource(kThumbBitmap);
  // The control is the painter's QObject parent and deletes it.
  if (QWidget* control = widget()) control->installEventFilter(new Painter(*this, control));
}

void CSkinSlider::SetSkin(const QImage& background) {
  background_ = background;
  if (QWidget* control = widget()) control->update();
}

}  // namespace dravinsel
