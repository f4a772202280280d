#pragma once
// Small menu helpers of the main frame, used on the Tools menu and the view
// menus as they are put together.
#include <string_view>

namespace plat::ui {
class CmdUI;
class Menu;
}

namespace dravinsel {

// A separator that follows another loses the second one; a separator at
// the end goes too.
void RemoveDuplicateSeparators(plat::ui::Menu& menu);
// The position of the first item whose text is exactly `text`, -1 for none.
[[nodiscard]] int FindMenuItemByText(const plat::ui::Menu& menu, std::string_view text);
// An update that takes its item out of the menu being shown (with the
// separators left doubled); asked before a key or a button runs the
// command, it disables it.
void RemoveUpdatedItem(plat::ui::CmdUI& ui);

}  // namespace dravinsel
