/*
 * Carries out waits on one or several objects under the kernel lock. WaitMultiple() checks the
 * arguments and builds a WaitRequest on its own stack; WaitLocked() tries to take the objects at
 * once, and otherwise queues the request on each of them and blocks. The wait then ends in one of
 * two ways: Notify(), running on the thread that changed an object, takes the objects and fills in
 * the result, or the woken waiter succeeds itself or runs out of time. The request must be off all
 * queues before its stack frame goes.
 */
#include "platform/sync/Wait.h"

#include <algorithm>
#include <vector>

#include "platform/clock/BlockAnyDescriptor.h"
#include "platform/clock/Clock.h"
#include "platform/sync/ForkSafety.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/WaitEngine.h"

namespace plat {

bool WaitEngine::IsPolled(const Waitable& object) {
  short events = 0;
  return object.PollIntervalMs() > 0 || object.PollDescriptor(events) >= 0;
}

// A refusal only moves the search on: with object 0 not signalled, 1 refusing and 2 taken, the
// result is kWaitObject0 + 2.
std::optional<WaitResult> WaitEngine::TryAny(WaitRequest& r) {
  for (std::size_t i = 0; i < r.objects.size(); ++i) {
    Waitable& o = *r.objects[i];
    if (!o.IsSignaled(r.tid)) continue;
    switch (o.Acquire(r.tid)) {
      case Waitable::Acquired::Yes: return kWaitObject0 + static_cast<WaitResult>(i);
      case Waitable::Acquired::Abandoned: return kWaitAbandoned0 + static_cast<WaitResult>(i);
      case Waitable::Acquired::No: break;
    }
  }
  return std::nullopt;
}

std::optional<WaitResult> WaitEngine::TryAll(WaitRequest& r) {
  for (Waitable* o : r.objects)
    if (!o->IsSignaled(r.tid)) return std::nullopt;
  // Polled objects can still refuse; take them first and give them back if
  // one does. The others cannot refuse while the kernel lock is held.
  std::vector<Waitable*> taken;
  std::optional<std::size_t> abandoned;
  auto take = [&](std::size_t i) {
    const Waitable::Acquired a = r.objects[i]->Acquire(r.tid);
    // Polled objects are taken ahead of the others, so indices do not arrive in order: if 3 is
    // abandoned and then 1, 1 must win.
    if (a == Waitable::Acquired::Abandoned && (!abandoned || i < *abandoned)) abandoned = i;
    return a != Waitable::Acquired::No;
  };
  for (std::size_t i = 0; i < r.objects.size(); ++i) {
    if (!IsPolled(*r.objects[i])) continue;
    if (!take(i)) {
      for (Waitable* o : taken) o->Unacquire(r.tid);
      return std::nullopt;
    }
    taken.push_back(r.objects[i]);
  }
  for (std::size_t i = 0; i < r.objects.size(); ++i)
    if (!IsPolled(*r.objects[i])) (void)take(i);
  // The result names one object: the lowest abandoned one.
  if (abandoned) return kWaitAbandoned0 + static_cast<WaitResult>(*abandoned);
  return kWaitObject0;
}

std::optional<WaitResult> WaitEngine::TrySatisfy(WaitRequest& r) { return r.waitAll ? TryAll(r) : TryAny(r); }

namespace {
WaitRequest* g_queued = nullptr;  // kernel lock
}

void WaitEngine::Enqueue(WaitRequest& r) {
  for (Waitable* o : r.objects) o->waiters_.push_back(&r);
  r.prevQueued = nullptr;
  r.nextQueued = g_queued;
  if (g_queued) g_queued->prevQueued = &r;
  g_queued = &r;
}

// std::erase removes every matching entry, so an object listed twice in a wait for any keeps no
// pointer to the finished request.
void WaitEngine::Dequeue(WaitRequest& r) {
  for (Waitable* o : r.objects) std::erase(o->waiters_, &r);
  if (r.prevQueued) r.prevQueued->nextQueued = r.nextQueued;
  else if (g_queued == &r) g_queued = r.nextQueued;
  if (r.nextQueued) r.nextQueued->prevQueued = r.prevQueued;
  r.prevQueued = r.nextQueued = nullptr;
}

// Each Dequeue() of the head moves g_queued to the next request, which ends the loop.
void WaitEngine::ForgetAllQueued() {
  while (g_queued) Dequeue(*g_queued);
}

void WaitEngine::Notify(Waitable& object) {
  if (object.waiters_.empty()) return;
  const std::vector<WaitRequest*> queued = object.waiters_;  // completing one dequeues it
  for (WaitRequest* r : queued) {
    // A request can be in the copied list twice, when a wait for any names the same object twice.
    // Without this check a semaphore would lose two units to one wait.
    if (r->result) continue;
    std::optional<WaitResult> result = TrySatisfy(*r);
    if (!result) continue;
    r->result = result;
    Dequeue(*r);
    r->slot.Wake();
  }
}

namespace {

bool ValidArguments(std::span<Waitable* const> objects, bool waitAll) {
  if (objects.empty() || objects.size() > kMaxWaitObjects) return false;
  if (std::find(objects.begin(), objects.end(), nullptr) != objects.end()) return false;
  // A wait for any stops at the first object taken, so duplicates do no harm there. In a wait for
  // all, a semaphore with one unit left would pass both checks and then be taken twice.
  if (!waitAll) return true;
  // Sorting brings equal pointers together; it works on a copy because the caller's order gives
  // the result its index.
  std::vector<Waitable*> sorted(objects.begin(), objects.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

struct PollPlan {
  std::uint32_t intervalMs = 0;
  std::vector<pollfd> fds;
};

PollPlan PlanPolling(std::span<Waitable* const> objects) {
  PollPlan plan;
  for (Waitable* o : objects) {
    const std::uint32_t interval = WaitEngine::PollIntervalOf(*o);
    // The shortest interval serves all objects, and 0 means none asked for one: intervals 50, 0
    // and 20 give 20.
    if (interval > 0) plan.intervalMs = plan.intervalMs ? std::min(plan.intervalMs, interval) : interval;
    short events = 0;
    const int fd = WaitEngine::DescriptorOf(*o, events);
    if (fd >= 0) plan.fds.push_back(pollfd{fd, events, 0});
  }
  return plan;
}

WaitResult WaitLocked(sched::KernelLock& lock, WaitRequest& request, std::uint32_t timeoutMs) {
  if (std::optional<WaitResult> now = WaitEngine::TrySatisfy(request)) return *now;
  if (timeoutMs == 0) return kWaitTimeout;
  // Set once before the loop, so a wake-up that satisfies nothing does not start the time-out
  // afresh.
  sched::Deadline deadline = sched::DeadlineAfter(timeoutMs);
  PollPlan plan = PlanPolling(request.objects);
  // The lock has been held since the failed attempt above, so no notified change can slip in
  // between that check and the queueing.
  WaitEngine::Enqueue(request);
  for (;;) {
    const sched::BlockResult blocked =
        request.waitAll ? sched::Block(lock, request.slot, deadline, plan.intervalMs, plan.fds)
                        : sched::BlockAnyDescriptor(lock, request.slot, deadline, plan.intervalMs, plan.fds);
    // This must come before the next attempt: the signaller has already taken the objects for this
    // thread, and trying again would take them twice.
    if (request.result) return *request.result;  // completed by a signaller (already dequeued)
    // Polled objects send no notification, so the waiter checks them itself after each wake-up.
    // Doing so before looking at the time-out still takes an object that became free at the last
    // moment.
    if (std::optional<WaitResult> now = WaitEngine::TrySatisfy(request)) {
      WaitEngine::Dequeue(request);
      return *now;
    }
    if (blocked == sched::BlockResult::TimedOut) {
      WaitEngine::Dequeue(request);
      return kWaitTimeout;
    }
  }
}

}  // namespace

WaitResult WaitMultiple(std::span<Waitable* const> objects, bool waitAll, std::uint32_t timeoutMs) {
  if (!ValidArguments(objects, waitAll)) {
    SetLastError(err::InvalidParameter);
    return kWaitFailed;
  }
  ForkSafety::Install();
  WaitRequest request(objects, waitAll, CurrentThreadId());
  WaitResult result;
  {
    sched::KernelLock lock = sched::LockKernel();
    result = WaitLocked(lock, request, timeoutMs);
  }
  // Any result left here except a time-out may have made this thread the owner of a mutex, which
  // has to be abandoned if the thread ends holding it. The call stands outside the block above, so
  // the kernel lock is already released.
  if (result != kWaitTimeout) Mutex::WatchThreadExit();
  return result;
}

WaitResult WaitOne(Waitable& object, std::uint32_t timeoutMs) {
  Waitable* one[] = {&object};
  return WaitMultiple(one, false, timeoutMs);
}

WaitResult WaitAny(std::span<Waitable* const> objects, std::uint32_t timeoutMs) {
  return WaitMultiple(objects, false, timeoutMs);
}

WaitResult WaitAll(std::span<Waitable* const> objects, std::uint32_t timeoutMs) {
  return WaitMultiple(objects, true, timeoutMs);
}

}  // namespace plat
