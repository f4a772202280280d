#pragma once
// The menu resources of a program: menus by numeric id, each a tree of items
// (text with '&' mnemonics and a tab before the accelerator part, command
// id, MF_* flags, and the items of a popup). A program registers its menus
// once at start-up with a MenuTemplateRegistration; Menu::LoadMenu finds
// them by id.
//
// Ids are unique per process: registering an id that is already there
// throws std::invalid_argument naming it (a clash of two libraries' menus is
// a build mistake, found at start-up). A registration lives as long as the
// registration object.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::ui {

struct MenuTemplateItem {
  std::string text;
  unsigned id = 0;
  unsigned flags = 0;  // MF_SEPARATOR, MF_GRAYED, MF_CHECKED...; MF_POPUP is implied by `popup`
  std::vector<MenuTemplateItem> popup;
};

struct MenuTemplate {
  std::uint32_t id = 0;
  std::vector<MenuTemplateItem> items;
};

class MenuTemplateRegistration {
 public:
  explicit MenuTemplateRegistration(MenuTemplate menu);
  ~MenuTemplateRegistration();
  MenuTemplateRegistration(const MenuTemplateRegistration&) = delete;
  MenuTemplateRegistration& operator=(const MenuTemplateRegistration&) = delete;

 private:
  std::uint32_t id_;
};

// A copy of the registered menu; false when there is none with that id.
[[nodiscard]] bool FindMenuTemplate(std::uint32_t id, MenuTemplate& out);

}  // namespace plat::ui
