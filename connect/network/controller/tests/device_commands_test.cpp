// The commands to the mobile outside a connection, on the phone simulator:
// the band sent and recorded only when the card took it, the radio of a
// PC card switched (and nothing sent to a phone that is none), and the
// operator selection through the headless operator dialog - manual,
// automatic, Cancel without a word, a list that cannot be read, a phone
// behind a pty that takes twenty seconds to list its networks while the
// window goes on painting. The poller is running again after each.
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connect/app/dialogs/OperatorDlg.h"
#include "connect/device/BackGSMInfo.h"
#include "connect/network/controller/MobileDescription.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Thread.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs::controllertest {
namespace {

constexpr const char* kOperatorChanged = "Change of the operator made successfully";
constexpr const char* kOperatorNotChanged = "An error occurred during the change of the operator";

class DeviceCommandsTest : public ControllerFixture {
 protected:
  void StartCard(nuvtest::PhoneState state, nuvtest::PhoneSettings settings = attest::QuietLine()) {
    const CNUVLine line = StartFakePhone(state, std::move(settings));
    Record(line, state.identity.manufacturer, state.identity.model);
  }
  static nuvtest::PhoneState PcCard() {
    nuvtest::PhoneState state;
    state.identity.manufacturer = "ERICSSON";
    state.identity.model = "GC89";
    return state;
  }
  // The operator selection, with `script` on the operator dialog (the wait
  // window comes and goes by itself).
  void SelectOperatorWith(const std::function<void()>& script) {
    ui().PassOver(179);
    ui().RunModal(
        [&] {
          Controller().SelectOperator();
          return 0;
        },
        script);
  }
  std::size_t Sent(const std::string& command) {
    const std::string bytes = HostBytes();
    std::size_t count = 0;
    for (std::size_t at = bytes.find(command); at != std::string::npos; at = bytes.find(command, at + 1)) ++count;
    return count;
  }
};

TEST_F(DeviceCommandsTest, TheBandIsRecordedOnlyWhenTheCardTookIt) {
  struct Case {
    bool accepted;
    int mode;
    std::uint32_t recorded;
  } const cases[] = {{true, 5, 5}, {false, 4, 5}, {true, 4, 4}};
  app().MobileCounters()[CMobileDescription::kBandCounter] = 0;
  for (const Case& c : cases) {
    nuvtest::PhoneSettings settings = attest::QuietLine();
    if (c.accepted) settings.quirks.acceptedCommands.insert("_OSBM");
    StartCard(PcCard(), settings);
    Controller().SetBandMode(c.mode);
    EXPECT_EQ(Sent("AT_OSBM=" + std::to_string(c.mode) + "\r"), 1u) << HostBytes();
    EXPECT_EQ(app().MobileCounters()[CMobileDescription::kBandCounter], c.recorded) << c.mode;
    EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
    fakeCom_->Detach();
    fakeCom_.reset();
    phone_.reset();
  }
  EXPECT_TRUE(ui().MessageBoxes().empty()) << "no companion is asked about, nothing is reported";
}

TEST_F(DeviceCommandsTest, TheRadioIsSwitchedOnlyOnAPcCard) {
  struct Case {
    bool card;
    bool on;
    int functionality;
  } const cases[] = {{true, false, 4}, {true, true, 1}, {false, false, 1}};  // the card's off is its flight mode
  for (const Case& c : cases) {
    nuvtest::PhoneState state = c.card ? PcCard() : nuvtest::PhoneState{};
    state.network.functionality = c.on ? 0 : 1;
    StartCard(state);
    Controller().SetRadio(c.on);
    EXPECT_EQ(Phone([](nuvtest::PhoneState& s) { return s.network.functionality; }), c.functionality) << c.card;
    EXPECT_EQ(Sent("+CFUN="), c.card ? 1u : 0u) << HostBytes();
    if (c.card) EXPECT_EQ(app().MobileCounters()[CMobileDescription::kRadioCounter], c.on ? 1u : 0u);
    EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
    fakeCom_->Detach();
    fakeCom_.reset();
    phone_.reset();
  }
}

TEST_F(DeviceCommandsTest, TheOperatorIsChosenInTheDialog) {
  struct Case {
    const char* name;
    std::function<void(nuvtest::UiDriver&)> script;
    const char* sent;             // the selection command, or none
    std::vector<std::string> boxes;
  } const cases[] = {
      {"manual, available",
       [](nuvtest::UiDriver& ui) {
         ui.ChooseRadio(COperatorDlg::kManual);
         ui.SelectRow(COperatorDlg::kList, 0);  // "Orvant": sorted first
         EXPECT_TRUE(ui.IsEnabled(plat::ui::IDOK));
         ui.Click(plat::ui::IDOK);
       },
       "+COPS=1,", {kOperatorChanged}},
      {"automatic",
       [](nuvtest::UiDriver& ui) {
         EXPECT_FALSE(ui.IsEnabled(COperatorDlg::kList));
         ui.Click(plat::ui::IDOK);
       },
       "+COPS=0", {kOperatorChanged}},
      {"cancel", [](nuvtest::UiDriver& ui) { ui.Click(plat::ui::IDCANCEL); }, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartCard(nuvtest::PhoneState{});
    ui().ClearRecords();
    ui().PassOver(179);  // the wait window comes and goes by itself
    for (std::size_t i = 0; i < c.boxes.size(); ++i) ui().AnswerNextMessageBox(plat::ui::IDOK);
    ui().RunModal(
        [&] {
          Controller().SelectOperator();
          return 0;
        },
        [&] { c.script(ui()); });
    if (c.sent != nullptr) {
      EXPECT_EQ(Sent(c.sent), 1u) << HostBytes();
    } else {
      EXPECT_EQ(Sent("+COPS=0"), 0u);
      EXPECT_EQ(Sent("+COPS=1"), 0u);
    }
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
    EXPECT_TRUE(Controller().DialogStack().empty());
    if (CBackGSMInfo* poller = Controller().poller()) EXPECT_FALSE(poller->IsSuspended());
    fakeCom_->Detach();
    fakeCom_.reset();
    phone_.reset();
  }
}

// A window that counts its paints.
class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A real phone takes ten seconds to a minute to list the networks it hears.
// The list is read on the user-interface thread; all that time the window
// is asked to repaint every 100 ms (from another thread, on the platform
// clock) and does.
TEST_F(DeviceCommandsTest, AWindowGoesOnPaintingWhileTheNetworksAreListed) {
  nuvtest::PhoneSettings slow = attest::QuietLine();
  slow.commandTiming["+COPS"].latencyMs = 20000;
  const nuvtest::PhoneState state;
  Record(StartPtyPhone(state, slow), state.identity.manufacturer, state.identity.model);
  PaintCounter painted;
  painted.resize(160, 90);
  painted.show();
  plat::Thread asker([&painted](plat::StopToken stop) {
    while (!stop.WaitForStop(100)) {
      QMetaObject::invokeMethod(&painted, [&painted] { painted.update(); }, Qt::QueuedConnection);
    }
  });
  ui().Pump();
  const int before = painted.paints;
  int duringList = -1;
  SelectOperatorWith([&] {
    duringList = painted.paints - before;
    ui().Click(plat::ui::IDCANCEL);
  });
  asker.RequestStop();
  (void)asker.Join();
  EXPECT_EQ(Sent("AT+COPS=?\r"), 1u) << HostBytes();
  // About two hundred repaints were asked for while the phone was silent; a
  // frozen window has none before the list comes.
  EXPECT_GE(duringList, 100);
  EXPECT_TRUE(ui().MessageBoxes().empty());
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
}

// The same phone is slow on +COPS? too, which the status poll asks: the
// user asks for the operator selection while a reading waits for that
// answer. The poll sends nothing more, takes its answer and gives the port
// up; the selection then has the phone and lists its networks (it used to
// wait 20 s for a poll that went on resending, and end in "The mobile is
// unknown...").
TEST_F(DeviceCommandsTest, TheOperatorSelectionGetsThePhoneFromAPollWaitingForItsAnswer) {
  nuvtest::PhoneSettings slow = attest::QuietLine();
  slow.commandTiming["+COPS"].latencyMs = 20000;
  const nuvtest::PhoneState state;
  Record(StartPtyPhone(state, slow), state.identity.manufacturer, state.identity.model);
  Controller().StartBackGSM();
  ASSERT_NE(Controller().poller(), nullptr);
  for (int i = 0; i < 400 && Sent("AT+COPS?\r") == 0; ++i) {
    ui().Pump();
    plat::Sleep(50);
  }
  ASSERT_EQ(Sent("AT+COPS?\r"), 1u) << HostBytes();
  bool listed = false;
  SelectOperatorWith([&] {
    listed = true;
    ui().Click(plat::ui::IDCANCEL);
  });
  EXPECT_TRUE(listed) << "the operator list was shown";
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(Sent("AT+COPS?\r"), 1u) << "the poll asked once";
  EXPECT_EQ(Sent("AT+COPS=?\r"), 1u) << HostBytes();
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
  EXPECT_FALSE(Controller().poller()->IsSuspended());
}

TEST_F(DeviceCommandsTest, AForbiddenOperatorCannotBeSelected) {
  nuvtest::PhoneState state;
  state.network.operators.push_back({"Blocknet", "Block", "26203", 3});
  StartCard(state);
  SelectOperatorWith([&] {
    ui().ChooseRadio(COperatorDlg::kManual);
    EXPECT_FALSE(ui().IsEnabled(plat::ui::IDOK)) << "nothing selected";
    ui().SelectRow(COperatorDlg::kList, 0);  // "Blocknet" sorts first
    EXPECT_FALSE(ui().IsEnabled(plat::ui::IDOK));
    ui().ChooseRadio(COperatorDlg::kAutomatic);
    EXPECT_TRUE(ui().IsEnabled(plat::ui::IDOK));
    EXPECT_FALSE(ui().IsEnabled(COperatorDlg::kList));
    ui().Click(plat::ui::IDCANCEL);
  });
  EXPECT_TRUE(ui().MessageBoxes().empty());
}

TEST_F(DeviceCommandsTest, AListThatCannotBeReadEndsInTheErrorMessage) {
  nuvtest::PhoneState state;
  state.refusedCommands["+COPS"] = 30;
  StartCard(state);
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  Controller().SelectOperator();
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kOperatorNotChanged}));
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
  EXPECT_TRUE(Controller().DialogStack().empty());
}

}  // namespace
}  // namespace nuvgprs::controllertest
