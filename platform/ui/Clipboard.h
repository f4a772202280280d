#pragma once
// The system clipboard (Qt's clipboard selection: the X11 / Wayland
// CLIPBOARD, the offscreen platform's own in tests).
//
// SetClipboardData empties the clipboard and puts an object's blocks there
// in one step (the Win32 open, empty, set, close); the program keeps
// offering them until something else takes the clipboard. What other
// programs put there is read through a view (DataObject::View) that is
// valid until the clipboard changes, so callers read what they need at
// once. Without a running Qt application every call fails (false, an
// empty view).
#include "platform/ui/DataObject.h"

namespace plat::ui {

// False without an application or with an empty object (the clipboard is
// then only emptied).
bool SetClipboardData(const DataObject& data);
bool EmptyClipboard();
[[nodiscard]] DataObject GetClipboardData();
[[nodiscard]] bool IsClipboardFormatAvailable(ClipFormat format);

}  // namespace plat::ui
