#pragma once
// The base class of everything a thread can wait on.
//
// Events, semaphores, mutexes and threads of this area derive from it, and so
// may other areas' objects (a thread's message queue, a named cross-process
// mutex). The waits themselves are in Wait.h.
//
// How a subclass works: every member marked "kernel lock held" below is
// called with the kernel lock held (Waitable::LockKernel()); the subclass
// keeps its state under that lock too. When its state changes in a way that
// may satisfy a waiter, it calls NotifyLocked() with the lock held; the
// waiting machinery then completes the waits it can at once, on behalf of the
// waiters (so an auto-reset event is consumed by exactly the waiter it
// releases, and a wait for all takes all its objects in one step).
//
// Objects whose state changes where no notification can come from (another
// process releasing a lock file) are polled: PollIntervalMs() returns how
// often a waiter re-checks them. Objects whose signal is a descriptor's
// readiness name it in PollDescriptor(); waiters then block in poll() on it.
// Under the virtual clock both are waited on in small steps (rule 5 of
// platform/clock/VirtualClock.h).
//
// Failure modes: an object must outlive every wait on it; destroying an
// object that a thread is waiting on is a fault of the caller (the destructor
// aborts the process rather than leave a waiter with a dangling pointer).
// The destructor takes the kernel lock, so never destroy a Waitable while
// holding it. Members called under the kernel lock must not block, wait or
// take the kernel lock again; a polled check may make a non-blocking system
// call (flock with LOCK_NB, poll with a zero time-out).
#include <cstdint>
#include <vector>

#include "platform/clock/Scheduler.h"
#include "platform/sync/ThreadId.h"

namespace plat {

class WaitEngine;
class WaitRequest;

class Waitable {
 public:
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable();

  // The kernel lock guarding all waitable state.
  [[nodiscard]] static sched::KernelLock LockKernel() { return sched::LockKernel(); }

 protected:
  Waitable() = default;

  enum class Acquired {
    No,         // not (or no longer) available: polled objects only
    Yes,        // taken
    Abandoned,  // taken, but its previous owner ended holding it
  };

  // Kernel lock held. Whether a wait by thread `tid` could take the object
  // now. Polled objects may answer "maybe" (true) and decide in Acquire().
  [[nodiscard]] virtual bool IsSignaled(ThreadId tid) const = 0;
  // Kernel lock held; only after IsSignaled(tid) returned true in the same
  // hold of the lock. Takes what a satisfied wait consumes (resets an
  // auto-reset event, counts a semaphore down, makes `tid` a mutex's owner).
  // Objects that are not polled must not answer No.
  [[nodiscard]] virtual Acquired Acquire(ThreadId tid) = 0;
  // Kernel lock held. Gives back what Acquire(tid) took, when a wait for all
  // could not take one of its other objects. Called for polled objects only.
  virtual void Unacquire(ThreadId /*tid*/) {}
  // 0: changes are notified (the default); otherwise waiters re-check the
  // object every this many milliseconds.
  [[nodiscard]] virtual std::uint32_t PollIntervalMs() const { return 0; }
  // A descriptor whose readiness (`events` for poll()) signals the object, or
  // -1. Waiters block in poll() on it and then re-check IsSignaled().
  [[nodiscard]] virtual int PollDescriptor(short& /*events*/) const { return -1; }

  // Kernel lock held: the state changed; complete the waits now satisfied.
  void NotifyLocked();

 private:
  friend class WaitEngine;
  std::vector<WaitRequest*> waiters_;  // in arrival order
};

}  // namespace plat
