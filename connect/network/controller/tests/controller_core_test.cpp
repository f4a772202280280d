// The controller's own small parts: its state told to the observers in the
// order they came, the dialog stack and the window brought to the front,
// the skin menu marks, the TAPI line it holds only when one opened, and
// the add-device wizard's diagnosis shown as dialog 154.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>

#include "connect/app/dialogs/DetectDiagDlg.h"
#include "connect/app/dialogs/StatusLineDlgs.h"
#include "connect/device/wizard/AddWizardBase.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "platform/tapi/TapiProvider.h"
#include "platform/ui/Menu.h"

namespace nuvgprs::controllertest {
namespace {

class ControllerCoreTest : public ControllerFixture {};

// Writes "name:state" entries into a vector that several observers share, so that one trail shows
// the order among them and not only within each. It keeps a reference to that vector, which must
// outlive it.
class StateTrail : public CUIObserver {
 public:
  StateTrail(std::vector<std::string>& trail, std::string name) : trail_(trail), name_(std::move(name)) {}
  // Reads the state from the subject when it is called, so an entry shows what the observer would
  // see at that moment, not a value passed along with the change.
  void OnUIStateChanged(CUISubject* subject) override {
    trail_.push_back(name_ + ":" + std::to_string(subject->GetState()));
  }

 private:
  std::vector<std::string>& trail_;
  std::string name_;
};

TEST_F(ControllerCoreTest, EveryStateChangeReachesTheObserversInTheirOrder) {
  std::vector<std::string> trail;
  StateTrail frame(trail, "frame");
  StateTrail skinned(trail, "skinned");
  Controller().AddObserver(&frame);
  Controller().AddObserver(&skinned);
  Controller().SetState(CGPRSUI::kStateBusy);
  Controller().SetState(CGPRSUI::kStateConnected);
  // Two changes told to two observers give four entries, grouped by change and not by observer:
  // both hear of 16 (busy) before either hears of 2 (connected).
  EXPECT_EQ(trail, (std::vector<std::string>{"frame:16", "skinned:16", "frame:2", "skinned:2"}));
  EXPECT_EQ(Controller().StateValue(), CGPRSUI::kStateConnected);
}

TEST_F(ControllerCoreTest, TheDeviceLayerSeesTheControllersStateAndTheCurrentLine) {
  // Must stay ahead of the test's first Controller() call, since it checks what the services
  // answer before that.
  EXPECT_EQ(DeviceLayerServices().ControllerState(), 0) << "no controller yet";
  Controller().SetState(CGPRSUI::kStateBusy);
  EXPECT_EQ(DeviceLayerServices().ControllerState(), CGPRSUI::kStateBusy);
  // With nothing recorded yet the type is -1; the same question after Record gives the type of the
  // recorded line.
  EXPECT_EQ(DeviceLayerServices().CurrentLineType(), -1);
  Record(ComLine(4), "Velmoran", "VX-1");
  EXPECT_EQ(DeviceLayerServices().CurrentLineType(), nuvline::kTypeCom);
  EXPECT_EQ(DeviceLayerServices().FindSuiteWindow(), 0);
  EXPECT_EQ(DeviceLayerServices().ApplicationLog(), log());
  app().Settings().wifiDetect = 0;
  EXPECT_EQ(DeviceLayerServices().WiFiDetectSetting(), 0u);
}

TEST_F(ControllerCoreTest, TheLastWindowOfTheStackComesToTheFrontWithABeep) {
  Controller().BringDialogToFront();  // an empty stack: nothing
  EXPECT_TRUE(ui().Beeps().empty());
  // Created but not shown yet. Pushed on the stack in this state it must cause no beep, which
  // separates "on the stack" from "visible".
  CMobileInitDlg hidden;
  ASSERT_TRUE(hidden.Create());
  Controller().PushDialog(&hidden);
  Controller().BringDialogToFront();
  EXPECT_TRUE(ui().Beeps().empty()) << "a window not shown stays where it is";
  hidden.ShowWindow(plat::ui::SW_SHOW);
  // A second window, never pushed, takes the activation, so that the stacked one is visible but
  // behind when it is called to the front. Pump lets the activation take effect first.
  CMobileInitDlg other;
  ASSERT_TRUE(other.Create());
  other.ShowWindow(plat::ui::SW_SHOW);
  other.widget()->activateWindow();
  ui().Pump();
  Controller().BringDialogToFront();
  EXPECT_EQ(ui().Beeps(), (std::vector<unsigned>{plat::ui::MB_ICONASTERISK}));
  // Popped before the windows are destroyed, so the stack holds no pointer to a destroyed dialog.
  Controller().PopDialog();
  EXPECT_TRUE(Controller().DialogStack().empty());
  other.DestroyWindow();
  hidden.DestroyWindow();
}

TEST_F(ControllerCoreTest, TheSkinMenuMarksTheChoiceAndGreysWhileConnected) {
  plat::ui::Menu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // Two groups of three entries: a choice marks one entry in each group and leaves the other four
  // unmarked.
  const unsigned ids[] = {32838, 32839, 32840, 60097, 60098, 60099};
  for (const unsigned id : ids) ASSERT_TRUE(menu.AppendMenu(plat::ui::MF_STRING, id, "skin"));
  struct Case {
    int choice;
    bool wireless;
    std::vector<unsigned> checked;
  } const cases[] = {{2, false, {32839, 60098}}, {1, false, {32840, 60097}}, {0, true, {32838, 60099}}};
  // The marks don't follow the order of the identifiers: choice 1 is 32840 and 60097, choice 2 is
  // 32839 and 60098. The one menu serves all the cases, so a mark left over from the case before
  // would fail the next.
  for (const Case& c : cases) {
    Controller().SetWiFiConnected(c.wireless, "Hotspot");
    Controller().UpdateSkinMenu(menu, c.choice);
    for (const unsigned id : ids) {
      const unsigned state = menu.GetMenuState(id, plat::ui::MF_BYCOMMAND);
      const bool checked = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
      EXPECT_EQ((state & plat::ui::MF_CHECKED) != 0, checked) << c.choice << " " << id;
      // Greying depends on the wireless connection alone and covers all six entries, the marked
      // ones too.
      EXPECT_EQ((state & plat::ui::MF_GRAYED) != 0, c.wireless) << c.choice << " " << id;
    }
  }
}

TEST_F(ControllerCoreTest, ATapiLineIsHeldOnlyWhenItOpens) {
  plat::tapi::TapiProvider& tapi = plat::tapi::TapiProvider::Instance();
  // The provider is shared by the whole process, so lines added elsewhere are dropped before this
  // test adds its own.
  tapi.Reset();
  (void)tapi.AddLine({.permanentLineId = 0x5A, .name = "Simulated modem", .comPort = 3});
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeTapi, "Simulated modem");
  // The name and the port match the line added above and only the identifier differs, so the
  // failure shows that neither of the two is enough to open a line.
  line.SetTapiDevice(0x77, 3);  // no line has this identifier
  Controller().OpenTapiModemLine(line);
  EXPECT_EQ(Controller().heldTapiLine(), nullptr);
  EXPECT_EQ(Controller().heldTapiApp(), nullptr) << "nothing kept, so that a later call can try again";
  line.SetTapiDevice(0x5A, 3);
  Controller().OpenTapiModemLine(line);
  ASSERT_NE(Controller().heldTapiLine(), nullptr);
  // The pointer is kept to compare identity: a second call with the same line must leave this very
  // channel in place, not open an equal one.
  CTAPIModemChannel* held = Controller().heldTapiLine();
  Controller().OpenTapiModemLine(line);
  EXPECT_EQ(Controller().heldTapiLine(), held) << "an open line is kept";
  // A COM line holds nothing.
  Controller().OpenTapiModemLine(ComLine(3));
  // The COM line neither opens a channel nor releases the TAPI one held from before.
  EXPECT_EQ(Controller().heldTapiLine(), held);
}

TEST_F(ControllerCoreTest, TheWizardsDiagnosisIsDialog154) {
  DetectDiagnosisRequest request;
  request.tapi = "0 GSM TAPI devices detected.";
  request.com = "1 GSM devices.";
  request.irda = "0 GSM IrCOMM devices detected.";
  request.wifi = "0 WiFi devices detected.";
  // The IrDA report has a text and is still expected to be hidden, so visibility follows the flag
  // and not whether the text is empty.
  request.irdaShown = false;
  request.wifiShown = true;
  // The first function opens the dialog, the second runs while it is up. The second has to end
  // with the click on Close, which lets the first one return.
  ui().RunModal([&] {
    ShowDetectDiagnosis(request, nullptr);
    return 0;
  }, [&] {
    EXPECT_EQ(ui().Active().templateId(), 154u);
    EXPECT_EQ(ui().Text(CDetectDiagDlg::kComReport), "1 GSM devices.");
    EXPECT_FALSE(ui().IsVisible(CDetectDiagDlg::kIrdaReport));
    EXPECT_TRUE(ui().IsVisible(CDetectDiagDlg::kWiFiReport));
    // Each report beside the picture of its kind, as on the wizard's page.
    for (const int icon : {CDetectDiagDlg::kTapiIcon, CDetectDiagDlg::kComIcon, CDetectDiagDlg::kWiFiIcon}) {
      // The cast gives null for a control that is not a label, so the assertion stands before the
      // picture is read. The IrDA picture is not in the list, as its report is hidden here.
      const auto* label = qobject_cast<const QLabel*>(&ui().Control(icon));
      ASSERT_NE(label, nullptr) << icon;
      EXPECT_FALSE(label->pixmap(Qt::ReturnByValue).isNull()) << icon << " has no picture";
    }
    ui().Click(CDetectDiagDlg::kClose);
  });
}

}  // namespace
}  // namespace nuvgprs::controllertest
