/*
 * Repairs wait and ownership state in a forked child, through a hook registered once.
 */
#include "platform/sync/ForkSafety.h"

#include <mutex>

#include "platform/clock/Scheduler.h"
#include "platform/sync/WaitEngine.h"

namespace plat {

void ForkSafety::Install() {
  static std::once_flag once;
  std::call_once(once, [] { sched::AddForkChildHook(&ForkSafety::AfterForkInChild); });
}

void ForkSafety::AfterForkInChild() {
  WaitEngine::ForgetAllQueued();
  // The old id is fetched first, since adoption matches owners against it.
  const ThreadId parentTid = ForgetThreadId();
  AdoptOwnedMutexes(parentTid, CurrentThreadId());
}

}  // namespace plat
