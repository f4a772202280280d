#pragma once
// A menu or popup menu (the framework's CMenu): items with text, command id,
// MF_* state (checked, greyed, default, owner-drawn) and popups, addressed
// by command id or by position (MF_BYPOSITION), as the window code does.
//
// Owner-drawn items (MF_OWNERDRAW) carry item data instead of a text; when
// the menu is shown, MeasureItem and DrawItem of the Menu object the item
// belongs to are called for them (the virtual handlers a subclass overrides),
// on a device context of the popup.
//
// TrackPopupMenu shows the menu at a screen point, runs until the user
// chooses or dismisses it, and first runs the owner's command-update pass
// (WM_INITMENUPOPUP) unless TPM_NONOTIFY is given. With TPM_RETURNCMD it
// returns the chosen command (0: none); otherwise it posts WM_COMMAND with
// the command to the owner and returns whether one was chosen.
//
// Failure modes: a position or command that is not there makes the call
// return false / 0xFFFFFFFF (GetMenuState, CheckMenuItem, EnableMenuItem)
// and changes nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace plat::ui {

class DeviceContext;
class Window;
struct MenuTemplateItem;

struct MeasureItemInfo {
  unsigned itemID = 0;
  std::uintptr_t itemData = 0;
  unsigned itemWidth = 0;
  unsigned itemHeight = 0;
};

struct DrawItemInfo {
  unsigned itemID = 0;
  std::uintptr_t itemData = 0;
  unsigned itemState = 0;  // ODS_SELECTED, ODS_GRAYED, ODS_CHECKED, ODS_DEFAULT
  Rect rcItem;
  DeviceContext* dc = nullptr;
};

inline constexpr unsigned kNoMenuItem = 0xFFFFFFFF;

class Menu {
 public:
  Menu() = default;
  virtual ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Empties the menu.
  bool CreatePopupMenu();
  // Fills it from the registered menu resource (MenuTemplates.h).
  [[nodiscard]] bool LoadMenu(std::uint32_t resourceId);
  // Replaces the items by a copy of `other`'s, popups included.
  void CopyFrom(const Menu& other);

  bool AppendMenu(unsigned flags, unsigned id = 0, std::string_view text = {});
  bool AppendPopup(std::unique_ptr<Menu> popup, std::string_view text, unsigned flags = 0);
  bool InsertMenu(unsigned position, unsigned flags, unsigned id = 0, std::string_view text = {});
  bool InsertPopup(unsigned position, unsigned flags, std::unique_ptr<Menu> popup, std::string_view text);
  // New flags, id and text for an item (MF_OWNERDRAW: no text, see ModifyMenuOwnerDraw).
  bool ModifyMenu(unsigned position, unsigned flags, unsigned id, std::string_view text);
  bool ModifyMenuOwnerDraw(unsigned position, unsigned flags, unsigned id, std::uintptr_t itemData);
  bool RemoveMenu(unsigned position, unsigned flags);
  bool DeleteMenu(unsigned position, unsigned flags) { return RemoveMenu(position, flags); }

  [[nodiscard]] int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  // The command of the item at `position`; 0 for a separator, kNoMenuItem for a popup or none.
  [[nodiscard]] unsigned GetMenuItemID(int position) const;
  [[nodiscard]] std::string GetMenuString(unsigned item, unsigned flags) const;
  // The item's MF_* flags, kNoMenuItem when there is none.
  [[nodiscard]] unsigned GetMenuState(unsigned item, unsigned flags) const;
  // Both return the previous check or enable state, kNoMenuItem for no item.
  unsigned CheckMenuItem(unsigned item, unsigned flags);
  unsigned EnableMenuItem(unsigned item, unsigned flags);
  bool SetItemText(int position, std::string_view text);
  [[nodiscard]] Menu* GetSubMenu(int position) const;
  [[nodiscard]] std::uintptr_t GetItemData(int position) const;
  // The item drawn in bold (at most one); kNoMenuItem clears it.
  bool SetDefaultItem(unsigned item, bool byPosition = false);
  [[nodiscard]] unsigned GetDefaultItem(bool byPosition = false) const;

  int TrackPopupMenu(unsigned flags, int x, int y, Window* owner);

  // Owner drawing; the defaults measure nothing and draw nothing.
  virtual void MeasureItem(MeasureItemInfo& info);
  virtual void DrawItem(const DrawItemInfo& info);

 private:
  struct Item {
    unsigned flags = 0;
    unsigned id = 0;
    std::string text;
    std::uintptr_t data = 0;
    std::unique_ptr<Menu> popup;
  };
  struct Location {
    Menu* menu = nullptr;
    int index = -1;
  };
  // By position in this menu, or by command here and in the popups.
  [[nodiscard]] Location Locate(unsigned item, unsigned flags) const;
  bool InsertItem(unsigned position, unsigned flags, Item item);
  static Item MakeItem(const MenuTemplateItem& source);
  void Fill(const std::vector<MenuTemplateItem>& items);

  std::vector<Item> items_;
};

}  // namespace plat::ui
