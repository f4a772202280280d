#include "connect/network/MessagePump.h"

#include <algorithm>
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
  // The window system's input (a click, a key, a repaint) does not wake the
  // queue's wait: a thread with windows looks at it this often, so a click
  // on Disconnect during a long wait is taken at once.
  constexpr std::uint64_t kInputLookMs = 20;
  const bool windows = plat::HasThreadWaitPump();
  const std::uint64_t end = plat::TickCount64() + ms;
  for (std::uint64_t now = plat::TickCount64(); now < end; now = plat::TickCount64()) {
    const std::uint64_t slice = windows ? std::min(kInputLookMs, end - now) : end - now;
    (void)plat::MsgWaitForMultipleObjects(std::span<plat::Waitable* const>{}, static_cast<std::uint32_t>(slice));
    (void)PumpAllWaitingMessages();
    (void)plat::RunThreadWaitPump();
  }
}

}  // namespace nuvgprs

namespace nuvgprs {

void WaitPumping(std::uint32_t ms) {
  if (ms == 0) return;
  PumpMessagesFor(ms);
}

}  // namespace nuvgprs
