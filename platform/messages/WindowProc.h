#pragma once
// Window procedures and window classes.
//
// A window procedure handles every message of the windows that use it and
// returns the message's result. It runs on the thread that created the
// window, never with a lock of the platform held, so it may post, send,
// create and destroy windows (its own included) and pump messages.
//
// A class is registered once per process under a name that compares without
// regard to ASCII case. A findable class can be found by other programs of
// the same user (FindWindow), which then message its windows: the phone
// manager's "NUV_DRAVINSEL" and the connection manager's "NUVGPRS" are such
// classes. Windows of other classes are found only inside their process.
#include <functional>
#include <string>

#include "platform/messages/MessageTypes.h"

namespace plat {

using WindowProc = std::function<LResult(WindowHandle hwnd, MessageId message, WParam wParam, LParam lParam)>;

struct WindowClass {
  std::string name;
  WindowProc proc;  // empty: DefWindowProc
  bool findable = false;
};

}  // namespace plat
