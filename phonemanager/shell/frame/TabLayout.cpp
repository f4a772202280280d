/*
 * Splits the area below the tabs between the list and, when a detail height is given, the panel
 * beneath it.
 */
#include "phonemanager/shell/frame/TabLayout.h"

namespace dravinsel {

TabLayout ComputeTabLayout(const plat::ui::Rect& client, int tabBottom, std::optional<int> detailHeight) {
  TabLayout out;
  out.list = plat::ui::Rect{client.left + 8, tabBottom + 8, client.right - 9, client.bottom - 9};
  if (!detailHeight) return out;
  const int oldBottom = out.list.bottom;
  const int panel = *detailHeight + kScrollBarHeight + 2;
  // With a list 300 high and a detail of 120, panel is 138: the list shrinks by 148 to 152 and the
  // info rectangle gets 142.
  if (out.list.Height() - (panel + 10) >= kMinListHeight) {
    out.list.bottom -= panel + 10;
  } else if (out.list.Height() > kMinListHeight) {
    out.list.bottom = out.list.top + kMinListHeight;
  }
  out.info = plat::ui::Rect{out.list.left - 2, out.list.bottom + 6, out.list.right + 2, oldBottom};
  return out;
}

}  // namespace dravinsel
