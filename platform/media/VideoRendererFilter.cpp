// The video renderer: each uncompressed RGB picture is turned into a
// top-down pixel record and shown on the owner window's surface when its
// time has come on the graph clock (VideoSurface.h); the end of the stream
// becomes EC_COMPLETE once the last picture's end time has come. A paused
// graph shows the first picture it holds, as a still.
//
// IVideoWindow and IBasicVideo keep the placement the caller sets and pass
// it on to the surface; without an owner, or in a program without windows,
// there is no surface and the pictures go unseen.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/media/FilterBase.h"
#include "platform/media/PresentationGate.h"
#include "platform/media/SystemFilters.h"
#include "platform/media/VideoSurface.h"

namespace plat {
namespace {

// Window styles the caller may set; the renderer only keeps them.
constexpr std::int32_t kDefaultVideoWindowStyle = 0x06000000;  // clip children and siblings

class VideoRendererFilter;

// The input pin keeps no streaming state and passes each call on to the filter. The filter owns
// the pin, so the reference stays valid for the pin's life. The bodies that use owner_ stand after
// VideoRendererFilter, because its type is still incomplete here.
class VideoRendererPin final : public BasePin {
 public:
  VideoRendererPin(BaseFilter& filter, VideoRendererFilter& owner)
      : BasePin(filter, PINDIR_INPUT, u"Input"), owner_(owner) {}
  HRESULT CheckMediaType(const MediaType& mt) override { return IsRgbVideo(mt) ? S_OK : S_FALSE; }
  HRESULT CompleteConnect(IPin* peer) override;
  HRESULT Receive(const MediaSample& sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  VideoRendererFilter& owner_;
};

// One DIB of the connected format as top-down 0xFFRRGGBB pixels; null when
// the buffer is shorter than the picture.
std::shared_ptr<VideoFrame> ConvertVideoPicture(const VideoInfoHeader& vi, std::span<const std::uint8_t> data) {
  const std::int32_t width = vi.biWidth;
  // A negative height marks a DIB stored top row first; a positive one is stored bottom row first.
  const bool topDown = vi.biHeight < 0;
  const std::int32_t height = topDown ? -vi.biHeight : vi.biHeight;
  const std::size_t bytesPerPixel = vi.biBitCount / 8;
  // DIB rows are padded to a multiple of four bytes. A row of 5 pixels at 24 bits has 15 bytes,
  // and (15 + 3) with the low two bits cleared gives 16; at 32 bits the 20 bytes stay 20.
  const std::size_t stride = (static_cast<std::size_t>(width) * bytesPerPixel + 3) & ~std::size_t{3};
  if (data.size() < stride * static_cast<std::size_t>(height)) return nullptr;
  auto frame = std::make_shared<VideoFrame>();
  frame->width = width;
  frame->height = height;
  frame->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    // Output row 0 is the top of the picture. In a bottom-up picture of 240 rows it is read from
    // stored row 239, and output row 239 from stored row 0.
    const std::uint8_t* row = data.data() + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
    std::uint32_t* out = frame->pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * bytesPerPixel;
      // The bytes lie in the order blue, green, red, so 10 20 30 (hex) becomes 0xFF302010. The
      // fourth byte of a 32-bit pixel is ignored and alpha is always full.
      out[x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
  return frame;
}

// Pictures come in through Render on the streaming thread while the window calls change the
// placement, and mutex_ keeps the two apart. Waiting for a picture's time is left to gate_ and is
// done without mutex_, so the window calls are not held up until the picture is due.
class VideoRendererFilter final : public RefCounted<BaseFilter, IVideoWindow, IBasicVideo> {
 public:
  VideoRendererFilter() {
    SetClassId(CLSID_VideoRenderer);
    // The base class owns the pin; pin_ is a plain pointer to it, kept with its own type.
    pin_ = static_cast<VideoRendererPin*>(&AddPin(std::make_unique<VideoRendererPin>(*this, *this)));
    placement_.style = kDefaultVideoWindowStyle;
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    return QueryOneOf<IBaseFilter, IMediaFilter, IMediaSeeking, IVideoWindow, IBasicVideo>(iid, out);
  }

  // --- streaming ----------------------------------------------------------------------
  void Connected() {
    const MediaTypeHolder type = pin_->ConnectedType();
    const VideoInfoHeader* vi = VideoInfoOf(type.get());
    if (vi == nullptr) return;
    std::lock_guard lock(mutex_);
    videoWidth_ = vi->biWidth;
    videoHeight_ = vi->biHeight < 0 ? -vi->biHeight : vi->biHeight;
    // A new picture size starts from the whole picture in a window of its size.
    placement_.source = VideoRect{0, 0, videoWidth_, videoHeight_};
    // A window size or destination the caller has set outlives a new connection. With neither set,
    // a 320x240 video gets a 320x240 window and fills it. After SetWindowPosition with 640x480,
    // the source is still 320x240 but the destination is 640x480.
    if (!windowPositionSet_) {
      placement_.width = videoWidth_;
      placement_.height = videoHeight_;
    }
    if (!destinationSet_) placement_.destination = VideoRect{0, 0, placement_.width, placement_.height};
    PlaceSurface();
  }

  // Converts the picture, shows it at once if it is the still of a paused graph, then waits for
  // its time. A picture not yet on screen is shown after the wait.
  HRESULT Render(const MediaSample& sample) {
    const MediaTypeHolder type = pin_->ConnectedType();
    const VideoInfoHeader* vi = VideoInfoOf(type.get());
    if (vi == nullptr) return E_UNEXPECTED;
    std::shared_ptr<VideoFrame> frame = ConvertVideoPicture(*vi, sample.data);
    if (!frame) return S_OK;  // a short buffer is skipped; the stream goes on
    frame->start = sample.hasTime ? sample.start : 0;
    bool onScreen = false;  // shown as the still already: not shown twice
    if (state() == State_Paused) {
      std::lock_guard lock(mutex_);
      // Only the first picture of a pause is shown early; stillShown_ stays set until the next
      // pause or the end of a flush.
      if (!stillShown_) {
        stillShown_ = true;
        onScreen = true;
        ShowLocked(frame);
      }
    }
    // mutex_ must not be held here, since the wait can last until the picture is due. When the
    // gate gives up, the picture is dropped and S_FALSE tells the sender so. A sample without a
    // time passes -1 in place of one.
    if (!gate_.WaitFor(*this, sample.hasTime ? sample.start : -1)) return S_FALSE;
    std::lock_guard lock(mutex_);
    if (!onScreen) ShowLocked(std::move(frame));
    // The gate keeps the end time for WaitForEnd; a picture without times leaves it as it was.
    if (sample.hasTime) gate_.Presented(sample.stop);
    return S_OK;
  }

  HRESULT EndOfStream() {
    // A wait that is broken off sends no EC_COMPLETE, yet still returns S_OK.
    if (!gate_.WaitForEnd(*this)) return S_OK;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
  }

  void BeginFlush() { gate_.BeginFlush(); }
  void EndFlush() {
    gate_.EndFlush();
    std::lock_guard lock(mutex_);
    // Lets the first picture after a flush appear as the still, so a paused graph shows the new
    // place after a seek.
    stillShown_ = false;
  }

  // --- IVideoWindow ---------------------------------------------------------------------
  HRESULT put_Visible(std::int32_t visible) override {
    std::lock_guard lock(mutex_);
    // Any value but OAFALSE means visible, so a 1 put here reads back as OATRUE.
    placement_.visible = visible != OAFALSE;
    PlaceSurface();
    return S_OK;
  }
  HRESULT get_Visible(std::int32_t* visible) override {
    if (visible == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *visible = placement_.visible ? OATRUE : OAFALSE;
    return S_OK;
  }
  HRESULT put_Owner(WindowHandle owner) override {
    // Made outside the lock: the provider may send messages to the owner.
    std::unique_ptr<VideoSurface> surface = owner ? CreateVideoSurface(owner) : nullptr;
    // Declared outside the locked block so that the old surface is destroyed only after mutex_ is
    // released.
    std::unique_ptr<VideoSurface> old;
    {
      std::lock_guard lock(mutex_);
      owner_ = owner;
      old = std::exchange(surface_, std::move(surface));
      // The new surface gets the placement first and then the last picture. Without that picture,
      // a paused graph would leave the new window empty until another one arrived.
      PlaceSurface();
      if (surface_ && lastFrame_) surface_->Show(lastFrame_);
    }
    return S_OK;
  }
  HRESULT get_Owner(WindowHandle* owner) override {
    if (owner == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *owner = owner_;
    return S_OK;
  }
  HRESULT put_MessageDrain(WindowHandle drain) override {
    std::lock_guard lock(mutex_);
    placement_.drain = drain;
    PlaceSurface();
    return S_OK;
  }
  HRESULT get_MessageDrain(WindowHandle* drain) override {
    if (drain == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *drain = placement_.drain;
    return S_OK;
  }
  HRESULT put_WindowStyle(std::int32_t style) override {
    std::lock_guard lock(mutex_);
    placement_.style = style;
    PlaceSurface();
    return S_OK;
  }
  HRESULT get_WindowStyle(std::int32_t* style) override {
    if (style == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *style = placement_.style;
    return S_OK;
  }
  HRESULT SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override {
    // An empty window is allowed here, while SetDestinationPosition also refuses a width or height
    // of 0.
    if (width < 0 || height < 0) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    placement_.left = left;
    placement_.top = top;
    placement_.width = width;
    placement_.height = height;
    windowPositionSet_ = true;
    // The destination follows the window's size until SetDestinationPosition fixes it.
    if (!destinationSet_) placement_.destination = VideoRect{0, 0, width, height};
    PlaceSurface();
    return S_OK;
  }
  HRESULT GetWindowPosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                            std::int32_t* height) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    std::lock_guard lock(mutex_);
    *left = placement_.left;
    *top = placement_.top;
    *width = placement_.width;
    *height = placement_.height;
    return S_OK;
  }
  HRESULT SetWindowForeground(std::int32_t) override { return S_OK; }

  // --- IBasicVideo ----------------------------------------------------------------------
  HRESULT GetSourcePosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                            std::int32_t* height) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    // The source rectangle is filled in by Connected, so there is nothing to report before a
    // connection.
    if (!pin_->IsConnected()) return VFW_E_NOT_CONNECTED;
    std::lock_guard lock(mutex_);
    *left = placement_.source.left;
    *top = placement_.source.top;
    *width = placement_.source.right - placement_.source.left;
    *height = placement_.source.bottom - placement_.source.top;
    return S_OK;
  }
  HRESULT SetDestinationPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                                 std::int32_t height) override {
    if (width <= 0 || height <= 0) return E_INVALIDARG;
    if (!pin_->IsConnected()) return VFW_E_NOT_CONNECTED;
    std::lock_guard lock(mutex_);
    // Kept as edges and turned back into a size when read: left 10, top 20, 100 by 50 is stored as
    // 10, 20, 110, 70.
    placement_.destination = VideoRect{left, top, left + width, top + height};
    destinationSet_ = true;
    PlaceSurface();
    return S_OK;
  }
  HRESULT GetDestinationPosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                 std::int32_t* height) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
    if (!pin_->IsConnected()) return VFW_E_NOT_CONNECTED;
    std::lock_guard lock(mutex_);
    *left = placement_.destination.left;
    *top = placement_.destination.top;
    *width = placement_.destination.right - placement_.destination.left;
    *height = placement_.destination.bottom - placement_.destination.top;
    return S_OK;
  }
  // Gives the size of the connected format, whatever the window or destination; the height is
  // positive for top-down pictures too.
  HRESULT GetVideoSize(std::int32_t* width, std::int32_t* height) override {
    if (width == nullptr || height == nullptr) return E_POINTER;
    if (!pin_->IsConnected()) return VFW_E_NOT_CONNECTED;
    std::lock_guard lock(mutex_);
    *width = videoWidth_;
    *height = videoHeight_;
    return S_OK;
  }

 protected:
  // The gate is started afresh only when coming from stopped. The still is made due again on every
  // pause, also one from running, and that is done before the gate is woken.
  HRESULT OnPause(FilterState from) override {
    if (from == State_Stopped) gate_.Starting();
    {
      std::lock_guard lock(mutex_);
      stillShown_ = false;
    }
    gate_.Wake();
    return S_OK;
  }
  HRESULT OnRun(ReferenceTime) override {
    gate_.Wake();
    return S_OK;
  }
  // lastFrame_ is kept, so an owner set after the stop still gets the last picture.
  HRESULT OnStop() override {
    gate_.Stopping();
    return S_OK;
  }

 private:
  ~VideoRendererFilter() override {
    // The surface may hold a window of the owner's thread; it lets go of it itself.
    std::lock_guard lock(mutex_);
    surface_.reset();
  }

  // Call with mutex_ held. Without a surface the placement is just kept, and put_Owner hands it
  // over when one is made.
  void PlaceSurface() {
    if (surface_) surface_->Place(placement_);
  }
  // Call with mutex_ held. The picture is remembered even when no surface can show it, for an
  // owner that is set later.
  void ShowLocked(std::shared_ptr<const VideoFrame> frame) {
    lastFrame_ = std::move(frame);
    if (surface_) surface_->Show(lastFrame_);
  }

  VideoRendererPin* pin_ = nullptr;
  PresentationGate gate_;
  mutable std::mutex mutex_;  // guards everything below
  WindowHandle owner_;
  VideoPlacement placement_;
  bool windowPositionSet_ = false;
  bool destinationSet_ = false;
  bool stillShown_ = false;
  std::int32_t videoWidth_ = 0;
  std::int32_t videoHeight_ = 0;
  std::unique_ptr<VideoSurface> surface_;
  // Shared with the surface without copying the pixels, so a picture must not change once it has
  // been shown.
  std::shared_ptr<const VideoFrame> lastFrame_;
};

// The connected type is known by now, so the filter can take the picture's size from it.
HRESULT VideoRendererPin::CompleteConnect(IPin*) {
  owner_.Connected();
  return S_OK;
}
HRESULT VideoRendererPin::Receive(const MediaSample& sample) { return owner_.Render(sample); }
HRESULT VideoRendererPin::EndOfStream() { return owner_.EndOfStream(); }
HRESULT VideoRendererPin::BeginFlush() {
  owner_.BeginFlush();
  return S_OK;
}
HRESULT VideoRendererPin::EndFlush() {
  owner_.EndFlush();
  return S_OK;
}

}  // namespace

HRESULT CreateVideoRendererFilter(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<VideoRendererFilter>(), iid, out);
}

}  // namespace plat
