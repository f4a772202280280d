#pragma once
// Message boxes with the Win32 styles and results: the buttons of
// MB_OK ... MB_RETRYCANCEL, the icons MB_ICONHAND/QUESTION/EXCLAMATION/
// ASTERISK (with their beep), MB_DEFBUTTON1..3, and MB_TOPMOST (also implied
// by MB_SYSTEMMODAL), which keeps the box above every other window. The
// result is the button pressed: IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE,
// IDYES or IDNO; Escape and the close box give IDCANCEL where the box has a
// Cancel button, IDOK for a lone OK, and nothing otherwise.
//
// The box is application-modal; it is centred over its owner's window
// when that window is on the screen, else over the application's active
// window (an owner hidden behind a skinned window, or in the tray), else in
// the middle of the screen that holds the pointer - never at the screen's
// top-left corner where a hidden owner sits. It runs its own event loop, so
// platform messages keep being handled.
//
// The QMessageBox carries the style it was asked for in the dynamic
// property "mbStyle" and each button its result in "mbResult", which is how
// the test driver reads and answers boxes.
#include <string_view>

#include "platform/ui/UiTypes.h"

namespace plat::ui {

class Window;

int MessageBox(Window* owner, std::string_view text, std::string_view caption, unsigned style);
// With the application's title as caption and its main window as owner.
int AppMessageBox(std::string_view text, unsigned style);

inline constexpr char kMessageBoxStyleProperty[] = "mbStyle";
inline constexpr char kMessageBoxResultProperty[] = "mbResult";

}  // namespace plat::ui
