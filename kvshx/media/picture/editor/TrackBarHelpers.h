#pragma once
// The trackbar helpers of the extension's dialogs: a trackbar's position and
// range by dialog and item id. Setting a position keeps it within the range
// and, as a program's own change, reports no move to the dialog.
#include "platform/ui/Window.h"

namespace kvshx {

[[nodiscard]] int GetTrackBarPos(plat::ui::Window& dialog, int itemId);
void SetTrackBarPos(plat::ui::Window& dialog, int itemId, int position);
void SetTrackBarRange(plat::ui::Window& dialog, int itemId, int minimum, int maximum);

}  // namespace kvshx
