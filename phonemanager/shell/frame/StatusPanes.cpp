/*
 * Turns the counters and flags of StatusValues into the icon, text and alignment of one status bar
 * pane. StatusPaneContent picks a helper by pane id; the two memory helpers then choose by tab and
 * device capability. A negative counter means unknown and shortens or blanks the content, and an
 * unlisted pane id gives an empty pane.
 */
#include "phonemanager/shell/frame/StatusPanes.h"

#include <string>

namespace dravinsel {
namespace {

std::string Pair(int a, int b) { return std::to_string(a) + "/" + std::to_string(b); }

// Events or tasks on the first pane: the count and, when known, the capacity.
PaneContent CalendarCount(int count, int capacity, int icon) {
  // An unknown count keeps the icon and leaves the text empty. An unknown capacity leaves the bare
  // count: 12 of 100 reads "12/100", 12 of unknown reads "12".
  PaneContent pane{icon, {}, true};
  if (count < 0) return pane;
  pane.text = capacity < 0 ? std::to_string(count) : Pair(count, capacity);
  return pane;
}

PaneContent StatusPanesCalls(const StatusValues& v, bool missed, bool leftAligned) {
  const int count = missed ? v.missedCount : v.callCount;
  if (count < 0 || v.callTotal < 0) return {-1, {}, leftAligned};
  return {missed ? statusicon::kMissedCalls : statusicon::kCalls, Pair(count, v.callTotal), leftAligned};
}

PaneContent FirstMemory(int tab, const StatusValues& v, const StatusCaps& caps) {
  if (tab >= 0 && tab <= 2) {
    if (v.simUsed < 0 || v.simTotal < 0) return {};
    return {statusicon::kSimMemory, Pair(v.simUsed, v.simTotal), false};
  }
  if (tab == 3 && caps.events) return CalendarCount(v.eventCount, v.eventCapacity, statusicon::kEvents);
  if (tab == 4 && caps.tasks) return CalendarCount(v.taskCount, v.taskCapacity, statusicon::kTasks);
  // Tabs 3 and 4 get here when the device lacks their calendar feature, and the calls then take
  // the pane as they do on tabs 5 and 6.
  if (tab >= 3 && tab <= 6 && caps.incomingCalls) return StatusPanesCalls(v, false, true);
  return {-1, {}, tab >= 3 && tab <= 6};
}

PaneContent SecondMemory(int tab, const StatusValues& v, const StatusCaps& caps) {
  if (tab >= 0 && tab <= 2) {
    // A used count of 0 empties this pane, whereas the SIM pane shows it as "0/250".
    if (v.phoneUsed < 1 || v.phoneTotal < 1) return {};
    return {statusicon::kPhoneMemory, Pair(v.phoneUsed, v.phoneTotal), false};
  }
  const bool calendarTab = (tab == 3 && caps.events) || (tab == 4 && caps.tasks);
  if (calendarTab) {
    const int computerOnly = tab == 3 ? v.eventComputerOnly : v.taskComputerOnly;
    return {statusicon::kComputerOnly, computerOnly < 0 ? std::string() : std::to_string(computerOnly), true};
  }
  if ((tab == 3 || tab == 4) && caps.incomingCalls) return StatusPanesCalls(v, true, true);
  if (tab == 5 || tab == 6) return StatusPanesCalls(v, true, true);
  return {-1, {}, tab >= 3 && tab <= 6};
}

PaneContent VCard(int tab, const StatusValues& v) {
  if (tab != 0 || v.vcardUsed < 0) return {statusicon::kVCardNone, {}, false};
  if (v.vcardTotal < 0) return {statusicon::kVCardMemory, std::to_string(v.vcardUsed), true};
  return {statusicon::kVCardMemory, Pair(v.vcardUsed, v.vcardTotal), false};
}

PaneContent Battery(const StatusValues& v) {
  if (v.battery < 0) return {};
  int icon = 0;
  // Charging outranks the level bands, whose lower bounds are exclusive: 86 falls in the first
  // band, 85 in the second.
  if (v.charging != 0) {
    icon = v.battery < 100 ? statusicon::kCharging : statusicon::kChargingFull;
  } else if (v.battery > 85) {
    icon = statusicon::kBatteryFirst;
  } else if (v.battery > 60) {
    icon = statusicon::kBatteryFirst + 1;
  } else if (v.battery > 40) {
    icon = statusicon::kBatteryFirst + 2;
  } else if (v.battery > 15) {
    icon = statusicon::kBatteryFirst + 3;
  } else {
    icon = statusicon::kBatteryFirst + 4;
  }
  return {icon, std::to_string(v.battery) + "%", false};
}

PaneContent Signal(const StatusValues& v) {
  // The order matters: without a connection the pane is empty whatever the other values say, and a
  // negative level is caught before it is added to the first icon. Level 5 gives picture 12.
  if (v.connected == 0) return {};
  if (v.registered == 0) return {statusicon::kNotRegistered, {}, false};
  if (v.signal < 0) return {statusicon::kPhoneMemory, {}, false};
  return {statusicon::kSignalFirst + v.signal, {}, false};
}

}  // namespace

PaneContent StatusPaneContent(unsigned pane, int tab, const StatusValues& values, const StatusCaps& caps) {
  switch (pane) {
    case statuspane::kFirstMemory: return FirstMemory(tab, values, caps);
    case statuspane::kSecondMemory: return SecondMemory(tab, values, caps);
    case statuspane::kVCard: return VCard(tab, values);
    case statuspane::kBattery: return Battery(values);
    case statuspane::kSignal: return Signal(values);
    default: return {};
  }
}

}  // namespace dravinsel
