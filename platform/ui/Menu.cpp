/*
 * Keeps a menu as a tree in which each item owns its popup, and edits, queries and shows it. Calls
 * that take a position or command go through Locate, which yields the menu holding the item and
 * the index there, so a command may reach into a nested popup. Insertions all end in InsertItem.
 * Indices and popup pointers hold only until the items change.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/MenuTemplates.h"
#include "platform/ui/PopupMenuWidget.h"
#include "platform/ui/Window.h"

namespace plat::ui {

Menu::~Menu() = default;

bool Menu::CreatePopupMenu() {
  items_.clear();
  return true;
}

// Builds one item from its template, and through Fill the whole tree below it. A popup is
// recognised by its child items or by MF_POPUP alone, so an empty popup is possible; its id is
// forced to 0.
Menu::Item Menu::MakeItem(const MenuTemplateItem& source) {
  Item item;
  item.flags = source.flags & ~MF_POPUP;
  item.id = source.id;
  item.text = source.text;
  if (!source.popup.empty() || (source.flags & MF_POPUP) != 0) {
    item.flags |= MF_POPUP;
    item.id = 0;
    item.popup = std::make_unique<Menu>();
    item.popup->Fill(source.popup);
  }
  return item;
}

void Menu::Fill(const std::vector<MenuTemplateItem>& items) {
  items_.clear();
  for (const MenuTemplateItem& source : items) items_.push_back(MakeItem(source));
}

bool Menu::LoadMenu(std::uint32_t resourceId) {
  MenuTemplate menu;
  // The items are replaced only once the template is found, so an unknown id leaves the menu as it
  // was.
  if (!FindMenuTemplate(resourceId, menu)) return false;
  Fill(menu.items);
  return true;
}

// Copies popups recursively, so the two trees share nothing. Copied popups are plain Menu objects:
// overrides of MeasureItem or DrawItem in a subclass do not come along. `other` must be a
// different menu, because the items are cleared first.
void Menu::CopyFrom(const Menu& other) {
  items_.clear();
  for (const Item& source : other.items_) {
    Item item{source.flags, source.id, source.text, source.data, nullptr};
    if (source.popup) {
      item.popup = std::make_unique<Menu>();
      item.popup->CopyFrom(*source.popup);
    }
    items_.push_back(std::move(item));
  }
}

bool Menu::AppendMenu(unsigned flags, unsigned id, std::string_view text) {
  return InsertMenu(static_cast<unsigned>(items_.size()), flags | MF_BYPOSITION, id, text);
}

bool Menu::AppendPopup(std::unique_ptr<Menu> popup, std::string_view text, unsigned flags) {
  return InsertPopup(static_cast<unsigned>(items_.size()), flags | MF_BYPOSITION, std::move(popup), text);
}

// By command, the new item goes before the found one, in whichever popup holds it. By position it
// stays in this menu: position 9 in a menu of three items becomes index 3. On failure the item is
// destroyed, along with any popup moved into it.
bool Menu::InsertItem(unsigned position, unsigned flags, Item item) {
  Location where;
  if ((flags & MF_BYPOSITION) != 0) {
    // A position beyond the end appends, as Win32 does.
    where = Location{this, static_cast<int>(std::min<std::size_t>(position, items_.size()))};
  } else {
    where = Locate(position, flags);
  }
  if (where.menu == nullptr) return false;
  where.menu->items_.insert(where.menu->items_.begin() + where.index, std::move(item));
  return true;
}

bool Menu::InsertMenu(unsigned position, unsigned flags, unsigned id, std::string_view text) {
  Item item;
  // MF_BYPOSITION only says how to read the position and is not item state. MF_POPUP is dropped
  // because no popup comes with this call.
  item.flags = flags & ~(MF_BYPOSITION | MF_POPUP);
  item.id = (flags & MF_SEPARATOR) != 0 ? 0 : id;
  if ((flags & (MF_SEPARATOR | MF_OWNERDRAW)) == 0) item.text = std::string(text);
  return InsertItem(position, flags, std::move(item));
}

bool Menu::InsertPopup(unsigned position, unsigned flags, std::unique_ptr<Menu> popup, std::string_view text) {
  if (!popup) return false;
  Item item;
  item.flags = (flags & ~MF_BYPOSITION) | MF_POPUP;
  item.text = std::string(text);
  item.popup = std::move(popup);
  return InsertItem(position, flags, std::move(item));
}

bool Menu::ModifyMenu(unsigned position, unsigned flags, unsigned id, std::string_view text) {
  const Location where = Locate(position, flags);
  if (where.menu == nullptr) return false;
  Item& item = where.menu->items_[static_cast<std::size_t>(where.index)];
  // An item stays a popup or the default whatever flags are passed; check and grey state come from
  // the new flags. A popup also keeps its id.
  const unsigned keep = item.flags & (MF_POPUP | MF_DEFAULT);
  item.flags = (flags & ~(MF_BYPOSITION | MF_POPUP)) | keep;
  if ((item.flags & MF_POPUP) == 0) item.id = id;
  item.text = (flags & (MF_SEPARATOR | MF_OWNERDRAW)) != 0 ? std::string() : std::string(text);
  return true;
}

bool Menu::ModifyMenuOwnerDraw(unsigned position, unsigned flags, unsigned id, std::uintptr_t itemData) {
  if (!ModifyMenu(position, flags | MF_OWNERDRAW, id, {})) return false;
  // The item may have moved to a new id: find it by the new one, or by position.
  const Location where = (flags & MF_BYPOSITION) != 0 ? Locate(position, flags) : Locate(id, MF_BYCOMMAND);
  if (where.menu == nullptr) return false;
  where.menu->items_[static_cast<std::size_t>(where.index)].data = itemData;
  return true;
}

// Erasing the item destroys its popup too, so a pointer got from GetSubMenu for it is then
// dangling.
bool Menu::RemoveMenu(unsigned position, unsigned flags) {
  const Location where = Locate(position, flags);
  if (where.menu == nullptr) return false;
  where.menu->items_.erase(where.menu->items_.begin() + where.index);
  return true;
}

unsigned Menu::GetMenuItemID(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return kNoMenuItem;
  const Item& item = items_[static_cast<std::size_t>(position)];
  if ((item.flags & MF_POPUP) != 0) return kNoMenuItem;
  return item.id;
}

std::string Menu::GetMenuString(unsigned item, unsigned flags) const {
  const Location where = Locate(item, flags);
  if (where.menu == nullptr) return {};
  return where.menu->items_[static_cast<std::size_t>(where.index)].text;
}

unsigned Menu::GetMenuState(unsigned item, unsigned flags) const {
  const Location where = Locate(item, flags);
  if (where.menu == nullptr) return kNoMenuItem;
  return where.menu->items_[static_cast<std::size_t>(where.index)].flags;
}

unsigned Menu::CheckMenuItem(unsigned item, unsigned flags) {
  const Location where = Locate(item, flags);
  if (where.menu == nullptr) return kNoMenuItem;
  unsigned& state = where.menu->items_[static_cast<std::size_t>(where.index)].flags;
  const unsigned previous = state & MF_CHECKED;
  // The state is set, not toggled: flags without MF_CHECKED remove the check mark.
  state = (state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

unsigned Menu::EnableMenuItem(unsigned item, unsigned flags) {
  const Location where = Locate(item, flags);
  if (where.menu == nullptr) return kNoMenuItem;
  unsigned& state = where.menu->items_[static_cast<std::size_t>(where.index)].flags;
  const unsigned previous = state & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together, so passing neither enables the item.
  state = (state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

bool Menu::SetItemText(int position, std::string_view text) {
  if (position < 0 || position >= GetMenuItemCount()) return false;
  Item& item = items_[static_cast<std::size_t>(position)];
  if ((item.flags & (MF_SEPARATOR | MF_OWNERDRAW)) != 0) return false;
  item.text = std::string(text);
  return true;
}

Menu* Menu::GetSubMenu(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return nullptr;
  // The item keeps ownership; the result is null for an item without a popup.
  return items_[static_cast<std::size_t>(position)].popup.get();
}

std::uintptr_t Menu::GetItemData(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return 0;
  return items_[static_cast<std::size_t>(position)].data;
}

// Works on this menu's own items only: a command found inside a popup is refused and the present
// default stays.
bool Menu::SetDefaultItem(unsigned item, bool byPosition) {
  int index = -1;
  if (item != kNoMenuItem) {
    const Location where = Locate(item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (where.menu != this) return false;
    index = where.index;
  }
  // One pass sets the new default and clears the old one. With kNoMenuItem the index stays -1,
  // matches no item, and so clears them all.
  for (int i = 0; i < GetMenuItemCount(); ++i) {
    unsigned& flags = items_[static_cast<std::size_t>(i)].flags;
    flags = i == index ? (flags | MF_DEFAULT) : (flags & ~MF_DEFAULT);
  }
  return true;
}

unsigned Menu::GetDefaultItem(bool byPosition) const {
  for (int i = 0; i < GetMenuItemCount(); ++i) {
    const Item& item = items_[static_cast<std::size_t>(i)];
    if ((item.flags & MF_DEFAULT) != 0) return byPosition ? static_cast<unsigned>(i) : item.id;
  }
  return kNoMenuItem;
}

// By command the search is depth first in item order, so with duplicate ids the first one met
// wins, even inside an earlier popup. Popups and separators never match by id. A null menu in the
// result means not found; otherwise the index is valid in that menu.
Menu::Location Menu::Locate(unsigned item, unsigned flags) const {
  auto* self = const_cast<Menu*>(this);
  if ((flags & MF_BYPOSITION) != 0) {
    if (item >= items_.size()) return {};
    return Location{self, static_cast<int>(item)};
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& entry = items_[i];
    if ((entry.flags & (MF_POPUP | MF_SEPARATOR)) == 0 && entry.id == item) return Location{self, static_cast<int>(i)};
    if (entry.popup) {
      const Location inner = entry.popup->Locate(item, flags);
      if (inner.menu != nullptr) return inner;
    }
  }
  return {};
}

int Menu::TrackPopupMenu(unsigned flags, int x, int y, Window* owner) {
  // The update pass runs before the popup widget is built from this menu.
  if (owner != nullptr && (flags & TPM_NONOTIFY) == 0) owner->UpdateMenuItems(*this);
  PopupMenuWidget popup(*this, owner != nullptr ? owner->widget() : nullptr);
  const unsigned chosen = popup.Run(x, y);
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<int>(chosen);
  // Command 0 stands for no choice, so it is never posted. Without an owner nothing is posted, yet
  // a choice still returns 1.
  if (chosen != 0 && owner != nullptr) owner->PostMessage(WM_COMMAND, MakeWParam(chosen, 0), 0);
  return chosen != 0 ? 1 : 0;
}

void Menu::MeasureItem(MeasureItemInfo&) {}
void Menu::DrawItem(const DrawItemInfo&) {}

}  // namespace plat::ui
