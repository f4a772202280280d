#pragma once
// The wait primitive under every blocking call of the platform.
//
// This is the machinery the sync area builds its waits on; other areas use
// plat::Waitable (platform/sync/Waitable.h) instead of calling it directly.
//
// One mutex, the kernel lock, guards the state of every waitable object and
// of the virtual clock. A blocked thread owns a WaitSlot (its own condition
// variable, and an eventfd when it waits on descriptors). Block() parks the
// thread until another thread calls Wake() on its slot, its deadline passes
// (real or virtual time, whichever is in force), or a polling step is due.
// Wake() is always called with the kernel lock held and counts the woken
// thread as running at once (rule 4 of VirtualClock.h).
//
// Deadlines are taken on the clock in force when they are made: the steady
// clock in real time, virtual ticks under a VirtualClock.
#include <poll.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

namespace plat::sched {

using KernelLock = std::unique_lock<std::mutex>;

// The kernel lock. Never destroyed, so threads may use it during exit.
[[nodiscard]] std::mutex& KernelMutex() noexcept;
[[nodiscard]] inline KernelLock LockKernel() { return KernelLock(KernelMutex()); }

struct Deadline {
  bool infinite = true;
  bool isVirtual = false;  // `at` in virtual ticks, else steady-clock microseconds
  std::uint64_t at = 0;
};

// A deadline `timeoutMs` from now (kInfinite: never).
[[nodiscard]] Deadline DeadlineAfter(std::uint32_t timeoutMs) noexcept;
// Milliseconds left until the deadline (0 when passed; 0xFFFFFFFF when infinite).
[[nodiscard]] std::uint32_t RemainingMs(const Deadline& d) noexcept;

class WaitSlot {
 public:
  WaitSlot();
  ~WaitSlot();
  WaitSlot(const WaitSlot&) = delete;
  WaitSlot& operator=(const WaitSlot&) = delete;

  // Kernel lock held: wakes the slot's thread and counts it as running.
  void Wake();
  [[nodiscard]] bool woken() const noexcept { return woken_; }

 private:
  friend struct SlotAccess;
  std::condition_variable cv_;
  bool woken_ = false;
  bool timedOut_ = false;
  bool idle_ = false;         // counted as idle by the virtual clock
  bool participant_ = false;  // its thread takes part in virtual time
  bool blocked_ = false;      // on the list of blocked slots
  int wakeFd_ = -1;           // eventfd, made for descriptor waits
  std::uint64_t generation_ = 0;  // clock generation when it blocked
  Deadline deadline_{};       // effective deadline while blocked
  WaitSlot* prev_ = nullptr;  // list of blocked slots
  WaitSlot* next_ = nullptr;
};

enum class BlockResult {
  Woken,     // Wake() was called (the caller re-reads what it waits for)
  TimedOut,  // the deadline passed
  PollDue,   // a polling step is due, or a descriptor became ready: re-check
};

// Kernel lock held (released while blocked, held again on return). Blocks
// until Wake(), the deadline, or - when pollMs > 0 or fds is not empty - the
// next polling step (also when the virtual clock is installed or removed
// meanwhile). A slot already woken returns Woken at once; the wake is
// consumed either way, so a slot can block again. `deadline` is carried
// over to the other clock in place when the virtual clock comes or goes, so
// pass the same Deadline object to every Block() of one wait.
[[nodiscard]] BlockResult Block(KernelLock& lock, WaitSlot& slot, Deadline& deadline,
                                std::uint32_t pollMs = 0, std::span<pollfd> fds = {});

// Participants in virtual time (rule 1 of VirtualClock.h), for the thread
// class of the sync area. The creating thread admits the new thread before
// starting it, so the clock counts it as running from that moment on.
struct ParticipantTicket {
  std::uint64_t generation = 0;  // 0: not a participant
};
[[nodiscard]] ParticipantTicket AdmitParticipant();
void CancelParticipant(const ParticipantTicket& ticket);  // the thread never started
void EnterParticipant(const ParticipantTicket& ticket);   // first thing in the new thread
void LeaveParticipant(KernelLock& lock);                  // last thing in the thread, kernel lock held
[[nodiscard]] bool IsParticipant() noexcept;

// fork(): the kernel lock is held across it, so a child never inherits it
// locked by a thread that does not exist there. In the child only the
// forking thread lives on: the waits of all other threads are forgotten
// (hooks let the areas above forget their share: queued requests, owners),
// and under a virtual clock the child goes on with its own copy of virtual
// time, the forking thread its one participant. A child may use the waits,
// events and mutexes; it must not join or destroy plat::Thread objects it
// inherited, as their threads did not come along (_exit or exec instead).
using ForkChildHook = void (*)();
// Adds a hook run in the child with the kernel lock held (at most 8).
void AddForkChildHook(ForkChildHook hook);

}  // namespace plat::sched
