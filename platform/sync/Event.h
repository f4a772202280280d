#pragma once
// Auto-reset and manual-reset events.
//
// A manual-reset event stays set until Reset(): every wait on it succeeds
// meanwhile. An auto-reset event releases exactly one waiter per Set() and is
// reset by the wait it satisfies (a wait for all takes it only together with
// its other objects). Pulse() releases the waiters that can be satisfied at
// that moment (one for an auto-reset event, all for a manual-reset one) and
// leaves the event reset; with nobody waiting it only resets.
//
// No call fails.
#include "platform/sync/Waitable.h"

namespace plat {

enum class EventReset { Auto, Manual };

class Event : public Waitable {
 public:
  explicit Event(EventReset reset, bool initiallySet = false);

  void Set();
  void Reset();
  void Pulse();

  [[nodiscard]] bool IsSet() const;
  [[nodiscard]] EventReset reset() const noexcept { return reset_; }

 protected:
  bool IsSignaled(ThreadId tid) const override;
  Acquired Acquire(ThreadId tid) override;

 private:
  const EventReset reset_;
  bool set_;
};

}  // namespace plat
