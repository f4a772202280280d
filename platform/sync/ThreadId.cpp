#include "platform/sync/ThreadId.h"

#include <unistd.h>

namespace plat {

ThreadId CurrentThreadId() noexcept {
  thread_local const ThreadId id = static_cast<ThreadId>(::gettid());
  return id;
}

}  // namespace plat
