#pragma once
// The phone manager's standard message box, the body of the main frame's
// MessageBoxRes and MessageBoxStr: the text with its edition tokens
// replaced, the edition's product name (slot 4) as caption, MB_TOPMOST added
// to the type, the frame's window as owner (none before it exists).
#include <cstdint>
#include <string_view>

namespace nuvedition {
class CEditionTexts;
}
namespace plat::ui {
class Window;
}

namespace dravinsel {

int StandardMessageBoxRes(plat::ui::Window* owner, const nuvedition::CEditionTexts& edition, std::uint32_t textId,
                          unsigned type);
int StandardMessageBoxStr(plat::ui::Window* owner, const nuvedition::CEditionTexts& edition, std::string_view text,
                          unsigned type);

}  // namespace dravinsel
