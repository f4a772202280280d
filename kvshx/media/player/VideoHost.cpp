/*
 * Shows video pictures inside a window of the explorer's framework. CreateHost registers the
 * window in a process-wide map, and the installed provider looks an owner up there to give it a
 * HostVideoSurface. Host and surface share one State: the surface writes the frame and the
 * placement under its mutex and posts kMsgVideoChanged, and WindowProc invalidates the window and
 * paints from a snapshot of that state. Since the provider finds hosts by window, CreateHost must
 * have run before the renderer asks for a surface.
 */
#include "kvshx/media/player/VideoHost.h"

#include <QImage>
#include <QPainter>
#include <atomic>
#include <map>
#include <mutex>

#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/media/VideoSurface.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DeviceContext.h"

namespace kvshx {

// Held through shared_ptr by the host and by each surface made for it, so a surface that outlives
// the host still writes into valid memory.
struct CVideoHost::State {
  std::mutex mutex;  // guards frame and placement
  std::shared_ptr<const plat::VideoFrame> frame;
  plat::VideoPlacement placement;
  // True from the posting of a repaint message until WindowProc receives it.
  std::atomic<bool> repaintQueued{false};
  std::atomic<bool> pictureSeen{false};
  NSWindowHandle window;
};

namespace {

// The hosts that are video owners, by window.
std::mutex& HostsLock() {
  static std::mutex lock;
  return lock;
}
// Weak pointers, so the map does not keep a destroyed host's state alive. Take HostsLock around
// each use.
std::map<std::uint64_t, std::weak_ptr<CVideoHost::State>>& Hosts() {
  static std::map<std::uint64_t, std::weak_ptr<CVideoHost::State>> hosts;
  return hosts;
}

// exchange returns the old value: if it was already true, a message is on its way and will paint
// the newest frame, so ten quick frames can cost a single message.
void AskRepaint(CVideoHost::State& state) {
  if (state.repaintQueued.exchange(true)) return;
  (void)plat::PostMessage(state.window, CVideoHost::kMsgVideoChanged, 0, 0);
}

class HostVideoSurface final : public plat::VideoSurface {
 public:
  explicit HostVideoSurface(std::shared_ptr<CVideoHost::State> state) : state_(std::move(state)) {}
  // Hides the picture instead of dropping the frame; painting stops at the visible test and leaves
  // the host black.
  ~HostVideoSurface() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->placement.visible = false;
    }
    AskRepaint(*state_);
  }
  void Place(const plat::VideoPlacement& placement) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->placement = placement;
    }
    AskRepaint(*state_);
  }
  void Show(std::shared_ptr<const plat::VideoFrame> frame) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->frame = std::move(frame);
    }
    state_->pictureSeen = true;
    AskRepaint(*state_);
  }

 private:
  std::shared_ptr<CVideoHost::State> state_;
};

// Installed once, before the platform's own: a host gets its surface here,
// any other owner from the provider that was there.
void InstallHostProvider() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The provider being replaced is known only once SetVideoSurfaceProvider returns, after the
    // lambda was built, so the lambda holds a shared slot that is filled by that result.
    auto previous = std::make_shared<plat::VideoSurfaceProvider>();
    *previous = plat::SetVideoSurfaceProvider([previous](plat::WindowHandle owner) -> std::unique_ptr<plat::VideoSurface> {
      std::shared_ptr<CVideoHost::State> state;
      {
        std::lock_guard lock(HostsLock());
        if (const auto found = Hosts().find(owner.value); found != Hosts().end()) state = found->second.lock();
      }
      if (state) return std::make_unique<HostVideoSurface>(std::move(state));
      return *previous ? (*previous)(owner) : nullptr;
    });
  });
}

plat::ui::Color Black() { return plat::ui::RGB(0, 0, 0); }

}  // namespace

CVideoHost::CVideoHost() : state_(std::make_shared<State>()) {}

// Unregisters before the window goes, so that a new surface cannot be attached to a window being
// destroyed. The lock is released before DestroyWindowNow runs.
CVideoHost::~CVideoHost() {
  if (state_->window) {
    std::lock_guard lock(HostsLock());
    Hosts().erase(state_->window.value);
  }
  DestroyWindowNow();
}

// Returns an empty handle when the window cannot be created; the host is then not registered
// either.
NSWindowHandle CVideoHost::CreateHost(NSWindowHandle parent, std::uint32_t id, int x, int y, int width, int height) {
  InstallHostProvider();
  (void)RegisterOwnWindowClass(kClassName, &NSWindowProc, kCursorArrow, 0, 0);
  if (!CreateAt(kClassName, x, y, width, height, id, parent, plat::WS_CHILD)) return {};
  state_->window = m_hWnd;
  std::lock_guard lock(HostsLock());
  Hosts()[m_hWnd.value] = state_;
  return m_hWnd;
}

bool CVideoHost::HasPicture() const { return state_->pictureSeen; }

plat::LResult CVideoHost::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                     plat::LParam lParam) {
  switch (message) {
    case kMsgVideoChanged:
      // Cleared before the repaint is asked for: a frame that arrives from here on posts its own
      // message and is not lost.
      state_->repaintQueued = false;
      NSInvalidateRect(hWnd, nullptr, false);
      return 0;
    case plat::WM_PAINT: {
      plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
      if (dc == nullptr) return 0;
      const plat::WindowRect client = NSClientRect(hWnd);
      dc->FillSolidRect({0, 0, client.width(), client.height()}, Black());
      std::shared_ptr<const plat::VideoFrame> frame;
      plat::VideoPlacement place;
      {
        // Only the pointer and the placement are copied under the lock, so the streaming thread
        // does not wait for the drawing, and the local pointer keeps the frame alive meanwhile.
        std::lock_guard lock(state_->mutex);
        frame = state_->frame;
        place = state_->placement;
      }
      if (!place.visible || !frame || frame->width <= 0 || frame->height <= 0) return 0;
      // QImage uses the frame's pixels in place, without a copy, so `frame` must live until
      // drawImage is done. Rows are taken as width × 4 bytes without padding.
      const QImage picture(reinterpret_cast<const uchar*>(frame->pixels.data()), frame->width, frame->height,
                           frame->width * 4, QImage::Format_RGB32);
      const plat::VideoRect& s = place.source;
      const QRect source = s.right > s.left && s.bottom > s.top ? QRect(s.left, s.top, s.right - s.left, s.bottom - s.top)
                                                                : QRect(0, 0, frame->width, frame->height);
      // The video window's place in the host (the whole host when none was
      // given), the picture's in that window (kept in proportion, centred,
      // when none was given).
      const QRect window = place.width > 0 && place.height > 0 ? QRect(place.left, place.top, place.width, place.height)
                                                               : QRect(0, 0, client.width(), client.height());
      const plat::VideoRect& d = place.destination;
      QRect target;
      if (d.right > d.left && d.bottom > d.top) {
        target = QRect(window.left() + d.left, window.top() + d.top, d.right - d.left, d.bottom - d.top);
      } else {
        // A 640 × 480 source in a 320 × 180 window becomes 240 × 180, placed 40 pixels from the
        // window's left edge.
        const QSize fitted = source.size().scaled(window.size(), Qt::KeepAspectRatio);
        target = QRect(window.left() + (window.width() - fitted.width()) / 2,
                       window.top() + (window.height() - fitted.height()) / 2, fitted.width(), fitted.height());
      }
      QPainter& painter = dc->painter();
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != source.size());
      painter.drawImage(target, picture, source);
      painter.restore();
      return 0;
    }
    default: return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

}  // namespace kvshx
