/*
 * Builds popup menus from registered menu resources and shows them with an icon beside each item
 * that was given one. The base class copies one popup out of a resource and keeps two icon lists,
 * the strip and the added icons; a caller loads or adds icons first, then ties them to items with
 * SetItemIcon. From there the two kinds part: one measures and paints its items from stored
 * records, the other gathers command and icon pairs and hands them with a merged image list to the
 * skin kit when shown. In both, list 0 means the strip and any other value the added icons.
 */
#include "connect/app/views/IconMenu.h"

#include <QGuiApplication>
#include <algorithm>

#include "connect/app/views/ChildView.h"
#include "connect/device/UISubject.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/SystemColors.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kAddedIconFirst = 182;
constexpr std::uint32_t kAddedIconSecond = 137;
constexpr int kAddedIconSize = 16;
// The system's menu check-mark width.
constexpr int kMenuCheckWidth = 13;

}  // namespace

// ---- CIconList ------------------------------------------------------------------

int CIconList::Add(QImage icon) {
  icons_.push_back(std::move(icon));
  return GetCount() - 1;
}

const QImage* CIconList::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? &icons_[static_cast<std::size_t>(index)] : nullptr;
}

// Each side falls back to 16 on its own, so a missing index or a null picture still gives a usable
// 16 x 16 for layout.
plat::ui::Size CIconList::GetIconSize(int index) const {
  const QImage* icon = GetAt(index);
  const int width = icon != nullptr && icon->width() > 0 ? icon->width() : 16;
  const int height = icon != nullptr && icon->height() > 0 ? icon->height() : 16;
  return plat::ui::Size{width, height};
}

plat::ui::Rect CIconList::GetIconRect(int index) const {
  const plat::ui::Size size = GetIconSize(index);
  return plat::ui::Rect{0, 0, size.cx, size.cy};
}

void CIconList::Draw(plat::ui::DeviceContext& dc, int index, int x, int y) const {
  if (const QImage* icon = GetAt(index); icon != nullptr && !icon->isNull()) dc.DrawImage(x, y, *icon);
}

// The old icons go first, so after a failure the list is empty and does not keep the previous
// bitmap's pictures.
bool CIconList::LoadFromBitmap(std::uint32_t bitmapId, int width, int grow, plat::ui::Color mask) {
  RemoveAll();
  plat::ui::ImageList images;
  if (!images.Create(bitmapId, width, grow, mask)) return false;
  for (int i = 0; i < images.GetImageCount(); ++i) (void)Add(images.Image(i).toImage());
  return true;
}

// The size is only checked, not stored: later sizes come from the icons themselves, so callers
// must scale what they add.
bool CIconList::CreateEmpty(int width, int height) {
  RemoveAll();
  return width > 0 && height > 0;
}

bool CIconList::Copy(const CIconList& other) {
  icons_ = other.icons_;
  return true;
}

// ---- COwnerDrawMenu -----------------------------------------------------------

COwnerDrawMenu::COwnerDrawMenu(std::uint32_t menuId, int submenu) {
  // The templates must be registered before LoadMenu can find them. Tokens are then replaced
  // before CopyFrom, so the copied items carry the final texts; the copy is needed because the
  // resource menu ends with this constructor. An unknown menu id leaves an empty menu and title.
  RegisterConnectionMenus();
  plat::ui::Menu resource;
  if (resource.LoadMenu(menuId)) {
    SubstituteMenuTexts(resource);
    title_ = resource.GetMenuString(static_cast<unsigned>(submenu), plat::ui::MF_BYPOSITION);
    if (plat::ui::Menu* popup = resource.GetSubMenu(submenu)) CopyFrom(*popup);
  }
  // The added icons are a list of 16 x 16 icons: the two program icons go
  // in at that size, as a menu shows them (their resources are larger).
  (void)added_.CreateEmpty(kAddedIconSize, kAddedIconSize);
  // An icon that cannot be loaded is still added, as a null picture that Draw skips. Indexes 0 and
  // 1 thus stay reserved and a caller's first added icon gets index 2.
  for (const std::uint32_t id : {kAddedIconFirst, kAddedIconSecond}) {
    QImage icon = plat::ui::LoadIconResource(id);
    if (!icon.isNull() && icon.size() != QSize(kAddedIconSize, kAddedIconSize)) {
      icon = icon.scaled(kAddedIconSize, kAddedIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    (void)added_.Add(std::move(icon));
  }
}

COwnerDrawMenu::~COwnerDrawMenu() {
  strip_.RemoveAll();
  added_.RemoveAll();
}

bool COwnerDrawMenu::LoadIcons(std::uint32_t bitmapId, int width, int grow, plat::ui::Color mask) {
  if (hasIcons_) strip_.RemoveAll();
  hasIcons_ = strip_.LoadFromBitmap(bitmapId, width, grow, mask);
  stripWidth_ = width;
  return hasIcons_;
}

// ---- CIconMenu -------------------------------------------------------------------

CIconMenu::CIconMenu(std::uint32_t menuId, int submenu, TextMeasure measure)
    : COwnerDrawMenu(menuId, submenu), measure_(std::move(measure)) {
  if (!measure_) {
    measure_ = [](std::string_view text) { return plat::ui::DefaultGuiFont().TextExtent(text); };
  }
}

CIconMenu::~CIconMenu() = default;

// Popups and unknown items are refused. The size is fixed here, so icons and fonts have to be
// ready before the call: a text 50 wide gives 58 once the menu has icons, but 74 if none were
// loaded yet.
bool CIconMenu::SetItemIcon(unsigned id, unsigned flags, int icon, int list) {
  const unsigned state = GetMenuState(id, flags);
  if (state == plat::ui::kNoMenuItem || (state & plat::ui::MF_POPUP) != 0) return false;
  auto record = std::make_unique<ItemRecord>();
  record->text = GetMenuString(id, flags);
  record->icon = icon;
  record->list = list;
  // Must precede the HasIcons test below, so that an added icon is measured as one even when no
  // strip was loaded.
  if (list != 0) SetHasIcons();
  const plat::ui::Size text = measure_(record->text);
  if (HasIcons()) {
    const plat::ui::Rect iconRect = (list != 0 ? Added() : Strip()).GetIconRect(icon);
    record->width = static_cast<std::uint32_t>(text.cx + 8);
    record->height = static_cast<std::uint32_t>(std::max(text.cy, iconRect.bottom - iconRect.top) + 3);
  } else {
    record->width = static_cast<std::uint32_t>(text.cx + 24);
    record->height = static_cast<std::uint32_t>(std::max(text.cy, 16) + 3);
  }
  // The modify call sets the command anew, so an item addressed by position needs its present
  // command looked up and passed back.
  const unsigned command = (flags & plat::ui::MF_BYPOSITION) != 0 ? GetMenuItemID(static_cast<int>(id)) : id;
  // The item data is the record's heap address, which stays valid when the vector grows. Records
  // are kept until the menu goes, since items point at them.
  const auto data = reinterpret_cast<std::uintptr_t>(record.get());
  records_.push_back(std::move(record));
  // The new flags replace the old ones; without this a grayed or checked item would lose its state
  // on getting an icon.
  const unsigned kept = state & (plat::ui::MF_GRAYED | plat::ui::MF_DISABLED | plat::ui::MF_CHECKED);
  return ModifyMenuOwnerDraw(id, flags | kept | plat::ui::MF_OWNERDRAW, command, data);
}

const CIconMenu::ItemRecord* CIconMenu::RecordOf(unsigned id) const {
  for (const auto& record : records_) {
    for (int i = 0; i < GetMenuItemCount(); ++i) {
      // Both must match: after a second SetItemIcon the older record remains in the vector, but
      // the item's data points at the newer one.
      if (GetMenuItemID(i) == id && GetItemData(i) == reinterpret_cast<std::uintptr_t>(record.get())) {
        return record.get();
      }
    }
  }
  return nullptr;
}

void CIconMenu::MeasureItem(plat::ui::MeasureItemInfo& info) {
  const auto* record = reinterpret_cast<const ItemRecord*>(info.itemData);
  IconMenuItemRecord measured;
  if (record != nullptr) measured = IconMenuItemRecord{record->width, record->height};
  const IconMenuItemSize size = MeasureIconMenuItem(record != nullptr ? &measured : nullptr);
  info.itemWidth = size.width;
  info.itemHeight = size.height;
}

void CIconMenu::DrawItem(const plat::ui::DrawItemInfo& info) {
  using namespace plat::ui;
  const auto* record = reinterpret_cast<const ItemRecord*>(info.itemData);
  if (record == nullptr || info.dc == nullptr) return;
  DeviceContext& dc = *info.dc;
  // Gray wins over the other states, so a grayed item shows neither highlight nor frame.
  const bool grayed = (info.itemState & ODS_GRAYED) != 0;
  const bool selected = !grayed && (info.itemState & ODS_SELECTED) != 0;
  const bool checked = !grayed && (info.itemState & ODS_CHECKED) != 0;
  const Rect item = info.rcItem;
  const int width = record->list != 0 ? kAddedIconSize : StripIconWidth();
  // With a 16 pixel icon and left edge 0, the icon area is 0 to 18, the background starts at 18
  // and the text at 20.
  Rect iconArea{item.left, item.top, item.left + width + 2, item.bottom};
  const Rect background{iconArea.right, item.top, item.right, item.bottom};
  const Rect text{item.left + std::max(width, kMenuCheckWidth) + 4, item.top, item.right, item.bottom};

  const Color back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU);
  dc.FillSolidRect(background, back);
  dc.SetBkColor(back);
  dc.SetTextColor(GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  // Texts of the user's (profile and shortcut names) came in as typed
  // (MenuItemTextAsTyped): "&&" draws one "&".
  dc.DrawText(record->text, text, DT_SINGLELINE | DT_VCENTER);
  dc.FillSolidRect(iconArea, GetSysColor(COLOR_MENU));
  if (record->icon < 0) return;
  // Checked looks sunken, with the shadow at the top left; selected looks raised. Checked takes
  // precedence when both hold.
  if (checked) {
    dc.Draw3dRect(iconArea, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  } else if (selected) {
    dc.Draw3dRect(iconArea, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
  }
  iconArea.Deflate(1);
  (record->list != 0 ? Added() : Strip()).Draw(dc, record->icon, iconArea.left, iconArea.top);
}

// ---- CSkinPopupMenu -----------------------------------------------------------------

CSkinPopupMenu::CSkinPopupMenu(std::uint32_t menuId, int submenu, CSkinPopupMenu* parent)
    : COwnerDrawMenu(menuId, submenu), parent_(parent) {}

bool CSkinPopupMenu::SetItemIcon(unsigned id, unsigned flags, int icon, int list) {
  // The kit gets only the table of the menu being tracked, so a popup's icons must be known to its
  // parents as well.
  if (parent_ != nullptr) (void)parent_->SetItemIcon(id, flags, icon, list);
  if (list != 0) SetHasIcons();
  records_.push_back(IconRecord{id, icon, list});
  return true;
}

CIconList& CSkinPopupMenu::GetItemIconList() {
  return parent_ != nullptr ? parent_->GetItemIconList() : COwnerDrawMenu::GetItemIconList();
}

std::vector<plat::SkinIconItem> CSkinPopupMenu::IconTable() const {
  std::vector<plat::SkinIconItem> table;
  for (const IconRecord& record : records_) {
    // The shift is taken at showing time because icons may be added after recording: with three
    // added icons, strip icon 2 becomes image 5. TrackPopupMenu must merge the lists in the same
    // order.
    table.push_back(plat::SkinIconItem{record.id, record.list != 0 ? record.icon : record.icon + Added().GetCount()});
  }
  return table;
}

int CSkinPopupMenu::TrackPopupMenu(unsigned flags, int x, int y, plat::ui::Window* owner) {
  CIconList combined;
  (void)combined.Copy(Added());
  for (int i = 0; i < Strip().GetCount(); ++i) (void)combined.Add(*Strip().GetAt(i));
  const std::vector<plat::SkinIconItem> table = IconTable();
  const plat::ui::Size size = combined.GetIconSize(0);
  const plat::SkinImageList images = plat::SkinImageListCreate(combined.GetCount(), size.cx, size.cy);
  for (int i = 0; i < combined.GetCount(); ++i) (void)plat::SkinImageListSetIcon(images, i, *combined.GetAt(i));
  const int chosen = plat::SkinTrackIconPopup(*this, flags, x, y, owner, table, images);
  (void)plat::SkinImageListDestroy(images);
  return chosen;
}

std::string MenuItemTextAsTyped(std::string_view text) {
  // "R&D" becomes "R&&D", which a menu draws with one "&" instead of underlining the D.
  std::string shown;
  for (const char c : text) {
    if (c == '&') {
      shown += "&&";
    } else if (c == '\t') {
      shown += ' ';
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace nuvgprs
