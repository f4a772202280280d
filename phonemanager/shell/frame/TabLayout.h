#pragma once
// Where the tab view puts its list and its information panel: a pure
// function of the view's client rectangle, the bottom of the first tab, and
// the height of the detail window when the panel is to be shown.
//
// The list takes the client rectangle inset by 8 pixels on the left, 9 on
// the right and at the bottom, from 8 pixels below the tabs. A shown panel
// needs the detail window's height plus a scroll bar plus 2; the list gives
// that and 10 more up when it keeps 50 pixels, else it keeps 50 pixels (or
// its own smaller height) and the panel gets what is left below it.
#include <optional>

#include "platform/ui/UiTypes.h"

namespace dravinsel {

struct TabLayout {
  plat::ui::Rect list;
  std::optional<plat::ui::Rect> info;  // none: the panel is hidden
};

inline constexpr int kScrollBarHeight = 16;
inline constexpr int kMinListHeight = 50;

[[nodiscard]] TabLayout ComputeTabLayout(const plat::ui::Rect& client, int tabBottom,
                                         std::optional<int> detailHeight);

}  // namespace dravinsel
