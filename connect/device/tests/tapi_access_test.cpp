// The connection manager's TAPI access against the platform's line provider,
// on virtual time: the initialisation's retries and fall-back, capability
// records that grow, no devices at all, the COM port behind a line (its port
// name in any case, the driver's AttachedTo, the Enum instance of its
// driver), the data modems listed, a modem moved, rings on an offered call,
// messages for lines that are gone or for none, the speed of the modem's
// driver, the pumping wait of the callback form, and a pass-through data
// call to the phone simulator whose port the driver then talks to (what the
// pass-through call does itself is tested once, in connect/app/tapicall).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "connect/app/tapicall/tests/RememberingWaitWindow.h"
#include "connect/device/GPRSInfoGeneric.h"
#include "connect/device/NUVLine.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/TAPIModemChannel.h"
#include "connect/device/TAPISerialDev.h"
#include "connect/device/tests/DeviceFixture.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/tapi/TapiProvider.h"
#include "platform/text/Format.h"
#include "testing/VirtualTime.h"

namespace nuvgprs {
namespace {

namespace tapi = plat::tapi;
using dravinsel::tapitest::ModemCard;
using dravinsel::tapitest::ScopedTapiLines;

class TapiAccessTest : public devicetest::DeviceFixture {
 protected:
  // Lets the application's message thread handle what is queued.
  static void LetTapiMessagesRun() {
    for (int i = 0; i < 5; ++i) plat::Sleep(10);
  }
  void TearDown() override {
    tapi_.Reset();
    DeviceFixture::TearDown();
  }
  ScopedTapiLines tapi_;
};

TEST_F(TapiAccessTest, TheStartTracesItsVersionItsThreadAndItsError) {
  struct TapiStartCase {
    const char* what;
    std::vector<tapi::LineResult> script;
    bool eventForm;
    std::uint32_t paramsNeeded;
    int result;
    std::uint32_t version;
    bool messageThread;
    std::uint64_t elapsedMs;
    int calls;
  };
  // The retries, the fall-back and the parameters' growth are the shared
  // start's (connect/app/tapicall/tests); here what this program makes of it.
  const std::vector<TapiStartCase> cases = {
      {"at once", {}, true, 0, 1, 0x00020001, true, 0, 1},
      {"no event form: version 1.4, no thread", {}, false, 0, 1, 0x00010004, false, 0, 2},
      {"another error", {tapi::kLineErrNoMem}, true, 0, 0, 0, false, 0, 1},
  };
  for (const TapiStartCase& c : cases) {
    SCOPED_TRACE(c.what);
    tapi_.Reset();
    tapi_.AddModem(1, 3);
    tapi_->ScriptInitialize(c.script);
    tapi_->SetExtendedInitialization(c.eventForm);
    tapi_->SetInitParamsNeeded(c.paramsNeeded);
    CTAPISerialDev app(log());
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(app.Initialize(), c.result);
    EXPECT_VIRTUAL_ELAPSED(watch, c.elapsedMs);
    EXPECT_EQ(tapi_->initializeCalls(), c.calls);
    EXPECT_EQ(app.HasMessageThread(), c.messageThread);
    if (c.result == 1) {
      EXPECT_EQ(app.apiVersion(), c.version);
      EXPECT_EQ(app.lineDevices(), 1u);
    }
  }
  EXPECT_EQ(TraceCount("E2 TAPI Error method CTAPIApp::Initialize API lineInitializeEx $80000044 : "), 1u);
  EXPECT_GE(TraceCount("D1 TAPI version : 00010004"), 1u);
  EXPECT_EQ(TraceCount("D2 Starting threadfor function CTAPIApp::BackTAPI"), 1u);
  EXPECT_EQ(TraceCount("D2 Ending thread for function CTAPIApp::BackTAPI"), 1u);
}

TEST_F(TapiAccessTest, CapabilitiesGrowToWhatTheProviderNeedsAndAreTraced) {
  tapi_.AddModem(0x00C0FFEE, 3);
  tapi_->SetDevSpecificPadding(5000);
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  TapiRecord caps;
  ASSERT_EQ(app.GetDevCaps(0, &caps), 1);
  EXPECT_GT(caps.size(), CTAPIApp::kDevCapsFirstSize);
  EXPECT_EQ(tapi_->devCapsCalls(), 2) << "one read too small, one of the size asked for";
  app.LogDevCaps(0, caps);
  for (const char* line : {"D1 Dev  1 : Line ID      = 00c0ffee", "D1 Dev  1 : Provider     = Unimodem",
                           "D1 Dev  1 : Line Name    = Modem 12648430", "D2 Dev  1 : Bearer Modes = PassThrough Voice ",
                           "D2 Dev  1 : Max rate     = 115200", "D2 Dev  1 : Media Modes  = DataModem InteractiveVoice "}) {
    EXPECT_EQ(TraceCount(line), 1u) << line;
  }
  EXPECT_EQ(app.FindDeviceByPermanentID(0x00C0FFEE), 0);
  EXPECT_EQ(app.FindDeviceByPermanentID(7), -1);
  tapi_->FailNext(tapi::TapiCall::GetDevCaps, tapi::kLineErrNoMem);
  EXPECT_EQ(app.GetDevCaps(0, &caps), 0);
  EXPECT_TRUE(caps.empty());
  EXPECT_EQ(TraceCount("W2 TAPI Error method CTAPIApp::GetDevCaps API lineGetDevCaps $80000044 : "), 1u);
}

TEST_F(TapiAccessTest, WithoutLineDevicesNothingIsFoundOrListedAndTapiIsNotAsked) {
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  EXPECT_EQ(app.FindDeviceByPermanentID(1), -1);
  std::vector<std::int32_t> list = {5};
  EXPECT_EQ(app.ListDevices(&list), 0);
  EXPECT_TRUE(list.empty());
  list = {5};
  EXPECT_EQ(app.ListModems(&list), 0u);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(tapi_->devCapsCalls(), 0);
}

TEST_F(TapiAccessTest, TheComPortComesFromThePortNameTheDriverOrItsEnumInstance) {
  struct CommPortCase {
    const char* what;
    std::string portName;  // empty: the line does not answer it
    std::string attachedTo;
    bool enumInstance;
    bool openFails;
    std::uint32_t port;
  };
  const std::vector<CommPortCase> cases = {
      {"the line's port name", "COM5", "", false, false, 5},
      {"a port name in lower case", "com3", "", false, false, 3},
      {"a port name that is none", "LPT1", "COM4", false, false, 4},
      {"the driver's AttachedTo", "", "com4", false, false, 4},
      {"the Enum instance of the driver", "", "", true, false, 7},
      {"an AttachedTo that is no COM port", "", "COM", false, false, 0},
      {"nothing known", "", "", false, false, 0},
      {"a line that cannot be opened", "COM5", "", false, true, 0},
  };
  for (const CommPortCase& c : cases) {
    SCOPED_TRACE(c.what);
    tapi_.Reset();
    tapi::TapiLineConfig config;
    config.answersPortName = !c.portName.empty();
    config.portName = c.portName;
    tapi_.AddModem(1, 5, config);
    if (!c.attachedTo.empty()) tapi_.SetDriverValue(0, "AttachedTo", c.attachedTo);
    if (c.enumInstance) {
      // Another modem's instance first, then this one's, its driver named in
      // other case (the last two parts of the line's driver key).
      plat::RegKey other = plat::RegKey::Create(plat::HKeyLocalMachine, "Enum\\PCMCIA\\CARD-A\\1");
      ASSERT_EQ(other.SetString("Driver", "{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0009"), 0u);
      ASSERT_EQ(other.SetString("PORTNAME", "COM9"), 0u);
      plat::RegKey own = plat::RegKey::Create(plat::HKeyLocalMachine, "Enum\\USBPORTS\\VID_1D4B&PID_0750\\0000");
      ASSERT_EQ(own.SetString("Driver", "{4d36e96d-e325-11ce-bfc1-08002be10318}\\0000"), 0u);
      ASSERT_EQ(own.SetString("PORTNAME", "COM7"), 0u);
    }
    if (c.openFails) tapi_->FailNext(tapi::TapiCall::Open, tapi::kLineErrAllocated);
    CTAPISerialDev app(log());
    ASSERT_EQ(app.Initialize(), 1);
    EXPECT_EQ(app.GetCommPort(0), c.port);
    (void)plat::RegKey::Open(plat::HKeyLocalMachine, "", plat::regaccess::AllAccess).DeleteSubTree("Enum");
  }
}

TEST_F(TapiAccessTest, ListModemsKeepsTheDataModemsWithAPort) {
  tapi::TapiLineConfig voice;
  voice.bearerModes = tapi::kBearerVoice;
  voice.mediaModes = tapi::kMediaInteractiveVoice;
  tapi_.AddModem(1, 3, voice);
  tapi::TapiLineConfig dataOnlyVoiceBearer;
  dataOnlyVoiceBearer.bearerModes = tapi::kBearerVoice;
  tapi_.AddModem(2, 4, dataOnlyVoiceBearer);
  tapi_.AddModem(3, 5);
  tapi::TapiLineConfig portless;
  portless.answersPortName = false;
  tapi_.AddModem(4, 6, portless);
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  std::vector<std::int32_t> modems;
  EXPECT_EQ(app.ListModems(&modems), 1u);
  EXPECT_EQ(modems, (std::vector<std::int32_t>{2, -1}));
  EXPECT_EQ(TraceCount("L1 Dev  3 : Port ID      = COM5"), 1u);
  EXPECT_EQ(TraceCount("E1 Dev  4 : Port ID      = ?"), 1u);
  EXPECT_EQ(TraceCount("L2 Dev  3 : Driver Key   = HKLM\\" + ScopedTapiLines::DriverKeyOf(2)), 1u);
  EXPECT_EQ(TraceCount("Dev  1 :"), 0u) << "the voice-only line is not even described";
  EXPECT_EQ(TraceCount("Dev  2 :"), 0u) << "nor the one without pass-through";
  std::vector<std::int32_t> all;
  EXPECT_EQ(app.ListDevices(&all), 1);
  EXPECT_EQ(all, (std::vector<std::int32_t>{0, 1, 2, 3, -1}));
}

// The icon a line record shows comes from its line; a line without one
// gives none and the failure is traced.
TEST_F(TapiAccessTest, TheLinesIconGoesIntoItsRecord) {
  tapi::TapiLineConfig withIcon;
  withIcon.icon = plat::ResourceImage{plat::ImageFormat::Ico, std::string("\0\0\1\0", 4)};
  tapi_.AddModem(1, 3, withIcon);
  tapi_.AddModem(2, 4);
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  std::shared_ptr<const plat::ResourceImage> icon;
  ASSERT_EQ(app.GetIcon(0, &icon), 1);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->format, plat::ImageFormat::Ico);
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeTapi, "Modem 1");
  line.SetTapiDevice(1, 3);
  line.SetIcon(icon);
  const CNUVLine copy(line);
  EXPECT_EQ(copy.icon(), icon);
  EXPECT_EQ(app.GetIcon(1, &icon), 0);
  EXPECT_EQ(icon, nullptr);
  EXPECT_EQ(TraceCount("W2 TAPI Error method CTAPIApp::GetIcon API lineGetIcon $"), 1u);
}

TEST_F(TapiAccessTest, ChangePortMovesAModemThatIsAttachedToAPort) {
  tapi_.AddModem(1, 3);
  tapi_.AddModem(2, 4);
  tapi_.SetDriverValue(0, "AttachedTo", "COM3");
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  EXPECT_EQ(app.ChangePort(0, 7), 1);
  const plat::RegKey moved = plat::RegKey::Open(plat::HKeyLocalMachine, ScopedTapiLines::DriverKeyOf(0));
  plat::RegValueType type{};
  plat::RegBytes bytes;
  ASSERT_EQ(moved.Query("AttachedTo", &type, &bytes), 0u);
  EXPECT_EQ(type, plat::regtype::String);
  EXPECT_EQ(moved.GetString("AttachedTo"), "COM7");
  // A modem whose driver says nothing of a port is not given one.
  EXPECT_EQ(app.ChangePort(1, 7), 0);
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine, ScopedTapiLines::DriverKeyOf(1)).HasValue("AttachedTo"));
}

// The line switches an offered call on the second ring (what the rings
// count and trace is the shared pass-through call's).
TEST_F(TapiAccessTest, TheSecondRingOnAnOfferedCallSwitchesItToPassThrough) {
  ModemCard modem(tapi_, 1, 5);
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  CTAPIModemChannel line(log(), &app, 0);
  ASSERT_EQ(line.Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem), 1);
  const tapi::HCall offered = tapi_->OfferCall(0);
  ASSERT_NE(offered, 0u);
  tapi_->Ring(0);
  tapi_->Ring(0);
  ASSERT_EQ(line.WaitConnected(1000, nullptr), 1);
  EXPECT_EQ(tapi_->CallBearerMode(offered), tapi::kBearerPassThrough);
  EXPECT_EQ(TraceCount("I2 TAPI Message : LINEDEVSTATE_RINGING (2/2)"), 1u) << "through the line's format";
}

// A line whose handler throws.
class ThrowingModemLine : public CTAPILine {
 public:
  using CTAPILine::CTAPILine;
  ~ThrowingModemLine() override { StopMessages(); }
  void OnLineMessage(const tapi::LineMessage&) override {
    ++seen;
    throw std::runtime_error("handler failed");
  }
  std::atomic<int> seen{0};
};

TEST_F(TapiAccessTest, MessagesForALineThatIsGoneOrForNoneAreSkippedAndTheThreadGoesOn) {
  tapi_.AddModem(1, 5);
  tapi_.AddModem(2, 6);
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  auto gone = std::make_unique<CTAPIModemChannel>(log(), &app, 0);
  ASSERT_EQ(gone->Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem), 1);
  const std::uintptr_t goneTarget = tapi_->OpenInstance(0);
  ASSERT_EQ(goneTarget, gone->messageTarget());
  gone.reset();  // its memory is free: a message naming it must not reach it
  ThrowingModemLine live(log(), &app, 1);
  ASSERT_EQ(live.Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem), 1);

  tapi_->PostRawMessage(1, tapi::kLineLineDevState, goneTarget, tapi::kDevStateRinging, 1, 0);
  tapi_->PostRawMessage(1, tapi::kLineCreate, 0, 3, 0, 0);
  tapi_->Ring(1);
  tapi_->Ring(1);
  LetTapiMessagesRun();
  EXPECT_EQ(live.seen.load(), 2) << "the thread went on after each";
  EXPECT_EQ(TraceCount(plat::Format("W2 TAPI message for the unknown line object $%lx ignored",
                                    static_cast<std::uint32_t>(goneTarget))),
            1u);
  EXPECT_EQ(TraceCount("W2 An exception occured while handling a TAPI message for line object $0"), 1u);
  EXPECT_EQ(TraceCount(plat::Format("E2 An exception occured while handling a TAPI message for line object $%lx",
                                    static_cast<std::uint32_t>(live.messageTarget()))),
            2u);
}

TEST_F(TapiAccessTest, LineMessagesAreTracedAndLineCloseForgetsTheLine) {
  tapi_.AddModem(1, 5);
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  {
    CTAPIModemChannel line(log(), &app, 0);
    ASSERT_EQ(line.Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem), 1);
    const std::uintptr_t target = line.messageTarget();
    tapi_->PostRawMessage(0, tapi::kLineCallInfo, target, tapi::kCallInfoStateBearerMode, 0, 0);
    tapi_->PostRawMessage(0, tapi::kLineCallState, target, 0x800, 0, 0);
    tapi_->PostRawMessage(0, tapi::kLineLineDevState, target, tapi::kDevStateOpen, 0, 0);
    tapi_->PostRawMessage(0, 99, target, 0, 0, 0);
    tapi_->PostRawMessage(0, tapi::kLineClose, target, 0, 0, 0);
    LetTapiMessagesRun();
    EXPECT_TRUE(line.lineClosed());
    EXPECT_EQ(line.lineHandle(), 0u);
    line.TraceIn("text of the channel");
  }
  for (const char* text : {"LINECALLINFOSTATE_BEARERMODE", "LINE_CALLSTATE$800 not handled", "LINEDEVSTATE_OPEN",
                           "$63 not handled", "LINE_CLOSE", "text of the channel"}) {
    EXPECT_EQ(TraceCount(std::string("I2 TAPI Message : ") + text), 1u) << text;
  }
  EXPECT_EQ(TraceCount("T2 Opening TAPI line 1"), 1u);
  EXPECT_EQ(TraceCount("T2 Closing TAPI line 1"), 0u) << "TAPI closed it already";
  EXPECT_EQ(TraceCount("T2 Call dropped"), 1u);
  EXPECT_EQ(TraceCount("D2 Creating TAPI line object $"), 1u);
  EXPECT_EQ(TraceCount("D2 Deleting TAPI line object $"), 1u);
}

// The speed read from the modem's own driver key (the table of blocks is the
// shared pass-through call's, connect/app/tapicall/tests).
TEST_F(TapiAccessTest, TheCallsHandleGivesTheSpeedOfTheModemsDriver) {
  ModemCard modem(tapi_, 0x99, 5);
  tapi_.SetDriverDcb(0, 28, 28, 115200);
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  CTAPIModemChannel line(log(), &app, 0);
  EXPECT_GT(line.MakeDataCall(), 0);
  ASSERT_EQ(line.WaitConnected(6000, nullptr), 1);
  ASSERT_NE(line.commPort(), nullptr);
  EXPECT_EQ(line.dteSpeed(), 115200u);
  EXPECT_EQ(TraceCount("D2 TAPI::Serial::DC.BaudRate = 115200"), 1u);
  line.Close();
  EXPECT_EQ(line.commPort(), nullptr);
  EXPECT_FALSE(modem.device->IsOpen()) << "closing the call closes its port";
  EXPECT_EQ(tapi_->drops(), 1);
}

using nuvtapi::test::RememberingWaitWindow;

// After the fall-back to the callback form the wait pumps this thread's
// messages with the window disabled (the cases of the pumping wait are the
// shared pass-through call's); a quit request taken on the way is the
// program's own again after the wait, and the wait still sleeps till its end.
TEST_F(TapiAccessTest, AfterTheFallBackTheWaitPumpsWithTheWindowDisabled) {
  struct PumpedWaitCase {
    const char* what;
    tapi::CallScript script;
    bool quitPosted;
    int result;
    std::uint64_t elapsedMs;
  };
  const std::vector<PumpedWaitCase> cases = {
      {"a call that connects", tapi::CallScript::Connects, false, 1, 0},
      {"a quit request and a call that never connects", tapi::CallScript::NeverConnects, true, 0, 6000},
  };
  for (const PumpedWaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    tapi_.Reset();
    tapi::TapiLineConfig config;
    config.callScript = c.script;
    ModemCard modem(tapi_, 1, 5, config);
    tapi_->SetExtendedInitialization(false);
    CTAPISerialDev app(log());
    ASSERT_EQ(app.Initialize(), 1);
    ASSERT_FALSE(app.HasMessageThread());
    RememberingWaitWindow window(true);
    CTAPIModemChannel line(log(), &app, 0);
    EXPECT_GT(line.MakeDataCall(), 0);
    if (c.quitPosted) plat::PostQuitMessage(4);
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(line.WaitConnected(6000, &window), c.result);
    EXPECT_VIRTUAL_ELAPSED(watch, c.elapsedMs);
    EXPECT_EQ(window.changes, (std::vector<bool>{false, true}));
    int quits = 0;
    plat::Message msg;
    while (plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE)) quits += msg.message == plat::WM_QUIT ? 1 : 0;
    EXPECT_EQ(quits, c.quitPosted ? 1 : 0);
  }
}

// The modems the installer declared in the machine hive are the lines the
// detection lists; one unplugged while its line is open closes the line.
TEST_F(TapiAccessTest, DeclaredModemsAreListedAndAnUnpluggedOneClosesItsLine) {
  auto card = plat::FakeSerialDevice::Create("card");
  std::optional<plat::FakeComPortRegistration> com3(std::in_place, 3, card);
  const std::string modemKey = std::string(tapi::TapiProvider::kModemClassKey) + "\\0000";
  {
    plat::RegKey modem = plat::RegKey::Create(plat::HKeyLocalMachine, modemKey);
    ASSERT_EQ(modem.SetString("FriendlyName", "Velmoran USB Modem"), 0u);
    ASSERT_EQ(modem.SetString("AttachedTo", "com3"), 0u);
  }
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  std::vector<std::int32_t> modems;
  EXPECT_EQ(app.ListModems(&modems), 1u);
  EXPECT_EQ(modems, (std::vector<std::int32_t>{0, -1}));
  EXPECT_EQ(TraceCount("L1 Dev  1 : Port ID      = COM3"), 1u);
  EXPECT_EQ(TraceCount("L2 Dev  1 : Driver Key   = HKLM\\" + modemKey), 1u);
  EXPECT_EQ(app.ChangePort(0, 4), 1);
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, modemKey).GetString("AttachedTo"), "COM4");
  EXPECT_EQ(app.ChangePort(0, 3), 1);

  CTAPIModemChannel line(log(), &app, 0);
  ASSERT_EQ(line.Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem), 1);
  com3.reset();  // the modem is pulled out
  plat::Sleep(2 * tapi::TapiProvider::kPresenceCheckMs);
  EXPECT_TRUE(line.lineClosed());
  EXPECT_EQ(line.lineHandle(), 0u);
  EXPECT_EQ(TraceCount("I2 TAPI Message : LINE_CLOSE"), 1u);
  line.Close();
  EXPECT_EQ(TraceCount("W2 TAPI Error method CTAPILine::Close"), 0u) << "a closed line is not closed again";
  (void)plat::RegKey::Open(plat::HKeyLocalMachine, "SYSTEM\\CurrentControlSet\\Control", plat::regaccess::AllAccess)
      .DeleteSubTree("Class");
}

// The whole road: a TAPI modem on the COM port where the simulated phone
// answers, a pass-through call, and the packet-data part identifying the
// phone over the call's port.
TEST_F(TapiAccessTest, ADataCallToThePhoneSimulatorDeliversItsPort) {
  attest::PhoneOnCom com5(5);
  nuvtest::PhoneState state;
  state.identity.manufacturer = "Velmoran";
  state.identity.model = "VX-9";
  nuvtest::PhoneSim phone(state, attest::QuietLine());
  com5.Attach(phone);
  tapi_.AddModem(0x5A, 5);
  tapi_.SetDriverDcb(0, 28, 28, 115200);
  CTAPISerialDev app(log());
  ASSERT_EQ(app.Initialize(), 1);
  const int device = app.FindDeviceByPermanentID(0x5A);
  ASSERT_EQ(device, 0);
  EXPECT_EQ(app.GetCommPort(0), 5u);
  CTAPIModemChannel line(log(), &app, static_cast<std::uint32_t>(device));
  EXPECT_GT(line.MakeDataCall(), 0);
  ASSERT_EQ(line.WaitConnected(6000, nullptr), 1);
  ASSERT_NE(line.commPort(), nullptr);
  {
    CSerialChannel serial(log(), line.commPort());
    serial.SetTapiLine(1, 5);
    GPRSInfo_Generic part(&serial);
    DeviceInfo info;
    EXPECT_EQ(part.IdentifyDevice(&info), 1);
    EXPECT_EQ(info.manufacturer, "Velmoran");
    EXPECT_EQ(info.model, "VX-9");
  }
  EXPECT_EQ(line.dteSpeed(), 115200u);
  line.Close();
  com5.Detach();
  EXPECT_EQ(TraceCount("I2 TAPI Message : LINECALLSTATE_CONNECTED"), 1u);
}

}  // namespace
}  // namespace nuvgprs
