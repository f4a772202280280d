#pragma once
// What a window of the platform's table holds besides its procedure: its
// child id, style, rectangle, visibility and enabled state, and the mouse
// capture of its thread; and a creation that sends WM_NCCREATE with the
// creation record first, as the windows of the explorer's own framework
// need to bind their objects before anything else arrives.
//
// Rectangles are in the coordinates of the parent's client area (screen
// coordinates for a top-level window); a child's screen position adds its
// parents' positions. The screen and work-area sizes are the process's
// (SetScreenMetrics; a 1024 × 768 screen with a 1024 × 738 work area until
// then), which the windowed layer sets from the real screen.
//
// The calls fail (false, 0, or an empty rectangle) with
// err::InvalidWindowHandle for a window that is not this process's or is gone.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowGeometry.h"
#include "platform/messages/WindowHandle.h"

namespace plat {

inline constexpr MessageId WM_NCCREATE = 0x0081;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000u;
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;

// The creation record WM_NCCREATE and WM_CREATE carry (lParam points at it
// during the call).
struct CreateStruct {
  LParam createParam = 0;
  WindowHandle parent;
  std::uint32_t childId = 0;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  std::uint32_t style = 0;
  std::string_view className;
  std::string_view title;
};

struct WindowRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  [[nodiscard]] std::int32_t width() const { return right - left; }
  [[nodiscard]] std::int32_t height() const { return bottom - top; }
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// WM_NCCREATE first (DefWindowProc answers it with 1): an answer of 0 makes
// the creation fail (null, the window destroyed); then WM_CREATE as
// CreateWindow sends it, -1 failing.
[[nodiscard]] WindowHandle CreateWindowEx(const CreateStruct& create);

[[nodiscard]] std::uint32_t GetDlgCtrlID(WindowHandle hwnd);
[[nodiscard]] WindowHandle GetDlgItem(WindowHandle parent, std::uint32_t childId);
// The window's children in creation order (the order they are painted in).
[[nodiscard]] std::vector<WindowHandle> GetChildWindows(WindowHandle parent);

bool MoveWindow(WindowHandle hwnd, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                bool repaint);
// In the parent's client coordinates.
[[nodiscard]] bool GetWindowPlacementRect(WindowHandle hwnd, WindowRect& rect);
// In screen coordinates.
[[nodiscard]] bool GetWindowRect(WindowHandle hwnd, WindowRect& rect);
bool ScreenToClient(WindowHandle hwnd, std::int32_t& x, std::int32_t& y);

bool ShowWindow(WindowHandle hwnd, bool show);
[[nodiscard]] bool IsWindowVisible(WindowHandle hwnd);
bool EnableWindow(WindowHandle hwnd, bool enable);
[[nodiscard]] bool IsWindowEnabled(WindowHandle hwnd);
// The style the window was made with, as ShowWindow and EnableWindow
// changed it (GetWindowLong GWL_STYLE); 0 for no such window.
[[nodiscard]] std::uint32_t GetWindowStyleBits(WindowHandle hwnd);

// The calling thread's capture: the window mouse messages go to.
WindowHandle SetCapture(WindowHandle hwnd);
bool ReleaseCapture();
[[nodiscard]] WindowHandle GetCapture();

struct ScreenMetrics {
  std::int32_t screenWidth = 1024, screenHeight = 768;
  WindowRect workArea{0, 0, 1024, 738};
};
void SetScreenMetrics(const ScreenMetrics& metrics);
[[nodiscard]] ScreenMetrics GetScreenMetrics();

}  // namespace plat
