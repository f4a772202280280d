#include "connect/network/MessagePump.h"

#include <span>

#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/sync/ThreadWaitPump.h"
#include "platform/sync/Wait.h"

namespace nuvgprs {

plat::LResult PumpWaitingMessage(std::uint32_t waitMs) {
  plat::Sleep(0);
  // The windows of a user-interface thread repaint at every look (their
  // paints are no message of the queue here).
  (void)plat::RunThreadPaintPump();
  if (waitMs != 0) {
    // Waiting on the queue itself: the thread sleeps until a message comes or
    // the time is up, instead of asking again and again.
    (void)plat::MsgWaitForMultipleObjects(std::span<plat::Waitable* const>{}, waitMs);
  }
  plat::Message msg;
  if (!plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE)) return 0;
  if (msg.message == plat::WM_QUIT) {
    plat::PostQuitMessage(static_cast<int>(msg.wParam));
    return 0;
  }
  return plat::DispatchMessage(msg);
}

std::uint32_t PumpAllWaitingMessages() {
  std::uint32_t dispatched = 0;
  plat::Message msg;
  while (plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE)) {
    if (msg.message == plat::WM_QUIT) {
      plat::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    (void)plat::DispatchMessage(msg);
    ++dispatched;
  }
  return dispatched;
}

}  // namespace nuvgprs

namespace nuvgprs {

void PumpMessagesFor(std::uint32_t ms) {
  const std::uint64_t end = plat::TickCount64() + ms;
  for (std::uint64_t now = plat::TickCount64(); now < end; now = plat::TickCount64()) {
    (void)plat::MsgWaitForMultipleObjects(std::span<plat::Waitable* const>{}, static_cast<std::uint32_t>(end - now));
    (void)PumpAllWaitingMessages();
  }
}

}  // namespace nuvgprs

namespace nuvgprs {

void WaitPumping(std::uint32_t ms) {
  if (ms == 0) return;
  PumpMessagesFor(ms);
}

}  // namespace nuvgprs
