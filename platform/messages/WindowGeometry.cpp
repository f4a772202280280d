/*
 * Passes client-size and style calls on to whichever provider is installed, with one mutex
 * guarding that provider. Each call copies the provider under the lock and runs the callback after
 * releasing it. A null handle, an empty callback and a callback that returns false all end in the
 * same last error.
 */
#include "platform/messages/WindowGeometry.h"

#include <mutex>
#include <utility>

#include "platform/core/Errors.h"

namespace plat {
namespace {

struct GeometryState {
  std::mutex mutex;
  WindowGeometryProvider provider;
};

GeometryState& Geometry() {
  static GeometryState* state = new GeometryState;  // lives until the process ends
  return *state;
}

// Returns a copy so that callbacks run unlocked: one may itself install another provider without
// deadlocking on this mutex. A call already under way finishes with the provider it copied.
WindowGeometryProvider CurrentGeometry() {
  GeometryState& g = Geometry();
  std::lock_guard lock(g.mutex);
  return g.provider;
}

bool GeometryFailed() {
  SetLastError(err::InvalidWindowHandle);
  return false;
}

}  // namespace

WindowGeometryProvider SetWindowGeometryProvider(WindowGeometryProvider provider) {
  GeometryState& g = Geometry();
  std::lock_guard lock(g.mutex);
  return std::exchange(g.provider, std::move(provider));
}

bool GetClientRect(WindowHandle hwnd, ClientRect& rect) {
  const WindowGeometryProvider p = CurrentGeometry();
  if (!hwnd || !p.clientRect || !p.clientRect(hwnd, rect)) return GeometryFailed();
  return true;
}

bool GetWindowStyle(WindowHandle hwnd, std::uint32_t& style) {
  const WindowGeometryProvider p = CurrentGeometry();
  if (!hwnd || !p.getStyle || !p.getStyle(hwnd, style)) return GeometryFailed();
  return true;
}

bool SetWindowStyle(WindowHandle hwnd, std::uint32_t style) {
  const WindowGeometryProvider p = CurrentGeometry();
  if (!hwnd || !p.setStyle || !p.setStyle(hwnd, style)) return GeometryFailed();
  return true;
}

}  // namespace plat
