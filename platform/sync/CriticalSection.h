#pragma once
// A recursive lock for short sections of code, with the Enter/Leave pair the
// programs use and lock()/unlock()/try_lock() so that std::lock_guard and
// std::unique_lock work with it.
//
// It blocks through the platform's wait, so that under the virtual clock a
// thread waiting to enter is idle and the holder's sleeps still end (a plain
// std::recursive_mutex would hold virtual time still forever). If the holder
// ends without leaving, the next Enter() takes the section over.
//
// Failure modes: Leave() by a thread that does not hold the section is a
// programming fault; it throws std::logic_error and changes nothing.
#include "platform/sync/Mutex.h"

namespace plat {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  [[nodiscard]] bool TryEnter();
  void Leave();

  void lock() { Enter(); }
  [[nodiscard]] bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  Mutex mutex_;
};

}  // namespace plat
