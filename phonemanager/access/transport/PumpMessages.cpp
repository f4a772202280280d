/*
 * Drains the calling thread's queue without blocking, returning once no message is left.
 */
#include "phonemanager/access/transport/PumpMessages.h"

#include "platform/messages/Messages.h"

namespace dravinsel {

void PumpThreadMessages(std::optional<int>& quit, const std::function<bool(const plat::Message&)>& filter) {
  plat::Message msg;
  while (plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE)) {
    if (msg.message == plat::WM_QUIT) {
      // Draining continues after a quit, which bypasses the filter; a later quit overwrites the
      // code.
      quit = static_cast<int>(msg.wParam);
      continue;
    }
    if (filter && filter(msg)) continue;
    plat::DispatchMessage(msg);
  }
}

}  // namespace dravinsel
