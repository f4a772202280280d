/*
 * Paints the rows of a dialog's number list by hand, from the entry whose address each row carries
 * as item data. Take must come first: it stores the dialog's rules and pictures, binds this object
 * to the control and then hooks up the painter. For each row, DrawItem fills the background,
 * settles the text colour and walks the columns, and DrawNumberCell asks the rules what a cell
 * shows. The rule callbacks run during painting, so whatever they capture must stay alive as long
 * as the list can be drawn.
 */
#include "phonemanager/ui/contacts/NumberRowList.h"

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/ui/lists/OverflowText.h"
#include "phonemanager/ui/lists/ReportList.h"
#include "platform/text/Conversion.h"
#include "platform/ui/SystemColors.h"

namespace dravinsel {
namespace {

using plat::ui::Color;
using plat::ui::Rect;

constexpr unsigned kNumberRowTextFormat = plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER | plat::ui::DT_NOPREFIX;
constexpr int kNumberRowMargin = 12;
constexpr int kNumberRowTypeLeft = 2;

}  // namespace

// Detached in the body because members are destroyed only after it: the painter lets go while the
// rules and pictures it draws with still exist.
CNumberRowList::~CNumberRowList() { painter_.Detach(); }

// A missing control is reported before anything is changed, so a failed lookup keeps earlier rules
// and pictures.
bool CNumberRowList::Take(plat::ui::Window& dialog, int id, const plat::ui::ImageList& storageImages, Rules rules) {
  QWidget* view = dialog.FindControl(id);
  if (view == nullptr) return false;
  rules_ = std::move(rules);
  // Only the address is kept; the caller's image list must not move or go while rows are drawn.
  storageImages_ = &storageImages;
  // Loaded once and kept by a later Take. If loading fails, the number column is drawn without
  // type pictures.
  if (!typeImages_.valid()) (void)typeImages_.Create(kTypeBitmap, 24, 1, plat::ui::RGB(255, 0, 255));
  SetParentWindow(&dialog);
  Attach(view);
  return painter_.Attach(*this);
}

const CContactNumber* CNumberRowList::EntryAt(int row) const {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  return reinterpret_cast<const CContactNumber*>(static_cast<std::uintptr_t>(GetItemData(row)));
}

// A negative type is never passed to the rule, and without a rule no entry counts as unsupported.
bool CNumberRowList::IsTypeUnsupported(const CContactNumber& entry) const {
  if (entry.GetStorage() != storage::kVCard || entry.GetNumberType() < 0 || !rules_.typeMapped) return false;
  return !rules_.typeMapped(entry.GetNumberType());
}

void CNumberRowList::DrawItem(plat::ui::DrawItemStruct& item) {
  const auto* entry = reinterpret_cast<const CContactNumber*>(static_cast<std::uintptr_t>(item.itemData));
  if (entry == nullptr) return;
  plat::ui::DeviceContext& dc = item.dc;
  const bool highlighted = (item.itemState & plat::ui::ODS_SELECTED) != 0;
  // The cells draw their text with a transparent background, so the old content has to be covered
  // first.
  dc.FillSolidRect(item.rcItem, plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHT : plat::ui::COLOR_WINDOW));
  (void)dc.SetBkMode(plat::ui::TRANSPARENT);
  // Worked out once per row because it decides three things: the base colour (red even on a
  // highlighted row), the type picture and whether excess is marked separately.
  const bool unsupported = IsTypeUnsupported(*entry);
  (void)dc.SetTextColor(unsupported ? kOverflowTextRed
                                    : plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHTTEXT
                                                                        : plat::ui::COLOR_WINDOWTEXT));
  // The shorter of the two counts wins: with three headers and two column rules, the third cell
  // shows background only.
  for (int header = 0; header < GetColumnCount() && header < static_cast<int>(rules_.columns.size()); ++header) {
    Rect cell;
    if (!GetSubItemRect(item.itemID, header, plat::ui::LVIR_BOUNDS, cell)) continue;
    // The first column's bounds are the whole row's: it ends where the second begins.
    Rect next;
    if (header == 0 && GetSubItemRect(item.itemID, 1, plat::ui::LVIR_BOUNDS, next)) cell.right = next.left;
    DrawNumberCell(dc, cell, rules_.columns[static_cast<std::size_t>(header)], *entry, unsupported);
  }
  // Drawn last, so that no cell paints over the frame.
  if ((item.itemState & plat::ui::ODS_FOCUS) != 0) dc.DrawFocusRect(item.rcItem);
}

void CNumberRowList::DrawNumberCell(plat::ui::DeviceContext& dc, const Rect& cell, Column column,
                                    const CContactNumber& entry, bool unsupported) {
  // Pictures are centred on this line: in a cell from 20 to 40 the middle is 30, and a picture 16
  // high starts at 22.
  const int middle = (cell.top + cell.bottom) / 2;
  Rect text = cell;
  text.left += 2;
  switch (column) {
    case Column::Position: {
      // Moves right past the picture: with the cell at 0 and a picture 16 wide, x goes from 2 to
      // 20.
      int x = cell.left + 2;
      if (storageImages_ != nullptr && rules_.image) {
        (void)storageImages_->Draw(dc, rules_.image(entry), {x, middle - storageImages_->ImageSize().cy / 2},
                                   plat::ui::ILD_TRANSPARENT);
        x += storageImages_->ImageSize().cx + 2;
      }
      if (!rules_.positioned || !rules_.positioned(entry)) return;
      // The colour belongs to the whole row, so it is put back after the position; otherwise the
      // cells that follow would turn red too.
      const Color before = dc.GetTextColor();
      if (entry.GetNameOverflow() > 0 || entry.GetNumberOverflow() > 0) (void)dc.SetTextColor(kOverflowTextRed);
      dc.DrawText(std::to_string(entry.GetPosition()), Rect{x, cell.top, cell.right, cell.bottom}, kNumberRowTextFormat);
      (void)dc.SetTextColor(before);
      return;
    }
    case Column::Name: {
      if (rules_.nameShown && !rules_.nameShown(entry)) return;
      // An unsupported row is already red throughout, so its excess is given as 0.
      DrawOverflowText(dc, plat::AnsiToUtf8(entry.GetName()), text, kNumberRowTextFormat, kNumberRowMargin,
                       unsupported ? 0 : entry.GetNameOverflow());
      return;
    }
    case Column::Number: {
      if (typeImages_.valid() && entry.GetNumberType() >= 0) {
        // An unsupported type 2 takes picture 12. Entries with a negative type skip this block and
        // keep their text at the cell's left edge plus 2.
        const int image = entry.GetNumberType() + (unsupported ? kUnsupportedTypeImage : 0);
        (void)typeImages_.Draw(dc, image, {cell.left + kNumberRowTypeLeft, middle - typeImages_.ImageSize().cy / 2},
                               plat::ui::ILD_TRANSPARENT);
        text.left = cell.left + kNumberRowTypeLeft + typeImages_.ImageSize().cx + 2;
      }
      DrawOverflowText(dc, plat::AnsiToUtf8(entry.GetDisplayNumber()), text, kNumberRowTextFormat, kNumberRowMargin,
                       unsupported ? 0 : entry.GetNumberOverflow());
      return;
    }
  }
}

}  // namespace dravinsel
