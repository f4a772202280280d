#include "platform/clock/Scheduler.h"
#include "platform/clock/BlockAnyDescriptor.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/clock/VirtualClock.h"
#include "platform/clock/VirtualTimeState.h"

namespace plat::sched {

// Gives Scheduler.cpp's helpers access to WaitSlot's bookkeeping.
struct SlotAccess {
  static bool& woken(WaitSlot& s) { return s.woken_; }
  static bool& timedOut(WaitSlot& s) { return s.timedOut_; }
  static bool& idle(WaitSlot& s) { return s.idle_; }
  static bool& participant(WaitSlot& s) { return s.participant_; }
  static bool& blocked(WaitSlot& s) { return s.blocked_; }
  static int& wakeFd(WaitSlot& s) { return s.wakeFd_; }
  static std::uint64_t& generation(WaitSlot& s) { return s.generation_; }
  static Deadline& deadline(WaitSlot& s) { return s.deadline_; }
  static WaitSlot*& prev(WaitSlot& s) { return s.prev_; }
  static WaitSlot*& next(WaitSlot& s) { return s.next_; }
  static std::condition_variable& cv(WaitSlot& s) { return s.cv_; }
};

namespace {

using A = SlotAccess;
using SteadyClock = std::chrono::steady_clock;

// Everything below is guarded by the kernel lock, except what is atomic.
struct State {
  std::atomic<bool> active{false};
  std::atomic<std::uint64_t> now{0};  // virtual tick
  std::uint64_t startTick = 0;
  FileTime startWall = 0;
  std::atomic<std::uint64_t> generation{1};  // changes whenever the clock comes or goes
  std::uint64_t lastVirtualNow = 0;          // virtual tick when the clock went away
  std::int64_t running = 0;                  // participants not idle
  WaitSlot* blocked = nullptr;               // every slot inside Block()
};

State& S() {
  static State* state = new State;  // never destroyed: threads may block during exit
  return *state;
}

thread_local std::uint64_t t_participantGeneration = 0;
thread_local std::uint64_t t_idleScopeGeneration = 0;  // inside an IdleScope of that clock

// Real deadlines are kept in steady-clock microseconds: a millisecond
// deadline rounded up ended a 5 ms sleep anywhere up to 6 ms later, a
// fraction of a millisecond lost on every short pause of a serial
// exchange. A real wait never ends before its time-out either way.
constexpr std::uint64_t kUsPerMs = 1000;

std::uint64_t SteadyUs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count());
}

// Rounded up, for deadlines.
std::uint64_t SteadyUsCeil() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
  return static_cast<std::uint64_t>((ns + 999) / 1000);
}

std::uint64_t NowOn(bool isVirtual) { return isVirtual ? S().now.load() : SteadyUs(); }

bool Passed(const Deadline& d) { return !d.infinite && NowOn(d.isVirtual) >= d.at; }

void Link(WaitSlot& s) {
  State& st = S();
  A::prev(s) = nullptr;
  A::next(s) = st.blocked;
  if (st.blocked) A::prev(*st.blocked) = &s;
  st.blocked = &s;
  A::blocked(s) = true;
}

void Unlink(WaitSlot& s) {
  if (!A::blocked(s)) return;
  State& st = S();
  if (A::prev(s)) A::next(*A::prev(s)) = A::next(s);
  else st.blocked = A::next(s);
  if (A::next(s)) A::prev(*A::next(s)) = A::prev(s);
  A::prev(s) = A::next(s) = nullptr;
  A::blocked(s) = false;
}

void Signal(WaitSlot& s) {
  A::cv(s).notify_one();
  if (A::wakeFd(s) >= 0) {
    std::uint64_t one = 1;
    ssize_t n = ::write(A::wakeFd(s), &one, sizeof one);
    (void)n;  // a full counter already wakes the reader
  }
}

void DrainWakeFd(WaitSlot& s) {
  std::uint64_t value = 0;
  while (::read(A::wakeFd(s), &value, sizeof value) > 0) {
  }
}

// Counts an idle participant's slot as running again.
void MarkRunning(WaitSlot& s) {
  if (!A::idle(s)) return;
  A::idle(s) = false;
  if (A::participant(s) && A::generation(s) == S().generation.load()) ++S().running;
}

void MarkIdle(WaitSlot& s) {
  if (A::idle(s) || !A::participant(s)) return;
  A::idle(s) = true;
  --S().running;
}

// Times out every blocked slot whose virtual deadline has come.
void WakeDue() {
  State& st = S();
  const std::uint64_t now = st.now.load();
  for (WaitSlot* s = st.blocked; s; s = A::next(*s)) {
    const Deadline& d = A::deadline(*s);
    if (d.infinite || !d.isVirtual || d.at > now || A::timedOut(*s) || A::woken(*s)) continue;
    A::timedOut(*s) = true;
    MarkRunning(*s);
    Signal(*s);
  }
}

// The descriptor waits that any one ready descriptor ends, while their
// threads are idle in them (BlockAnyDescriptor). Kernel lock.
struct ReadyWatch {
  WaitSlot* slot;
  const pollfd* fds;
  std::size_t count;
};
std::vector<ReadyWatch>& ReadyWatches() {
  static auto* watches = new std::vector<ReadyWatch>;  // never destroyed, as S()
  return *watches;
}

// A peer's bytes can be ready on a descriptor whose idle waiter has not
// run yet (a loaded machine, a sanitizer): that waiter counts as running
// again, as a signalled one does (rule 4), before time may move.
bool WakeReadyDescriptorWaiters() {
  bool any = false;
  for (const ReadyWatch& w : ReadyWatches()) {
    WaitSlot& s = *w.slot;
    if (!A::idle(s) || A::woken(s) || A::timedOut(s)) continue;
    std::vector<pollfd> copy(w.fds, w.fds + w.count);  // the waiter's own revents stay its own
    int ready;
    do {
      ready = ::poll(copy.data(), copy.size(), 0);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) continue;
    MarkRunning(s);
    Signal(s);
    any = true;
  }
  return any;
}

// Rule 3: with every participant idle, jump to the earliest deadline. A jump
// that woke only threads that take no part leaves everyone idle, and the
// clock does not wait for those threads: it goes on to the next deadline.
void MaybeAdvance() {
  State& st = S();
  while (st.active.load() && st.running <= 0) {
    if (WakeReadyDescriptorWaiters()) return;
    bool found = false;
    std::uint64_t earliest = 0;
    for (WaitSlot* s = st.blocked; s; s = A::next(*s)) {
      const Deadline& d = A::deadline(*s);
      if (d.infinite || !d.isVirtual || A::timedOut(*s) || A::woken(*s)) continue;
      if (!found || d.at < earliest) earliest = d.at;
      found = true;
    }
    if (!found) return;
    if (earliest > st.now.load()) st.now.store(earliest);
    WakeDue();
  }
}

// Every blocked slot looks again at the clock in force.
void WakeAllForClockChange() {
  for (WaitSlot* s = S().blocked; s; s = A::next(*s)) Signal(*s);
}

// Carries a deadline over to the clock now in force.
void Rebase(Deadline& d) {
  const bool isVirtual = S().active.load();
  if (d.infinite || d.isVirtual == isVirtual) {
    d.isVirtual = isVirtual;
    return;
  }
  const std::uint64_t oldNow = d.isVirtual ? S().lastVirtualNow : SteadyUs();
  const std::uint64_t left = d.at > oldNow ? d.at - oldNow : 0;  // in the old clock's unit
  d.isVirtual = isVirtual;
  d.at = isVirtual ? S().now.load() + (left + kUsPerMs - 1) / kUsPerMs : SteadyUsCeil() + left * kUsPerMs;
}

Deadline Earlier(const Deadline& d, std::uint64_t at, bool isVirtual) {
  if (!d.infinite && d.at <= at) return d;
  return Deadline{false, isVirtual, at};
}

// Waits on the slot's condition variable (no descriptors) until `until`
// (steady microseconds; infinite when null), a wake, or a clock change.
void WaitCv(KernelLock& lock, WaitSlot& s, const std::uint64_t* until) {
  if (!until) {
    A::cv(s).wait(lock);
    return;
  }
  const auto at = SteadyClock::time_point(std::chrono::microseconds(*until));
  A::cv(s).wait_until(lock, at);
}

// ppoll() on the descriptors and the slot's wake descriptor with the lock
// released, for at most `timeoutUs` (-1: no limit). Returns whether one of
// the caller's descriptors is ready.
bool PollFds(KernelLock& lock, WaitSlot& s, std::span<pollfd> fds, std::int64_t timeoutUs) {
  std::vector<pollfd> all(fds.begin(), fds.end());
  all.push_back(pollfd{A::wakeFd(s), POLLIN, 0});
  lock.unlock();
  timespec limit{};
  if (timeoutUs >= 0) {
    limit.tv_sec = static_cast<time_t>(timeoutUs / 1'000'000);
    limit.tv_nsec = static_cast<long>(timeoutUs % 1'000'000) * 1000;
  }
  int n;
  do {
    n = ::ppoll(all.data(), all.size(), timeoutUs >= 0 ? &limit : nullptr, nullptr);
  } while (n < 0 && errno == EINTR);
  lock.lock();
  DrainWakeFd(s);
  bool ready = false;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    fds[i].revents = all[i].revents;
    ready = ready || all[i].revents != 0;
  }
  return ready;
}

std::int64_t PollTimeoutUs(const std::uint64_t* untilSteady) {
  if (!untilSteady) return -1;
  const std::uint64_t now = SteadyUs();
  return *untilSteady > now ? static_cast<std::int64_t>(std::min<std::uint64_t>(*untilSteady - now, 1ull << 40)) : 0;
}

BlockResult Outcome(WaitSlot& s, const Deadline& deadline) {
  A::timedOut(s) = false;
  if (A::woken(s)) {
    A::woken(s) = false;
    return BlockResult::Woken;
  }
  return Passed(deadline) ? BlockResult::TimedOut : BlockResult::PollDue;
}

// Real time: the steady clock decides.
BlockResult BlockReal(KernelLock& lock, WaitSlot& s, Deadline& deadline, std::uint32_t pollMs,
                      std::span<pollfd> fds) {
  const std::uint64_t gen = S().generation.load();
  Deadline until = deadline;
  if (pollMs > 0) until = Earlier(deadline, SteadyUs() + pollMs * kUsPerMs, false);
  A::deadline(s) = until;
  Link(s);
  const std::uint64_t* at = until.infinite ? nullptr : &until.at;
  if (!fds.empty()) {
    if (!A::woken(s) && !Passed(until)) PollFds(lock, s, fds, PollTimeoutUs(at));
  } else {
    while (!A::woken(s) && !Passed(until) && S().generation.load() == gen) WaitCv(lock, s, at);
  }
  Unlink(s);
  return Outcome(s, deadline);
}

// Rule 5, first half: a short slice of real time in which the slot's thread
// counts as running, for the outside world to act. True when a descriptor
// became ready or the slot was woken.
bool RealSlice(KernelLock& lock, WaitSlot& s, std::span<pollfd> fds) {
  const std::uint64_t until = SteadyUs() + VirtualClock::kPollSliceRealMs * kUsPerMs;
  A::deadline(s) = Deadline{};  // no virtual deadline meanwhile
  Link(s);
  bool ready = false;
  if (!fds.empty()) {
    ready = PollFds(lock, s, fds, VirtualClock::kPollSliceRealMs * kUsPerMs);
  } else {
    const std::uint64_t gen = S().generation.load();
    while (!A::woken(s) && SteadyUs() < until && S().generation.load() == gen) WaitCv(lock, s, &until);
  }
  Unlink(s);
  return ready || A::woken(s);
}

// Virtual time: idle until woken or until virtual time reaches the deadline
// (for polled waits: the next step).
BlockResult BlockVirtual(KernelLock& lock, WaitSlot& s, Deadline& deadline, std::uint32_t pollMs,
                         std::span<pollfd> fds, bool anyFdEnds) {
  const bool polled = pollMs > 0 || !fds.empty();
  A::generation(s) = S().generation.load();
  A::participant(s) = IsParticipant();
  if (polled && RealSlice(lock, s, fds)) return Outcome(s, deadline);
  if (Passed(deadline)) return Outcome(s, deadline);

  A::deadline(s) = polled ? Earlier(deadline, S().now.load() + VirtualClock::kPollStepMs, true) : deadline;
  const bool watched = anyFdEnds && !fds.empty();
  if (watched) ReadyWatches().push_back(ReadyWatch{&s, fds.data(), fds.size()});
  Link(s);
  MarkIdle(s);
  MaybeAdvance();
  const std::uint64_t gen = A::generation(s);
  while (!A::woken(s) && !A::timedOut(s) && S().generation.load() == gen) {
    if (!polled) {
      WaitCv(lock, s, nullptr);
      continue;
    }
    // Outside changes are looked for even while time stands still.
    const std::uint64_t cap = SteadyUs() + VirtualClock::kPollSliceRealMs * kUsPerMs;
    if (!fds.empty()) {
      if (PollFds(lock, s, fds, VirtualClock::kPollSliceRealMs * kUsPerMs)) break;
    } else {
      WaitCv(lock, s, &cap);
    }
    if (SteadyUs() >= cap) break;
  }
  if (watched) {
    auto& watches = ReadyWatches();
    watches.erase(std::find_if(watches.begin(), watches.end(), [&](const ReadyWatch& w) { return w.slot == &s; }));
  }
  Unlink(s);
  MarkRunning(s);
  return Outcome(s, deadline);
}

}  // namespace

namespace {

constexpr std::size_t kMaxForkHooks = 8;
std::array<ForkChildHook, kMaxForkHooks> g_forkHooks{};  // kernel lock
std::size_t g_forkHookCount = 0;

void BeforeFork() { KernelMutex().lock(); }
void AfterForkInParent() { KernelMutex().unlock(); }

void AfterForkInChild() {
  State& st = S();
  st.blocked = nullptr;  // those slots belong to threads left behind
  if (st.active.load())
    st.running = IsParticipant() && t_idleScopeGeneration == 0 ? 1 : 0;
  for (std::size_t i = 0; i < g_forkHookCount; ++i) g_forkHooks[i]();
  KernelMutex().unlock();
}

std::mutex* MakeKernelMutex() {
  auto* m = new std::mutex;  // never destroyed, see header
  pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
  return m;
}

}  // namespace

std::mutex& KernelMutex() noexcept {
  static std::mutex* m = MakeKernelMutex();
  return *m;
}

void AddForkChildHook(ForkChildHook hook) {
  KernelLock lock = LockKernel();
  for (std::size_t i = 0; i < g_forkHookCount; ++i)
    if (g_forkHooks[i] == hook) return;
  if (g_forkHookCount == kMaxForkHooks) throw std::logic_error("too many fork hooks");
  g_forkHooks[g_forkHookCount++] = hook;
}

Deadline DeadlineAfter(std::uint32_t timeoutMs) noexcept {
  if (timeoutMs == kInfinite) return Deadline{};
  const bool isVirtual = S().active.load();
  return Deadline{false, isVirtual, isVirtual ? S().now.load() + timeoutMs : SteadyUsCeil() + timeoutMs * kUsPerMs};
}

std::uint32_t RemainingMs(const Deadline& d) noexcept {
  if (d.infinite) return kInfinite;
  const std::uint64_t now = NowOn(d.isVirtual);
  if (now >= d.at) return 0;
  const std::uint64_t left = d.isVirtual ? d.at - now : (d.at - now + kUsPerMs - 1) / kUsPerMs;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kInfinite - 1));
}

WaitSlot::WaitSlot() = default;

WaitSlot::~WaitSlot() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void WaitSlot::Wake() {
  woken_ = true;
  MarkRunning(*this);
  Signal(*this);
}

namespace {

BlockResult BlockWith(KernelLock& lock, WaitSlot& slot, Deadline& deadline, std::uint32_t pollMs,
                      std::span<pollfd> fds, bool anyFdEnds) {
  // A wake sent while the thread was not polling (its own step timing out
  // as it made time jump, a signal between two blocks) is already told by
  // the slot's flags; left in the counter it would end the next poll at
  // once, and every real slice after it, so virtual time would race ahead
  // of a peer process that never got its real time to answer.
  if (A::wakeFd(slot) >= 0) DrainWakeFd(slot);
  if (A::woken(slot)) {
    A::woken(slot) = false;
    return BlockResult::Woken;
  }
  if (!fds.empty() && A::wakeFd(slot) < 0) {
    A::wakeFd(slot) = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (A::wakeFd(slot) < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  Rebase(deadline);
  if (Passed(deadline)) return BlockResult::TimedOut;
  if (deadline.isVirtual) return BlockVirtual(lock, slot, deadline, pollMs, fds, anyFdEnds);
  return BlockReal(lock, slot, deadline, pollMs, fds);
}

}  // namespace

BlockResult Block(KernelLock& lock, WaitSlot& slot, Deadline& deadline, std::uint32_t pollMs,
                  std::span<pollfd> fds) {
  return BlockWith(lock, slot, deadline, pollMs, fds, false);
}

BlockResult BlockAnyDescriptor(KernelLock& lock, WaitSlot& slot, Deadline& deadline, std::uint32_t pollMs,
                               std::span<pollfd> fds) {
  return BlockWith(lock, slot, deadline, pollMs, fds, true);
}

ParticipantTicket AdmitParticipant() {
  KernelLock lock = LockKernel();
  if (!S().active.load()) return {};
  ++S().running;
  return ParticipantTicket{S().generation.load()};
}

void CancelParticipant(const ParticipantTicket& ticket) {
  KernelLock lock = LockKernel();
  if (ticket.generation == 0 || ticket.generation != S().generation.load()) return;
  --S().running;
  MaybeAdvance();
}

void EnterParticipant(const ParticipantTicket& ticket) { t_participantGeneration = ticket.generation; }

void LeaveParticipant(KernelLock&) {
  if (IsParticipant()) {
    --S().running;
    MaybeAdvance();
  }
  t_participantGeneration = 0;
}

bool IsParticipant() noexcept {
  return t_participantGeneration != 0 && t_participantGeneration == S().generation.load();
}

namespace vt {

bool Active() noexcept { return S().active.load(); }
std::uint64_t NowTick() noexcept { return S().now.load(); }
std::uint64_t StartTick() noexcept { return S().startTick; }

FileTime NowWall() noexcept {
  const State& st = S();
  return st.startWall + (st.now.load() - st.startTick) * kFileTimeTicksPerMs;
}

void Install(std::uint64_t startTick, FileTime startWall) {
  KernelLock lock = LockKernel();
  State& st = S();
  if (st.active.load()) throw std::logic_error("a virtual clock is installed already");
  st.startTick = startTick;
  st.startWall = startWall;
  st.now.store(startTick);
  st.running = 1;  // the installing thread
  const std::uint64_t gen = st.generation.load() + 1;
  st.generation.store(gen);
  t_participantGeneration = gen;
  st.active.store(true);
  WakeAllForClockChange();
}

void Uninstall() {
  KernelLock lock = LockKernel();
  State& st = S();
  if (!st.active.load()) return;
  st.lastVirtualNow = st.now.load();
  st.active.store(false);
  st.generation.store(st.generation.load() + 1);
  st.running = 0;
  t_participantGeneration = 0;
  WakeAllForClockChange();
}

void Advance(std::uint64_t ms) {
  KernelLock lock = LockKernel();
  State& st = S();
  if (!st.active.load()) return;
  st.now.store(st.now.load() + ms);
  WakeDue();
  MaybeAdvance();
}

bool BeginIdle() {
  KernelLock lock = LockKernel();
  if (!IsParticipant() || t_idleScopeGeneration != 0) return false;
  t_idleScopeGeneration = S().generation.load();
  --S().running;
  MaybeAdvance();
  return true;
}

void EndIdle() {
  KernelLock lock = LockKernel();
  if (t_idleScopeGeneration != 0 && t_idleScopeGeneration == S().generation.load()) ++S().running;
  t_idleScopeGeneration = 0;
}

}  // namespace vt

}  // namespace plat::sched
