#pragma once
// ITAPIWaitWindow: the window a wait for a TAPI call disables while it pumps
// the thread's messages (the callback form delivers them there), so that the
// user cannot start another operation meanwhile: the pass-through call's
// wait window, which both programs share
// (connect/app/tapicall/PassThroughCall.h). The windowed layers implement
// it; SetActiveWindowSource names the program's active window for waits
// that are given none.
#include "connect/app/tapicall/PassThroughCall.h"

namespace dravinsel {

using ITAPIWaitWindow = nuvtapi::IWaitWindow;

}  // namespace dravinsel
