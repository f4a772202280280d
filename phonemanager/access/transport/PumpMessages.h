#pragma once
// Handles every message waiting for the calling thread, for the waits that
// keep the windows answering (the port lock, a TAPI call). A quit request
// taken on the way is noted in *quit, so that the waiter can post it again
// for the thread's own loop once the wait is over (else the program would
// not end).
#include <optional>

namespace dravinsel {

void PumpThreadMessages(std::optional<int>& quit);

}  // namespace dravinsel
