/*
 * Ties the process-wide virtual clock to an object's lifetime: construction installs it,
 * destruction removes it, and the other calls forward to that shared state.
 */
#include "platform/clock/VirtualClock.h"

#include "platform/clock/Clock.h"
#include "platform/clock/VirtualTimeState.h"

namespace plat {

VirtualClock::VirtualClock() : VirtualClock(Options{}) {}

VirtualClock::VirtualClock(const Options& options) {
  // If Install throws, construction never completed, so the destructor does not run and the clock
  // already installed stays in place.
  sched::vt::Install(options.startTick.value_or(sched::vt::RealTick()), options.startWall.value_or(sched::vt::RealWall()));
}

VirtualClock::~VirtualClock() { sched::vt::Uninstall(); }

std::uint64_t VirtualClock::NowTick() const noexcept { return sched::vt::NowTick(); }
FileTime VirtualClock::NowWall() const noexcept { return sched::vt::NowWall(); }
std::uint64_t VirtualClock::ElapsedMs() const noexcept { return sched::vt::NowTick() - sched::vt::StartTick(); }
void VirtualClock::Advance(std::uint64_t ms) { sched::vt::Advance(ms); }
bool VirtualClock::Active() noexcept { return sched::vt::Active(); }

}  // namespace plat
