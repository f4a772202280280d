#pragma once
// The connection manager's popup menus with icons beside their items.
//
// CIconList: an ordered list of icons (pictures), each at its own size (16
// for a side it does not have).
//
// COwnerDrawMenu: one popup of a menu resource (edition tokens replaced),
// with two icon lists: the strip (LoadIcons, cut from a bitmap) and the
// added icons (GetItemIconList, 16 x 16), which start with icons 182 and
// 137 at that size.
//
// CIconMenu draws its items itself: SetItemIcon makes an item owner-drawn
// with a record of its text, icon and size (measured once: with icons
// text width + 8 by the larger of text and icon height + 3, without icons
// text width + 24 by the larger of text height and 16, + 3). Items made
// from the user's texts (profile and shortcut names) are inserted through
// MenuItemTextAsTyped, so an "&" shows as typed and a tab makes no column.
//
// CSkinPopupMenu leaves the drawing to the skin kit's icon popup: its
// SetItemIcon only records (command, icon, list), in its parent too; at
// TrackPopupMenu the added icons come first in the kit's image list, the
// strip's after them.
//
// A menu lives for one showing (the frame's popups for the frame's life).
// UI thread only.
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/skin/SkinKit.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiTypes.h"

namespace plat::ui {
class DeviceContext;
class Window;
}  // namespace plat::ui

namespace nuvgprs {

class CIconList {
 public:
  virtual ~CIconList() = default;
  int Add(QImage icon);
  [[nodiscard]] const QImage* GetAt(int index) const;
  [[nodiscard]] int GetCount() const { return static_cast<int>(icons_.size()); }
  [[nodiscard]] plat::ui::Size GetIconSize(int index) const;
  [[nodiscard]] plat::ui::Rect GetIconRect(int index) const;
  void Draw(plat::ui::DeviceContext& dc, int index, int x, int y) const;
  // The bitmap cut into icons of `width`, the mask colour transparent;
  // false (the list empty) when the bitmap cannot be had.
  bool LoadFromBitmap(std::uint32_t bitmapId, int width, int grow, plat::ui::Color mask);
  bool CreateEmpty(int width, int height);
  bool Copy(const CIconList& other);
  void RemoveAll() { icons_.clear(); }

 private:
  std::vector<QImage> icons_;
};

class COwnerDrawMenu : public plat::ui::Menu {
 public:
  static constexpr std::uint32_t kStripBitmap = 134;
  static constexpr int kStripIconWidth = 16;
  static constexpr plat::ui::Color kStripMask = plat::ui::RGB(255, 0, 255);

  // Popup `submenu` of menu resource `menuId`.
  COwnerDrawMenu(std::uint32_t menuId, int submenu);
  ~COwnerDrawMenu() override;

  [[nodiscard]] const std::string& GetTitle() const { return title_; }
  bool LoadIcons(std::uint32_t bitmapId, int width, int grow, plat::ui::Color mask);
  // The strip of bitmap 134 (16 pixels, magenta mask).
  bool LoadStrip() { return LoadIcons(kStripBitmap, kStripIconWidth, 1, kStripMask); }
  // `list` 0: the strip; otherwise the added icons.
  virtual bool SetItemIcon(unsigned id, unsigned flags, int icon, int list) = 0;
  // The list callers add item icons to.
  virtual CIconList& GetItemIconList() { return added_; }
  [[nodiscard]] bool HasIcons() const { return hasIcons_; }
  [[nodiscard]] const CIconList& Strip() const { return strip_; }
  [[nodiscard]] const CIconList& Added() const { return added_; }
  [[nodiscard]] int StripIconWidth() const { return stripWidth_; }

 protected:
  void SetHasIcons() { hasIcons_ = true; }

 private:
  std::string title_;
  bool hasIcons_ = false;
  CIconList strip_;
  int stripWidth_ = 0;
  CIconList added_;
};

class CIconMenu : public COwnerDrawMenu {
 public:
  struct ItemRecord {
    std::string text;
    int icon = -1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int list = 0;
  };
  using TextMeasure = std::function<plat::ui::Size(std::string_view text)>;

  // `measure`: the extent of a text in the main window's font (none: the
  // application's font).
  CIconMenu(std::uint32_t menuId, int submenu, TextMeasure measure = {});
  ~CIconMenu() override;

  bool SetItemIcon(unsigned id, unsigned flags, int icon, int list) override;
  // The record of the item `id` (here or in a popup), none when it has none.
  [[nodiscard]] const ItemRecord* RecordOf(unsigned id) const;

  void MeasureItem(plat::ui::MeasureItemInfo& info) override;
  void DrawItem(const plat::ui::DrawItemInfo& info) override;

 private:
  TextMeasure measure_;
  std::vector<std::unique_ptr<ItemRecord>> records_;
};

class CSkinPopupMenu : public COwnerDrawMenu {
 public:
  struct IconRecord {
    unsigned id = 0;
    int icon = -1;
    int list = 0;
  };

  CSkinPopupMenu(std::uint32_t menuId, int submenu, CSkinPopupMenu* parent = nullptr);

  bool SetItemIcon(unsigned id, unsigned flags, int icon, int list) override;
  // A popup's added icons go to the list of the menu that is shown, so the
  // indexes its records carry there are right.
  CIconList& GetItemIconList() override;
  [[nodiscard]] const std::vector<IconRecord>& Records() const { return records_; }
  // The kit's (command, image) table: the added icons first, the strip's after.
  [[nodiscard]] std::vector<plat::SkinIconItem> IconTable() const;
  // The command chosen, 0 for none.
  int TrackPopupMenu(unsigned flags, int x, int y, plat::ui::Window* owner);

 private:
  CSkinPopupMenu* parent_;
  std::vector<IconRecord> records_;
};

// A text as a plain menu item shows it: "&" doubled, tabs as blanks.
[[nodiscard]] std::string MenuItemTextAsTyped(std::string_view text);

}  // namespace nuvgprs
