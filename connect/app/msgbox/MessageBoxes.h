#pragma once
// The connection manager's standard message boxes: every box of the program,
// whatever window or flow shows it, goes through one of these two, so that
// all carry the product name (edition text 2) as caption and stay above the
// other windows (MB_TOPMOST is added to the style). Usable before and
// without the main frame: with no window the box has no owner.
//
// MessageBoxRes shows the string resource as it is stored, with no edition
// token replaced; a text that needs its tokens replaced is loaded through
// the edition texts first and given to MessageBoxStr, as is a formatted one.
// A missing string shows an empty text. The result is the button pressed
// (IDOK, IDCANCEL, IDYES, IDNO...).
#include <cstdint>
#include <string_view>

namespace plat::ui {
class Window;
}

namespace nuvgprs {

int MessageBoxRes(plat::ui::Window* window, std::uint32_t textId, unsigned style);
int MessageBoxStr(plat::ui::Window* window, std::string_view text, unsigned style);

}  // namespace nuvgprs
