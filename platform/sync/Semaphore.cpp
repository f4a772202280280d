/*
 * Keeps a count between 0 and the maximum: Release raises it and notifies waiters, and Acquire
 * lowers it by one for a satisfied wait.
 */
#include "platform/sync/Semaphore.h"

#include <stdexcept>

#include "platform/sync/Wait.h"

namespace plat {

Semaphore::Semaphore(std::int32_t initial, std::int32_t maximum) : count_(initial), maximum_(maximum) {
  if (maximum <= 0 || initial < 0 || initial > maximum)
    throw std::invalid_argument("semaphore needs 0 <= initial <= maximum and maximum > 0");
}

bool Semaphore::Release(std::int32_t count, std::int32_t* previous) {
  if (count < 1) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  sched::KernelLock lock = LockKernel();
  // Subtracting avoids the overflow that count_ + count could hit. With maximum 5 and count_ 4,
  // releasing 2 fails as 4 > 3, and nothing is added.
  if (count_ > maximum_ - count) {
    SetLastError(kErrorTooManyPosts);
    return false;
  }
  if (previous) *previous = count_;
  count_ += count;
  NotifyLocked();
  return true;
}

std::int32_t Semaphore::count() const {
  sched::KernelLock lock = LockKernel();
  return count_;
}

bool Semaphore::IsSignaled(ThreadId) const { return count_ > 0; }

Waitable::Acquired Semaphore::Acquire(ThreadId) {
  --count_;
  return Acquired::Yes;
}

}  // namespace plat
