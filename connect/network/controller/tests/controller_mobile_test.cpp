// The controller's checks of the recorded mobile against the phone
// simulator, on virtual time: behind a pty the same mobile is handed over,
// another model or a silent port lead to the detection question and then
// to string 1013, a detection through the add-device wizard records the
// phone; the SIM dialogue through the headless PIN dialog (PIN, PUK,
// blocked, unreadable); a PC card's radio; the clock in the fast mode only;
// the poller started twice, and suspended around a check; a phone unplugged
// during a check.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "connect/app/dialogs/PinCodeDlg.h"
#include "connect/device/BackGSMInfo.h"
#include "connect/device/DeviceConnection.h"
#include "connect/device/DeviceIdentifier.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "platform/clock/Clock.h"
#include "platform/registry/RegKey.h"
#include "testing/TempDir.h"

namespace nuvgprs::controllertest {
namespace {

// Asked when no mobile could be identified on the line: nothing answered, or the line names no
// device. A phone that answers with another model than the recorded one gets the "changed"
// question instead.
constexpr const char* kUnknownMobile = "The mobile is unknown, do you wish to proceed an automatic detection now ?";
constexpr const char* kChangedMobile = "The mobile has changed, do you wish to proceed an automatic detection now ?";
constexpr const char* kUnavailable =
    "The peripheral is not available. Please check it is switched on, correctly connected to the computer and that "
    "no application is currently using it.";

class ControllerMobileTest : public ControllerFixture {};

// The record must match what the simulator answers by default, Velmoran VX-1; any difference would
// bring the detection question and leave the call waiting for an answer.
TEST_F(ControllerMobileTest, TheSameMobileOnAPtyIsHandedOverWithoutAQuestion) {
  const CNUVLine line = StartPtyPhone(nuvtest::PhoneState{});
  Record(line, "Velmoran", "VX-1");
  std::unique_ptr<CDeviceConnection> device;
  // On success the open connection is handed to the caller, who owns it from then on; on failure
  // the pointer stays null, as the next test checks.
  EXPECT_TRUE(Controller().PrepareMobile(0, true, &device));
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->channel(), nullptr);
  EXPECT_TRUE(ui().MessageBoxes().empty());
  EXPECT_TRUE(wizardCaptions_.empty());
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
  EXPECT_TRUE(Controller().DialogStack().empty()) << "the wait window is gone";
  // The connection answers: it is the open port.
  CATPhoneChannel at(device->channel());
  EXPECT_EQ(at.Execute("AT", true), 1);
}

TEST_F(ControllerMobileTest, WithoutTheRecordedMobileTheUserIsAskedThenToldItIsNotAvailable) {
  struct Case {
    const char* name;
    bool pty;             // the phone behind a pty, else the fake port
    bool phone;           // something answers
    bool device;          // the line names a device
    const char* model;    // the recorded model
    const char* question;
  } const cases[] = {
      {"another model", true, true, true, "VX-9", kChangedMobile},
      {"a silent port", false, false, true, "VX-1", kUnknownMobile},
      {"no device", true, true, false, "VX-1", kUnknownMobile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNUVLine line = c.pty ? StartPtyPhone(nuvtest::PhoneState{})
                          : StartFakePhone(c.phone ? std::optional(nuvtest::PhoneState{}) : std::nullopt);
    // Cleared only after the phone has started, so that a phone is there to record bytes and the
    // check below can show that none was sent.
    if (!c.device) (void)line.Reset();
    Record(line, "Velmoran", c.model);
    ui().ClearRecords();
    // The answers are used in the order they are queued: No to the detection question, then OK to
    // the message that the peripheral is not available. Both must be queued before the call, which
    // does not return until its boxes are answered.
    ui().AnswerNextMessageBox(plat::ui::IDNO);
    ui().AnswerNextMessageBox(plat::ui::IDOK);
    std::unique_ptr<CDeviceConnection> device;
    EXPECT_FALSE(Controller().PrepareMobile(0, false, &device));
    // A refused detection hands over nothing, even in the first case, where a phone did answer on
    // the port.
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{c.question, kUnavailable}));
    EXPECT_TRUE(wizardCaptions_.empty()) << "No runs no detection";
    EXPECT_EQ(app().Settings().model, c.model) << "the recorded mobile stays";
    EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
    if (!c.device && phone_) EXPECT_EQ(HostBytes(), "") << "no port is opened for a line without a device";
    // Each case starts its own port and phone, so these are taken down here; the next case tests
    // fakeCom_ and phone_ and must not find those of the last one.
    if (fakeCom_) fakeCom_->Detach();
    fakeCom_.reset();
    pty_.reset();
    phone_.reset();
  }
}

TEST_F(ControllerMobileTest, ADetectionRecordsTheNewMobileAndStartsThePoller) {
  nuvtest::PhoneState state;
  state.identity.imsi = "208011234567890";
  const CNUVLine line = StartPtyPhone(state);
  // The phone answers VX-1 while VX-9 is recorded, which brings the "changed" question; the Yes
  // queued below leads on to the wizard, which WizardFinds has set to come back with this line.
  Record(line, "Velmoran", "VX-9");
  WizardFinds(line);
  ui().AnswerNextMessageBox(plat::ui::IDYES);
  std::unique_ptr<CDeviceConnection> device;
  EXPECT_TRUE(Controller().PrepareMobile(0, false, &device));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kChangedMobile}));
  // One entry, so the wizard ran once for the one Yes.
  EXPECT_EQ(wizardCaptions_, (std::vector<std::uint32_t>{169}));
  EXPECT_NE(device, nullptr);
  EXPECT_EQ(app().Settings().manufacturer, "Velmoran");
  EXPECT_EQ(app().Settings().model, "VX-1");
  EXPECT_EQ(app().Settings().imsi, "208011234567890");
  EXPECT_EQ(app().Settings().gprs, 1u) << "the simulator takes the context test";
  EXPECT_NE(app().Settings().gsmSpeed, 0u);
  EXPECT_EQ(app().MobileCounters()[CMobileDescription::kRadioCounter], 1u);
  ASSERT_NE(Controller().poller(), nullptr);
  EXPECT_TRUE(Controller().poller()->IsSuspended()) << "while the connection is held";
  // The poller talks at the speed the phone answered the detection at, not
  // at the model's GSM speed nobody moved the phone to.
  ASSERT_NE(app().Settings().gsmSpeed, line.parameter2());
  const std::uint32_t pollerSpeed = Controller().poller()->SetDTESpeed(line.parameter2());
  EXPECT_EQ(pollerSpeed, line.parameter2());
  // The connection goes first and the poller is let go after it, as both use the same port. The
  // poller stays suspended until ReleaseBackGSM.
  device.reset();
  Controller().ReleaseBackGSM();
  EXPECT_FALSE(Controller().poller()->IsSuspended());
  EXPECT_EQ(TraceCount("Mobile detection :"), 1u);
  EXPECT_EQ(TraceCount("Mobile : GPRS = 1 ; Autobauds = "), 1u);
}

// The registry in files, where the explorer's registration (in a process of
// its own) writes it.
class ControllerMobileFilesTest : public ControllerFixture {
 protected:
  ControllerMobileFilesTest() : ControllerFixture(nuvtest::RegistryKind::Files) {}
};

// Both users detect the same phone and have it recorded. Only the administrator gets the explorer
// registered and its shortcut; the other user is told to repeat the detection as administrator,
// and no registration is tried.
TEST_F(ControllerMobileFilesTest, AMultimediaPhoneDetectedHasTheExplorerRegisterItselfAndOfferedWhereTheUserIsAdministrator) {
  struct Case {
    const char* name;
    bool administrator;
    bool offered;
  } const cases[] = {
      {"an administrator", true, true},
      {"a user who is not", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The explorer's library in the suite's folder, the shell host beside
    // the program; not registered yet.
    const std::filesystem::path library(KVSHX_LIBRARY);
    // The registry value names the library's folder, with a slash at its end, and SetProgramPath
    // below names the folder of the helper programs. Both must be set before the detection, which
    // registers the library from there.
    ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran")
                  .SetString("TolviPath", library.parent_path().string() + "/"),
              plat::err::Success);
    const nuvtest::TempDir programs("programs");
    // The shell host only has to exist, so an empty script stands in for it. The registration is
    // really run, so regsvr is a link to the built program.
    std::ofstream(programs.path() / "explorer") << "#!/bin/sh\n";
    std::filesystem::create_symlink(REGSVR_PROGRAM, programs.path() / "regsvr");
    app().SetProgramPath(programs.path() / "NUVGPRS");
    app().SetAdministrator(c.administrator);
    // Start from no shortcuts and no registered command, so that whatever is found after the
    // detection was put there by it.
    app().ShortCuts().clear();
    ASSERT_EQ(app().GetExplorerViewCommand(), "");
    // The trace goes on growing from case to case, so the registrations of one case are counted as
    // the difference from here.
    const std::size_t tracedBefore = TraceCount("Self-registering of COM Object");

    nuvtest::PhoneState state;
    state.identity.manufacturer = "MARVO";
    state.identity.model = "MT-201";
    const CNUVLine line = StartPtyPhone(state);
    Record(line, "Velmoran", "VX-1");
    WizardFinds(line);
    ui().ClearRecords();
    ui().AnswerNextMessageBox(plat::ui::IDYES);
    // The user who is not an administrator meets a second box, the advice to repeat the detection,
    // and its answer has to wait in the queue behind the Yes.
    if (!c.administrator) ui().AnswerNextMessageBox(plat::ui::IDOK);
    std::unique_ptr<CDeviceConnection> device;
    EXPECT_TRUE(Controller().PrepareMobile(0, false, &device));
    device.reset();
    Controller().ReleaseBackGSM();
    EXPECT_EQ(app().Settings().model, "MT-201");

    const std::string command = app().GetExplorerViewCommand();
    EXPECT_EQ(!command.empty(), c.offered) << command;
    // The explorer's row is known by two marks together, built in and with icon -1, so other
    // built-in shortcuts are not counted.
    const auto explorerRows = std::count_if(app().ShortCuts().begin(), app().ShortCuts().end(),
                                            [](const SHORTCUTINFO& s) { return s.bBuiltIn != 0 && s.nIconId == -1; });
    EXPECT_EQ(explorerRows, c.offered ? 1 : 0) << "the built-in shortcut of the explorer view";
    const std::vector<std::string> boxes = BoxTexts();
    const bool told = std::any_of(boxes.begin(), boxes.end(), [](const std::string& text) {
      return text.find("please repeat the detection process of your mobile phone using this time the administrator") !=
             std::string::npos;
    });
    EXPECT_EQ(told, !c.administrator);
    EXPECT_EQ(TraceCount("Self-registering of COM Object") - tracedBefore, c.administrator ? 1u : 0u);
    pty_.reset();
    phone_.reset();
    if (c.administrator) {
      // Unregistered again for the next case, as before the detection.
      ASSERT_TRUE(app().RegisterServer(library, false));
      ASSERT_EQ(app().GetExplorerViewCommand(), "");
    }
  }
}

// WizardFinds is not called here, so the wizard comes back without a line.
TEST_F(ControllerMobileTest, ACancelledWizardDetectsNothingAndKeepsNoPoller) {
  const CNUVLine line = StartPtyPhone(nuvtest::PhoneState{});
  Record(line, "Velmoran", "VX-1");
  // Started beforehand, so that the null poller after the detection shows it was stopped, and not
  // merely never there.
  Controller().StartBackGSM();
  ASSERT_NE(Controller().poller(), nullptr);
  CMobileDescription mobile;
  EXPECT_FALSE(Controller().DetectMobile(&mobile, nullptr));
  EXPECT_EQ(Controller().poller(), nullptr) << "a detection stops the poller it replaces";
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
}

// A detection finds a mobile whose operator no profile here serves: dialog
// 217 asks whether to make a connection by hand, as "SkipDetectUserMsg"
// says, and its "Do not ask again" holds with either answer: ticked with
// Yes the wizard comes at once from then on (0, as earlier versions stored
// it), ticked with No nothing comes any more (2).
TEST_F(ControllerMobileTest, TheOperatorQuestionKeepsDoNotAskAgainWithEitherAnswer) {
  nuvtest::PhoneState state;
  state.identity.imsi = "001011234567890";  // a test network: no operator's profiles
  const CNUVLine line = StartPtyPhone(state);
  WizardFinds(line);
  int wizardRuns = 0;
  // Takes the place of the profile wizard and only counts its runs, so no second dialog has to be
  // answered.
  Controller().CommandHooks().profileWizard = [&](ProfileWizardRequest&) {
    ++wizardRuns;
    return 0;
  };
  struct Case {
    const char* name;
    // An empty optional means that the value is not in the registry at all, both before and after;
    // this is kept apart from a stored 0, which brings the wizard without asking.
    std::optional<std::uint32_t> stored;
    bool asked;
    bool yes;   // the answer, when asked
    bool tick;  // "Do not ask again"
    bool wizard;
    std::optional<std::uint32_t> after;
  } const cases[] = {
      {"Yes", std::nullopt, true, true, false, true, 1},
      {"No", std::nullopt, true, false, false, false, std::nullopt},
      {"Yes, not again", 1, true, true, true, true, 0},
      {"No, not again", 1, true, false, true, false, 2},
      {"an earlier version's 0: the wizard at once", 0, false, false, false, true, 0},
      {"No for good", 2, false, false, false, false, 2},
      {"any other value asks", 7, true, false, false, false, 7},
  };
  plat::RegKey settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
  // Only 0 and 2 suppress the question. With no value stored, Yes writes 1 while No writes
  // nothing. With 1 stored and the box ticked, Yes writes 0 and No writes 2. A 7 is asked about
  // like a missing value, and a No without the tick leaves the 7 as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)settings.DeleteValue("SkipDetectUserMsg");
    // The value was deleted just before, so a case without a stored value does not inherit what
    // the case before it left.
    if (c.stored) (void)settings.SetDword("SkipDetectUserMsg", *c.stored);
    wizardRuns = 0;
    bool asked = false;
    QTimer answer;
    // DetectAndImport does not return while its dialog is up, so the answer has to come from a
    // timer that fires inside the dialog's event loop.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      plat::ui::Dialog* dialog = ui().ActiveDialog();
      // The timer also fires when no dialog is open or another one is, and must leave those alone.
      // In the cases that expect no question it never gets past this line, and asked stays false.
      if (dialog == nullptr || dialog->templateId() != 217) return;
      asked = true;
      // The tick goes in before the click, since either button ends the dialog and the choice is
      // read with the answer.
      ui().SetCheck(1000, c.tick);
      ui().Click(c.yes ? plat::ui::IDOK : plat::ui::IDCANCEL);
    });
    answer.start(10);
    Controller().DetectAndImport(false);
    answer.stop();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(wizardRuns, c.wizard ? 1 : 0);
    // Whether the value exists is asked first, so a missing value compares as empty and is not
    // mistaken for the default 99.
    EXPECT_EQ(settings.HasValue("SkipDetectUserMsg") ? std::optional(settings.GetDword("SkipDetectUserMsg", 99)) : std::nullopt,
              c.after);
    EXPECT_EQ(app().Settings().imsi, "001011234567890") << "the mobile is recorded whatever the answer";
  }
}

// A mobile chosen in the wizard whose port does not open now (unplugged
// meanwhile): nothing is recorded, and the line gets its poller all the
// same, which sees the mobile when it answers there.
TEST_F(ControllerMobileTest, AMobileWhosePortDoesNotOpenIsNotRecordedButItsLineIsPolled) {
  CNUVLine line = StartPtyPhone(nuvtest::PhoneState{});
  // Only the port number is changed; the phone is still running behind its pty, but the line no
  // longer leads to it.
  line.SetComDevice(77, line.parameter2());  // no port of that number
  WizardFinds(line);
  CMobileDescription mobile;
  EXPECT_FALSE(Controller().DetectMobile(&mobile, nullptr));
  // Unlike after a cancelled wizard, a line was chosen here, so it gets a poller. That poller is
  // not suspended, because no connection was opened that would hold the port.
  ASSERT_NE(Controller().poller(), nullptr);
  EXPECT_FALSE(Controller().poller()->IsSuspended());
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
}

// ---- the SIM ----

class ControllerSimTest : public ControllerFixture {
 protected:
  // A reliable check (SpeedConnexion 0) of the recorded phone in `sim`.
  bool CheckWith(nuvtest::SimState sim, const std::vector<std::function<void()>>& dialogs) {
    // The simulator starts from its default state with only the SIM's state changed. A test that
    // needs anything else, such as fewer attempts, has to build the phone itself.
    nuvtest::PhoneState state;
    state.sim.state = sim;
    const CNUVLine line = StartFakePhone(state);
    Record(line, "Velmoran", "VX-1");
    app().Settings().speedConnexion = 0;
    std::uint32_t speed = 115200;
    int result = 0;
    // With no dialog expected the check is called directly. Otherwise RunDialogs makes the call
    // and gives each function in the list one dialog, in order; the result is stored by the
    // lambda, as what RunDialogs returns is dropped.
    if (dialogs.empty()) {
      result = Controller().OpenAndCheckMobile(speed, nullptr);
    } else {
      (void)RunDialogs([&] { return result = Controller().OpenAndCheckMobile(speed, nullptr); }, dialogs);
    }
    // Only 1 counts as success; the other results of the check are not told apart here.
    return result == 1;
  }
  // Read from the simulated SIM and not from a dialog or a message, so it is the phone's own
  // count.
  int PinAttempts() {
    return Phone([](nuvtest::PhoneState& s) { return s.sim.pinAttempts; });
  }
  nuvtest::SimState Sim() {
    return Phone([](nuvtest::PhoneState& s) { return s.sim.state; });
  }
};

TEST_F(ControllerSimTest, AWrongPinCostsOneTryIsToldWithTheTriesLeftAndTheDialogComesBack) {
  // Stays -1 if the second dialog never comes, so that failure cannot be taken for a count of
  // attempts.
  int attemptsAtSecondDialog = -1;
  // For the one box that stands between the two dialogs, the refusal of 4321.
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_TRUE(CheckWith(nuvtest::SimState::PinNeeded,
                        {[&] {
                           EXPECT_EQ(ui().Active().templateId(), 215u);
                           EXPECT_EQ(ui().Active().GetWindowText(), "Enter the PIN code for SIM card");
                           ui().Type(CPinCodeDlg::kCode, "4321");
                           ui().Click(plat::ui::IDOK);
                         },
                         [&] {
                           // Read when the second dialog opens, before the right PIN is sent: the
                           // SIM began with 3 attempts, 4321 cost one, so 2 are left. Read after
                           // the check, it would no longer tell what the wrong code alone had
                           // cost.
                           attemptsAtSecondDialog = PinAttempts();
                           ui().Type(CPinCodeDlg::kCode, "0000");
                           ui().Click(plat::ui::IDOK);
                         }}));
  EXPECT_EQ(attemptsAtSecondDialog, 2);
  EXPECT_EQ(Sim(), nuvtest::SimState::Ready);
  // The refusal, with the count the phone gave; nothing more (the generic
  // model is not starting up).
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Incorrect PIN code entered. Please reenter.\n2 attempt(s) left."}));
  // The codes typed must not appear in the trace. They are searched with their quotes, so the same
  // digits inside some other number do not count.
  EXPECT_EQ(TraceCount("\"4321\""), 0u) << Trace();
  EXPECT_EQ(TraceCount("\"0000\""), 0u) << Trace();
}

// The last PIN attempt refused: the phone asks its PUK now, and the
// attempts told are the PUK's, named as such (not "10" PIN attempts).
TEST_F(ControllerSimTest, ThePinsLastAttemptRefusedTellsThatThePukIsAskedWithItsAttempts) {
  nuvtest::PhoneState state;
  state.sim.state = nuvtest::SimState::PinNeeded;
  // With one attempt left, the single wrong code below is enough to move the SIM from asking its
  // PIN to asking its PUK.
  state.sim.pinAttempts = 1;
  const CNUVLine line = StartFakePhone(state);
  Record(line, "Velmoran", "VX-1");
  app().Settings().speedConnexion = 0;
  std::uint32_t speed = 115200;
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  (void)RunDialogs([&] { return Controller().OpenAndCheckMobile(speed, nullptr); },
                   {[&] {
                      ui().Type(CPinCodeDlg::kCode, "4321");
                      ui().Click(plat::ui::IDOK);
                    },
                    [&] {
                      // The dialog comes back within the same check, now for the PUK. Cancelling
                      // it sends no code, so the SIM is still waiting for its PUK when the test
                      // looks at it.
                      EXPECT_EQ(ui().Active().GetWindowText(), "Enter the PUK code for SIM card");
                      ui().Click(plat::ui::IDCANCEL);
                    }});
  EXPECT_EQ(Sim(), nuvtest::SimState::PukNeeded);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Incorrect PIN code entered. Please reenter.\nThe SIM is blocked: it "
                                                  "now asks for its PUK code (the unblocking code given with the SIM "
                                                  "card), 10 attempt(s) left."}));
}

TEST_F(ControllerSimTest, ACancelledPinDialogEndsTheDialogueWithTheTimeOutPutBack) {
  // The check succeeds although the SIM is still locked: cancelling the PIN ends the questions
  // about the SIM, not the connection to the phone.
  EXPECT_TRUE(CheckWith(nuvtest::SimState::PinNeeded, {[&] { ui().Click(plat::ui::IDCANCEL); }}));
  EXPECT_EQ(Sim(), nuvtest::SimState::PinNeeded);
  // No code was sent, so none of the three attempts is used up.
  EXPECT_EQ(PinAttempts(), 3);
  EXPECT_TRUE(ui().MessageBoxes().empty());
}

TEST_F(ControllerSimTest, APukAndANewPinTypedTwiceUnblock) {
  EXPECT_TRUE(CheckWith(nuvtest::SimState::PukNeeded, {[&] {
                          EXPECT_EQ(ui().Active().GetWindowText(), "Enter the PUK code for SIM card");
                          ui().Type(CPinCodeDlg::kCode, "12345678");
                          // The new PIN is typed in both fields alike. It has five digits, so the
                          // test also shows that a PIN longer than four passes through the dialog
                          // whole.
                          ui().Type(CPinCodeDlg::kNewPin, "97531");
                          ui().Type(CPinCodeDlg::kNewPinAgain, "97531");
                          ui().Click(plat::ui::IDOK);
                        }}));
  EXPECT_EQ(Sim(), nuvtest::SimState::Ready);
  // Read back from the simulator: the SIM must have taken the new PIN, not merely have been
  // unblocked by the PUK.
  EXPECT_EQ(Phone([](nuvtest::PhoneState& s) { return s.sim.pin; }), "97531");
}

TEST_F(ControllerSimTest, ABlockedOrUnreadableSimIsToldWithoutAskingACode) {
  struct Case {
    nuvtest::SimState sim;
    const char* text;
  } const cases[] = {
      {nuvtest::SimState::Blocked, "Your SIM card is locked. Please unlock it before using the mobile."},
      {nuvtest::SimState::Missing,
       "SIM state could not be read. Please check that the SIM is correctly inserted in the mobile."},
  };
  for (const Case& c : cases) {
    ui().ClearRecords();
    // One message is expected and no code dialog. CheckWith gets an empty list for that reason,
    // and its result is dropped because only the message matters here.
    ui().AnswerNextMessageBox(plat::ui::IDOK);
    (void)CheckWith(c.sim, {});
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{c.text}));
    ASSERT_FALSE(ui().MessageBoxes().empty());
    // The message has to be asked for as topmost, so that it is not hidden behind other windows.
    EXPECT_TRUE(ui().MessageBoxes()[0].topmost);
    fakeCom_->Detach();
    fakeCom_.reset();
    phone_.reset();
  }
}

// ---- radio, clock, speed ----

TEST_F(ControllerMobileTest, APcCardsRadioIsSwitchedOnByTheCheck) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "ERICSSON";
  state.identity.model = "GC89";
  // The phone starts with its radio off, and the counter is set to 0 below, so the 1 found in both
  // at the end comes from the check.
  state.network.functionality = 0;
  const CNUVLine line = StartFakePhone(state);
  Record(line, "ERICSSON", "GC89");
  app().MobileCounters()[CMobileDescription::kRadioCounter] = 0;
  std::uint32_t speed = 115200;
  EXPECT_EQ(Controller().OpenAndCheckMobile(speed, nullptr), 1);
  EXPECT_EQ(Phone([](nuvtest::PhoneState& s) { return s.network.functionality; }), 1);
  // The bytes sent are looked at as well, since the state alone would not show which form of the
  // command switched the radio on.
  EXPECT_NE(HostBytes().find("+CFUN=1,1"), std::string::npos) << HostBytes();
  EXPECT_EQ(app().MobileCounters()[CMobileDescription::kRadioCounter], 1u);
}

TEST_F(ControllerMobileTest, SwitchingTheRadioOnTellsAboutTheStartUpMode) {
  nuvtest::PhoneState state;
  state.network.functionality = 0;
  const CNUVLine line = StartFakePhone(state);
  Record(line, "Velmoran", "VX-1");
  std::unique_ptr<CDeviceConnection> device;
  std::uint32_t speed = 115200;
  // The connection is asked for and kept, because the identifier and the driver below talk to the
  // phone through its channel.
  ASSERT_EQ(Controller().OpenAndCheckMobile(speed, &device), 1);
  CDeviceIdentifier identifier(device->channel());
  GPRS_Generic* driver = identifier.Identify("Velmoran", "VX-1");
  ASSERT_NE(driver, nullptr);
  // Queued only now, after the check: the box about the start-up mode is expected from the
  // switching on alone.
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  // The result is the state of the radio after the call: 1 when switched on here, 0 when switched
  // off further down.
  EXPECT_EQ(Controller().ApplyRadioState(driver->Gsm(), true), 1);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The application cannot communicate with the mobile if it is in "
                                                  "start-up mode. Please click OK when the cell phone is fully "
                                                  "operational."}));
  EXPECT_EQ(app().MobileCounters()[CMobileDescription::kRadioCounter], 1u);
  // Off again: no question; on while on: nothing sent.
  EXPECT_EQ(Controller().ApplyRadioState(driver->Gsm(), false), 0);
  EXPECT_EQ(Phone([](nuvtest::PhoneState& s) { return s.network.functionality; }), 0);
  // The recorded counter follows the radio both ways, 1 after switching on and 0 after switching
  // off.
  EXPECT_EQ(app().MobileCounters()[CMobileDescription::kRadioCounter], 0u);
  // Still the one box from switching on, so switching off asked nothing.
  EXPECT_EQ(ui().MessageBoxes().size(), 1u);
}

TEST_F(ControllerMobileTest, TheClockIsSetOnlyInTheFastMode) {
  struct Case {
    std::uint32_t speedConnexion;
    std::uint32_t syncClock;
    bool clockSet;
  } const cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}, {0, 0, false}};
  for (const Case& c : cases) {
    const CNUVLine line = StartFakePhone(nuvtest::PhoneState{});
    Record(line, "Velmoran", "VX-1");
    app().Settings().speedConnexion = c.speedConnexion;
    app().Settings().syncClock = c.syncClock;
    std::uint32_t speed = 115200;
    EXPECT_EQ(Controller().OpenAndCheckMobile(speed, nullptr), 1);
    // A fresh phone for each case means that the bytes searched are those of this check only, with
    // no clock command left from the case before.
    EXPECT_EQ(HostBytes().find("+CCLK=") != std::string::npos, c.clockSet)
        << c.speedConnexion << " " << c.syncClock << "\n" << HostBytes();
    EXPECT_EQ(HostBytes().find("+IPR=") == std::string::npos, true) << "the recorded speed asked: no negotiation";
    fakeCom_->Detach();
    fakeCom_.reset();
    phone_.reset();
  }
}

// A check that moved the phone to another speed (the dial's) moves the
// poller with it, which would else ask at the old speed and get nothing.
TEST_F(ControllerMobileTest, ThePollerFollowsThePhoneToTheSpeedACheckMovedItTo) {
  const CNUVLine line = StartPtyPhone(nuvtest::PhoneState{});
  Record(line, "Velmoran", "VX-1");
  Controller().StartBackGSM();
  ASSERT_NE(Controller().poller(), nullptr);
  // Picks whichever of the two speeds the line does not have, 115200 for a line at 57600 and 57600
  // for any other, so that the check really has to move the phone.
  const std::uint32_t other = line.parameter2() == 57600 ? 115200 : 57600;
  ASSERT_TRUE(Controller().InitMobile(other, false, nullptr));
  // Asserted first, because if the phone had not moved, the poller's speed below would prove
  // nothing.
  ASSERT_EQ(app().GetLine().parameter2(), other) << "the check moved the phone";
  EXPECT_EQ(Controller().poller()->SetDTESpeed(other), other);
}

TEST_F(ControllerMobileTest, AMobileUnpluggedDuringACheckEndsItAtOnceWithNoAnswer) {
  // How long a check of a port where nothing answers takes.
  Record(StartFakePhone(std::nullopt), "Velmoran", "VX-1");
  std::uint32_t speed = 115200;
  // The silent port is timed first, as the measure for the unplugged one. A fixed limit in
  // milliseconds would have to follow each change of the waits.
  const std::uint64_t silentStart = Elapsed();
  EXPECT_EQ(Controller().OpenAndCheckMobile(speed, nullptr), 0);
  const std::uint64_t silent = Elapsed() - silentStart;
  fakeCom_.reset();

  Record(StartFakePhone(nuvtest::PhoneState{}), "Velmoran", "VX-1");
  // The device belongs to fakeCom_, which therefore has to stay in place until the check below has
  // returned.
  plat::FakeSerialDevice* device = &fakeCom_->device();
  int commands = 0;
  phone_->SetTrace([&](char direction, std::string_view bytes) {
    // Only bytes from the host count, marked 'H'. The counter is raised only when the model is
    // asked for, and the phone is unplugged at the first such command; if the command is repeated,
    // the device is not unplugged again.
    if (direction == 'H' && bytes.find("+CGMM") != std::string_view::npos && ++commands == 1) device->Unplug();
  });
  const std::uint64_t start = Elapsed();
  // The same 0 as for the silent port, so the caller sees no answer in both cases; only the time
  // taken differs.
  EXPECT_EQ(Controller().OpenAndCheckMobile(speed, nullptr), 0);
  const std::uint64_t unplugged = Elapsed() - start;
  // An unplugged port must end the check and not let it sit through the waits for an answer, so it
  // has to take less time than the silent one.
  EXPECT_LT(unplugged, silent) << "unplugged " << unplugged << " ms, silent " << silent << " ms";
  // The check itself shows no box when it fails, and the state is back to idle.
  EXPECT_TRUE(ui().MessageBoxes().empty());
  EXPECT_EQ(Controller().GetState(), CGPRSUI::kStateIdle);
}

}  // namespace
}  // namespace nuvgprs::controllertest
