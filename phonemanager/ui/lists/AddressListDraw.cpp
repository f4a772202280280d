// The owner drawing of the address book's rows (CAddressList::DrawItem).
#include <algorithm>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "phonemanager/ui/lists/OverflowText.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"
#include "platform/ui/SystemColors.h"

namespace dravinsel {
namespace {

using plat::ui::Color;
using plat::ui::Rect;

constexpr Color kAddressListDrawRed = kOverflowTextRed;
// DT_VCENTER takes effect only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in
// a name or company from being drawn as an underline.
constexpr unsigned kTextFormat = plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER | plat::ui::DT_NOPREFIX;
constexpr int kPositionMargin = 4;
constexpr int kTextMargin = 12;
constexpr int kTypeIconLeft = 6;
constexpr int kTypeTextLeft = 26;
constexpr int kContactIconWidth = 24;

// The entry's texts are converted before they are measured or drawn; position digits and the
// "numbers" text are plain ASCII and go to the drawing without it.
std::string Utf8(const std::string& ansi) { return plat::AnsiToUtf8(ansi); }

// The low two bits of a column format hold its justification. Masking with 3 drops other format
// flags, which would otherwise make a right-aligned column fall through to the left-aligned
// default.
unsigned AlignmentOf(int format) {
  switch (format & 3) {
    case plat::ui::LVCFMT_RIGHT: return plat::ui::DT_RIGHT;
    case plat::ui::LVCFMT_CENTER: return plat::ui::DT_CENTER;
    default: return plat::ui::DT_LEFT;
  }
}

// The overflow in the characters of the text as drawn: the entry counts
// UCS2 units where the name needs UCS2, which are characters here too.
int Overflow(int count) { return count > 0 ? count : 0; }

}  // namespace

void CAddressList::DrawItem(plat::ui::DrawItemStruct& item) {
  if (drawingOff_) return;
  // The item data of a row is the address of its entry, stored as an integer. The entry is only
  // borrowed here, and a row with null item data is left unpainted.
  const auto* entry = reinterpret_cast<const CContactNumber*>(static_cast<std::uintptr_t>(item.itemData));
  if (entry == nullptr) return;
  plat::ui::DeviceContext& dc = item.dc;
  const int top = GetTopIndex();
  if (top != topRow_) {
    // The first row shown of a user group must show the user columns.
    const bool redraw = topRow_ >= 0 && sortColumn_ > sortcol::kNumber;
    // The new top row is stored before Invalidate, so the repaint this causes finds both values
    // equal and doesn't ask for another one. While topRow_ is negative there is no earlier top row
    // to correct, so only the value is stored.
    topRow_ = top;
    if (redraw) Invalidate();
  }
  const unsigned state = GetItemState(item.itemID, plat::ui::LVIS_SELECTED | plat::ui::LVIS_DROPHILITED);
  // A selected row loses its highlight when the list loses focus, unless the style keeps the
  // selection visible. A drop target is highlighted regardless of focus.
  const bool highlighted =
      ((item.itemState & plat::ui::ODS_SELECTED) != 0 && (HasFocus() || (GetStyle() & plat::ui::LVS_SHOWSELALWAYS) != 0)) ||
      (state & plat::ui::LVIS_DROPHILITED) != 0;
  // The whole row is filled once here. The cells then draw their text with a transparent
  // background, so this fill is also what erases the old contents.
  dc.FillSolidRect(item.rcItem, plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHT : plat::ui::COLOR_WINDOW));
  (void)dc.SetBkMode(plat::ui::TRANSPARENT);
  (void)dc.SetTextColor(plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHTTEXT : plat::ui::COLOR_WINDOWTEXT));

  // A row whose previous row belongs to the same user leaves the user
  // columns to the group's first row, while sorted on a user column.
  const bool grouped = sortColumn_ > sortcol::kNumber;
  bool groupFollow = false;
  // These defaults stand for an entry without an owner, which forms a group of its own. With
  // owners A, A, B and the top at row 0, row 0 starts the group, row 1 has groupFollow and
  // groupEnd set, and row 2 starts anew. With the top at row 1, row 1 draws the user columns
  // itself.
  bool groupEnd = true;
  if (grouped && entry->GetOwner() != nullptr) {
    const CContactNumber* previous = item.itemID > 0 ? GetEntry(item.itemID - 1) : nullptr;
    groupFollow = item.itemID != top && previous != nullptr && previous->GetOwner() == entry->GetOwner();
    const CContactNumber* next = GetEntry(item.itemID + 1);
    groupEnd = next == nullptr || next->GetOwner() != entry->GetOwner();
  }
  const Color rowColor = dc.GetTextColor();
  // A contact's row with several numbers shows none of them: the type of its
  // first number is no fault of the row (the position still says it).
  const bool showsNumber = !(IsContactRow(*entry, viewMode_) && entry->GetOwner()->GetNumberCount() > 1);
  // Red set here is inherited by the cells drawn next, because DrawCell puts back the colour it
  // found after each change of its own. The row's colour is restored after the last cell.
  if (showsNumber && IsTypeUnsupported(*entry)) (void)dc.SetTextColor(kAddressListDrawRed);
  for (int header = 0; header < GetColumnCount(); ++header) DrawCell(item, header, *entry, highlighted, groupFollow);
  (void)dc.SetTextColor(rowColor);

  const bool classic = viewMode_ == viewmode::kClassic || viewMode_ == viewmode::kMixed;
  Rect fourth;
  // The shadow lines are drawn after the cells. A line one pixel wide separates the number columns
  // from the user columns, and a line one pixel high closes each user group, from the fourth
  // column to the right edge.
  if (classic && GetColumnCount() > 3 && GetSubItemRect(item.itemID, 3, plat::ui::LVIR_BOUNDS, fourth)) {
    const Color shadow = plat::ui::GetSysColor(plat::ui::COLOR_BTNSHADOW);
    dc.FillSolidRect(Rect{fourth.left, item.rcItem.top, fourth.left + 1, item.rcItem.bottom}, shadow);
    if (grouped && groupEnd) {
      dc.FillSolidRect(Rect{fourth.left, item.rcItem.bottom - 1, item.rcItem.right, item.rcItem.bottom}, shadow);
    }
  }
  if ((item.itemState & plat::ui::ODS_FOCUS) != 0 && HasFocus()) dc.DrawFocusRect(item.rcItem);
}

void CAddressList::DrawCell(plat::ui::DrawItemStruct& item, int header, const CContactNumber& entry, bool highlighted,
                            bool groupFollow) {
  plat::ui::DeviceContext& dc = item.dc;
  Rect cell;
  if (!GetSubItemRect(item.itemID, header, plat::ui::LVIR_BOUNDS, cell)) return;
  // The bounds of subitem 0 span the whole row in a list view, so the first cell is cut off where
  // the second column begins. Without this its text could run over the other columns and its
  // recorded width would be wrong.
  if (header == 0 && GetColumnCount() > 1) {
    Rect next;
    if (GetSubItemRect(item.itemID, 1, plat::ui::LVIR_BOUNDS, next)) cell.right = next.left;
  }
  // The contacts view has the company as its fourth column, so header place 3 is translated to
  // kCompany. From here on "column" says what is drawn and indexes widths_, while "header" remains
  // the place used for rectangles and formats.
  const int column = viewMode_ == viewmode::kContacts && header == 3 ? sortcol::kCompany : header;
  widths_[static_cast<std::size_t>(column)] = cell.Width();
  const unsigned format = kTextFormat | AlignmentOf(GetColumnFormat(header));
  const bool contactRow = IsContactRow(entry, viewMode_);
  const bool unassigned = IsUnassignedEntry(entry);
  const int middle = (cell.top + cell.bottom) / 2;

  if (column == sortcol::kPosition) {
    int x = cell.left + 2;
    // Bits 12 to 15 of the item state hold a one-based state image number, with 0 for none. A
    // state of 0x2000 gives 2, which draws image 1 of the list.
    const unsigned stateImage = (GetItemState(item.itemID, plat::ui::LVIS_STATEIMAGEMASK) >> 12) & 0xF;
    if (const plat::ui::ImageList* states = GetImageList(plat::ui::LVSIL_STATE); states != nullptr && stateImage > 0) {
      (void)states->Draw(dc, static_cast<int>(stateImage) - 1, {x, middle - states->ImageSize().cy / 2},
                         plat::ui::ILD_TRANSPARENT);
      x += states->ImageSize().cx;
    }
    (void)storageImages_.Draw(dc, RowImage(entry), {x, middle - storageImages_.ImageSize().cy / 2},
                              plat::ui::ILD_TRANSPARENT);
    x += storageImages_.ImageSize().cx + 2;
    std::string text;
    if (contactRow) {
      const CContact& c = *entry.GetOwner();
      // A contact row shows the contact's own position, and only while the contact is kept in
      // vCard memory. Other rows show the entry's position unless it is stored on the computer. A
      // negative position leaves the text empty.
      if (c.GetStoredInVCardMemory() != 0 && c.GetVCardPosition() >= 0) text = std::to_string(c.GetVCardPosition());
    } else if (entry.GetStorage() != storage::kComputer && entry.GetPosition() >= 0) {
      text = std::to_string(entry.GetPosition());
    }
    const Color before = dc.GetTextColor();
    // The position sums up the row's problems: an overlong name, an overlong number or an
    // unsupported type turns it red, even where the cell concerned doesn't show the fault.
    if (entry.GetNameOverflow() > 0 || entry.GetNumberOverflow() > 0 || IsTypeUnsupported(entry)) {
      (void)dc.SetTextColor(kAddressListDrawRed);
    }
    dc.DrawText(FitTextToWidth(dc, text, cell.right - x, kPositionMargin), Rect{x, cell.top, cell.right, cell.bottom},
                format);
    (void)dc.SetTextColor(before);
    return;
  }
  Rect text = cell;
  text.left += 2;
  if (column == sortcol::kName) {
    // A contact row passes 0, so its name is drawn without an overflow part; the position cell
    // still reacts to the entry's name overflow.
    const int overflow = contactRow ? 0 : Overflow(entry.GetNameOverflow());
    DrawOverflowText(dc, Utf8(DisplayedName(entry, viewMode_)), text, format, kTextMargin, overflow);
    return;
  }
  if (column == sortcol::kNumber) {
    if (contactRow && entry.GetOwner()->GetNumberCount() > 1) {
      dc.DrawText(FitTextToWidth(dc, plat::Format("< %d numbers >", entry.GetOwner()->GetNumberCount()),
                                 text.Width(), kTextMargin),
                  text, format);
      return;
    }
    if (!entry.IsPlaceholder() && entry.GetNumberType() >= 0) {
      // The image list holds a second set of type pictures, starting at kUnsupportedType. Type 2
      // draws image 2 when supported and image kUnsupportedType + 2 when not.
      const int image = entry.GetNumberType() + (IsTypeUnsupported(entry) ? addressimage::kUnsupportedType : 0);
      (void)typeImages_.Draw(dc, image, {cell.left + kTypeIconLeft, middle - typeImages_.ImageSize().cy / 2},
                             plat::ui::ILD_TRANSPARENT);
    }
    // The text starts at the same offset with or without a type picture, so the numbers line up
    // down the column.
    text.left = cell.left + kTypeTextLeft;
    // A contact's one number is marked as in any other view.
    DrawOverflowText(dc, Utf8(entry.GetDisplayNumber()), text, format, kTextMargin, Overflow(entry.GetNumberOverflow()));
    return;
  }
  // The user columns.
  if (groupFollow) return;
  const Color before = dc.GetTextColor();
  // Grey is skipped on a highlighted row, which keeps the highlight's own text colour.
  if (unassigned && !highlighted) (void)dc.SetTextColor(plat::ui::GetSysColor(plat::ui::COLOR_GRAYTEXT));
  if (column == sortcol::kFullName && manageUsers_) {
    const CContact* owner = entry.GetOwner();
    const bool mobile = owner != nullptr && owner->GetStoredInVCardMemory() != 0 && !owner->IsUnnamedGroup();
    (void)storageImages_.Draw(dc, mobile ? addressimage::kMobileContact : addressimage::kComputerContact,
                              {text.left, middle - storageImages_.ImageSize().cy / 2}, plat::ui::ILD_TRANSPARENT);
    // The position overlaps the icon area by 4 pixels. If it is 10 pixels wide, it covers offsets
    // 20 to 30 and used becomes 34, leaving a gap of 4 pixels before the name.
    int used = kContactIconWidth;
    if (mobile && owner->GetVCardPosition() >= 0) {
      const std::string position = std::to_string(owner->GetVCardPosition());
      const int width = dc.GetTextExtent(position).cx;
      dc.DrawText(position, Rect{text.left + kContactIconWidth - 4, text.top, text.left + kContactIconWidth - 4 + width, text.bottom},
                  kTextFormat);
      used += width;
    }
    text.left += used;
  }
  const std::string value = column == sortcol::kFullName ? entry.GetFullName() : entry.GetCompany();
  dc.DrawText(FitTextToWidth(dc, Utf8(value), text.Width(), kTextMargin), text, format);
  (void)dc.SetTextColor(before);
}

}  // namespace dravinsel
