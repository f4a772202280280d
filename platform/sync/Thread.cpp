#include "platform/sync/Thread.h"

#include <pthread.h>

#include <future>

#include "platform/core/Errors.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Wait.h"

namespace plat {

Thread::~Thread() {
  if (!started_) return;
  if (!detached_ && id() == CurrentThreadId()) Detach();  // the body destroys its own object
  if (detached_) {
    sched::KernelLock lock = LockKernel();
    link_->owner = nullptr;
    return;
  }
  RequestStop();
  (void)Join(kInfinite);
}

bool Thread::Start(Body body, std::string name) {
  if (started_ || !body) {
    SetLastError(started_ ? err::InvalidFunction : err::InvalidParameter);
    return false;
  }
  const sched::ParticipantTicket ticket = sched::AdmitParticipant();
  // Start() returns once the thread runs and has its id, as callers read
  // the id right away.
  std::promise<void> idPromise;
  std::future<void> idFuture = idPromise.get_future();
  try {
    thread_ = std::thread([link = link_, stop = stop_, body = std::move(body), name = std::move(name), ticket,
                           idPromise = std::move(idPromise)]() mutable noexcept {
      sched::EnterParticipant(ticket);
      if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      {
        sched::KernelLock lock = LockKernel();
        link->owner->id_ = CurrentThreadId();  // Start() still waits: the owner is there
      }
      idPromise.set_value();
      Run(link, std::move(body), std::move(stop));
    });
  } catch (const std::system_error&) {
    sched::CancelParticipant(ticket);
    SetLastError(err::NotEnoughMemory);
    return false;
  }
  idFuture.get();
  started_ = true;
  return true;
}

void Thread::Run(const std::shared_ptr<Link>& link, Body body, StopToken stop) noexcept {
  const std::uint32_t code = body(std::move(stop));
  sched::KernelLock lock = LockKernel();
  // In one hold of the lock: what it owns is abandoned, it counts as ended,
  // its waiters are released (and running), and only then it stops taking
  // part in virtual time.
  Mutex::AbandonAllOwnedBy(CurrentThreadId());
  if (Thread* owner = link->owner) {
    owner->exitCode_ = code;
    owner->ended_ = true;
    owner->NotifyLocked();
  }
  sched::LeaveParticipant(lock);
}

void Thread::Detach() {
  std::lock_guard<std::mutex> guard(joinMutex_);
  if (!thread_.joinable()) return;
  thread_.detach();
  detached_ = true;
}

void Thread::RequestStop() { stop_.RequestStop(); }

bool Thread::Join(std::uint32_t timeoutMs) {
  if (!started_) return true;
  if (id() == CurrentThreadId()) {
    SetLastError(err::InvalidFunction);  // it would wait for itself forever
    return false;
  }
  if (WaitOne(*this, timeoutMs) != kWaitObject0) return false;
  std::lock_guard<std::mutex> guard(joinMutex_);
  if (thread_.joinable()) thread_.join();
  return true;
}

bool Thread::Ended() const {
  sched::KernelLock lock = LockKernel();
  return ended_;
}

ThreadId Thread::id() const {
  sched::KernelLock lock = LockKernel();
  return id_;
}

std::optional<std::uint32_t> Thread::ExitCode() const {
  sched::KernelLock lock = LockKernel();
  if (!ended_) return std::nullopt;
  return exitCode_;
}

bool Thread::IsSignaled(ThreadId) const { return ended_; }

Waitable::Acquired Thread::Acquire(ThreadId) { return Acquired::Yes; }

}  // namespace plat
