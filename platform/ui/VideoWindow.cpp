// The video renderer's surface in this layer: a child widget of the owner
// window painting the renderer's pictures, the part of the picture the
// caller chose scaled into the destination rectangle on black, and posting
// its mouse and plain key messages to the message drain.
//
// The renderer shows pictures from the graph's streaming thread: the newest
// one is kept under a lock and the widget repaints on the UI thread, once
// per burst of pictures. Placement from another thread, and the widget's
// end, are queued to the UI thread as well.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "platform/media/VideoSurface.h"
#include "platform/messages/Messages.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowFromHandle.h"

namespace plat::ui {
namespace {

bool OnVideoUiThread() { return qApp != nullptr && QThread::currentThread() == qApp->thread(); }

// The key's number as window messages carry it, 0 for keys not passed on.
WParam VideoDrainKey(int key) {
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return static_cast<WParam>(key);
  switch (key) {
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    default: return 0;
  }
}

class VideoPictureWidget;

// What the renderer's threads and the widget share. The widget pointer is
// only read on the UI thread: the owner window may delete the widget with
// itself at any time.
struct VideoPictureState {
  std::mutex mutex;  // guards frame and placement
  std::shared_ptr<const VideoFrame> frame;
  VideoPlacement placement;
  std::atomic<bool> repaintQueued{false};
  QPointer<VideoPictureWidget> widget;
};

class VideoPictureWidget final : public QWidget {
 public:
  VideoPictureWidget(QWidget* owner, std::shared_ptr<VideoPictureState> state)
      : QWidget(owner), state_(std::move(state)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setObjectName(QStringLiteral("videoWindow"));
    hide();
  }

  void ApplyPlacement() {
    VideoPlacement placement;
    {
      std::lock_guard lock(state_->mutex);
      placement = state_->placement;
    }
    setGeometry(placement.left, placement.top, placement.width, placement.height);
    setVisible(placement.visible);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    std::shared_ptr<const VideoFrame> frame;
    VideoPlacement placement;
    {
      std::lock_guard lock(state_->mutex);
      frame = state_->frame;
      placement = state_->placement;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!frame || frame->width <= 0 || frame->height <= 0) return;
    const QImage picture(reinterpret_cast<const uchar*>(frame->pixels.data()), frame->width, frame->height,
                         frame->width * 4, QImage::Format_RGB32);
    const VideoRect& s = placement.source;
    const QRect source = s.right > s.left && s.bottom > s.top
                             ? QRect(s.left, s.top, s.right - s.left, s.bottom - s.top)
                             : QRect(0, 0, frame->width, frame->height);
    const VideoRect& d = placement.destination;
    const QRect target = d.right > d.left && d.bottom > d.top ? QRect(d.left, d.top, d.right - d.left, d.bottom - d.top)
                                                              : rect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != source.size());
    painter.drawImage(target, picture, source);
  }

  void mouseMoveEvent(QMouseEvent* e) override { ToDrain(WM_MOUSEMOVE, e); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) ToDrain(WM_LBUTTONDOWN, e);
    if (e->button() == Qt::RightButton) ToDrain(WM_RBUTTONDOWN, e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) ToDrain(WM_LBUTTONUP, e);
    if (e->button() == Qt::RightButton) ToDrain(WM_RBUTTONUP, e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) ToDrain(WM_LBUTTONDBLCLK, e);
  }
  void keyPressEvent(QKeyEvent* e) override { KeyToDrain(WM_KEYDOWN, e); }
  void keyReleaseEvent(QKeyEvent* e) override { KeyToDrain(WM_KEYUP, e); }

 private:
  WindowHandle Drain() {
    std::lock_guard lock(state_->mutex);
    return state_->placement.drain;
  }
  void ToDrain(MessageId message, QMouseEvent* e) {
    const WindowHandle drain = Drain();
    if (!drain) return;
    const QPoint at = e->position().toPoint();
    WParam keys = 0;
    if (e->buttons() & Qt::LeftButton) keys |= 0x0001;
    if (e->buttons() & Qt::RightButton) keys |= 0x0002;
    if (e->modifiers() & Qt::ShiftModifier) keys |= 0x0004;
    if (e->modifiers() & Qt::ControlModifier) keys |= 0x0008;
    const auto lParam = static_cast<LParam>((static_cast<std::uint32_t>(at.y() & 0xFFFF) << 16) |
                                            static_cast<std::uint32_t>(at.x() & 0xFFFF));
    (void)plat::PostMessage(drain, message, keys, lParam);
  }
  void KeyToDrain(MessageId message, QKeyEvent* e) {
    const WindowHandle drain = Drain();
    const WParam key = VideoDrainKey(e->key());
    if (!drain || key == 0) {
      e->ignore();
      return;
    }
    (void)plat::PostMessage(drain, message, key, 1);
  }

  std::shared_ptr<VideoPictureState> state_;
};

class UiVideoSurface final : public VideoSurface {
 public:
  explicit UiVideoSurface(std::shared_ptr<VideoPictureState> state) : state_(std::move(state)) {}
  ~UiVideoSurface() override {
    if (OnVideoUiThread()) {
      delete state_->widget.data();
    } else if (qApp != nullptr) {
      QMetaObject::invokeMethod(qApp, [state = state_] { delete state->widget.data(); }, Qt::QueuedConnection);
    }
  }
  void Place(const VideoPlacement& placement) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->placement = placement;
    }
    if (OnVideoUiThread()) {
      if (state_->widget) state_->widget->ApplyPlacement();
    } else if (qApp != nullptr) {
      QMetaObject::invokeMethod(
          qApp, [state = state_] { if (state->widget) state->widget->ApplyPlacement(); }, Qt::QueuedConnection);
    }
  }
  void Show(std::shared_ptr<const VideoFrame> frame) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->frame = std::move(frame);
    }
    if (state_->repaintQueued.exchange(true) || qApp == nullptr) return;
    QMetaObject::invokeMethod(
        qApp,
        [state = state_] {
          state->repaintQueued = false;
          if (state->widget) state->widget->update();
        },
        Qt::QueuedConnection);
  }

 private:
  std::shared_ptr<VideoPictureState> state_;
};

std::unique_ptr<VideoSurface> MakeUiVideoSurface(WindowHandle owner) {
  if (!OnVideoUiThread()) return nullptr;
  Window* window = WindowFromUiHandle(owner);
  if (window == nullptr || window->widget() == nullptr) return nullptr;
  auto state = std::make_shared<VideoPictureState>();
  state->widget = new VideoPictureWidget(window->widget(), state);
  return std::make_unique<UiVideoSurface>(std::move(state));
}

// Installed when the windowed layer is loaded.
const bool kUiVideoSurfacesInstalled = (SetVideoSurfaceProvider(MakeUiVideoSurface), true);

}  // namespace
}  // namespace plat::ui
