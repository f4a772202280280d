#pragma once
// What the renderers share: holding a buffer until its time has come on the
// graph clock, and letting go of it at once when the graph pauses, flushes
// or stops.
#include <atomic>

#include "platform/clock/Clock.h"
#include "platform/media/FilterBase.h"
#include "platform/sync/Event.h"
#include "platform/sync/Wait.h"

namespace plat {

class PresentationGate {
 public:
  // Blocks while `filter` is paused and until stream time `at` (-1: now)
  // while it runs; false when a flush or a stop came first.
  bool WaitFor(const BaseFilter& filter, ReferenceTime at) {
    for (;;) {
      if (flushing_ || stopping_ || filter.state() == State_Stopped) return false;
      if (filter.state() == State_Paused) {
        (void)WaitOne(changed_, kInfinite);
        continue;
      }
      ComPtr<IReferenceClock> graphClock = filter.clock();
      if (at < 0 || !graphClock) return true;
      if (WaitForClock(graphClock.Get(), filter.streamStart() + at, changed_)) {
        if (flushing_ || stopping_ || filter.state() != State_Running) continue;
        return true;
      }
    }
  }
  // The end of the last buffer presented, so that the end of the stream
  // waits for it.
  void Presented(ReferenceTime stop) { lastStop_ = stop; }
  // The end of the stream has come when the last buffer's end time has.
  bool WaitForEnd(const BaseFilter& filter) { return WaitFor(filter, lastStop_.load()); }
  // The state changed: a waiting buffer looks again.
  void Wake() { changed_.Set(); }
  void BeginFlush() {
    flushing_ = true;
    changed_.Set();
  }
  void EndFlush() {
    flushing_ = false;
    lastStop_ = 0;
  }
  void Starting() {
    stopping_ = false;
    flushing_ = false;
    lastStop_ = 0;
  }
  void Stopping() {
    stopping_ = true;
    changed_.Set();
  }

 private:
  Event changed_{EventReset::Auto};
  std::atomic<bool> flushing_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<ReferenceTime> lastStop_{0};
};

}  // namespace plat
