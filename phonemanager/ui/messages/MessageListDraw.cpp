// The owner drawing of the message lists' rows (CMessageList::DrawItem).
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/ui/messages/MessageList.h"
#include "platform/text/Conversion.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/SystemColors.h"

namespace dravinsel {
namespace {

// DT_NOPREFIX makes an ampersand in a message or name appear as typed instead of underlining the
// next letter.
constexpr unsigned kMessageRowTextFormat = plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER | plat::ui::DT_NOPREFIX;
constexpr int kMessageCellMargin = 6;
constexpr int kSecondIconOffset = 20;

// The mask keeps the two justification bits of the column format, so other format flags cannot
// disturb the choice.
unsigned MessageCellAlignment(int format) {
  switch (format & 3) {
    case plat::ui::LVCFMT_RIGHT: return plat::ui::DT_RIGHT;
    case plat::ui::LVCFMT_CENTER: return plat::ui::DT_CENTER;
    default: return plat::ui::DT_LEFT;
  }
}

// The picture half covered by the colour where it is not transparent, as
// the icons of highlighted rows are drawn.
QPixmap BlendedMessageIcon(const QPixmap& icon, plat::ui::Color color) {
  QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  QColor half = plat::ui::ToQColor(color);
  half.setAlpha(128);
  painter.fillRect(image.rect(), half);
  // The painter has to end before the image is converted, because it is still active on the image
  // until then.
  painter.end();
  return QPixmap::fromImage(image);
}

}  // namespace

void CMessageList::DrawItem(plat::ui::DrawItemStruct& item) {
  const CMessageRecord* message = reinterpret_cast<const CMessageRecord*>(static_cast<std::uintptr_t>(item.itemData));
  // A row without a record is left unpainted, background included.
  if (message == nullptr) return;
  plat::ui::DeviceContext& dc = item.dc;
  // The selection and focus bits come with the draw request, while the drop highlight and the
  // state picture are asked from the control.
  const unsigned state = GetItemState(item.itemID, plat::ui::LVIS_DROPHILITED | plat::ui::LVIS_STATEIMAGEMASK);
  // A selected row loses its highlight when the list loses the focus, unless the style keeps
  // selections visible; a drop target is highlighted in either case.
  const bool highlighted = ((item.itemState & plat::ui::ODS_SELECTED) != 0 &&
                            (HasFocus() || (GetStyle() & plat::ui::LVS_SHOWSELALWAYS) != 0)) ||
                           (state & plat::ui::LVIS_DROPHILITED) != 0;
  dc.FillSolidRect(item.rcItem, plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHT : plat::ui::COLOR_WINDOW));
  (void)dc.SetBkMode(plat::ui::TRANSPARENT);
  (void)dc.SetTextColor(plat::ui::GetSysColor(highlighted ? plat::ui::COLOR_HIGHLIGHTTEXT : plat::ui::COLOR_WINDOWTEXT));
  // The second bound keeps the column inside widths_, which DrawCell indexes without a check of
  // its own.
  for (int column = 0; column < GetColumnCount() && column < msgsortcol::kCount; ++column) DrawCell(item, column, *message, highlighted);
  // The focus frame comes last, since the background fill and the cells would paint over it.
  if ((item.itemState & plat::ui::ODS_FOCUS) != 0 && HasFocus()) dc.DrawFocusRect(item.rcItem);
}

void CMessageList::DrawCell(plat::ui::DrawItemStruct& item, int column, const CMessageRecord& message,
                            bool highlighted) {
  plat::ui::DeviceContext& dc = item.dc;
  plat::ui::Rect cell;
  if (!GetSubItemRect(item.itemID, column, plat::ui::LVIR_BOUNDS, cell)) return;
  // As in a Win32 list view, the bounds of column 0 can span the whole row. Its right edge is
  // therefore taken from the left edge of column 1; otherwise the width recorded below would be
  // that of the row.
  if (column == 0 && GetColumnCount() > 1) {
    plat::ui::Rect next;
    if (GetSubItemRect(item.itemID, 1, plat::ui::LVIR_BOUNDS, next)) cell.right = next.left;
  }
  // Painting is what records the current column widths that GetSavedWidth returns. It happens
  // before the early return for a narrow cell, so a column dragged shut is recorded too.
  widths_[static_cast<std::size_t>(column)] = cell.Width();
  if (column == 0) {
    if (cell.Width() < 2) return;
    int x = cell.left + 2;
    const int middle = (cell.top + cell.bottom) / 2;
    // The state picture index sits in bits 12 to 15 and counts from 1, with 0 for none: a state of
    // 0x2000 gives 2, which draws picture 1 of the state list.
    const unsigned stateImage = (GetItemState(item.itemID, plat::ui::LVIS_STATEIMAGEMASK) >> 12) & 0xF;
    if (const plat::ui::ImageList* states = GetImageList(plat::ui::LVSIL_STATE); states != nullptr && stateImage > 0) {
      (void)states->Draw(dc, static_cast<int>(stateImage) - 1, {x, middle - states->ImageSize().cy / 2},
                         plat::ui::ILD_TRANSPARENT);
      x += states->ImageSize().cx;
    }
    const MessageRowImages images = MessageImagesOf(message);
    const int top = middle - images_.ImageSize().cy / 2;
    // A missing first picture does not move the second, whose place is fixed. In a cell starting
    // at 0 without a state picture, the first is drawn at 2 and the second at 22.
    const auto draw = [&](int image, int left) {
      if (image < 0) return;
      if (highlighted) {
        dc.DrawPixmap(left, top, BlendedMessageIcon(images_.Image(image), plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)));
      } else {
        (void)images_.Draw(dc, image, {left, top}, plat::ui::ILD_TRANSPARENT);
      }
    };
    draw(images.first, x);
    draw(images.second, x + kSecondIconOffset);
    return;
  }
  std::string text;
  switch (column) {
    case msgsortcol::kDate: text = message.FormatDateTime(0, true); break;
    case msgsortcol::kNumber: text = CorrespondentText(message); break;
    default: text = message.GetDisplayText(); break;
  }
  plat::ui::Rect area = cell;
  area.left += kMessageCellMargin;
  area.right -= kMessageCellMargin;
  // The text is shortened to the width left between both margins: a column of 120 pixels leaves
  // 108.
  const std::string fitted = FitTextToWidth(dc, plat::AnsiToUtf8(text), cell.Width() - 2 * kMessageCellMargin, 0);
  dc.DrawText(fitted, area, kMessageRowTextFormat | MessageCellAlignment(GetColumnFormat(column)));
}

}  // namespace dravinsel
