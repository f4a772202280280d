// Connecting a profile end to end: every scenario checks what the user
// saw, the result, what the phone received, and that the modem's init
// string, the status window and the state are back as they were.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "connect/app/dialogs/OperatorUndetectedDlg.h"
#include "connect/app/dialogs/PortMismatchDlg.h"
#include "connect/network/ProxyMngr.h"
#include "connect/network/controller/tests/ConnectFlowFixture.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/Locations.h"
#include "platform/files/MachineAdministrator.h"
#include "platform/net/WinInet.h"
#include "platform/text/Format.h"
#include "testing/NetNamespace.h"

namespace nuvgprs::connecttest {
namespace {

// The proxy server a connection's per-connection options name.
std::string EntryProxyServer(const char* entry) {
  namespace inet = plat::net::inet;
  // A single option is asked for, so the answer holds the proxy server alone and no other text has
  // to be released.
  inet::PerConnOption options[1] = {};
  options[0].option = inet::kPerConnProxyServer;
  // The option list takes a pointer to changeable characters, so the entry's name is copied into a
  // string that outlives the query.
  std::string name = entry;
  inet::PerConnOptionList list{sizeof list, name.data(), 1, 0, options};
  std::uint32_t length = sizeof list;
  // A failed query gets a text of its own, since an empty string is a real result here: the entry
  // has no proxy server.
  if (!inet::InternetQueryOption(nullptr, inet::kOptionPerConnectionOption, &list, &length)) return "<error>";
  std::string server = options[0].value.text != nullptr ? options[0].value.text : "";
  // The text was allocated by the query and is released here, after it has been copied. Freeing
  // null does nothing, so an entry without a server needs no special case.
  std::free(options[0].value.text);
  return server;
}

TEST_F(ConnectFlowTest, AnEmptyListReturnsAtOnce) {
  // An empty list ends the call with -1 before any question, and the state must be idle again so
  // that a later connection can start.
  EXPECT_EQ(controller_->Connect(0), -1);
  EXPECT_TRUE(ui_->MessageBoxes().empty());
  EXPECT_EQ(controller_->GetState(), CGPRSUI::kStateIdle);
}

TEST_F(ConnectFlowTest, APacketDataProfileDialsThePhoneAndPutsTheModemStringBack) {
  StartPhone();
  EXPECT_EQ(controller_->Connect(0), 1);
  EXPECT_TRUE(ui_->MessageBoxes().empty()) << ::testing::PrintToString(Boxes());
  ExpectPutBack();
  const std::string sent = HostBytes();
  // The settings are joined with semicolons into one command line, and the dial follows as the
  // next line. The 1 in *99***1# selects the context that +CGDCONT=1 has just defined, so the two
  // numbers must agree.
  EXPECT_NE(sent.find("\rAT+CGDCONT=1,\"IP\",\"internet\",\"0.0.0.0\",0,0;+CGQREQ=1,0,0,0,0,0;+CGQMIN=1,0,0,0,0,0\r"
                      "ATD*99***1#\r"),
            std::string::npos)
      << "the modem's init string the dial sent carries the context, then the dial: " << sent;
  // The mark is the profile's name with a plus sign, and exactly one is expected for one
  // connection.
  EXPECT_EQ(list_.marks, (std::vector<std::string>{"Simulated GPRS+"}));
  EXPECT_EQ(stats_.dials, 1);
  EXPECT_EQ(stats_.ports.size(), 1u);
  // The statistics must have been started with the same connection the application holds as
  // current, not merely with some connection.
  EXPECT_EQ(stats_.started, app_->GetCurrentConnection());
  EXPECT_EQ(stats_.shown, 1);
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }),
            (std::vector<std::string>{"*99***1#"}));
  EXPECT_EQ(app_->GetRASConnectStatus(app_->GetCurrentConnection()), plat::ras::RASCS_Connected);
}

// A machine whose resolver file the link may not change: the link is up,
// but names would go nowhere, and the user is told why once it connected.
TEST_F(ConnectFlowTest, ALinkWhoseNameServersTheResolverCouldNotTakeIsToldOnceConnected) {
  // Needs a real link, and below also a network namespace and a private resolver file. Where the
  // machine does not grant one of these the test is skipped, since that says nothing about the
  // flow.
  if (!provideDialUp_) GTEST_SKIP() << "no dial-up provider here";
  std::string why;
  const std::unique_ptr<nuvtest::NetNamespace> host = nuvtest::NetNamespace::Create(&why);
  if (!host) GTEST_SKIP() << why;
  StartPhone();
  // The link gets its interface, here in a network of the test's own.
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Platform\\Ras").SetDword("LinkInterface", 1),
            plat::err::Success);
  // The network is entered only for the rest of this scope. It is declared after the namespace
  // object and is therefore left before that object goes.
  const nuvtest::NetNamespace::Entered inside(*host);
  ASSERT_TRUE(inside.ok());
  const nuvtest::PrivateResolvConf resolver("nameserver 192.0.2.53\n");
  if (!resolver.ok()) GTEST_SKIP() << resolver.why();
  // A bind remount changes the flags of an existing mount only, so the private resolver file has
  // to be in place first. A read-only mount also stops root, whom file permissions would not hold
  // back.
  ASSERT_EQ(::mount(nullptr, "/etc/resolv.conf", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  // The connection still counts as a success: the name servers are a warning on top of it, not a
  // reason to hang up.
  EXPECT_EQ(controller_->Connect(0), 1);
  ASSERT_EQ(ui_->MessageBoxes().size(), 1u) << ::testing::PrintToString(Boxes());
  const std::string& told = ui_->MessageBoxes()[0].text;
  EXPECT_NE(told.find("The connection \"Simulated GPRS\" is open, but the computer was not given its name servers"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("/etc/resolv.conf cannot be written"), std::string::npos) << told;
  EXPECT_EQ(app_->GetRASConnectStatus(app_->GetCurrentConnection()), plat::ras::RASCS_Connected);
  // The file must hold its old content in full, so a half-written change would show up as well.
  EXPECT_EQ(nuvtest::PrivateResolvConf::Read(), "nameserver 192.0.2.53\n");
}

// The user does not give the SIM's PIN: nothing is dialled (the phone
// would refuse the call, told as an answer not understood).
TEST_F(ConnectFlowTest, APinTheUserDoesNotGiveDialsNothing) {
  nuvtest::PhoneState state;
  state.sim.state = nuvtest::SimState::PinNeeded;
  StartPhone(std::move(state));
  app_->Settings().speedConnexion = 0;  // the reliable way checks the SIM
  // The script runs while Connect waits in its dialog, so it has to close that dialog for the call
  // to return.
  const int result = ConnectWithDialogs({[&] {
    EXPECT_EQ(ui_->Active().templateId(), 215u);
    ui_->Click(plat::ui::IDCANCEL);
  }});
  EXPECT_NE(result, 1);
  // Checked on both sides: the phone noted no packet call, and no dial command of any kind went
  // over the line.
  EXPECT_TRUE(phone_->WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }).empty());
  EXPECT_EQ(HostBytes().find("ATD"), std::string::npos);
  EXPECT_TRUE(ui_->MessageBoxes().empty()) << ::testing::PrintToString(Boxes());
  ExpectPutBack();
}

TEST_F(ConnectFlowTest, TheProfilesBrowserProxyIsSetForTheDialAndPutBackAfter) {
  // The provider must be installed before CreateProxyManager below, whose manager is then asserted
  // to be usable.
  root_->Provide(WININET_PROVIDER, "wininet.so");
  std::vector<plat::net::inet::DesktopProxy> desktop;
  plat::net::inet::SetDesktopProxyApplier([&](const plat::net::inet::DesktopProxy& p) { desktop.push_back(p); });
  StartPhone();
  // This is a reference into the application's list, so the two changes below apply to the profile
  // that Connect(0) will dial.
  CONNPROFILE& profile = app_->GetProfileByName(kFlowProfile);
  SetProfileText(profile.szProxyAddress, "proxy.example");
  profile.dwProxyPort = 8080;
  app_->CreateProxyManager();
  ASSERT_NE(app_->GetProxyManager(), nullptr);
  ASSERT_TRUE(app_->GetProxyManager()->wininetUsable());

  // The rest makes sense only with an open connection, so a failure here ends the test.
  ASSERT_EQ(controller_->Connect(0), 1);
  EXPECT_EQ(EntryProxyServer(kFlowProfile), "proxy.example:8080");
  ASSERT_FALSE(desktop.empty());
  // Only the last report counts, since the flow may have told the desktop something else on the
  // way.
  EXPECT_EQ(desktop.back(), (plat::net::inet::DesktopProxy{"proxy.example:8080", true}))
      << "the desktop follows the connection that is up";
  app_->HangUpAndWait(nullptr);
  // An empty text means that the query worked and found no server. A failed query would give
  // "<error>" and not pass here.
  EXPECT_EQ(EntryProxyServer(kFlowProfile), "") << "the connection's own setting is back";
  // The applier refers to the local vector, so it is taken out before that vector goes.
  plat::net::inet::SetDesktopProxyApplier(nullptr);
}

TEST_F(ConnectFlowTest, AProfileAlreadyOpenIsNotDialledAgain) {
  StartPhone();
  ASSERT_EQ(controller_->Connect(0), 1);
  // The bytes of the first dial are kept, because the second call is judged by whether the line's
  // record grew at all.
  const std::string before = HostBytes();
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  // The answer is -1 although a connection is up: this call opened nothing, and the first
  // connection is left alone.
  EXPECT_EQ(controller_->Connect(0), -1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Connection \"Simulated GPRS\" is already opened."}));
  EXPECT_EQ(HostBytes(), before) << "the mobile is not touched";
  EXPECT_EQ(controller_->GetState(), CGPRSUI::kStateIdle);
}

// The suite's modem sits on another port than the phone. Each pass
// declares it again on the phone's port through the platform's device
// installer, yet the first modem of that name stays where it was: the flow
// restarts twice, then gives up with 1030 and never dials.
TEST_F(ConnectFlowTest, AModemThatStaysOnAnotherPortRestartsTwiceThenGivesUp) {
  // With the installer's provider present the declaration can be attempted, so the flow goes on to
  // a new pass instead of reporting a missing file.
  root_->Provide(NEWDEV_PROVIDER, "NewDev.so");
  StartPhone();
  app_->SetModemDriverInf(NUV000_INF);
  {
    auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, kFlowModemKey);
    const std::uint16_t phonePort = app_->GetLine().GetPort();
    // One port above the phone's is enough to disagree. With the phone on COM5, say, the modem
    // would be recorded on COM6.
    ASSERT_EQ(modem.SetString("AttachedTo", "COM" + std::to_string(phonePort + 1)), plat::err::Success);
  }
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(controller_->Connect(0), -1);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0].rfind("Some components need to proceed the remote connection", 0), 0u) << boxes[0];
  // The trace line is written once in each pass, so 3 stands for one first pass plus two restarts.
  // This is the limit that keeps a modem that stays put from causing an endless loop.
  EXPECT_EQ(trace_->Count("Modem Mobile 57600 is on COM"), 3u) << "the first pass and two restarts";
  EXPECT_EQ(trace_->Count("the modem's port changed 3 times, given up"), 1u);
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }), std::vector<std::string>{});
  EXPECT_TRUE(wizard_.runs.empty());
  ExpectPutBack();
}

// The same modem on another port, and no device installer provider here:
// the declaration cannot be made, and the user is told which modem, which
// port and which file is missing, once, instead of a loop of repairs.
TEST_F(ConnectFlowTest, AModemThatCannotBeDeclaredIsToldWithTheMissingInstaller) {
  StartPhone();
  // The driver file is given, which leaves the installer's provider as the only thing missing for
  // the declaration.
  app_->SetModemDriverInf(NUV000_INF);
  const std::uint16_t phonePort = app_->GetLine().GetPort();
  {
    auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, kFlowModemKey);
    ASSERT_EQ(modem.SetString("AttachedTo", "COM" + std::to_string(phonePort + 1)), plat::err::Success);
  }
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(controller_->Connect(0), -1);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  // The expected text stops at the bracket, because what follows depends on where the test runs.
  // The provider's path and the error number are looked for separately.
  const std::string told = "The modem \"Mobile 57600\" could not be declared on the mobile's port COM" +
                           std::to_string(phonePort) + ", so the connection cannot be repaired. (";
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(boxes[0].rfind(told, 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("/providers/NewDev.so"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("System error 4301"), std::string::npos) << boxes[0];
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }), std::vector<std::string>{});
  ExpectPutBack();
}

// On Windows NT 4.0 the modem cannot follow the phone: dialog 149 asks the
// user how the two come to one port. The phone answers on two COM ports
// (its pty under a second name), the modem sits on the second.
class PortMismatchTest : public ConnectFlowTest {
 protected:
  void SetUp() override {
    ConnectFlowTest::SetUp();
    // A skip in the base class's SetUp only returns from that function. Without this check the
    // code below would go on with a fixture that was not fully set up.
    if (IsSkipped()) return;
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsNt4());
    // Dial-up networking as that system installs it.
    (void)plat::RegKey::Create(plat::HKeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RemoteAccess");
    StartPhone();
    alias_ = root_->root() / "phone-alias";
    // The link gives the phone's one terminal a second file name, which the port map takes as
    // another device with its own COM number. Both ports therefore lead to the same phone, and the
    // flow can succeed on either of them.
    std::filesystem::create_symlink(pty_->slavePath(), alias_);
    plat::ComPortMap map;
    ASSERT_EQ(map.AddDevice(alias_.string(), &modemPort_), plat::err::Success);
    // If both names got the same number there would be no mismatch, and no dialog for the tests to
    // answer.
    ASSERT_NE(modemPort_, app_->GetLine().GetPort());
    phonePort_ = app_->GetLine().GetPort();
    auto modem = plat::RegKey::Create(plat::HKeyLocalMachine, kFlowModemKey);
    ASSERT_EQ(modem.SetString("AttachedTo", "COM" + std::to_string(modemPort_)), plat::err::Success);
  }
  void TearDown() override {
    // The system version is shared by the whole process, so it is put back for the tests that run
    // after this one.
    plat::SystemVersion::SetCurrent(plat::SystemVersion::WindowsXp());
    ConnectFlowTest::TearDown();
  }
  std::string ModemPort() {
    return plat::RegKey::Open(plat::HKeyLocalMachine, kFlowModemKey).GetString("AttachedTo", "<none>");
  }
  // Connect with the port dialogs answered in turn (a radio button, or
  // Cancel for -1); the dialogs' texts are kept.
  int ConnectChoosing(const std::vector<int>& choices) {
    std::vector<std::function<void()>> scripts;
    for (const int choice : choices) {
      // The choice is captured by value because the script runs later, inside Connect, when the
      // loop variable is gone.
      scripts.emplace_back([this, choice] {
        // The text is read before a button is clicked, while the dialog is still there.
        shown_.push_back(ui_->Text(CPortMismatchDlg::kText));
        if (choice < 0) {
          ui_->Click(plat::ui::IDCANCEL);
          return;
        }
        // Choices count from 0, so 2 picks the third radio button after kFirstChoice as the first.
        ui_->ChooseRadio(CPortMismatchDlg::kFirstChoice + choice);
        ui_->Click(plat::ui::IDOK);
      });
    }
    return ConnectWithDialogs(scripts);
  }
  std::filesystem::path alias_;
  std::uint16_t modemPort_ = 0;
  std::uint32_t phonePort_ = 0;
  std::vector<std::string> shown_;
};

TEST_F(PortMismatchTest, CancelChangesNothingAndDialsNothing) {
  EXPECT_EQ(ConnectChoosing({-1}), -1);
  ASSERT_EQ(shown_.size(), 1u);
  // The phone's port comes first and the modem's second. Swapping them would still read well but
  // send the user to the wrong plug.
  EXPECT_EQ(shown_[0], plat::Format("Your mobile is connect to < COM%u > port but Windows modem drivers used by RAS "
                                    "are using port < COM%u >.",
                                    phonePort_, static_cast<unsigned>(modemPort_)));
  EXPECT_TRUE(ui_->MessageBoxes().empty()) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(app_->GetLine().GetPort(), phonePort_);
  EXPECT_EQ(ModemPort(), "COM" + std::to_string(modemPort_));
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }), std::vector<std::string>{});
  ExpectPutBack();
}

TEST_F(PortMismatchTest, ThePhonePluggedOnTheModemsPortIsRecordedAndTheConnectionStartsAgain) {
  // Choice 0 changes the application's record of the phone's port, not the modem. The second pass
  // finds both on the modem's port and dials there, which works because the alias leads to the
  // same phone.
  EXPECT_EQ(ConnectChoosing({0}), 1);
  EXPECT_EQ(shown_.size(), 1u) << "the ports agree on the second pass";
  EXPECT_EQ(app_->GetLine().GetPort(), modemPort_);
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }),
            std::vector<std::string>{"*99***1#"});
  ExpectPutBack();
}

TEST_F(PortMismatchTest, MovingTheModemAsksForTheRestartAndRestartsOnlyAfterOk) {
  // Cancel has to come first. OK moves the modem to the phone's port, after which the ports agree
  // and a further round would get no dialog.
  for (const int answer : {plat::ui::IDCANCEL, plat::ui::IDOK}) {
    SCOPED_TRACE(answer);
    ui_->ClearRecords();
    // The counter is not reset between rounds, so the check below is made against its value before
    // the call.
    const std::size_t restarts = plat::RestartRequestCount();
    ui_->AnswerNextMessageBox(answer);
    EXPECT_EQ(ConnectChoosing({1}), -1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"The system is about to be restarted."}));
    EXPECT_EQ(plat::RestartRequestCount(), restarts + (answer == plat::ui::IDOK ? 1u : 0u));
    // The modem's recorded port moves only together with the agreed restart. After Cancel it must
    // still be the old one, or the registry would name a port the running driver does not use.
    EXPECT_EQ(ModemPort(), "COM" + std::to_string(answer == plat::ui::IDOK ? phonePort_ : modemPort_));
    EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }), std::vector<std::string>{});
    ExpectPutBack();
  }
}

TEST_F(PortMismatchTest, DeclaringTheModemAgainOpensTheModemListAndAsksOnTheNextPass) {
  // The path names a program that does not exist, so opening the modem list fails and the first
  // box reports it.
  app_->SetModemControlPanel((root_->root() / "no-modem-list").string(), {});
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  // Nothing has really been changed after choice 2, so the next pass finds the same mismatch and
  // asks again. The -1 then cancels, which is why two dialogs are expected.
  EXPECT_EQ(ConnectChoosing({2, -1}), -1);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0].rfind("Could not start Windows modem manager.", 0), 0u) << "no modem list on this desktop";
  EXPECT_EQ(boxes[1], "Please remove the modem \"Mobile 57600\" from the list of installed modems, then declare it "
                      "again on the port of your mobile when the wizard asks for it.");
  EXPECT_EQ(shown_.size(), 2u);
  ExpectPutBack();
}

class ConnectWithoutDialUpTest : public ConnectFlowTest {
 protected:
  // Leaves the dial-up provider out for the tests of this class, while the rest of the fixture's
  // setup stays the same.
  bool ProvidesDialUp() const override { return false; }
};

// Here dial-up networking is missing because its provider is not installed:
// the user is told which file and why, not sent to another system's CD-ROM.
TEST_F(ConnectWithoutDialUpTest, MissingDialUpNetworkingIsToldWithTheProviderFileAndNothingIsTouched) {
  StartPhone();
  ui_->AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(controller_->Connect(0), -1);
  // The path is built from the install location, so the expected text holds wherever the test's
  // folder happens to be.
  const std::string provider = (plat::LocationPath(plat::Location::Install) / "providers" / "Rasapi32.so").string();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Dial-up networking is not available: its provider could not be "
                                               "loaded (" + provider + ": No such file or directory). Check that "
                                               "this file is installed and that only you or the administrator may "
                                               "change it and its folders."}));
  // The phone is running and could have answered, so an empty record shows that the check for
  // dial-up comes before the first command.
  EXPECT_EQ(HostBytes(), "");
  ExpectPutBack();
}

// One scenario of the dial-up path: how the phone, the recorded mobile and
// the profile are set, what the user answers, and what comes out.
struct ConnectScenario {
  // Names the scenario in the test's output as well, through PrintTo.
  const char* name;
  std::function<void(nuvtest::PhoneState&)> phone;
  std::set<int> authTypes;                // the maker's authentication command takes these
  bool dataCallConnects = false;          // a circuit-data dial is answered CONNECT
  // Runs after the phone is up and just before Connect, so it can override what StartPhone has
  // set.
  std::function<void(CNUVGPRSApp&, CONNPROFILE&, CGPRSUI&, FallbackHost&)> prepare;
  std::vector<int> answers;               // the message boxes, in order
  // The number of boxes must match exactly, while each text needs to match only at its start.
  std::vector<std::string> boxes;         // their texts (a prefix each)
  int result;
  // Compared as a whole, so leaving it out claims that no packet call was made. Circuit-data calls
  // do not appear in this list.
  std::vector<std::string> dialled;       // what the phone was asked to dial
  std::vector<std::string> sent;          // pieces the phone received
  // For a scenario that must not dial at all, "ATD" covers every number.
  std::vector<std::string> neverSent;     // pieces it must not have seen
  std::size_t beeps = 0;                  // exclamation beeps
  std::vector<std::string> wizardRuns;
  // The default is the identity the phone's SIM gives. A scenario that records another one and
  // expects this value checks that the new SIM was taken over.
  std::string recordedImsi = "262019876543210";
  bool operatorQuestion = false;          // dialog 217 comes, answered OK
  bool cancelWhileDialling = false;       // Cancel in the status window as soon as the dial starts
  // The default expects a capable mobile. It also covers the scenario that starts from 0 and must
  // end at 1 once the context test succeeds.
  std::uint32_t packetDataAfter = 1;      // the recorded packet-data capability afterwards
};

// GoogleTest finds this function by argument lookup and prints the name where it would otherwise
// show the raw bytes of the structure.
void PrintTo(const ConnectScenario& scenario, std::ostream* out) { *out << scenario.name; }

// Must stand above the table: both are initialised at start-up in the order they are written, and
// the table copies this list.
const std::vector<std::string> kDialledOnce{"*99***1#"};
constexpr const char* kNoPacketDataText =
    "You're trying to open a UMTS/EDGE/GPRS connection with a mobile that does not handle this feature.";
// Cut off before the number, so a scenario can leave the error code open. The one that cares
// writes out 679 itself.
constexpr const char* kConnectionErrorText = "Connection error. (Error ";

// Designated initialisers must follow the order of the structure's members, and members left out
// keep their defaults. A row therefore shows only how it differs from a plain connection.
const ConnectScenario kConnectScenarios[] = {
    {.name = "a UMTS mobile gets the R99 QoS pieces",
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE& p, CGPRSUI&, FallbackHost&) {
       app.Settings().threeG = 1;
       // The values at index 1 belong to the requested quality: 2 follows the context id in
       // +CGEQREQ, and 384 stands behind the 0 for the uplink. +CGEQMIN is built from other values
       // and keeps its 3.
       p.umts.dwTrafficClass[1] = 2;
       p.umts.dwMaxBitrateDl[1] = 384;
     },
     .result = 1,
     .dialled = kDialledOnce,
     .sent = {";+CGQMIN=1,0,0,0,0,0;+CGEQREQ=1,2,0,384,0,0,2,0,\"0E0\",\"0E0\",3,0,0;+CGEQMIN=1,3,"}},
    {.name = "a digital GSM data profile gets its bearer service",
     .dataCallConnects = true,
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE& p, CGPRSUI&, FallbackHost&) {
       p.dwType = 1;
       p.dwDataCallType = 1;
       // The phone-book entry is made again with the new type, so that the dial does not use an
       // entry meant for packet data. The bearer command is then expected twice, once by itself
       // and once right before ATD0.
       ASSERT_TRUE(app.CreateRASConnection(1, kFlowProfile));
     },
     .result = 1,
     .sent = {"AT+CBST=71,0,1\r", "\rAT+CBST=71,0,1\rATD0\r"},
     .neverSent = {"+CGDCONT=1"}},
    {.name = "a mobile recorded without packet data that takes the context test is recorded so, unasked",
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE&, CGPRSUI&, FallbackHost&) { app.Settings().gprs = 0; },
     .result = 1,
     .dialled = kDialledOnce},
    {.name = "a mobile recorded without packet data that refuses the context test, the user stops",
     .phone = [](nuvtest::PhoneState& s) { s.packet.supported = false; },
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE&, CGPRSUI&, FallbackHost&) { app.Settings().gprs = 0; },
     .answers = {plat::ui::IDNO},
     .boxes = {kNoPacketDataText},
     .result = -1,
     .neverSent = {"+CGDCONT=1"},
     .packetDataAfter = 0},
    {.name = "context refused without a fallback",
     .phone = [](nuvtest::PhoneState& s) { s.packet.supported = false; },
     .answers = {plat::ui::IDNO},
     .boxes = {kNoPacketDataText},
     .result = -1,
     .neverSent = {"ATD"}},
    {.name = "context refused, the fallback chosen",
     .phone = [](nuvtest::PhoneState& s) { s.packet.supported = false; },
     .prepare = [](CNUVGPRSApp&, CONNPROFILE& p, CGPRSUI&, FallbackHost& host) {
       SetProfileText(p.szFallback, "Backup");
       // Accepting the fallback makes Connect return 0 without dialling it. Connecting the
       // fallback is left to the caller, as the command dispatcher does when it gets 0.
       host.answer = 1;
     },
     .result = 0,
     .neverSent = {"ATD"}},
    {.name = "context refused, the fallback dialog cancelled",
     .phone = [](nuvtest::PhoneState& s) { s.packet.supported = false; },
     .prepare = [](CNUVGPRSApp&, CONNPROFILE& p, CGPRSUI&, FallbackHost&) { SetProfileText(p.szFallback, "Backup"); },
     .result = -1,
     .neverSent = {"ATD"}},
    {.name = "every context id refused: id 1 and one beep, the dial then fails",
     .phone = [](nuvtest::PhoneState& s) { s.packet.contextCount = 0; },
     .answers = {plat::ui::IDOK},
     .boxes = {kConnectionErrorText},
     .result = -2,
     .sent = {"AT+CGDCONT=10,", "\rAT+CGDCONT=1,\"IP\",\"internet\",\"0.0.0.0\",0,0;"},
     .beeps = 1},
    {.name = "Cancel while dialling hangs up before the number goes out",
     .result = -1,
     .neverSent = {"ATD"},
     .cancelWhileDialling = true},
    {.name = "the dial reports an error",
     .phone = [](nuvtest::PhoneState& s) { s.packet.connectText = "NO CARRIER"; },
     .answers = {plat::ui::IDOK},
     .boxes = {"Connection error. (Error 679"},
     .result = -2,
     .dialled = kDialledOnce},
    {.name = "a new SIM without operator profiles: dialog 217, then the wizard",
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE&, CGPRSUI&, FallbackHost&) { app.Settings().imsi = "208011234567890"; },
     .result = -1,
     .neverSent = {"ATD"},
     .wizardRuns = {"new"},
     .recordedImsi = "262019876543210",
     .operatorQuestion = true},
    {.name = "a new SIM whose operator has profiles: they are imported and the user told",
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE&, CGPRSUI&, FallbackHost&) {
       // The recorded SIM begins with 20801 and the one in the phone with 26201, which is what
       // makes the flow see a new SIM.
       app.Settings().imsi = "208011234567890";
       const std::filesystem::path folder = std::filesystem::path(app.GetProfilesFolder());
       std::filesystem::create_directories(folder);
       app.SetDialUpEntries(&app.DialUpPhoneBook());
       // Exporting the existing profile gives the import a genuine file to read, without a copy of
       // the file format in the test.
       ASSERT_TRUE(app.ExportProfile(0, folder / "op-26201.nuvgprs", false));
       // The section is the country part of the phone's IMSI, 262, and the key its network part,
       // 01, so the lookup leads to the exported file. The unnamed stream closes at the end of the
       // statement, so the file is complete before Connect reads it.
       std::ofstream(folder / "profiles.inf") << "[262]\r\n01=op-26201.nuvgprs\r\n";
     },
     .answers = {plat::ui::IDOK},
     .boxes = {"A new SIM card has been detected. "},
     .result = -1,
     .neverSent = {"ATD"}},
    {.name = "a new SIM, the operator question switched off: the wizard at once",
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE&, CGPRSUI&, FallbackHost&) {
       // A stored 0 drops the question but still opens the wizard. The scenario that gets dialog
       // 217 does not write this value, so 0 must not be treated like a missing entry.
       app.Settings().imsi = "208011234567890";
       (void)app.WriteProfileInt("Settings", "SkipDetectUserMsg", 0);
     },
     .result = -1,
     .neverSent = {"ATD"},
     .wizardRuns = {"new"},
     .recordedImsi = "262019876543210"},
    {.name = "a new SIM, the operator question answered No for good: neither question nor wizard",
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE&, CGPRSUI&, FallbackHost&) {
       // Unlike 0, this value drops the wizard too. The new IMSI is recorded all the same, so the
       // next attempt no longer sees a new SIM.
       app.Settings().imsi = "208011234567890";
       (void)app.WriteProfileInt("Settings", "SkipDetectUserMsg", CGPRSUI::kOperatorNeverAsk);
     },
     .result = -1,
     .neverSent = {"ATD"},
     .recordedImsi = "262019876543210"},
    {.name = "an empty IMSI answer is no other SIM and is never recorded",
     .phone = [](nuvtest::PhoneState& s) { s.identity.imsi.clear(); },
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE&, CGPRSUI&, FallbackHost&) { app.Settings().imsi = "208011234567890"; },
     .result = 1,
     .dialled = kDialledOnce,
     .recordedImsi = "208011234567890"},
    {.name = "the 40-character rule keeps the context and leaves the authentication out",
     .phone = [](nuvtest::PhoneState& s) {
       // The phone and the recorded settings below name the same mobile, so the scenario does not
       // also become one of a changed phone.
       s.identity.manufacturer = "Kaldrun";
       s.identity.model = "KS45";
     },
     .authTypes = {1},
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE& p, CGPRSUI& controller, FallbackHost&) {
       app.Settings().manufacturer = "Kaldrun";
       app.Settings().model = "KS45";
       controller.SetShortInitString(true);
       // With this APN the context command is exactly 40 characters long, counting its AT: 13 up
       // to the first comma, 5 for the type and 22 for the quoted name. The authentication would
       // add 10 more, so it has to stay out.
       SetProfileText(p.szAPN, "internet.example.com");
       p.dwModemAuth = 1;
     },
     .result = 1,
     .dialled = kDialledOnce,
     .sent = {"\rAT+CGDCONT=1,\"IP\",\"internet.example.com\"\r"},
     .neverSent = {"CGDCONT=1,\"IP\",\"internet.example.com\";^sgauth"}},
    {.name = "within 40 characters the authentication joins the context",
     .phone = [](nuvtest::PhoneState& s) {
       s.identity.manufacturer = "Kaldrun";
       s.identity.model = "KS45";
     },
     .authTypes = {1},
     .prepare = [](CNUVGPRSApp& app, CONNPROFILE& p, CGPRSUI& controller, FallbackHost&) {
       app.Settings().manufacturer = "Kaldrun";
       app.Settings().model = "KS45";
       controller.SetShortInitString(true);
       // With the short APN the context takes 28 characters, and ;^sgauth=1 brings it to 38, which
       // still fits within 40.
       p.dwModemAuth = 1;
     },
     .result = 1,
     .dialled = kDialledOnce,
     .sent = {"\rAT+CGDCONT=1,\"IP\",\"internet\";^sgauth=1\r"}},
    {.name = "an APN that would end its command is never sent",
     .prepare = [](CNUVGPRSApp&, CONNPROFILE& p, CGPRSUI&, FallbackHost&) {
       // The quote would close the APN and the semicolon would start a command of its own, here a
       // call. The whole context command is held back rather than repaired, so the dial goes out
       // without it and fails.
       SetProfileText(p.szAPN, "internet\";D123;\"");
     },
     .answers = {plat::ui::IDOK},
     .boxes = {kConnectionErrorText},
     .result = -2,
     .dialled = kDialledOnce,
     .neverSent = {"D123", "+CGDCONT=1,\"IP\",\"internet\""},
     .beeps = 1},
    {.name = "init commands of a profile from a file outside the safe set are not sent",
     .prepare = [](CNUVGPRSApp&, CONNPROFILE& p, CGPRSUI&, FallbackHost&) {
       p.bReadOnly = 1;
       // +CCFC sets call forwarding, which would outlast the connection. The command is dropped
       // with a beep and the connection goes on, because the profile's other settings are still
       // usable.
       SetProfileText(p.szInitCommands, "AT+CCFC=0,3,\"+4912345\"");
     },
     .result = 1,
     .dialled = kDialledOnce,
     .neverSent = {"+CCFC"},
     .beeps = 1},
    {.name = "init commands with a control character are not sent",
     .prepare = [](CNUVGPRSApp&, CONNPROFILE& p, CGPRSUI&, FallbackHost&) {
       // The literal is split because a hexadecimal escape takes every hex digit that follows:
       // without the break, the A of ATD would become part of the character.
       SetProfileText(p.szInitCommands, "AT+CGATT=1\x1b" "ATD555");
     },
     .result = 1,
     .dialled = kDialledOnce,
     .neverSent = {"ATD555", "+CGATT=1"},
     .beeps = 1},
    {.name = "the user's own init commands are sent",
     .prepare = [](CNUVGPRSApp&, CONNPROFILE& p, CGPRSUI&, FallbackHost&) {
       // The text has no AT of its own. It gets one when it is sent alone, and is joined with a
       // semicolon when it becomes part of the init string.
       SetProfileText(p.szInitCommands, "+CGATT=1");
     },
     .result = 1,
     .dialled = kDialledOnce,
     .sent = {"\rAT+CGATT=1\r", ";+CGQMIN=1,0,0,0,0,0;+CGATT=1\r"}},
    {.name = "several init commands are each sent and never join the init string",
     .prepare = [](CNUVGPRSApp&, CONNPROFILE& p, CGPRSUI&, FallbackHost&) {
       // The doubled backslash puts the two characters \r into the profile, not a carriage return.
       // They separate the commands, so each goes out as its own line, and the init string ends
       // after +CGQMIN.
       SetProfileText(p.szInitCommands, "AT+CGATT=1\\rAT+CGREG=1");
     },
     .result = 1,
     .dialled = kDialledOnce,
     .sent = {"\rAT+CGATT=1\r", "\rAT+CGREG=1\r", ";+CGQMIN=1,0,0,0,0,0\rATD"}},
};

class ConnectScenarioTest : public ConnectFlowTest, public ::testing::WithParamInterface<ConnectScenario> {};

TEST_P(ConnectScenarioTest, EndsAsTheScenarioSaysWithTheModemStringBack) {
  const ConnectScenario& c = GetParam();
  nuvtest::PhoneState state;
  if (c.phone) c.phone(state);
  nuvtest::PhoneSettings settings = attest::QuietLine();
  // The phone's quirks are fixed before it starts, since the settings are handed over to
  // StartPhone.
  settings.quirks.authTypes = c.authTypes;
  if (c.dataCallConnects) settings.quirks.dataCallAnswer = "CONNECT";
  StartPhone(std::move(state), std::move(settings));
  // Passes the listed profile itself, so what a scenario changes is what Connect(0) reads.
  if (c.prepare) c.prepare(*app_, app_->GetProfile(0), *controller_, host_);
  for (const int answer : c.answers) ui_->AnswerNextMessageBox(answer);
  // The new SIM's question, when it comes, is answered OK.
  std::vector<std::function<void()>> scripts;
  // Declared outside the script because the text is checked after Connect has returned, when the
  // dialog is gone.
  std::string operatorExplanation;
  if (c.operatorQuestion) {
    scripts.emplace_back([&] {
      operatorExplanation = ui_->Text(COperatorUndetectedDlg::kExplanation);
      ui_->Click(plat::ui::IDOK);
    });
  }
  if (c.cancelWhileDialling) {
    // Called when the dial begins, at which point the status window must be the topmost dialog.
    // The cast gives null for any other dialog, and the assertion then reports it instead of
    // cancelling the wrong one.
    stats_.onDial = [this] {
      auto* status = dynamic_cast<CDialStatusDlg*>(controller_->DialogStack().back());
      ASSERT_NE(status, nullptr);
      status->OnCancel();
    };
  }
  const int result = ConnectWithDialogs(scripts);
  EXPECT_EQ(result, c.result);
  const std::vector<std::string> boxes = Boxes();
  // The loop below indexes both lists with one counter, so a difference in length has to stop the
  // test here.
  ASSERT_EQ(boxes.size(), c.boxes.size()) << ::testing::PrintToString(boxes);
  for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].rfind(c.boxes[i], 0), 0u) << boxes[i];
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.packet.dialled; }), c.dialled);
  const std::string sent = HostBytes();
  // The sent record is printed with the missing piece, since a failure here usually comes down to
  // one character in a long command line.
  for (const std::string& piece : c.sent) EXPECT_NE(sent.find(piece), std::string::npos) << piece << " in " << sent;
  for (const std::string& piece : c.neverSent) EXPECT_EQ(sent.find(piece), std::string::npos) << piece << " in " << sent;
  EXPECT_EQ(FlowBeeps(), c.beeps);
  EXPECT_EQ(wizard_.runs, c.wizardRuns);
  EXPECT_EQ(app_->Settings().imsi, c.recordedImsi);
  // A mark in the list stands for an open connection, so a result of 0, -1 or -2 must leave none
  // behind.
  EXPECT_EQ(list_.marks.size(), c.result == 1 ? 1u : 0u);
  EXPECT_EQ(app_->Settings().gprs, c.packetDataAfter);
  if (c.operatorQuestion) {
    // No operator database is installed here: that is what the user reads,
    // not that the mobile hides its operator.
    const std::string database = app_->GetProfilesFolder() + "profiles.inf";
    EXPECT_EQ(operatorExplanation, "No operator database is installed (" + database +
                                       " is missing), so the application cannot add your operator's connection "
                                       "profiles by itself.");
  }
  if (c.result != 1) {
    EXPECT_EQ(app_->GetRASConnectStatus(app_->GetCurrentConnection()), 120u) << "no connection is kept";
  }
  // Applies to each scenario, including the refused and cancelled ones: the modem's init string
  // must not keep a profile's settings for the next program that dials.
  ExpectPutBack();
}

// The instances are numbered by their place in the table, so a row inserted in the middle changes
// the test names of those behind it.
INSTANTIATE_TEST_SUITE_P(Scenarios, ConnectScenarioTest, ::testing::ValuesIn(kConnectScenarios));

}  // namespace
}  // namespace nuvgprs::connecttest
