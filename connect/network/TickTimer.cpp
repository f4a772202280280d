/*
 * Takes tick counts at start and stop and subtracts them on request.
 */
#include "connect/network/TickTimer.h"

#include "platform/clock/Clock.h"

namespace nuvgprs {

void CTickTimer::Start() {
  start_ = plat::TickCount();
  running_ = 1;
}

void CTickTimer::Stop() {
  stop_ = plat::TickCount();
  running_ = 0;
}

// Unsigned subtraction handles the wrap: start 0xFFFFFFF0 and stop 0x10 give 32.
std::uint32_t CTickTimer::GetElapsed() const { return (running_ != 0 ? plat::TickCount() : stop_) - start_; }

}  // namespace nuvgprs
