#pragma once
// What each owner-drawn pane of the phone manager's status bar shows: its
// icon (a picture of bitmap 172, -1 for none), its text, and whether the
// text is left-aligned (centred otherwise). A pure function of the values
// the bar holds, the document's current tab and the device's capabilities,
// so that every row of the pane table is tested without a window.
//
// Values: every counter is -1 while unknown; the flags are 0 or 1. The
// setters of CMainStatusBar keep the values in the ranges drawn here
// (battery -1 or 0..100, signal -1 or 0..5, used counts not above totals).
#include <string>

namespace dravinsel {

// Pane ids of the status bar, in the order they follow the prompt pane.
namespace statuspane {
inline constexpr unsigned kFirstMemory = 0xE708;   // SIM memory, events, tasks, calls
inline constexpr unsigned kSecondMemory = 0xE709;  // phone memory, computer-only items, missed calls
inline constexpr unsigned kVCard = 0xE70D;
inline constexpr unsigned kBattery = 0xE70A;
inline constexpr unsigned kSignal = 0xE70B;
}  // namespace statuspane

// Pictures of bitmap 172 used by the bar (and by the tabs).
namespace statusicon {
inline constexpr int kChargingFull = 0;
inline constexpr int kCharging = 1;
inline constexpr int kBatteryFirst = 2;  // 86..100, then 61..85, 41..60, 16..40, 0..15
inline constexpr int kSignalFirst = 7;   // level 0; level n is 7 + n
inline constexpr int kSimMemory = 13;
inline constexpr int kPhoneMemory = 14;  // also: registered, signal unknown
inline constexpr int kNotRegistered = 15;
inline constexpr int kCalls = 25;
inline constexpr int kMissedCalls = 26;
inline constexpr int kVCardMemory = 30;
inline constexpr int kEvents = 31;
inline constexpr int kTasks = 32;
inline constexpr int kVCardNone = 33;
inline constexpr int kComputerOnly = 34;
}  // namespace statusicon

struct StatusValues {
  int registered = 0;
  int charging = 0;
  int battery = -1;
  int signal = -1;
  int connected = 0;
  int simTotal = -1, simUsed = -1;
  int phoneTotal = -1, phoneUsed = -1;
  int callCount = -1, missedCount = -1, callTotal = -1;
  int vcardUsed = -1, vcardTotal = -1;
  int eventCount = -1, eventCapacity = -1, eventComputerOnly = -1;
  int taskCount = -1, taskCapacity = -1, taskComputerOnly = -1;
};

// What the device offers, as the panes ask it.
struct StatusCaps {
  bool events = false;         // IsVEventEnabled
  bool tasks = false;          // IsVTodoEnabled
  bool incomingCalls = false;  // the INCOMING_CALL_ENABLED flag
};

struct PaneContent {
  int icon = -1;
  std::string text;
  bool leftAligned = false;
  friend bool operator==(const PaneContent&, const PaneContent&) = default;
};

// `tab`: the document's current tab, 0 address book, 1 received, 2 sent,
// 3 events, 4 tasks, 5 incoming calls, 6 outgoing calls.
[[nodiscard]] PaneContent StatusPaneContent(unsigned pane, int tab, const StatusValues& values, const StatusCaps& caps);

}  // namespace dravinsel
