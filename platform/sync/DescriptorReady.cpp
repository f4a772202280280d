/*
 * Answers readiness by polling the descriptor without blocking, and gives the wait code the
 * descriptor and events to block on.
 */
#include "platform/sync/DescriptorReady.h"

#include <poll.h>

#include <cerrno>

namespace plat {

bool DescriptorReady::IsSignaled(ThreadId) const {
  pollfd p{fd_, events_, 0};
  int n;
  do {
    n = ::poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  // A poll that fails for a reason other than EINTR counts as not ready.
  return n > 0 && p.revents != 0;
}

Waitable::Acquired DescriptorReady::Acquire(ThreadId) { return Acquired::Yes; }

int DescriptorReady::PollDescriptor(short& events) const {
  events = events_;
  return fd_;
}

WaitResult WaitForDescriptor(int fd, short events, std::uint32_t timeoutMs) {
  if (fd < 0) {
    SetLastError(err::InvalidHandle);
    return kWaitFailed;
  }
  DescriptorReady ready(fd, events);
  return WaitOne(ready, timeoutMs);
}

}  // namespace plat
