#pragma once
// The user-interface thread's waits on the phone. The phone manager runs its
// phone operations on the user-interface thread, and a real phone takes
// seconds to answer some commands (an operator scan, a large phone book, a
// PIN check). While a thread that installed a pump here waits for the
// phone's bytes, the pump runs every few tens of milliseconds: it keeps the
// windows painted and lets the progress window's Cancel be pressed. When it
// answers false, the wait ends as a cancelled read (no bytes, the read
// fails with err::OperationAborted), so the operation stops at once.
//
// Threads: a pump belongs to the thread that installed it; reads on other
// threads (the poll and ring threads) never pump.
#include <functional>

namespace dravinsel {

using PhoneWaitPump = std::function<bool()>;

// Installs the pump of the calling thread; an empty one removes it.
void SetPhoneWaitPump(PhoneWaitPump pump);
// The calling thread's pump, or null.
[[nodiscard]] const PhoneWaitPump* CurrentPhoneWaitPump();

}  // namespace dravinsel
