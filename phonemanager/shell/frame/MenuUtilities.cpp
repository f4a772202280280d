/*
 * Helpers that look up, remove and tidy menu items by position.
 */
#include "phonemanager/shell/frame/MenuUtilities.h"

#include "platform/ui/CmdUI.h"
#include "platform/ui/Menu.h"

namespace dravinsel {
namespace {

bool IsSeparator(const plat::ui::Menu& menu, int position) {
  // The no-item value is ruled out before the flag test, so a position outside the menu never
  // counts as a separator.
  const unsigned state = menu.GetMenuState(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION);
  return state != plat::ui::kNoMenuItem && (state & plat::ui::MF_SEPARATOR) != 0;
}

}  // namespace

void RemoveDuplicateSeparators(plat::ui::Menu& menu) {
  for (int i = 0; i + 1 < menu.GetMenuItemCount();) {
    if (IsSeparator(menu, i) && IsSeparator(menu, i + 1)) {
      // The index stays put after a removal, so three separators in a row shrink to one.
      menu.RemoveMenu(static_cast<unsigned>(i + 1), plat::ui::MF_BYPOSITION);
    } else {
      ++i;
    }
  }
  // At most one separator can be left at the end by now. One at the top stays.
  const int last = menu.GetMenuItemCount() - 1;
  if (last >= 0 && IsSeparator(menu, last)) menu.RemoveMenu(static_cast<unsigned>(last), plat::ui::MF_BYPOSITION);
}

int FindMenuItemByText(const plat::ui::Menu& menu, std::string_view text) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    if (IsSeparator(menu, i)) continue;
    if (menu.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION) == text) return i;
  }
  return -1;
}

void RemoveUpdatedItem(plat::ui::CmdUI& ui) {
  if (ui.m_pMenu == nullptr) {
    ui.Enable(false);
    return;
  }
  (void)ui.m_pMenu->DeleteMenu(static_cast<unsigned>(ui.m_nIndex), plat::ui::MF_BYPOSITION);
  // Runs after the deletion, which may have brought two separators together.
  RemoveDuplicateSeparators(*ui.m_pMenu);
}

}  // namespace dravinsel
