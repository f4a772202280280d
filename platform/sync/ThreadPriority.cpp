/*
 * Sets and reads one thread's nice value and sets its processor mask, relying on Linux applying
 * these calls to a single thread id. A failed call leaves its errno, mapped by SchedulingError(),
 * as the last error.
 */
#include "platform/sync/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include "platform/core/Errors.h"

namespace plat {

namespace {

constexpr int kNicePerStep = 5;

ErrorCode SchedulingError(int e) {
  if (e == ESRCH) return err::InvalidHandle;
  if (e == EPERM || e == EACCES) return err::AccessDenied;
  if (e == EINVAL) return err::InvalidParameter;
  return ErrorFromErrno(e);
}

}  // namespace

bool SetThreadPriority(ThreadId thread, int priority) {
  if (priority < kThreadPriorityLowest || priority > kThreadPriorityHighest) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), -priority * kNicePerStep) != 0) {
    SetLastError(SchedulingError(errno));
    return false;
  }
  return true;
}

std::optional<int> ThreadPriority(ThreadId thread) {
  // A nice value of -1 is a valid answer too, so only an errno cleared beforehand tells it from a
  // failure.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (nice == -1 && errno != 0) {
    SetLastError(SchedulingError(errno));
    return std::nullopt;
  }
  // Nearest step, rounding towards normal.
  const int steps = -nice / kNicePerStep;
  // Integer division drops the fraction: nice 7 gives step -1, while nice 19 gives -3, which the
  // clamp brings back to -2.
  return std::clamp(steps, kThreadPriorityLowest, kThreadPriorityHighest);
}

bool SetThreadAffinity(ThreadId thread, std::uint64_t processorMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu) {
    if ((processorMask >> cpu) & 1u) CPU_SET(cpu, &set);
  }
  if (::sched_setaffinity(static_cast<pid_t>(thread), sizeof set, &set) != 0) {
    SetLastError(SchedulingError(errno));
    return false;
  }
  return true;
}

}  // namespace plat
