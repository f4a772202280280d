#pragma once
// SetButtonIcon: gives a push button one 16 x 16 icon of the program's
// resources, centred, magenta transparent. True when the button took it;
// false when the icon is missing or the window is not a button.
#include <cstdint>

#include "platform/ui/Window.h"

namespace dravinsel {

bool SetButtonIcon(plat::ui::Window& button, std::uint32_t iconId);

// The insertion-field button's icon: 228 on displays of 256 colours or
// fewer, else 246.
[[nodiscard]] std::uint32_t InsertionFieldIconForDisplay();

}  // namespace dravinsel
