/*
 * Measures elapsed milliseconds from stored tick readings; each Start overwrites the start tick,
 * so separate runs do not add up.
 */
#include "phonemanager/access/threads/TickTimer.h"

#include "platform/clock/Clock.h"

namespace dravinsel {

void CTickTimer::Start() {
  startTick = plat::TickCount();
  running = true;
}

void CTickTimer::Stop() {
  stopTick = plat::TickCount();
  running = false;
}

std::uint32_t CTickTimer::GetElapsed() const {
  const std::uint32_t end = running ? plat::TickCount() : stopTick;
  return end - startTick;
}

}  // namespace dravinsel
