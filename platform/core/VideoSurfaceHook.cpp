// The process's video surface provider (platform/media/VideoSurface.h).
// It lives in the base library because both its users sit on that library
// and on neither of each other: the windowed area installs the provider,
// the media library's video renderer asks it for surfaces.
#include <mutex>
#include <utility>

#include "platform/media/VideoSurface.h"

namespace plat {
namespace {

struct VideoSurfaceState {
  std::mutex mutex;
  VideoSurfaceProvider provider;
};

VideoSurfaceState& VideoSurfaces() {
  static VideoSurfaceState* state = new VideoSurfaceState;  // lives until the process ends
  return *state;
}

}  // namespace

VideoSurfaceProvider SetVideoSurfaceProvider(VideoSurfaceProvider provider) {
  VideoSurfaceState& s = VideoSurfaces();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.provider, std::move(provider));
}

std::unique_ptr<VideoSurface> CreateVideoSurface(WindowHandle owner) {
  VideoSurfaceProvider provider;
  {
    VideoSurfaceState& s = VideoSurfaces();
    std::lock_guard lock(s.mutex);
    provider = s.provider;
  }
  return provider ? provider(owner) : nullptr;
}

}  // namespace plat
