#pragma once
// A thread that runs a callable with a StopToken and is stopped cooperatively.
//
//   plat::Thread poller([this](plat::StopToken stop) {
//     while (!stop.WaitForStop(period_)) Poll();
//   }, "poller");
//   ...
//   poller.RequestStop();
//   if (!poller.Join(5000)) Trace("poller does not stop");
//
// The body may take a StopToken or nothing, and return void or an integer
// (the exit code; void counts as 0). A Thread is itself waitable: it is
// signalled, like a manual-reset event, once the body has returned, so
// WaitAll()/WaitAny() on many threads at once works (up to kMaxWaitObjects).
// Under the virtual clock every Thread is a participant (VirtualClock.h).
//
// When the body returns, the mutexes the thread still owns are abandoned
// before the thread counts as ended, so a waiter that saw the end sees them
// abandoned too.
//
// Failure modes: Start() returns false when the thread is already started
// (err::InvalidFunction) or the system cannot create a thread (err::NotEnoughMemory).
// Join() returns false when the time-out passes first; the thread keeps
// running and may be joined again. An exception that escapes the body ends
// the process (std::terminate), as an uncaught exception in any thread does.
// The destructor requests a stop and joins without time-out: a thread is
// never killed, and never left running behind its owner unless the owner
// chose so with Detach() (for a thread that does not stop within its grace
// time: it runs on alone, and whatever it uses must stay alive). The
// constructor that takes a body throws std::system_error when the thread
// cannot be created.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/sync/StopToken.h"
#include "platform/sync/Waitable.h"

namespace plat {

class Thread : public Waitable {
 public:
  using Body = std::function<std::uint32_t(StopToken)>;

  Thread() = default;
  template <class F>
  explicit Thread(F&& body, std::string name = {}) {
    if (!Start(std::forward<F>(body), std::move(name))) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "plat::Thread");
  }
  ~Thread() override;

  [[nodiscard]] bool Start(Body body, std::string name = {});
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Body>)
  [[nodiscard]] bool Start(F&& body, std::string name = {}) {
    return Start(Adapt(std::forward<F>(body)), std::move(name));
  }

  void RequestStop();
  // true once the body has returned and the system thread is reclaimed.
  [[nodiscard]] bool Join(std::uint32_t timeoutMs = kInfinite);
  // Lets the thread run on by itself: this object no longer joins it and may
  // be destroyed at once. While the object lives, it still reports the end.
  void Detach();

  [[nodiscard]] bool Started() const noexcept { return started_; }
  [[nodiscard]] bool Ended() const;
  // The thread's id from Start() on (0 before).
  [[nodiscard]] ThreadId id() const;
  // The body's result once it returned.
  [[nodiscard]] std::optional<std::uint32_t> ExitCode() const;
  [[nodiscard]] const StopToken& stopToken() const noexcept { return stop_; }

 protected:
  bool IsSignaled(ThreadId tid) const override;
  Acquired Acquire(ThreadId tid) override;

 private:
  template <class F>
  static Body Adapt(F&& f) {
    using Fn = std::decay_t<F>;
    if constexpr (std::is_invocable_v<Fn&, StopToken>) {
      using R = std::invoke_result_t<Fn&, StopToken>;
      if constexpr (std::is_void_v<R>) {
        return [fn = Fn(std::forward<F>(f))](StopToken t) mutable -> std::uint32_t { fn(std::move(t)); return 0; };
      } else {
        return [fn = Fn(std::forward<F>(f))](StopToken t) mutable -> std::uint32_t { return static_cast<std::uint32_t>(fn(std::move(t))); };
      }
    } else {
      static_assert(std::is_invocable_v<Fn&>, "a Thread body takes a StopToken or nothing");
      using R = std::invoke_result_t<Fn&>;
      if constexpr (std::is_void_v<R>) {
        return [fn = Fn(std::forward<F>(f))](StopToken) mutable -> std::uint32_t { fn(); return 0; };
      } else {
        return [fn = Fn(std::forward<F>(f))](StopToken) mutable -> std::uint32_t { return static_cast<std::uint32_t>(fn()); };
      }
    }
  }
  // What the running thread shares with its Thread object: the object, or
  // null once a detached object went away (kernel lock).
  struct Link {
    Thread* owner = nullptr;
  };
  static void Run(const std::shared_ptr<Link>& link, Body body, StopToken stop) noexcept;

  StopToken stop_;
  std::shared_ptr<Link> link_ = std::make_shared<Link>(Link{this});
  std::mutex joinMutex_;
  std::thread thread_;
  bool started_ = false;
  bool detached_ = false;
  bool ended_ = false;  // kernel lock
  ThreadId id_ = 0;     // kernel lock
  std::uint32_t exitCode_ = 0;
};

}  // namespace plat
