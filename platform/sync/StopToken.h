#pragma once
// The cooperative stop of a plat::Thread, as the running code sees it.
//
// A stop request sets a manual-reset event. The thread checks
// StopRequested() between steps, waits on StopEvent() together with its
// other objects (WaitAny({&token.StopEvent(), &work}, timeout)), or sleeps
// with WaitForStop(ms), a sleep that a stop request ends early. Nothing ever
// ends a thread by force: a thread that ignores its token keeps its owner
// waiting in Join().
//
// A token stops only when RequestStop() is called on it or on a copy (the
// owning Thread does that); a default-constructed one that nobody stops
// never does. Copies share the state, which lives as long as any copy.
#include <cstdint>
#include <memory>

#include "platform/sync/Event.h"

namespace plat {

class StopToken {
 public:
  StopToken();

  [[nodiscard]] bool StopRequested() const;
  [[nodiscard]] Event& StopEvent() const noexcept { return *event_; }
  // Waits up to `ms` (kInfinite: without end) for a stop request; true when
  // one was made, false when the time passed.
  [[nodiscard]] bool WaitForStop(std::uint32_t ms) const;

  // Sets the event; the owning Thread calls it.
  void RequestStop() const;

 private:
  std::shared_ptr<Event> event_;
};

}  // namespace plat
