/*
 * Passes the edition texts' menu calls on to a real menu, addressing items by position. Submenus
 * are wrapped on request, and the wrappers belong to the adapter that made them.
 */
#include "phonemanager/shell/dialogs/MenuEditionAdapter.h"

namespace dravinsel {

using plat::ui::MF_BYPOSITION;

std::size_t MenuEditionAdapter::ItemCount() const { return static_cast<std::size_t>(menu_.GetMenuItemCount()); }

nuvedition::EditionMenu::ItemKind MenuEditionAdapter::KindOf(std::size_t position) const {
  const unsigned state = menu_.GetMenuState(static_cast<unsigned>(position), MF_BYPOSITION);
  // The order decides for items with several flags: an owner-drawn item that opens a submenu
  // counts as OwnerDrawn.
  if ((state & plat::ui::MF_SEPARATOR) != 0) return ItemKind::Separator;
  if ((state & plat::ui::MF_OWNERDRAW) != 0) return ItemKind::OwnerDrawn;
  if ((state & plat::ui::MF_POPUP) != 0) return ItemKind::SubMenu;
  return ItemKind::Text;
}

std::string MenuEditionAdapter::ItemText(std::size_t position) const {
  return menu_.GetMenuString(static_cast<unsigned>(position), MF_BYPOSITION);
}

void MenuEditionAdapter::SetItemText(std::size_t position, std::string_view text) {
  (void)menu_.SetItemText(static_cast<int>(position), text);
}

nuvedition::EditionMenu* MenuEditionAdapter::SubMenu(std::size_t position) {
  plat::ui::Menu* sub = menu_.GetSubMenu(static_cast<int>(position));
  if (sub == nullptr) return nullptr;
  // Each call makes a new wrapper. Earlier pointers stay valid until this adapter is destroyed.
  subMenus_.push_back(std::make_unique<MenuEditionAdapter>(*sub));
  return subMenus_.back().get();
}

}  // namespace dravinsel
