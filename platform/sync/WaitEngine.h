#pragma once
// Internal to the sync area: the machinery behind Wait.h and
// Waitable::NotifyLocked(). A WaitRequest is one thread's wait, queued on
// every object it waits for; whoever changes an object's state completes the
// requests it can, under the kernel lock, on behalf of their threads.
#include <optional>
#include <span>
#include <vector>

#include "platform/clock/Scheduler.h"
#include "platform/sync/Wait.h"

namespace plat {

class WaitRequest {
 public:
  WaitRequest(std::span<Waitable* const> objects, bool waitAll, ThreadId tid)
      : objects(objects), waitAll(waitAll), tid(tid) {}

  const std::span<Waitable* const> objects;
  const bool waitAll;
  const ThreadId tid;
  std::optional<WaitResult> result;  // set once the wait is complete
  sched::WaitSlot slot;
  WaitRequest* prevQueued = nullptr;  // every queued request, for a forked child
  WaitRequest* nextQueued = nullptr;
};

class WaitEngine {
 public:
  // Kernel lock held: takes what the request waits for, if it can now.
  [[nodiscard]] static std::optional<WaitResult> TrySatisfy(WaitRequest& request);
  static void Enqueue(WaitRequest& request);
  static void Dequeue(WaitRequest& request);
  // Kernel lock held: completes the requests queued on `object` that can be.
  static void Notify(Waitable& object);
  [[nodiscard]] static bool HasWaiters(const Waitable& object) { return !object.waiters_.empty(); }
  // Kernel lock held, in a forked child: dequeues the waits of the threads
  // that did not come along (all of them: the forking thread waits for none).
  static void ForgetAllQueued();

  // Pieces of the wait that need Waitable's protected members.
  [[nodiscard]] static std::uint32_t PollIntervalOf(const Waitable& object) { return object.PollIntervalMs(); }
  [[nodiscard]] static int DescriptorOf(const Waitable& object, short& events) { return object.PollDescriptor(events); }

 private:
  static std::optional<WaitResult> TryAny(WaitRequest& request);
  static std::optional<WaitResult> TryAll(WaitRequest& request);
  static bool IsPolled(const Waitable& object);
};

}  // namespace plat
