// The status bar's panes: what each shows per tab and value (a table over
// the pane rules), and what the setters keep of the values they are given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "phonemanager/shell/frame/MainStatusBar.h"
#include "phonemanager/shell/frame/StatusPanes.h"
#include "platform/ui/MessagePump.h"

namespace dravinsel {
namespace {

using namespace statuspane;
using namespace statusicon;

// Checks the status bar at two levels. Table rows call StatusPaneContent directly with a pane,
// tab, values and capabilities, so they need no widget. The fixture further down creates a
// CMainStatusBar, feeds it through its setters and reads it back with Content(), which covers the
// clamping and stored state the table does not reach. The bar gets the current tab from a
// callback, so a test switches tabs by assigning tab_. The steps of that test build on one
// another: a later check may read what an earlier setter stored.
struct PaneCase {
  const char* name;
  unsigned pane;
  int tab;
  StatusValues values;
  StatusCaps caps;
  PaneContent expected;
};

// Fields that set leaves alone keep their defaults, which the pane rules treat as unknown:
// simTotal = 50 alone expects an empty pane, because simUsed was not given. A count of 0 therefore
// has to be set explicitly.
StatusValues Values(std::function<void(StatusValues&)> set) {
  StatusValues v;
  set(v);
  return v;
}

class StatusPaneTable : public ::testing::TestWithParam<PaneCase> {};

TEST_P(StatusPaneTable, ShowsWhatThePaneRulesSay) {
  const PaneCase& c = GetParam();
  EXPECT_EQ(StatusPaneContent(c.pane, c.tab, c.values, c.caps), c.expected) << c.name;
}

const StatusCaps kNone{};
// The flags decide what a shared tab number means: with the first two set, tab 3 shows events and
// tab 4 tasks; with just the third set, as in kCallCaps, tab 3 shows calls.
const StatusCaps kCalendarCaps{true, true, false};
const StatusCaps kCallCaps{false, false, true};

// Neighbouring rows pin the edges: battery 86 still has the kBatteryFirst icon and 85 the next
// one; a SIM count of 0 prints "0/100", while a phone count of 0 leaves its pane empty.
INSTANTIATE_TEST_SUITE_P(
    Panes, StatusPaneTable,
    ::testing::Values(
        PaneCase{"sim known", kFirstMemory, 0, Values([](auto& v) { v.simUsed = 3, v.simTotal = 50; }), kNone, {kSimMemory, "3/50", false}},
        PaneCase{"sim empty shows 0", kFirstMemory, 1, Values([](auto& v) { v.simUsed = 0, v.simTotal = 100; }), kNone, {kSimMemory, "0/100", false}},
        PaneCase{"sim unknown", kFirstMemory, 2, Values([](auto& v) { v.simTotal = 50; }), kNone, {}},
        PaneCase{"phone needs one entry", kSecondMemory, 0, Values([](auto& v) { v.phoneUsed = 0, v.phoneTotal = 100; }), kNone, {}},
        PaneCase{"phone known", kSecondMemory, 2, Values([](auto& v) { v.phoneUsed = 7, v.phoneTotal = 100; }), kNone, {kPhoneMemory, "7/100", false}},
        PaneCase{"events with capacity", kFirstMemory, 3, Values([](auto& v) { v.eventCount = 4, v.eventCapacity = 200; }), kCalendarCaps, {kEvents, "4/200", true}},
        PaneCase{"events without capacity", kFirstMemory, 3, Values([](auto& v) { v.eventCount = 4; }), kCalendarCaps, {kEvents, "4", true}},
        PaneCase{"events unknown", kFirstMemory, 3, StatusValues{}, kCalendarCaps, {kEvents, "", true}},
        PaneCase{"tasks", kFirstMemory, 4, Values([](auto& v) { v.taskCount = 2, v.taskCapacity = 9; }), kCalendarCaps, {kTasks, "2/9", true}},
        PaneCase{"events computer only", kSecondMemory, 3, Values([](auto& v) { v.eventComputerOnly = 5; }), kCalendarCaps, {kComputerOnly, "5", true}},
        PaneCase{"calls beside absent calendar", kFirstMemory, 3, Values([](auto& v) { v.callCount = 8, v.callTotal = 10; }), kCallCaps, {kCalls, "8/10", true}},
        PaneCase{"missed calls tab 5", kSecondMemory, 5, Values([](auto& v) { v.missedCount = 2, v.callTotal = 10; }), kNone, {kMissedCalls, "2/10", true}},
        PaneCase{"calls unknown", kFirstMemory, 6, StatusValues{}, kCallCaps, {-1, "", true}},
        PaneCase{"vcard both", kVCard, 0, Values([](auto& v) { v.vcardUsed = 12, v.vcardTotal = 500; }), kNone, {kVCardMemory, "12/500", false}},
        PaneCase{"vcard used only", kVCard, 0, Values([](auto& v) { v.vcardUsed = 12; }), kNone, {kVCardMemory, "12", true}},
        PaneCase{"vcard unknown", kVCard, 0, StatusValues{}, kNone, {kVCardNone, "", false}},
        PaneCase{"vcard other tab", kVCard, 1, Values([](auto& v) { v.vcardUsed = 12, v.vcardTotal = 500; }), kNone, {kVCardNone, "", false}},
        PaneCase{"battery full", kBattery, 0, Values([](auto& v) { v.battery = 100; }), kNone, {kBatteryFirst, "100%", false}},
        PaneCase{"battery 86", kBattery, 0, Values([](auto& v) { v.battery = 86; }), kNone, {kBatteryFirst, "86%", false}},
        PaneCase{"battery 85", kBattery, 0, Values([](auto& v) { v.battery = 85; }), kNone, {kBatteryFirst + 1, "85%", false}},
        PaneCase{"battery 15", kBattery, 0, Values([](auto& v) { v.battery = 15; }), kNone, {kBatteryFirst + 4, "15%", false}},
        PaneCase{"charging full", kBattery, 0, Values([](auto& v) { v.battery = 100, v.charging = 1; }), kNone, {kChargingFull, "100%", false}},
        PaneCase{"charging", kBattery, 0, Values([](auto& v) { v.battery = 40, v.charging = 1; }), kNone, {kCharging, "40%", false}},
        PaneCase{"battery unknown", kBattery, 0, StatusValues{}, kNone, {}},
        PaneCase{"signal before a profile", kSignal, 0, Values([](auto& v) { v.registered = 1, v.signal = 4; }), kNone, {}},
        PaneCase{"not registered", kSignal, 0, Values([](auto& v) { v.connected = 1; }), kNone, {kNotRegistered, "", false}},
        PaneCase{"signal level", kSignal, 0, Values([](auto& v) { v.connected = 1, v.registered = 1, v.signal = 3; }), kNone, {kSignalFirst + 3, "", false}},
        PaneCase{"signal unknown", kSignal, 0, Values([](auto& v) { v.connected = 1, v.registered = 1; }), kNone, {kPhoneMemory, "", false}}),
    [](const auto& info) {
      std::string name = info.param.name;
      // gtest allows only letters, digits and underscores in these names and needs them unique:
      // "vcard used only" becomes vcard_used_only, so names differing in punctuation alone would
      // clash.
      for (char& ch : name) {
        // The cast matters because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)plat::ui::EnsureQtApplication();
    // Qt needs its application object before the first widget is made, hence the call above.
    parent_ = std::make_unique<QWidget>();
    // The tab callback reads tab_ through this on each call, so a later assignment takes effect
    // without telling the bar.
    bar_.Create(parent_.get(), [this] { return tab_; }, [] { return StatusCaps{}; });
  }

  int tab_ = 0;
  std::unique_ptr<QWidget> parent_;
  // Declared after parent_, so it is destroyed first, while the parent widget still exists.
  CMainStatusBar bar_;
};

TEST_F(StatusBarTest, SettersKeepTheirValuesInRange) {
  bar_.SetSIMCount(300, 250);
  EXPECT_EQ(bar_.Content(kFirstMemory).text, "250/250") << "used never above the total";
  // The whole call is dropped, not just the total: the used count stays 250 instead of becoming 5.
  bar_.SetSIMCount(5, -1);
  EXPECT_EQ(bar_.Content(kFirstMemory).text, "250/250") << "an unknown total is ignored";

  // Without a connection the signal pane stays empty even when registered, so this must precede
  // the kSignal checks.
  bar_.SetConnected(true);
  // Both readings are cut to their upper limit: battery 150 to 100, signal 9 to 5.
  bar_.SetPhoneState(1, 0, 150, 9);
  EXPECT_EQ(bar_.Content(kBattery), (PaneContent{kBatteryFirst, "100%", false}));
  EXPECT_EQ(bar_.Content(kSignal).icon, kSignalFirst + 5);
  // Negative readings become unknown instead of 0; registration stays 1, so the signal pane still
  // has an icon.
  bar_.SetPhoneState(1, 0, -7, -3);
  EXPECT_EQ(bar_.values().battery, -1);
  EXPECT_EQ(bar_.Content(kSignal).icon, kPhoneMemory) << "registered, level unknown";

  bar_.SetVCardCount(40, 30);
  EXPECT_EQ(bar_.Content(kVCard).text, "30/30");
  bar_.SetVCardCount(-5, 10);
  EXPECT_EQ(bar_.Content(kVCard).text, "30/30") << "a negative count other than -1, -1 is ignored";
  // The pair -1, -1 is the one negative input that takes effect: it clears the stored 30/30.
  bar_.SetVCardCount(-1, -1);
  EXPECT_EQ(bar_.Content(kVCard), (PaneContent{kVCardNone, "", false}));

  bar_.SetMissedCallCount(1, 4);
  // Replaces the total of 4 given with the missed calls, so the missed pane reads 1/6.
  bar_.SetCallCount(3, 6);
  tab_ = 5;
  EXPECT_EQ(bar_.Content(kSecondMemory).text, "1/6") << "the call total is shared";
}

}  // namespace
}  // namespace dravinsel
