#pragma once
// The warning beep (MessageBeep): the sound of a message-box icon
// (MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK), MB_OK
// or kSimpleBeep. It goes to a hook, so that tests can hear it; the default
// hook rings the display's bell (silent on a headless display).
#include <functional>

namespace plat::ui {

using BeepHook = std::function<void(unsigned type)>;

void MessageBeep(unsigned type);
// Installs `hook` (empty: the default) and returns the previous one.
BeepHook SetBeepHook(BeepHook hook);

}  // namespace plat::ui
