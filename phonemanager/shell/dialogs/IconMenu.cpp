/*
 * Turns menu items into owner-drawn ones and paints them with a picture beside the text.
 * SetItemIcon measures an item once and stores the result in a record whose address becomes the
 * item's data; measuring and drawing later get the record back from that address. The image list
 * has to be loaded before the icons are set, because the sizes depend on it.
 */
#include "phonemanager/shell/dialogs/IconMenu.h"

#include "platform/ui/DeviceContext.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/Window.h"

namespace dravinsel {

using namespace plat::ui;

CIconMenu::CIconMenu(unsigned menuId, int position, const nuvedition::CEditionTexts& edition, Window* measureWindow)
    : CPopupMenu(menuId, position, edition), font_(measureWindow != nullptr ? measureWindow->GetFont() : DefaultGuiFont()) {}

CIconMenu::~CIconMenu() = default;

bool CIconMenu::LoadImageList(std::uint32_t bitmapId, int imageWidth, int grow, Color mask) {
  images_.DeleteImageList();
  hasImages_ = images_.Create(bitmapId, imageWidth, grow, mask);
  // Kept even when loading fails, as DrawItem still uses the width to place the text.
  imageWidth_ = imageWidth;
  return hasImages_;
}

bool CIconMenu::SetItemIcon(unsigned item, unsigned flags, int image) {
  const unsigned state = GetMenuState(item, flags);
  if (state == kNoMenuItem) return false;
  auto record = std::make_unique<ItemRecord>();
  record->text = GetMenuString(item, flags);
  record->image = image;
  const Size text = font_.TextExtent(record->text);
  if (hasImages_) {
    // The 8 extra pixels match the text offset in DrawItem: a 16 pixel picture and a 50 pixel text
    // give 74.
    record->width = imageWidth_ + text.cx + 8;
    record->height = std::max(images_.ImageSize().cy, text.cy);
  } else {
    record->width = text.cx + 24;
    record->height = std::max(text.cy, 16);
  }
  record->height += 3;
  // With MF_BYPOSITION `item` is a position, so the command id is looked up to keep it through the
  // change.
  const unsigned id = (flags & MF_BYPOSITION) != 0 ? GetMenuItemID(static_cast<int>(item)) : item;
  // Taken before the move, which leaves `record` null. The vector holds pointers, so its growth
  // does not move the record the menu refers to. Setting an icon again adds a record and keeps the
  // older one until the menu goes.
  const auto data = reinterpret_cast<std::uintptr_t>(record.get());
  records_.push_back(std::move(record));
  // The change replaces the item's flags, so its greyed, disabled and checked states are carried
  // over.
  const unsigned kept = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  return ModifyMenuOwnerDraw(item, flags | kept | MF_OWNERDRAW, id, data);
}

void CIconMenu::SetDefaultItemId(unsigned id) {
  // Remembered here as well because DrawItem compares against it to choose the bold font.
  defaultId_ = id;
  SetDefaultItem(id);
}

const CIconMenu::ItemRecord* CIconMenu::RecordOf(unsigned id) const {
  for (int i = 0; i < GetMenuItemCount(); ++i) {
    if (GetMenuItemID(i) == id) return reinterpret_cast<const ItemRecord*>(GetItemData(i));
  }
  return nullptr;
}

void CIconMenu::MeasureItem(MeasureItemInfo& info) {
  const auto* record = reinterpret_cast<const ItemRecord*>(info.itemData);
  info.itemWidth = record != nullptr ? static_cast<unsigned>(record->width) : 100;
  info.itemHeight = record != nullptr ? static_cast<unsigned>(record->height) : 16;
}

void CIconMenu::DrawItem(const DrawItemInfo& info) {
  const auto* record = reinterpret_cast<const ItemRecord*>(info.itemData);
  if (record == nullptr || info.dc == nullptr) return;
  DeviceContext& dc = *info.dc;
  const bool grayed = (info.itemState & ODS_GRAYED) != 0;
  // Greyed wins: such an item shows neither highlight nor check frame.
  const bool selected = !grayed && (info.itemState & ODS_SELECTED) != 0;
  const bool checked = !grayed && (info.itemState & ODS_CHECKED) != 0;

  const Rect item = info.rcItem;
  // One pixel of frame on either side of the picture; Deflate below takes it off again.
  Rect picture{item.left, item.top, item.left + imageWidth_ + 2, item.bottom};
  const Color background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
  dc.FillSolidRect(Rect{picture.right, item.top, item.right, item.bottom}, background);
  dc.SetBkColor(background);
  dc.SetTextColor(GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  dc.SetBkMode(TRANSPARENT);

  const Font previous = dc.GetCurrentFont();
  if (info.itemID == defaultId_) dc.SelectFont(previous.WithWeight(FW_BOLD));
  const Rect textRect{item.left + imageWidth_ + 8, item.top, item.right, item.bottom};
  dc.DrawText(record->text, textRect, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS);
  // Puts back the caller's font, since the bold one was selected into a shared context.
  dc.SelectFont(previous);

  dc.FillSolidRect(picture, GetSysColor(COLOR_MENU));
  // A negative index means no picture; the area has been cleared by now.
  if (record->image < 0) return;
  // Dark upper left edges look pressed in, light ones raised. An item both checked and selected
  // ends up raised, as that frame is drawn last.
  if (checked) dc.Draw3dRect(picture, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
  if (selected) dc.Draw3dRect(picture, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW));
  picture.Deflate(1);
  if (grayed) {
    dc.DrawPixmap(picture.left, picture.top, images_.ExtractIcon(record->image));
  } else {
    images_.Draw(dc, record->image, Point{picture.left, picture.top}, ILD_TRANSPARENT);
  }
}

}  // namespace dravinsel
