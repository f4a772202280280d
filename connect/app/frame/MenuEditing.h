#pragma once
// Small edits the main windows make to their menus before showing them.
#include "platform/ui/Menu.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs::menuedit {

// The position of the item with command `id`, -1 when the menu has none.
inline int PositionOfCommand(const plat::ui::Menu& menu, unsigned id) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    if (menu.GetMenuItemID(i) == id) return i;
  }
  return -1;
}

inline bool IsSeparatorAt(const plat::ui::Menu& menu, int position) {
  return position >= 0 && position < menu.GetMenuItemCount() &&
         (menu.GetMenuState(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION) & plat::ui::MF_SEPARATOR) != 0;
}

// No separator first, last or after another.
inline void TidySeparators(plat::ui::Menu& menu) {
  for (int i = menu.GetMenuItemCount() - 1; i >= 0; --i) {
    const bool separator = IsSeparatorAt(menu, i);
    if (separator && (i == 0 || i == menu.GetMenuItemCount() - 1 || IsSeparatorAt(menu, i - 1))) {
      (void)menu.RemoveMenu(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
    }
  }
}

}  // namespace nuvgprs::menuedit
