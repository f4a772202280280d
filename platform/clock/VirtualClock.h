#pragma once
// Virtual time for tests.
//
// While a VirtualClock object lives, the whole process runs on virtual time:
// TickCount(), TickCount64(), UtcNow(), LocalNow(), FileTimeNow(), Sleep() and
// every timed wait of the sync area (and of the areas built on it: message
// queues, named mutexes, ...) read and wait on the virtual clock. Code that
// waits seconds then runs in milliseconds, and tests can check exactly how
// much time the code under test let pass. Only one VirtualClock may exist at
// a time; constructing a second one throws std::logic_error.
//
// The rules:
//  1. Participants. The thread that constructed the clock, and every thread
//     started through plat::Thread while it lives, take part. Threads started
//     any other way do not: they may wait on virtual time, but the clock never
//     waits for them, so a signal they send can come "late".
//  2. A participant is idle while it is blocked in a platform wait (Sleep, a
//     wait for one, any or all objects, Thread::Join, a message-queue wait)
//     and running otherwise, including while it computes or blocks outside
//     the platform (a read on a pipe, poll(), waitpid()). Running participants
//     hold time still.
//  3. When every participant is idle, virtual time jumps to the earliest
//     deadline of any blocked wait, and that wait (every wait due then) times
//     out. With no deadline pending nothing moves: the process waits for an
//     outside event, as it would in real time.
//  4. A signal that satisfies a waiter (Event::Set, Mutex::Release, a thread's
//     end, a posted message) completes the wait and counts the waiter as
//     running at once, under the kernel lock, before the woken thread actually
//     runs. So a thread that signals and then waits can never make the clock
//     jump past a wake-up in flight, and a signal is never overtaken by a
//     time-out that falls due later.
//  5. Polled objects (whose state changes outside this process, such as a
//     named mutex) and descriptor waits are checked in small steps: each step
//     first gives the outside world a short slice of real time, during which
//     the waiter counts as running, then lets virtual time move on by at most
//     kPollStepMs. A wait for a real peer process therefore neither stalls nor
//     jumps past the peer's answer.
//  6. Code that must block outside the platform for a time bounded in real
//     time (a read with a real time-out on a pty) and wants time to go on
//     meanwhile declares itself idle with a plat::IdleScope (IdleScope.h).
//  7. Advance() moves time on by hand; waits that fall due are woken.
//
// Construct the clock before starting the threads that use it and destroy it
// after they ended (testing/VirtualTime.h does it for a test). Waits still
// blocked when the clock goes away carry on in real time with the time-out
// they had left.
#include <cstdint>
#include <optional>

#include "platform/clock/SystemTime.h"

namespace plat {

class VirtualClock {
 public:
  // Virtual milliseconds one polling step may move time on (rule 5).
  static constexpr std::uint32_t kPollStepMs = 10;
  // Real milliseconds given to the outside world before each such step, so
  // virtual time runs at most kPollStepMs / kPollSliceRealMs times faster
  // than real time while a polled wait is the only thing going on.
  static constexpr std::uint32_t kPollSliceRealMs = 2;

  struct Options {
    // TickCount64() at construction; default: the real tick count.
    std::optional<std::uint64_t> startTick;
    // UTC wall time at construction; default: the real wall time.
    std::optional<FileTime> startWall;
  };

  VirtualClock();
  explicit VirtualClock(const Options& options);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  // The virtual TickCount64() and wall time (UTC) now.
  [[nodiscard]] std::uint64_t NowTick() const noexcept;
  [[nodiscard]] FileTime NowWall() const noexcept;
  // Virtual milliseconds since construction.
  [[nodiscard]] std::uint64_t ElapsedMs() const noexcept;

  // Moves virtual time on by `ms`; every wait due by then times out.
  void Advance(std::uint64_t ms);

  // Whether a virtual clock is installed in this process now.
  [[nodiscard]] static bool Active() noexcept;
};

}  // namespace plat
