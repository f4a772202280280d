#pragma once
// A menu of the UI layer seen as the edition texts' menu shape, so that
// CEditionTexts::SubstituteMenu replaces the tokens in its items.
#include "connect/app/edition/EditionMenu.h"
#include "platform/ui/Menu.h"

#include <memory>
#include <vector>

namespace dravinsel {

class MenuEditionAdapter : public nuvedition::EditionMenu {
 public:
  explicit MenuEditionAdapter(plat::ui::Menu& menu) : menu_(menu) {}

  [[nodiscard]] std::size_t ItemCount() const override;
  [[nodiscard]] ItemKind KindOf(std::size_t position) const override;
  [[nodiscard]] std::string ItemText(std::size_t position) const override;
  void SetItemText(std::size_t position, std::string_view text) override;
  [[nodiscard]] EditionMenu* SubMenu(std::size_t position) override;

 private:
  plat::ui::Menu& menu_;
  std::vector<std::unique_ptr<MenuEditionAdapter>> subMenus_;
};

}  // namespace dravinsel
