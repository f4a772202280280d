#pragma once
// The system colours (GetSysColor) taken from the running style's palette,
// so that owner-drawn menus and painted backgrounds match the rest of the
// screen. An unknown index gives black.
#include "platform/ui/UiTypes.h"

namespace plat::ui {

[[nodiscard]] Color GetSysColor(int index);

}  // namespace plat::ui
