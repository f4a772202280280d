#include "kvcomml/at/ObjectCounters.h"

#include "commserver/frameworklib/Monitor.h"
#include "platform/clock/Clock.h"

namespace kvcomml {

namespace {

struct ObjectIdCounterSlot {
  System::Threading::CMonitor monitor;
  std::uint32_t value = 0;
};

ObjectIdCounterSlot& CounterSlot(ObjectCounter counter) {
  static ObjectIdCounterSlot slots[3];
  return slots[static_cast<int>(counter)];
}

}  // namespace

std::uint32_t NextObjectId(ObjectCounter counter) {
  ObjectIdCounterSlot& slot = CounterSlot(counter);
  System::Threading::CMonitorLock lock(slot.monitor);
  if (slot.value == 0) slot.value = plat::TickCount();
  slot.value += 1;
  return slot.value;
}

}  // namespace kvcomml
