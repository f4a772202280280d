#pragma once
// A name or number drawn with the characters its phone memory will not
// keep in red: the whole text in red, then over it the first characters the
// memory keeps in the row's colour. A text cut to its cell with "..." keeps
// at most its length less three in the normal colour. The address book and
// the number dialogs' lists draw their rows with it.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ui/DeviceContext.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

inline constexpr plat::ui::Color kOverflowTextRed = plat::ui::RGB(255, 0, 0);

// `overflow`: characters beyond what the memory keeps (0 or less: none).
void DrawOverflowText(plat::ui::DeviceContext& dc, const std::string& text, const plat::ui::Rect& rect,
                      unsigned format, int margin, int overflow);

}  // namespace dravinsel
