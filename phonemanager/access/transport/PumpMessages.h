#pragma once
// Handles every message waiting for the calling thread, for the waits that
// keep the windows answering (the port lock, a TAPI call). A quit request
// taken on the way is noted in *quit, so that the waiter can post it again
// for the thread's own loop once the wait is over (else the program would
// not end). A filter, when given, sees each message first; a message it
// took (true) is not dispatched (a dialog's own message handling).
#include <functional>
#include <optional>

#include "platform/messages/Messages.h"

namespace dravinsel {

void PumpThreadMessages(std::optional<int>& quit, const std::function<bool(const plat::Message&)>& filter = {});

}  // namespace dravinsel
