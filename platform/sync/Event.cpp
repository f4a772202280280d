/*
 * Keeps one flag under the kernel lock; setters change it, and a satisfied wait clears it only for
 * auto-reset.
 */
#include "platform/sync/Event.h"

namespace plat {

Event::Event(EventReset reset, bool initiallySet) : reset_(reset), set_(initiallySet) {}

void Event::Set() {
  sched::KernelLock lock = LockKernel();
  set_ = true;
  NotifyLocked();
}

void Event::Reset() {
  sched::KernelLock lock = LockKernel();
  set_ = false;
}

void Event::Pulse() {
  sched::KernelLock lock = LockKernel();
  set_ = true;
  NotifyLocked();
  // Cleared before the lock goes, so a thread that starts waiting later finds the event reset.
  set_ = false;
}

bool Event::IsSet() const {
  sched::KernelLock lock = LockKernel();
  return set_;
}

bool Event::IsSignaled(ThreadId) const { return set_; }

Waitable::Acquired Event::Acquire(ThreadId) {
  if (reset_ == EventReset::Auto) set_ = false;
  return Acquired::Yes;
}

}  // namespace plat
