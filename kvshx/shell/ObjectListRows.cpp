/*
 * Paints one row of the object list onto a device context, from texts, widths and flags that the
 * caller has already computed. The row painter sets the text colour, background and font on the
 * context, then walks the columns and hands each cell to the text painter, which reads these
 * settings back from the context. The colours and font therefore have to be set before the first
 * cell is drawn, and they are put back before the focus rectangle. State cells carry their number
 * in the text itself, and the number picks the picture while only the label is shown.
 */
#include "kvshx/shell/ObjectListRows.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "kvshx/shell/CategoryNames.h"
#include "platform/image/BitmapList.h"
#include "platform/text/Unicode.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/SystemColors.h"

namespace kvshx {

namespace {

constexpr std::size_t kCellTextChars = 256;

QColor ToQColor(plat::ui::Color color) {
  return QColor(int(plat::ui::GetRValue(color)), int(plat::ui::GetGValue(color)), int(plat::ui::GetBValue(color)));
}

}  // namespace

// Returns false and draws nothing when the list has no picture at `index`. Of `style` only the
// blend bit changes the result.
bool ImageListDraw(const plat::BitmapList& list, int index, plat::ui::DeviceContext& dc, int x, int y,
                   unsigned style) {
  const plat::Bitmap* picture = list.Image(index);
  if (picture == nullptr) return false;
  QImage image = plat::ui::BitmapImage(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if ((style & ILD_LIST_BLEND25) != 0) {
    QPainter tint(&image);
    // SourceAtop keeps the picture's own alpha, so the quarter-strength highlight colours its
    // visible pixels and leaves the transparent ones clear.
    tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    tint.setOpacity(0.25);
    tint.fillRect(image.rect(), ToQColor(plat::ui::GetSysColor(plat::ui::COLOR_HIGHLIGHT)));
  }
  dc.DrawImage(x, y, image);
  return true;
}

void DrawCellText(plat::ui::DeviceContext& dc, std::u16string_view text, const plat::ui::Rect& rect,
                  unsigned alignment) {
  std::u16string shown(text.substr(0, std::min(text.size(), kCellTextChars)));
  const ListTextMeasure measure = [&dc](std::u16string_view part) -> std::optional<int> {
    return dc.GetTextExtent(plat::WideToUtf8(part)).cx;
  };
  // Measured with the font now selected in `dc`, so a row's font must be chosen before this call.
  // The extra 1 leaves room for the terminator that the capacity counts.
  FitTextToWidth(measure, shown, kCellTextChars + 1, rect.Width());
  dc.FillSolidRect(rect, dc.GetBkColor());
  const int oldMode = dc.SetBkMode(plat::ui::TRANSPARENT);
  plat::ui::Rect area = rect;
  area.top += 1;
  if (alignment == TA_LIST_RIGHT) {
    area.right -= 4;
  } else {
    area.left += 4;
  }
  dc.DrawText(plat::WideToUtf8(shown), area,
              (alignment == TA_LIST_RIGHT ? plat::ui::DT_RIGHT : plat::ui::DT_LEFT) | plat::ui::DT_SINGLELINE |
                  plat::ui::DT_NOPREFIX);
  dc.SetBkMode(oldMode);
}

void DrawListRow(plat::ui::DeviceContext& dc, const CListRowPaint& row, const plat::BitmapList* icons) {
  using namespace plat::ui;
  const bool objects = row.level == EListLevel::Objects;
  const auto text = [&](std::size_t column) -> std::u16string_view {
    return column < row.texts.size() ? std::u16string_view(row.texts[column]) : std::u16string_view();
  };
  // Column 4 holds "<label>:<value>", so "New:4" gives 4. Other levels give nothing, which keeps
  // both state tests below false.
  const std::optional<std::uint32_t> cacheState = objects ? StateCellValue(text(4)) : std::nullopt;

  const Color oldText = dc.GetTextColor(), oldBack = dc.GetBkColor();
  unsigned iconStyle = ILD_LIST_TRANSPARENT;
  if (row.selected) {
    dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    dc.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
    iconStyle |= ILD_LIST_BLEND25;
  } else {
    dc.SetTextColor(cacheState && (*cacheState & kCacheStateNotDownloaded) != 0 ? RGB(255, 0, 0)
                                                                               : GetSysColor(COLOR_WINDOWTEXT));
    dc.SetBkColor(GetSysColor(COLOR_WINDOW));
  }
  const Font oldFont = dc.GetCurrentFont();
  // An exact comparison, unlike the bit test for red: a state with further bits set is not struck
  // out. It also applies to selected rows.
  const bool struck = cacheState == kCacheStateToDelete;
  if (struck) {
    QFont font = oldFont.qfont();
    font.setWeight(QFont::Normal);
    font.setStrikeOut(true);
    dc.SelectFont(Font(font));
  }

  dc.FillSolidRect(row.rect, dc.GetBkColor());
  const int iconWidth = icons != nullptr ? int(icons->width()) : 0;
  if (icons != nullptr && row.image >= 0) ImageListDraw(*icons, row.image, dc, row.rect.left, row.rect.top, ILD_LIST_NORMAL);

  const std::size_t columns = std::min<std::size_t>(ListColumnsOf(row.level).size(), row.widths.size());
  int right = row.rect.left;
  for (std::size_t column = 0; column < columns; ++column) {
    Rect cell = row.rect;
    // The first column's width includes the icon. With left 0, a 16 pixel icon and widths 100 and
    // 60, the cells span 16 to 100 and 100 to 160.
    cell.left = column == 0 ? row.rect.left + iconWidth : right;
    cell.right = (column == 0 ? row.rect.left : right) + row.widths[column];
    right = cell.right;
    // `right` has already advanced, so skipping a column too narrow to show leaves the later ones
    // in place.
    if (cell.right <= cell.left) continue;
    std::u16string_view shown = text(column);
    if (objects && (column == 3 || column == 4)) {
      const std::optional<std::uint32_t> value = StateCellValue(shown);
      shown = StateCellLabel(shown);
      const int image = !value                ? 0
                        : column == 3 ? CCategoryNames::GetSyncStateImage(*value)
                                      : CCategoryNames::GetCacheStateImage(*value);
      dc.FillSolidRect(Rect{cell.left, cell.top, std::min(cell.right, cell.left + iconWidth), cell.bottom},
                       dc.GetBkColor());
      // A state without a picture of its own gets none (picture 0 is an item's).
      if (icons != nullptr && image != 0) ImageListDraw(*icons, image, dc, cell.left, cell.top, iconStyle);
      // Capped at the right edge, so a column narrower than the picture leaves an empty text area,
      // not a negative one.
      cell.left = std::min(cell.right, cell.left + iconWidth);
    }
    DrawCellText(dc, shown, cell, column == 1 && objects ? TA_LIST_RIGHT : TA_LIST_LEFT);
  }

  if (struck) dc.SelectFont(oldFont);
  dc.SetTextColor(oldText);
  dc.SetBkColor(oldBack);
  if (row.focused) dc.DrawFocusRect(Rect{row.rect.left + iconWidth, row.rect.top, row.rect.right, row.rect.bottom});
}

}  // namespace kvshx
