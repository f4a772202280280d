#pragma once
// This layer's window of a platform handle, for code that is handed a
// handle by a caller without windows (the video renderer's owner window).
#include "platform/messages/WindowHandle.h"

namespace plat::ui {

class Window;

// Null for a handle that is not one of this layer's windows. UI thread only.
[[nodiscard]] Window* WindowFromUiHandle(WindowHandle hwnd);

}  // namespace plat::ui
