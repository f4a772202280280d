#pragma once
// Internal to the sync area: what a forked child forgets of the parent's
// waits and owners (see AddForkChildHook in platform/clock/Scheduler.h).
// In the child, the waits of the threads left behind are dequeued, the
// forking thread keeps the mutexes it owned (under its new thread id), and
// mutexes owned by any other thread are abandoned, as their owners are gone.
#include "platform/sync/ThreadId.h"

namespace plat {

struct ForkSafety {
  // Registers the child hook once; cheap after the first call.
  static void Install();

  static void AfterForkInChild();
  static void AdoptOwnedMutexes(ThreadId parentTid, ThreadId childTid);  // Mutex.cpp
  [[nodiscard]] static ThreadId ForgetThreadId() noexcept;               // ThreadId.cpp: the old id, or 0
};

}  // namespace plat
