/*
 * Cuts a strip into square frames and steps through them on a QLabel by timer. Open closes the
 * earlier strip, fills frames_ and shows the first frame; each tick then moves current_ on through
 * ShowFrame. Stop keeps the frames, Close drops them.
 */
#include "platform/ui/Animation.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include "platform/ui/ResourceImages.h"

namespace plat::ui {
namespace {

constexpr int kFrameMs = 100;

}  // namespace

Animation::Animation() : timer_(new QTimer()) {
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
    if (frames_.empty()) return;
    const int next = (current_ + 1) % FrameCount();
    // A repeat is counted when the strip would wrap. Play(2) from frame 0 goes 2 to 1 at the first
    // wrap and 1 to 0 at the second, stopping on the last frame. Zero or less never counts down
    // and loops until stopped.
    if (next == 0 && repeatsLeft_ > 0 && --repeatsLeft_ == 0) {
      timer_->stop();
      return;
    }
    ShowFrame(next);
  });
}

Animation::~Animation() { delete timer_; }

bool Animation::AcceptsWidget(const QWidget& widget) const { return qobject_cast<const QLabel*>(&widget) != nullptr; }

bool Animation::Open(std::uint32_t resourceId) { return Open(LoadBitmapResource(resourceId)); }

bool Animation::Open(const QImage& strip) {
  Close();
  // Checked after Close, so a failed Open leaves the control empty.
  if (strip.isNull() || strip.height() <= 0 || strip.width() < strip.height() || widget() == nullptr) return false;
  QImage source = strip.convertToFormat(QImage::Format_ARGB32);
  if (widget()->property("transparent").toBool()) {
    // Read before the loop, which overwrites this very pixel.
    const QRgb key = source.pixel(0, 0);
    for (int y = 0; y < source.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
      for (int x = 0; x < source.width(); ++x) {
        if (line[x] == key) line[x] = 0;
      }
    }
  }
  const int side = source.height();
  // A strip 100 wide and 32 high gives frames at 0, 32 and 64; the last 4 columns are dropped.
  for (int x = 0; x + side <= source.width(); x += side) frames_.push_back(source.copy(x, 0, side, side));
  ShowFrame(0);
  if (widget()->property("autoPlay").toBool()) Play();
  return true;
}

bool Animation::Play(int repeat) {
  if (frames_.empty()) return false;
  repeatsLeft_ = repeat;
  timer_->start(kFrameMs);
  return true;
}

bool Animation::Stop() {
  timer_->stop();
  return !frames_.empty();
}

void Animation::Close() {
  timer_->stop();
  frames_.clear();
  current_ = 0;
  if (auto* label = qobject_cast<QLabel*>(widget())) label->clear();
}

bool Animation::IsPlaying() const { return timer_->isActive(); }

void Animation::ShowFrame(int index) {
  current_ = index;
  auto* label = qobject_cast<QLabel*>(widget());
  if (label == nullptr || index < 0 || index >= FrameCount()) return;
  label->setAlignment(Qt::AlignCenter);
  label->setPixmap(QPixmap::fromImage(frames_[static_cast<std::size_t>(index)]));
}

}  // namespace plat::ui
