#pragma once
// Texts of the detail windows cut to their control's width: a text that
// does not fit loses characters from its end and ends with "..." instead,
// so that it stops before the control beside it. Never cuts inside a
// character (texts are UTF-8). Pure apart from the measuring.
#include <string>
#include <string_view>

namespace plat::ui {
class DeviceContext;
}

namespace dravinsel {

// The text itself when it is empty or its width plus `extra` fits `width`;
// otherwise the longest start of it that fits with "..." and `extra`,
// followed by "..." ("..." alone when nothing more fits).
[[nodiscard]] std::string FitTextWithEllipsis(const plat::ui::DeviceContext& dc, std::string_view text, int width,
                                              int extra);

}  // namespace dravinsel
