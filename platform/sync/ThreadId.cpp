/*
 * Caches each thread's gettid() in a thread-local where 0 means not fetched yet, so
 * ForgetThreadId() makes the next CurrentThreadId() ask the system again.
 */
#include "platform/sync/ThreadId.h"

#include <unistd.h>

#include "platform/sync/ForkSafety.h"

namespace plat {

namespace {
thread_local ThreadId t_id = 0;  // the system call is cached
}

ThreadId CurrentThreadId() noexcept {
  if (t_id == 0) t_id = static_cast<ThreadId>(::gettid());
  return t_id;
}

ThreadId ForkSafety::ForgetThreadId() noexcept {
  const ThreadId old = t_id;
  t_id = 0;
  return old;
}

}  // namespace plat
