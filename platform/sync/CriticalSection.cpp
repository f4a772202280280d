#include "platform/sync/CriticalSection.h"

#include <stdexcept>

#include "platform/clock/Clock.h"
#include "platform/sync/Wait.h"

namespace plat {

void CriticalSection::Enter() {
  // An abandoned section is taken over like a free one.
  (void)WaitOne(mutex_, kInfinite);
}

bool CriticalSection::TryEnter() { return WaitOne(mutex_, 0) != kWaitTimeout; }

void CriticalSection::Leave() {
  if (!mutex_.Release()) throw std::logic_error("CriticalSection left by a thread that does not hold it");
}

}  // namespace plat
