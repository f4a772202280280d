#pragma once
// Block() for a wait that any one of its descriptors ends (a wait for any
// object, not for all). On virtual time the clock then never moves on while
// one of those descriptors is ready: a peer's bytes are in flight to a
// waiter that has not been scheduled yet, and a jump now would time out the
// very wait they answer. On a loaded machine or under a sanitizer that gap
// is long enough for polling steps to add up to a command's time-out.
//
// Kept out of Scheduler.h, which every waitable object includes.

#include <poll.h>

#include <cstdint>
#include <span>

#include "platform/clock/Scheduler.h"

namespace plat::sched {

[[nodiscard]] BlockResult BlockAnyDescriptor(KernelLock& lock, WaitSlot& slot, Deadline& deadline,
                                             std::uint32_t pollMs, std::span<pollfd> fds);

}  // namespace plat::sched
