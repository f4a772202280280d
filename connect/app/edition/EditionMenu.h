#pragma once
// The view of a menu that the edition-token substitution works on.
//
// The user-interface layer gives its menus this shape (an adapter over its
// own menu objects), so that the substitution does not depend on it. Items
// are addressed by position, from 0 to ItemCount() - 1.
//
// Contract for implementations:
//  - KindOf tells whether an item is a separator, an owner-drawn item (its
//    picture is drawn by the program, it has no text of its own), an item that
//    opens a sub-menu (its text is the sub-menu's title), or a plain text item;
//  - SetItemText replaces the text only: the command id, the check mark, the
//    enabled or greyed state and the position stay as they were;
//  - SubMenu gives the sub-menu of a SubMenu item (nullptr for any other).
#include <cstddef>
#include <string>
#include <string_view>

namespace nuvedition {

class EditionMenu {
 public:
  enum class ItemKind { Text, Separator, OwnerDrawn, SubMenu };

  virtual ~EditionMenu() = default;

  [[nodiscard]] virtual std::size_t ItemCount() const = 0;
  [[nodiscard]] virtual ItemKind KindOf(std::size_t position) const = 0;
  [[nodiscard]] virtual std::string ItemText(std::size_t position) const = 0;
  virtual void SetItemText(std::size_t position, std::string_view text) = 0;
  [[nodiscard]] virtual EditionMenu* SubMenu(std::size_t position) = 0;
};

}  // namespace nuvedition
