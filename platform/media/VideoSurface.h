#pragma once
// Where the video renderer shows its pictures.
//
// The renderer itself has no windows: it keeps each picture in a plain
// pixel record and hands it, at its time on the graph clock, to the surface
// made for the owner window the caller gave (IVideoWindow::put_Owner). The
// windowed layer installs the provider that makes such a surface, a child
// window of the owner painting the pictures and passing mouse and keyboard
// messages on to the message drain. Without a provider (windowless
// programs, most tests), or for an owner the provider does not know, no
// surface is made: the video still plays on the clock, unseen, as sound
// does on the null device.
//
// Threads: a surface is made and placed on the thread that owns the owner
// window; Show is called from the graph's streaming thread and must not
// wait for the window's thread. A surface may be destroyed on any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/media/MediaType.h"
#include "platform/messages/WindowHandle.h"

namespace plat {

// One picture, top row first, each pixel 0xFFRRGGBB.
struct VideoFrame {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;
  ReferenceTime start = 0;  // its stream time
};

// What IVideoWindow and IBasicVideo set, in the owner's client coordinates
// for the window and in the window's own for the rectangles.
struct VideoPlacement {
  bool visible = false;
  std::int32_t style = 0;
  std::int32_t left = 0, top = 0, width = 0, height = 0;  // the video window
  VideoRect source;                                       // the part of the picture shown
  VideoRect destination;                                  // where it is drawn in the window
  WindowHandle drain;                                     // mouse and keyboard messages go there
};

class VideoSurface {
 public:
  virtual ~VideoSurface() = default;
  virtual void Place(const VideoPlacement& placement) = 0;
  virtual void Show(std::shared_ptr<const VideoFrame> frame) = 0;
};

using VideoSurfaceProvider = std::function<std::unique_ptr<VideoSurface>(WindowHandle owner)>;

// Installs (an empty one removes) the process's provider; returns the previous one.
VideoSurfaceProvider SetVideoSurfaceProvider(VideoSurfaceProvider provider);
// A surface in `owner`, or null when there is no provider or it does not know the window.
[[nodiscard]] std::unique_ptr<VideoSurface> CreateVideoSurface(WindowHandle owner);

}  // namespace plat
