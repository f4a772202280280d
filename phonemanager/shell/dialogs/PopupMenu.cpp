/*
 * Loads a whole menu resource into a member, adapts its texts to the edition and copies one
 * submenu into the object itself.
 */
#include "phonemanager/shell/dialogs/PopupMenu.h"

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/dialogs/MenuEditionAdapter.h"
#include "phonemanager/shell/dialogs/ShellMenus.h"

namespace dravinsel {
namespace {

constexpr std::size_t kMaxTitle = 1024;

}  // namespace

CPopupMenu::CPopupMenu(unsigned menuId, int position, const nuvedition::CEditionTexts& edition) {
  RegisterShellMenus();
  if (!m_menu.LoadMenu(menuId)) return;
  MenuEditionAdapter adapter(m_menu);
  // This has to precede the title and the copy, or both would be taken with their tokens
  // unreplaced.
  edition.SubstituteMenu(adapter);
  title_ = std::string(nuvedition::CutText(m_menu.GetMenuString(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION), kMaxTitle));
  if (plat::ui::Menu* sub = m_menu.GetSubMenu(position)) CopyFrom(*sub);
}

}  // namespace dravinsel
