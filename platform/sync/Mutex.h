#pragma once
// An in-process mutex with an owner and a recursion count, taken by waiting
// on it (WaitOne(mutex, timeout)) and given back with Release().
//
// The owner may take it again without blocking; it is free when Release() has
// been called as often as it was taken. When a thread ends while owning it,
// the mutex is abandoned: the next wait that takes it returns
// kWaitAbandoned0 + i instead of kWaitObject0 + i, once, and the new owner
// knows that the data it guards may be inconsistent.
//
// Failure modes: Release() by a thread that does not own the mutex changes
// nothing and returns false (LastError() = kErrorNotOwner).
#include <cstdint>

#include "platform/sync/Waitable.h"

namespace plat {

struct ForkSafety;

class Mutex : public Waitable {
 public:
  explicit Mutex(bool initiallyOwned = false);
  ~Mutex() override;

  [[nodiscard]] bool Release();

  // Snapshots, for traces and tests.
  [[nodiscard]] ThreadId owner() const;  // 0: free
  [[nodiscard]] std::uint32_t recursion() const;

  // Kernel lock held: abandons every mutex `tid` owns (the thread ends).
  static void AbandonAllOwnedBy(ThreadId tid);
  // Makes sure the calling thread abandons what it owns when it ends, also
  // when it was not started through plat::Thread (the waits call it).
  static void WatchThreadExit();

 protected:
  bool IsSignaled(ThreadId tid) const override;
  Acquired Acquire(ThreadId tid) override;

 private:
  friend struct ForkSafety;
  ThreadId owner_ = 0;
  std::uint32_t recursion_ = 0;
  bool abandoned_ = false;
  Mutex* prevOwned_ = nullptr;  // list of owned mutexes, for AbandonAllOwnedBy
  Mutex* nextOwned_ = nullptr;
  void LinkOwned();
  void UnlinkOwned();
};

}  // namespace plat
