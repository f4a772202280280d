#pragma once
// The object list's owner-drawn rows: one row painted on the list's
// surface from its column texts, widths and image. The state columns
// carry "<text>:<value>" (ObjectList.h): the value picks the state icon
// and the row's look (red text for an object not downloaded, unless the
// row is selected; struck out for an object marked to delete and nothing
// else), the text before ":" is shown. A cell's text too wide for it is
// cut with "..." 4 pixels before the cell's edge.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "kvshx/shell/ObjectList.h"
#include "platform/ui/UiTypes.h"

namespace plat {
class BitmapList;
}
namespace plat::ui {
class DeviceContext;
}

namespace kvshx {

inline constexpr unsigned ILD_LIST_NORMAL = 0x0, ILD_LIST_TRANSPARENT = 0x1, ILD_LIST_BLEND25 = 0x2;
inline constexpr unsigned TA_LIST_LEFT = 0, TA_LIST_RIGHT = 2;

// ImageList_Draw: one picture of `list` at (x, y); false (nothing drawn)
// when the list has no such picture. ILD_LIST_BLEND25 tints it with the
// selection colour, as a selected row's icons are.
bool ImageListDraw(const plat::BitmapList& list, int index, plat::ui::DeviceContext& dc, int x, int y,
                   unsigned style);
// One cell: the background filled, the text (at most 256 characters) cut
// to the cell and drawn 4 pixels in from the side it is aligned to.
void DrawCellText(plat::ui::DeviceContext& dc, std::u16string_view text, const plat::ui::Rect& rect,
                  unsigned alignment);

struct CListRowPaint {
  EListLevel level = EListLevel::Objects;
  plat::ui::Rect rect;  // the row on the surface
  bool selected = false;
  bool focused = false;
  int image = -1;  // the item's picture in the small list
  std::span<const std::u16string> texts;
  std::span<const std::int32_t> widths;
};
// Draws a row with `icons` (the small icon list; the state icons are its
// pictures 7 to 14). The surface's colours and font are as they were
// afterwards.
void DrawListRow(plat::ui::DeviceContext& dc, const CListRowPaint& row, const plat::BitmapList* icons);

}  // namespace kvshx
