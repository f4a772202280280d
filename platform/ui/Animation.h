#pragma once
// An animation control (CAnimateCtrl) on a QLabel. The animation resource
// is a bitmap strip of square frames (each frame as wide as the strip is
// high), played in a loop at a steady rate. A template whose control has the
// dynamic property "autoPlay" plays as soon as it is opened, as ACS_AUTOPLAY;
// "transparent" makes the strip's top-left pixel colour transparent.
// Open fails (false) for a missing or unreadable bitmap.
#include <QImage>
#include <cstdint>
#include <vector>

#include "platform/ui/Window.h"

class QTimer;

namespace plat::ui {

class Animation : public Window {
 public:
  Animation();
  ~Animation() override;

  [[nodiscard]] bool AcceptsWidget(const QWidget& widget) const override;
  bool Open(std::uint32_t resourceId);
  bool Open(const QImage& strip);
  bool Play(int repeat = -1);
  bool Stop();
  void Close();
  [[nodiscard]] bool IsPlaying() const;
  [[nodiscard]] int FrameCount() const { return static_cast<int>(frames_.size()); }
  [[nodiscard]] int CurrentFrame() const { return current_; }

 private:
  void ShowFrame(int index);

  std::vector<QImage> frames_;
  int current_ = 0;
  int repeatsLeft_ = -1;
  QTimer* timer_;
};

}  // namespace plat::ui
