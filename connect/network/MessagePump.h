#pragma once
// The connection manager's small message pump: lets the calling thread's
// windows run while it waits for a device.
//
//   while (!answered) {
//     ReadSomething();          // bounded by the port's time-outs
//     nuvgprs::PumpWaitingMessage();
//   }
//
// PumpWaitingMessage gives up the rest of the time slice, lets the windows
// of a user-interface thread repaint (platform/sync/ThreadWaitPump.h: no
// user input is taken there), then takes at most one waiting message of the
// calling thread (posted or sent, a due timer) and dispatches it; the result is the dispatch's, 0 when nothing was
// waiting. With a wait time, it waits on the thread's message queue for up
// to that many milliseconds (a platform wait: virtual time in tests) before
// giving up, so a caller that has nothing else to do never spins.
//
// A quit request taken from the queue is not swallowed: it is posted again,
// so the thread's own loop still ends.
//
// Failure modes: none; a thread without windows simply finds nothing.
#include <cstdint>

#include "platform/messages/MessageTypes.h"

namespace nuvgprs {

plat::LResult PumpWaitingMessage(std::uint32_t waitMs = 0);

// Dispatches every message waiting for the calling thread (there is no key
// translation to do here),
// until none is left or a quit request is met, which is posted again; the
// number dispatched. It does not wait.
std::uint32_t PumpAllWaitingMessages();

}  // namespace nuvgprs

namespace nuvgprs {

// Handles the calling thread's messages as they come until `ms` have passed
// on the platform clock, waiting on the queue between them (never spinning).
// On a thread with windows (one with a wait pump, platform/sync/
// ThreadWaitPump.h) the window system's input is taken too, every few
// milliseconds: the user's clicks and the tray answer through the wait.
void PumpMessagesFor(std::uint32_t ms);

// The controller's wait that keeps the windows alive: returns after at least
// `ms` on the platform clock (0 at once), every waiting message dispatched
// meanwhile as it comes. The tray menus wait 300 ms with it, the wireless
// flow 3000 ms.
void WaitPumping(std::uint32_t ms);

}  // namespace nuvgprs
