#pragma once
// Client size and style bits of a window, for code without windows of its
// own that places something inside another's (the media graph's video
// helper). The windowed layer that owns real windows installs a provider;
// without one, or for a window the provider does not know, the calls fail
// with err::InvalidWindowHandle (1400).
#include <cstdint>
#include <functional>

#include "platform/messages/WindowHandle.h"

namespace plat {

struct ClientRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct WindowGeometryProvider {
  std::function<bool(WindowHandle, ClientRect&)> clientRect;
  std::function<bool(WindowHandle, std::uint32_t& style)> getStyle;
  std::function<bool(WindowHandle, std::uint32_t style)> setStyle;
};

// Installs (or, with an empty provider, removes) the process's provider; returns the previous one.
WindowGeometryProvider SetWindowGeometryProvider(WindowGeometryProvider provider);

[[nodiscard]] bool GetClientRect(WindowHandle hwnd, ClientRect& rect);
[[nodiscard]] bool GetWindowStyle(WindowHandle hwnd, std::uint32_t& style);
bool SetWindowStyle(WindowHandle hwnd, std::uint32_t style);

}  // namespace plat
