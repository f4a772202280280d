// The icon popup and its image lists: the menu is shown through a copy of
// it whose items are drawn here, with the icon of each command beside its
// text, by the popup window of the UI layer (its keys, mouse and nesting).
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <map>
#include <memory>

#include "platform/skin/SkinKit.h"
#include "platform/skin/SkinKitState.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopupMenuWidget.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

// One size for the whole list, used for layout; an icon of other dimensions is scaled to it when
// drawn. Slots hold null images until set.
struct SkinIconListData {
  int width = 16;
  int height = 16;
  std::vector<QImage> icons;
};

// Ids count up from 1 and are not reused, so 0 can report failure and the id of a destroyed list
// finds nothing.
struct SkinIconLists {
  std::uint64_t next = 1;
  std::map<std::uint64_t, SkinIconListData> lists;
};

SkinIconLists& IconLists() {
  static SkinIconLists lists;
  return lists;
}

SkinIconListData* FindIconList(SkinImageList list) {
  auto it = IconLists().lists.find(list);
  return it != IconLists().lists.end() ? &it->second : nullptr;
}

constexpr int kSkinMaxIcons = 4096;
constexpr int kSkinMaxIconSide = 256;

// The popup's copy of a menu: every item drawn here.
class SkinDrawnMenu : public ui::Menu {
 public:
  // What one item needs for drawing. `icon` points into the image list and is not owned, so that
  // list must outlive the menu.
  struct Record {
    std::string text;
    const QImage* icon = nullptr;
    bool popup = false;
    bool separator = false;
  };

  SkinDrawnMenu(const SkinIconListData* icons, std::map<unsigned, int> iconOf) : icons_(icons), iconOf_(std::move(iconOf)) {}

  // Copies `source` item by item, recursing into submenus. An item's data is its record's number
  // counted from 1, so the record must be pushed before ModifyData reads records_.size().
  // Separators get no record: for item, separator, item the data run 1, none, 2, and positions
  // cannot index records_.
  void Build(const ui::Menu& source) {
    for (int i = 0; i < source.GetMenuItemCount(); ++i) {
      const unsigned state = source.GetMenuState(static_cast<unsigned>(i), ui::MF_BYPOSITION);
      const unsigned keep = state & (ui::MF_GRAYED | ui::MF_DISABLED | ui::MF_CHECKED | ui::MF_DEFAULT);
      Record record;
      record.text = source.GetMenuString(static_cast<unsigned>(i), ui::MF_BYPOSITION);
      if ((state & ui::MF_SEPARATOR) != 0) {
        AppendMenu(ui::MF_SEPARATOR);
        continue;
      }
      if (ui::Menu* sub = source.GetSubMenu(i)) {
        // Each submenu copy has its own records_, numbered from 1 again.
        auto child = std::make_unique<SkinDrawnMenu>(icons_, iconOf_);
        child->Build(*sub);
        record.popup = true;
        records_.push_back(record);
        AppendPopup(std::move(child), {}, ui::MF_OWNERDRAW | keep);
        ModifyData(GetMenuItemCount() - 1);
        continue;
      }
      const unsigned id = source.GetMenuItemID(i);
      // An unmapped command, a missing list, an index out of range or an empty slot all leave
      // `icon` null; the item still appears, without a picture.
      if (auto it = iconOf_.find(id); it != iconOf_.end() && icons_ != nullptr && it->second >= 0 &&
                                      it->second < static_cast<int>(icons_->icons.size()) &&
                                      !icons_->icons[static_cast<std::size_t>(it->second)].isNull()) {
        record.icon = &icons_->icons[static_cast<std::size_t>(it->second)];
      }
      records_.push_back(record);
      AppendMenu(ui::MF_OWNERDRAW | keep, id);
      ModifyData(GetMenuItemCount() - 1);
    }
  }

  void MeasureItem(ui::MeasureItemInfo& info) override {
    const Record* r = RecordOf(info.itemData);
    if (r == nullptr) return;
    const QFontMetrics metrics(QApplication::font());
    const int iconW = icons_ != nullptr ? icons_->width : 16;
    const int iconH = icons_ != nullptr ? icons_->height : 16;
    // With a 16 pixel icon and 80 pixels of text this is 16 + 10 + 80 + 24 = 130. The mnemonic
    // mark is stripped first, since it is not drawn as a character. DrawItem lays out with the
    // same 10, so change both together.
    info.itemWidth = static_cast<unsigned>(iconW + 10 + metrics.horizontalAdvance(ui::StripMnemonic(ui::ToQString(r->text))) + 24);
    info.itemHeight = static_cast<unsigned>(std::max(iconH + 4, metrics.height() + 6));
  }

  void DrawItem(const ui::DrawItemInfo& info) override {
    const Record* r = RecordOf(info.itemData);
    if (r == nullptr || info.dc == nullptr) return;
    QPainter& painter = info.dc->painter();
    const QRect area = ui::ToQRect(info.rcItem);
    const bool greyed = (info.itemState & (ui::ODS_GRAYED | ui::ODS_DISABLED)) != 0;
    // Grey wins over selection, so a disabled item under the cursor gets no highlight.
    const bool selected = (info.itemState & ui::ODS_SELECTED) != 0 && !greyed;
    painter.fillRect(area, ui::ToQColor(ui::GetSysColor(selected ? ui::COLOR_HIGHLIGHT : ui::COLOR_MENU)));
    const int iconW = icons_ != nullptr ? icons_->width : 16;
    const int iconH = icons_ != nullptr ? icons_->height : 16;
    const QRect where(area.left() + 3, area.top() + (area.height() - iconH) / 2, iconW, iconH);
    if (r->icon != nullptr) {
      painter.save();
      if (greyed) painter.setOpacity(0.4);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(where, *r->icon);
      painter.restore();
    }
    const int textColour = greyed ? ui::COLOR_GRAYTEXT : selected ? ui::COLOR_HIGHLIGHTTEXT : ui::COLOR_MENUTEXT;
    painter.setPen(ui::ToQColor(ui::GetSysColor(textColour)));
    // A checked item (a setting that is on): its icon sunk in a frame, as the
    // classic menus show it, or a check mark where it has none.
    if ((info.itemState & ui::ODS_CHECKED) != 0) {
      if (r->icon != nullptr) {
        // QRect::right() is the last pixel inside: 18 for a 16 wide icon at 3. Adding 3 gives 21,
        // two past the icon's end at 19, which matches the two on the left.
        info.dc->Draw3dRect(ui::Rect{where.left() - 2, where.top() - 2, where.right() + 3, where.bottom() + 3},
                            ui::GetSysColor(ui::COLOR_BTNSHADOW), ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
      } else {
        painter.setFont(QApplication::font());
        painter.drawText(where, Qt::AlignCenter | Qt::TextSingleLine, QString(QChar(0x2713)));
      }
    }
    painter.setFont(QApplication::font());
    // In the 130 wide example the text gets 130 - 26 - 16 = 88 pixels, 8 to spare; the 16 on the
    // right are for the submenu arrow.
    QRect textArea = area.adjusted(iconW + 10, 0, -16, 0);
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic | Qt::TextSingleLine,
                     ui::ToQString(r->text));
    if (r->popup) {
      const int cx = area.right() - 8, cy = area.center().y();
      const QPoint arrow[3] = {QPoint(cx - 3, cy - 4), QPoint(cx + 1, cy), QPoint(cx - 3, cy + 4)};
      painter.setBrush(painter.pen().color());
      painter.drawPolygon(arrow, 3);
    }
  }

 private:
  // Ties the item just appended to the newest record; calling it later, after another push, would
  // give the wrong data.
  void ModifyData(int position) {
    const unsigned flags = ui::MF_BYPOSITION | ui::MF_OWNERDRAW |
                           (GetMenuState(static_cast<unsigned>(position), ui::MF_BYPOSITION) &
                            (ui::MF_GRAYED | ui::MF_DISABLED | ui::MF_CHECKED));
    if (GetSubMenu(position) != nullptr) {
      // A popup item keeps its submenu; only its data changes.
      SetPopupData(position);
      return;
    }
    ModifyMenuOwnerDraw(static_cast<unsigned>(position), flags, GetMenuItemID(position), records_.size());
  }
  void SetPopupData(int position) {
    ModifyMenuOwnerDraw(static_cast<unsigned>(position), ui::MF_BYPOSITION | ui::MF_OWNERDRAW |
                        (GetMenuState(static_cast<unsigned>(position), ui::MF_BYPOSITION) & (ui::MF_GRAYED | ui::MF_DISABLED)),
                        0, records_.size());
  }
  // Undoes the offset of one; 0 marks an item with no record.
  [[nodiscard]] const Record* RecordOf(std::uintptr_t data) const {
    if (data == 0 || data > records_.size()) return nullptr;
    return &records_[data - 1];
  }

  const SkinIconListData* icons_;
  std::map<unsigned, int> iconOf_;
  std::vector<Record> records_;
};

}  // namespace

int SkinTrackIconPopup(ui::Menu& menu, unsigned, int x, int y, ui::Window* owner, std::span<const SkinIconItem> items,
                       SkinImageList images) {
  if (!SkinKitStarted() || owner == nullptr || owner->widget() == nullptr) return 0;
  // The owner may change the menu while handling this, so the copy is made only afterwards.
  owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WParam>(&menu), 0);
  if (owner->widget() == nullptr) return 0;  // the owner went away meanwhile

  std::map<unsigned, int> iconOf;
  // emplace keeps the first entry for a repeated command: 100 with image 2, then 100 with image 5,
  // gives 2.
  for (const SkinIconItem& item : items) iconOf.emplace(item.commandId, item.imageIndex);
  SkinDrawnMenu shown(FindIconList(images), std::move(iconOf));
  shown.Build(menu);
  unsigned chosen = 0;
  {
    // The block destroys the popup before the command is posted. `owner` is used after Run, so the
    // Window object must outlive the call even if its widget goes.
    ui::PopupMenuWidget popup(shown, owner->widget());
    chosen = popup.Run(x, y);
  }
  if (chosen != 0 && owner->widget() != nullptr) owner->PostMessage(WM_COMMAND, ui::MakeWParam(chosen, 0), 0);
  return static_cast<int>(chosen);
}

SkinImageList SkinImageListCreate(int count, int width, int height) {
  // A count of 0 is accepted and gives a valid list with no slots.
  if (!SkinKitStarted() || count < 0 || count > kSkinMaxIcons || width < 1 || height < 1 ||
      width > kSkinMaxIconSide || height > kSkinMaxIconSide) {
    return 0;
  }
  SkinIconLists& lists = IconLists();
  const SkinImageList id = lists.next++;
  SkinIconListData data;
  data.width = width;
  data.height = height;
  data.icons.resize(static_cast<std::size_t>(count));
  lists.lists.emplace(id, std::move(data));
  return id;
}

// Returns 0 and changes nothing for an unknown list, a bad index or a null image, so a filled slot
// cannot be emptied this way.
int SkinImageListSetIcon(SkinImageList list, int index, const QImage& icon) {
  SkinIconListData* data = FindIconList(list);
  if (data == nullptr || index < 0 || index >= static_cast<int>(data->icons.size()) || icon.isNull()) return 0;
  data->icons[static_cast<std::size_t>(index)] = icon;
  return 1;
}

int SkinImageListDestroy(SkinImageList list) { return IconLists().lists.erase(list) != 0 ? 1 : 0; }

// Counts slots, filled or not; an unknown list gives 0, the same as an empty one.
int SkinImageListCount(SkinImageList list) {
  const SkinIconListData* data = FindIconList(list);
  return data != nullptr ? static_cast<int>(data->icons.size()) : 0;
}

}  // namespace plat
