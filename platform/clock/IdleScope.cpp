/*
 * Pairs BeginIdle with EndIdle, which runs only if BeginIdle returned true.
 */
#include "platform/clock/IdleScope.h"

#include "platform/clock/VirtualTimeState.h"

namespace plat {

IdleScope::IdleScope() : active_(sched::vt::BeginIdle()) {}

IdleScope::~IdleScope() {
  if (active_) sched::vt::EndIdle();
}

}  // namespace plat
