#include "platform/sync/Waitable.h"

#include <cstdio>
#include <cstdlib>

#include "platform/sync/WaitEngine.h"

namespace plat {

Waitable::~Waitable() {
  sched::KernelLock lock = LockKernel();
  if (!WaitEngine::HasWaiters(*this)) return;
  // A waiter would be left pointing at a dead object.
  std::fputs("plat::Waitable destroyed while a thread waits on it\n", stderr);
  std::abort();
}

void Waitable::NotifyLocked() { WaitEngine::Notify(*this); }

}  // namespace plat
