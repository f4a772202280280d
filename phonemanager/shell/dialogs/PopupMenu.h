#pragma once
// One submenu of a menu resource as a popup of its own (CPopupMenu): the
// resource is loaded, its edition tokens replaced, and the submenu at the
// given position becomes this menu; its title is kept (at most 1024 bytes).
// A menu resource or position that does not exist leaves the menu empty.
#include <string>

#include "platform/ui/Menu.h"

namespace nuvedition {
class CEditionTexts;
}

namespace dravinsel {

class CPopupMenu : public plat::ui::Menu {
 public:
  CPopupMenu(unsigned menuId, int position, const nuvedition::CEditionTexts& edition);

  [[nodiscard]] const std::string& title() const { return title_; }

 private:
  plat::ui::Menu m_menu;  // the whole resource
  std::string title_;
};

}  // namespace dravinsel
