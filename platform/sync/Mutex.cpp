/*
 * Ownership is an owner id plus a recursion count, both under the kernel lock, and owned mutexes
 * sit in one global list. Acquire links a mutex when it gains an owner, and the last Release
 * unlinks it. Thread exit and fork walk that list to abandon or adopt what a thread held.
 */
#include "platform/sync/Mutex.h"

#include "platform/sync/ForkSafety.h"
#include "platform/sync/Wait.h"

namespace plat {

namespace {

Mutex* g_owned = nullptr;  // kernel lock: every mutex that has an owner

// Abandons what the thread owns when its thread-local storage goes away.
struct ExitWatch {
  ~ExitWatch() {
    sched::KernelLock lock = sched::LockKernel();
    Mutex::AbandonAllOwnedBy(CurrentThreadId());
  }
};

}  // namespace

void Mutex::WatchThreadExit() {
  // Built on a thread's first call; its destructor runs as that thread ends.
  thread_local ExitWatch watch;
  (void)watch;
}

Mutex::Mutex(bool initiallyOwned) {
  if (!initiallyOwned) return;
  ForkSafety::Install();
  {
    sched::KernelLock lock = LockKernel();
    owner_ = CurrentThreadId();
    recursion_ = 1;
    LinkOwned();
  }
  WatchThreadExit();
}

Mutex::~Mutex() {
  sched::KernelLock lock = LockKernel();
  // A mutex destroyed while owned must leave the list, or later walks would follow a dangling
  // pointer.
  if (owner_ != 0) UnlinkOwned();
}

bool Mutex::Release() {
  sched::KernelLock lock = LockKernel();
  if (owner_ == 0 || owner_ != CurrentThreadId()) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  // Taken three times, the first two releases stop here with 2 and 1 left.
  if (--recursion_ > 0) return true;
  owner_ = 0;
  UnlinkOwned();
  NotifyLocked();
  return true;
}

ThreadId Mutex::owner() const {
  sched::KernelLock lock = LockKernel();
  return owner_;
}

std::uint32_t Mutex::recursion() const {
  sched::KernelLock lock = LockKernel();
  return recursion_;
}

void Mutex::AbandonAllOwnedBy(ThreadId tid) {
  Mutex* m = g_owned;
  while (m) {
    // Saved now because UnlinkOwned clears nextOwned_.
    Mutex* next = m->nextOwned_;
    if (m->owner_ == tid) {
      m->owner_ = 0;
      m->recursion_ = 0;
      m->abandoned_ = true;
      m->UnlinkOwned();
      m->NotifyLocked();
    }
    m = next;
  }
}

bool Mutex::IsSignaled(ThreadId tid) const { return owner_ == 0 || owner_ == tid; }

Waitable::Acquired Mutex::Acquire(ThreadId tid) {
  if (owner_ == tid) {
    ++recursion_;
    return Acquired::Yes;
  }
  owner_ = tid;
  recursion_ = 1;
  LinkOwned();
  if (!abandoned_) return Acquired::Yes;
  // Cleared here so that only the first new owner is told.
  abandoned_ = false;
  return Acquired::Abandoned;
}

void ForkSafety::AdoptOwnedMutexes(ThreadId parentTid, ThreadId childTid) {
  Mutex* m = g_owned;
  while (m) {
    Mutex* next = m->nextOwned_;
    if (parentTid != 0 && m->owner_ == parentTid) {
      // The recursion count is kept, so the child must release as often as the forking thread took
      // it.
      m->owner_ = childTid;
    } else {
      // Its owner did not come along into this process.
      m->owner_ = 0;
      m->recursion_ = 0;
      m->abandoned_ = true;
      m->UnlinkOwned();
    }
    m = next;
  }
}

void Mutex::LinkOwned() {
  prevOwned_ = nullptr;
  nextOwned_ = g_owned;
  if (g_owned) g_owned->prevOwned_ = this;
  g_owned = this;
}

void Mutex::UnlinkOwned() {
  if (prevOwned_) prevOwned_->nextOwned_ = nextOwned_;
  else if (g_owned == this) g_owned = nextOwned_;
  if (nextOwned_) nextOwned_->prevOwned_ = prevOwned_;
  prevOwned_ = nextOwned_ = nullptr;
}

}  // namespace plat
