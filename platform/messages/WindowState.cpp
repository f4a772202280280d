/*
 * Creates windows and reads or changes their stored place, style and child data, working on
 * WindowTable's records under the kernel lock. Most accessors go through WithWindowState, which
 * finds the record, runs a small function on it and sets the last error. Creation files the record
 * under the lock but sends the creation messages after releasing it, because window procedures
 * must run with no lock held. The capture is kept per thread, and the screen metrics sit behind a
 * mutex of their own.
 */
#include "platform/messages/WindowState.h"

#include <mutex>
#include <utility>

#include "platform/core/Errors.h"
#include "platform/messages/Dispatcher.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowTable.h"
#include "platform/sync/ThreadId.h"

namespace plat {
namespace {

constexpr ErrorCode kErrorControlIdNotFound = 1421;

WindowTable& StateTable() { return WindowTable::Instance(); }

// Runs change with the kernel lock held, so change must stay short and never run a window
// procedure. For an unknown window change is not called, and the caller's preset result (0, false,
// empty) becomes the answer. Success resets the last error, which lets callers tell a real 0 or
// false from a failure.
template <class Change>
bool WithWindowState(WindowHandle hwnd, Change&& change) {
  auto lock = Waitable::LockKernel();
  const auto window = StateTable().FindLocked(hwnd);
  if (!window) {
    SetLastError(err::InvalidWindowHandle);
    return false;
  }
  change(*window);
  SetLastError(err::Success);
  return true;
}

std::mutex& MetricsLock() {
  static std::mutex lock;
  return lock;
}
ScreenMetrics& Metrics() {
  static ScreenMetrics metrics;
  return metrics;
}

// The capture of each thread (a thread captures at most one window).
thread_local WindowHandle t_capture;

}  // namespace

WindowHandle CreateWindowEx(const CreateStruct& create) {
  auto window = std::make_shared<WindowRecord>();
  {
    auto lock = Waitable::LockKernel();
    // The class lookup and AddLocked share one hold of the lock, so the class cannot be removed
    // before the new window is counted in it.
    window->cls = StateTable().FindClassLocked(create.className);
    if (!window->cls) {
      SetLastError(err::ClassDoesNotExist);
      return {};
    }
    window->queue = StateTable().CurrentQueueLocked();
    if (create.parent) {
      const auto parentRecord = StateTable().FindLocked(create.parent);
      // A parent must belong to the calling thread, since the queues are compared, and must not be
      // on its way out.
      if (!parentRecord || parentRecord->queue != window->queue || parentRecord->destroying) {
        SetLastError(err::InvalidWindowHandle);
        return {};
      }
    }
    window->proc = window->cls->proc;
    window->title = std::string(create.title);
    window->parent = create.parent;
    window->childId = create.childId;
    window->style = create.style;
    window->x = create.x;
    window->y = create.y;
    window->width = create.width;
    window->height = create.height;
    // Comes after the parent is set, because AddLocked also enters the new handle in the parent's
    // child list. It assigns the handle that the calls below need.
    StateTable().AddLocked(window);
  }
  // Both messages point at this local copy, so a procedure must not keep the pointer after it
  // returns. The class name and title inside are still views of the caller's text.
  CreateStruct record = create;
  const LParam recordParam = reinterpret_cast<LParam>(&record);
  ErrorCode error = err::Success;
  const LResult bound = Dispatcher::CallWindow(window->handle, WM_NCCREATE, 0, recordParam, error);
  if (error == err::Success && bound == 0) {
    DestroyWindow(window->handle);
    // Set after DestroyWindow, whose own work could otherwise replace the error the caller should
    // see.
    SetLastError(err::GenFailure);
    return {};
  }
  if (error == err::Success) {
    const LResult created = Dispatcher::CallWindow(window->handle, WM_CREATE, 0, recordParam, error);
    if (error == err::Success && created == -1) {
      DestroyWindow(window->handle);
      SetLastError(err::GenFailure);
      return {};
    }
  }
  if (error != err::Success) {
    SetLastError(error);
    return {};
  }
  SetLastError(err::Success);
  return window->handle;
}

std::uint32_t GetDlgCtrlID(WindowHandle hwnd) {
  std::uint32_t id = 0;
  WithWindowState(hwnd, [&](WindowRecord& w) { id = w.childId; });
  return id;
}

// Looks at direct children only, oldest first, so of two children with the same id the earlier one
// is returned.
WindowHandle GetDlgItem(WindowHandle parent, std::uint32_t childId) {
  auto lock = Waitable::LockKernel();
  const auto window = StateTable().FindLocked(parent);
  if (!window) {
    SetLastError(err::InvalidWindowHandle);
    return {};
  }
  for (WindowHandle child : window->children) {
    const auto record = StateTable().FindLocked(child);
    if (record && record->childId == childId) return child;
  }
  SetLastError(kErrorControlIdNotFound);
  return {};
}

// The result is a snapshot: the handles in it may die as soon as the lock is released.
std::vector<WindowHandle> GetChildWindows(WindowHandle parent) {
  std::vector<WindowHandle> children;
  WithWindowState(parent, [&](WindowRecord& w) { children = w.children; });
  return children;
}

// Only the stored rectangle changes and no message is sent. Children hold positions relative to
// their parent, so they move along without being touched.
bool MoveWindow(WindowHandle hwnd, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool) {
  return WithWindowState(hwnd, [&](WindowRecord& w) {
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
  });
}

bool GetWindowPlacementRect(WindowHandle hwnd, WindowRect& rect) {
  return WithWindowState(hwnd, [&](WindowRecord& w) { rect = {w.x, w.y, w.x + w.width, w.y + w.height}; });
}

// Adds the position of each ancestor while holding the lock throughout, so no move can slip in
// between. A child at (10, 20) sized 100 × 50 in a top-level window at (200, 100) gives left 210,
// top 120, right 310, bottom 170. The walk stops at the top-level window, whose null parent finds
// no record. On failure rect is left as it was.
bool GetWindowRect(WindowHandle hwnd, WindowRect& rect) {
  auto lock = Waitable::LockKernel();
  auto window = StateTable().FindLocked(hwnd);
  if (!window) {
    SetLastError(err::InvalidWindowHandle);
    return false;
  }
  WindowRect placed{window->x, window->y, window->x + window->width, window->y + window->height};
  for (auto parent = StateTable().FindLocked(window->parent); parent; parent = StateTable().FindLocked(parent->parent)) {
    placed.left += parent->x;
    placed.right += parent->x;
    placed.top += parent->y;
    placed.bottom += parent->y;
  }
  rect = placed;
  SetLastError(err::Success);
  return true;
}

// With the window's corner at (210, 120), the screen point (215, 130) becomes (5, 10). On failure
// x and y keep their values.
bool ScreenToClient(WindowHandle hwnd, std::int32_t& x, std::int32_t& y) {
  WindowRect rect;
  if (!GetWindowRect(hwnd, rect)) return false;
  x -= rect.left;
  y -= rect.top;
  return true;
}

// Returns whether the window was visible before, not whether the call worked.
bool ShowWindow(WindowHandle hwnd, bool show) {
  bool wasVisible = false;
  WithWindowState(hwnd, [&](WindowRecord& w) {
    wasVisible = (w.style & WS_VISIBLE) != 0;
    w.style = show ? (w.style | WS_VISIBLE) : (w.style & ~WS_VISIBLE);
  });
  return wasVisible;
}

// Tests the window's own bit only; a hidden parent does not change the answer.
bool IsWindowVisible(WindowHandle hwnd) {
  bool visible = false;
  WithWindowState(hwnd, [&](WindowRecord& w) { visible = (w.style & WS_VISIBLE) != 0; });
  return visible;
}

// Returns true when the window was disabled before the call, the reverse sense of ShowWindow's
// result.
bool EnableWindow(WindowHandle hwnd, bool enable) {
  bool wasDisabled = false;
  WithWindowState(hwnd, [&](WindowRecord& w) {
    wasDisabled = (w.style & WS_DISABLED) != 0;
    w.style = enable ? (w.style & ~WS_DISABLED) : (w.style | WS_DISABLED);
  });
  return wasDisabled;
}

bool IsWindowEnabled(WindowHandle hwnd) {
  bool enabled = false;
  WithWindowState(hwnd, [&](WindowRecord& w) { enabled = (w.style & WS_DISABLED) == 0; });
  return enabled;
}

std::uint32_t GetWindowStyleBits(WindowHandle hwnd) {
  std::uint32_t style = 0;
  WithWindowState(hwnd, [&](WindowRecord& w) { style = w.style; });
  return style;
}

// Returns the previous capture and accepts the handle unchecked; GetCapture does the checking.
WindowHandle SetCapture(WindowHandle hwnd) { return std::exchange(t_capture, hwnd); }

bool ReleaseCapture() {
  t_capture = {};
  return true;
}

// The captured window may have been destroyed since SetCapture, so a dead handle is dropped here,
// on reading.
WindowHandle GetCapture() {
  if (t_capture && !IsWindow(t_capture)) t_capture = {};
  return t_capture;
}

void SetScreenMetrics(const ScreenMetrics& metrics) {
  std::lock_guard<std::mutex> guard(MetricsLock());
  Metrics() = metrics;
}

// Returns a copy made under the lock, so a reader never sees a mix of old and new sizes.
ScreenMetrics GetScreenMetrics() {
  std::lock_guard<std::mutex> guard(MetricsLock());
  return Metrics();
}

}  // namespace plat
