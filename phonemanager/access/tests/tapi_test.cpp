// The TAPI line layer against the platform's line provider, with modems on
// fake COM ports, on virtual time: initialisation with its retries and
// fall-back, capabilities that grow, the COM port behind a line, the
// pass-through call on the modem's driver and in both message forms, rings,
// and messages for line objects that are gone (run under AddressSanitizer
// too). What the pass-through call does itself is tested once, in
// connect/app/tapicall.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "connect/app/tapicall/tests/RememberingWaitWindow.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/transport/TAPIApp.h"
#include "phonemanager/access/transport/TAPIModemChannel.h"
#include "platform/clock/Clock.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/tapi/Tapi.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

namespace tapi = plat::tapi;

// Drives CTAPIApp and its line objects against a scripted provider and reads the outcome from
// return values, provider counters and the trace. A test sets up modems and start conditions in
// tapi_, then initialises an application, and only then queries devices or builds a line on it.
// Lines hold a pointer to the application, so they are declared after it and destroyed before it.
// Tests that loop over cases reset the provider first in each round, while the trace keeps growing
// across rounds. The parsing tests need none of this and use no fixture.
class TapiLayerTest : public transporttest::TransportFixture {
 protected:
  // Lets the application's message thread handle what is queued.
  void SettleTapi() {
    // Messages are handled on another thread, so the test gives up 50 ms of virtual time in five
    // steps to let that thread take its turns.
    for (int i = 0; i < 5; ++i) plat::Sleep(10);
  }
  tapitest::ScopedTapiLines tapi_;
};

using nuvtapi::test::RememberingWaitWindow;

// Zero stands for "no COM number". Letter case and a trailing space do not matter, but a leading
// space does: "Com7 " gives 7 and " COM3" gives 0.
TEST(TapiParseTest, ComNumbersAreReadFromPortNames) {
  struct ComNumberCase {
    const char* text;
    std::uint32_t number;
  };
  const std::vector<ComNumberCase> cases = {
      {"com12", 12}, {"COM3", 3}, {"Com7 ", 7}, {"COMX", 0}, {"LPT1", 0}, {"COM", 0}, {"", 0}, {" COM3", 0},
  };
  for (const ComNumberCase& c : cases) EXPECT_EQ(CTAPIApp::ParseCOMNumber(c.text), c.number) << c.text;
}

TEST(TapiParseTest, RecordsGrowToWhatTheOldOneNeeded) {
  // Without an old record the size is the fixed part plus the extra room, 252 + 2048 = 2300, and
  // the new record already carries that total in its head.
  const TapiRecord fresh = CTAPIApp::ReallocTapiStruct(nullptr, 252, 2048);
  ASSERT_EQ(fresh.size(), 2300u);
  tapi::VarRecordHead head{};
  std::memcpy(&head, fresh.data(), sizeof head);
  EXPECT_EQ(head.totalSize, 2300u);
  TapiRecord old = fresh;
  const std::uint32_t needed = 5000;
  // The needed size is the second 32-bit field of a TAPI variable record, hence offset 4. Writing
  // it plays the provider saying that the record was too small.
  std::memcpy(old.data() + 4, &needed, 4);
  EXPECT_EQ(CTAPIApp::ReallocTapiStruct(&old, 100, 0).size(), 5000u) << "the needed size wins";
  // The larger of the two sizes counts: 5000 beat 100 above, and here the requested 6000 beats the
  // needed 5000.
  EXPECT_EQ(CTAPIApp::ReallocTapiStruct(&old, 6000, 0).size(), 6000u);
  // Flags joined with OR carry no order, so the order of the names is the function's own. Each
  // name is followed by a space, the last one included.
  EXPECT_EQ(CTAPIApp::BearerModeNames(tapi::kBearerPassThrough | tapi::kBearerVoice), "PassThrough Voice ");
  EXPECT_EQ(CTAPIApp::MediaModeNames(tapi::kMediaDataModem | tapi::kMediaUnknown), "DataModem Unknown ");
}

TEST_F(TapiLayerTest, TheStartTracesItsVersionAndItsError) {
  // The script holds the results for successive start calls, and an empty one leaves the provider
  // to succeed. The version is compared only for rows that succeed, so the 0 in the failing row is
  // just a filler.
  struct TapiInitCase {
    const char* name;
    std::vector<tapi::LineResult> script;
    bool extended;
    std::uint32_t paramsNeeded;
    int result;
    std::uint32_t version;
    bool onThread;
    std::uint64_t elapsedMs;
    int calls;
  };
  // The retries, the fall-back and the parameters' growth are the shared
  // start's (connect/app/tapicall/tests); here what this program makes of it.
  const std::vector<TapiInitCase> cases = {
      {"plain", {}, true, 0, 1, 0x00020001, true, 0, 1},
      {"no event form: the callback form with 1.4", {}, false, 0, 1, 0x00010004, false, 0, 2},
      {"re-initialisation every time", std::vector<tapi::LineResult>(16, tapi::kLineErrReinit), true, 0, 0, 0, false,
       16000, 16},
  };
  for (const TapiInitCase& c : cases) {
    SCOPED_TRACE(c.name);
    tapi_.Reset();
    tapi_.AddModem(1, 3);
    // Scripted after Reset and before Initialize, which is the call that consumes these settings.
    tapi_->ScriptInitialize(c.script);
    tapi_->SetExtendedInitialization(c.extended);
    tapi_->SetInitParamsNeeded(c.paramsNeeded);
    CTAPIApp app(log());
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(app.Initialize(), c.result);
    EXPECT_VIRTUAL_ELAPSED(watch, c.elapsedMs);
    // The callback row counts 2 because the extended start is tried first and refused. The last
    // row uses all 16 scripted results at one second each, 16000 ms in all.
    EXPECT_EQ(tapi_->initializeCalls(), c.calls);
    if (c.result == 1) {
      EXPECT_EQ(app.apiVersion(), c.version);
      EXPECT_EQ(app.deviceCount(), 1u);
    }
    // Checked for failed starts too: without a successful start there is no message thread.
    EXPECT_EQ(app.MessagesOnThread(), c.onThread);
  }
  // Read after the loop, since the trace collects the lines of all rows. The error can appear once
  // for each attempt, so only a lower bound is checked.
  EXPECT_GE(trace().Count("TAPI error method CTAPIApp::Initialize API lineInitializeEx $80000052 : TAPI is being"), 1u);
  EXPECT_GE(trace().Count("Negotiable TAPI version: 00010004"), 1u);
}

TEST_F(TapiLayerTest, CapabilitiesGrowToTheProvidersSizeAndAreTraced) {
  tapi_.AddModem(0x1234ABCD, 3);
  // The padding makes the provider's record too big for the first buffer, which forces the second
  // of the two calls counted below.
  tapi_->SetDevSpecificPadding(4000);
  CTAPIApp app(log());
  ASSERT_EQ(app.Initialize(), 1);
  TapiRecord caps;
  ASSERT_EQ(app.GetDevCaps(0, &caps), 1);
  EXPECT_GT(caps.size(), 2300u);
  EXPECT_EQ(tapi_->devCapsCalls(), 2);
  app.LogDevCaps(0, caps);
  // Devices are numbered from 0 in calls but from 1 in the trace, so device 0 appears as "Dev  1".
  EXPECT_EQ(trace().Count("Dev  1 : Line ID      = 1234abcd"), 1u);
  EXPECT_EQ(trace().Count("Dev  1 : Provider     = Unimodem"), 1u);
  EXPECT_EQ(trace().Count("Dev  1 : Bearer Modes = PassThrough Voice "), 1u);
  EXPECT_EQ(trace().Count("Dev  1 : Max rate     = 115200"), 1u);
  EXPECT_EQ(trace().Count("Dev  1 : Media Modes  = DataModem InteractiveVoice "), 1u);

  // The result is a device index and 0 is a valid one; only -1 means not found.
  EXPECT_EQ(app.FindDeviceByPermanentID(0x1234ABCD), 0);
  EXPECT_EQ(app.FindDeviceByPermanentID(7), -1);
  tapi_->FailNext(tapi::TapiCall::GetDevCaps, tapi::kLineErrNoMem);
  EXPECT_EQ(app.GetDevCaps(0, &caps), 0);
  // The record still held the earlier good answer. A failed query must empty it, so that a caller
  // cannot go on with old capabilities.
  EXPECT_TRUE(caps.empty());
  EXPECT_EQ(trace().Count("TAPI error method CTAPIApp::GetDevCaps API lineGetDevCaps $80000044"), 1u);
}

TEST_F(TapiLayerTest, NoLineDevicesMeansNoneIsFoundWithoutAsking) {
  CTAPIApp app(log());
  ASSERT_EQ(app.Initialize(), 1);
  EXPECT_EQ(app.FindDeviceByPermanentID(1), -1);
  // With a device count of 0 there is nothing to search, so the provider is not asked for
  // capabilities at all.
  EXPECT_EQ(tapi_->devCapsCalls(), 0);
}

TEST_F(TapiLayerTest, TheComPortComesFromThePortNameTheDriverOrItsDeviceKey) {
  struct ComPortCase {
    const char* name;
    bool answersPortName;
    std::string attachedTo;
    bool enumKey;
    bool openFails;
    std::uint32_t com;
  };
  // Each source yields its own number (5 from the line, 3 from AttachedTo, 7 from the device key),
  // so the result shows which one answered. Zero means that no port was found.
  const std::vector<ComPortCase> cases = {
      {"the line's port name", true, "", false, false, 5},
      {"the driver's AttachedTo", false, "COM3", false, false, 3},
      {"the card's device key", false, "", true, false, 7},
      {"AttachedTo that is no COM port", false, "LPT1", false, false, 0},
      {"nothing known", false, "", false, false, 0},
      {"the line cannot be opened", true, "", false, true, 0},
  };
  for (const ComPortCase& c : cases) {
    SCOPED_TRACE(c.name);
    tapi_.Reset();
    tapi::TapiLineConfig config;
    config.answersPortName = c.answersPortName;
    tapi_.AddModem(1, 5, config);
    if (!c.attachedTo.empty()) tapi_.SetDriverValue(0, "AttachedTo", c.attachedTo);
    if (c.enumKey) {
      // A USB modem's instance names the same driver (the key's last two parts).
      plat::RegKey other = plat::RegKey::Create(plat::HKeyLocalMachine, "Enum\\USB\\VID_0E8D\\6&1A2B");
      (void)other.SetString("Driver", "{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0001");
      (void)other.SetString("PORTNAME", "COM9");
      plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, "Enum\\USB\\VID_12D1\\5&2C3D");
      (void)key.SetString("Driver", "{4d36e96d-e325-11ce-bfc1-08002be10318}\\0000");
      (void)key.SetString("PORTNAME", "COM7");
    }
    // Fails one open only. The line must be opened before it can be asked for its port name, so a
    // name it would have given is lost.
    if (c.openFails) tapi_->FailNext(tapi::TapiCall::Open, tapi::kLineErrAllocated);
    CTAPIApp app(log());
    ASSERT_EQ(app.Initialize(), 1);
    EXPECT_EQ(app.GetCOMPort(0), c.com);
    // The next case starts without this one's driver values.
    (void)plat::RegKey::Open(plat::HKeyLocalMachine, "Enum", plat::regaccess::AllAccess).DeleteSubTree("USB");
    (void)plat::RegKey::Open(plat::HKeyLocalMachine, "System\\CurrentControlSet\\Control", plat::regaccess::AllAccess)
        .DeleteSubTree("Class");
  }
}

// Three lines are set up: voice only, a modem with a port, and a modem whose port is unknown. Only
// the second counts.
TEST_F(TapiLayerTest, OnlyDataModemLinesWithAPortAreListed) {
  tapi::TapiLineConfig voice;
  voice.bearerModes = tapi::kBearerVoice;
  voice.mediaModes = tapi::kMediaInteractiveVoice;
  tapi_.AddModem(1, 3, voice);
  tapi_.AddModem(2, 4);
  tapi::TapiLineConfig unknownPort;
  unknownPort.answersPortName = false;
  tapi_.AddModem(3, 6, unknownPort);
  CTAPIApp app(log());
  ASSERT_EQ(app.Initialize(), 1);
  std::vector<std::int32_t> list;
  EXPECT_EQ(app.EnumModemPorts(&list), 1u);
  // The list holds device indexes, not COM numbers: 1 is the modem on COM4. The closing -1 is not
  // part of the returned count.
  EXPECT_EQ(list, (std::vector<std::int32_t>{1, -1}));
  EXPECT_EQ(trace().Count("Dev  2 : Port ID      = COM4"), 1u);
  // A modem with an unknown port is left out of the list but still traced, with a question mark
  // for its port.
  EXPECT_EQ(trace().Count("Dev  3 : Port ID      = ?"), 1u);
  EXPECT_EQ(trace().Count("Dev  2 : Driver Key   = HKLM\\System\\CurrentControlSet"), 1u);
  EXPECT_EQ(trace().Count("Dev  1 :"), 0u) << "a voice-only line is not a modem";
}

TEST_F(TapiLayerTest, IconsComeFromTheLine) {
  tapi::TapiLineConfig withIcon;
  // The length is given because the data starts with a zero byte; built from a plain C string, it
  // would be empty.
  withIcon.icon = plat::ResourceImage{plat::ImageFormat::Ico, std::string("\0\0\1\0", 4)};
  tapi_.AddModem(1, 3, withIcon);
  tapi_.AddModem(2, 4);
  CTAPIApp app(log());
  ASSERT_EQ(app.Initialize(), 1);
  std::shared_ptr<const plat::ResourceImage> icon;
  EXPECT_EQ(app.GetIcon(0, &icon), 1);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->format, plat::ImageFormat::Ico);
  // The same pointer is passed again while it still holds the first icon, which shows that a line
  // without one clears it.
  EXPECT_EQ(app.GetIcon(1, &icon), 0);
  EXPECT_EQ(icon, nullptr);
}

// The speed read from the modem's own driver key (the table of blocks, the
// time-outs and the pumping wait's cases are the shared pass-through call's,
// connect/app/tapicall/tests).
TEST_F(TapiLayerTest, APassThroughCallGivesItsHandleAndTheSpeedOfTheModemsDriver) {
  tapitest::ModemCard modem(tapi_, 0x99, 5);
  tapi_.SetDriverDcb(0, 28, 28, 115200);
  CTAPIApp app(log());
  ASSERT_EQ(app.Initialize(), 1);
  CTAPIModemChannel line(log(), &app, 0);
  // Opening only starts the call. The port handle and the speed are read after the wait has
  // reported the connection.
  ASSERT_EQ(line.OpenPassThrough(), 1);
  ASSERT_EQ(line.WaitConnectedPumping(6000, nullptr), 1);
  ASSERT_NE(line.commPort(), nullptr);
  EXPECT_TRUE(modem.device->IsOpen());
  EXPECT_EQ(line.dteSpeed(), 115200u);
  EXPECT_EQ(trace().Count("TAPI::Serial::DC.BaudRate = 115200"), 1u);
  line.Hangup();
  EXPECT_EQ(line.commPort(), nullptr);
  EXPECT_FALSE(modem.device->IsOpen()) << "the hang-up closes the handle";
  EXPECT_EQ(tapi_->drops(), 1);
}

// Only the callback form pumps, with the window disabled meanwhile; the
// event form leaves windows alone.
TEST_F(TapiLayerTest, OnlyTheCallbackFormDisablesTheWindowWhileItWaits) {
  for (const bool eventForm : {false, true}) {
    SCOPED_TRACE(eventForm ? "event form" : "callback form");
    tapi_.Reset();
    tapitest::ModemCard modem(tapi_, 1, 5);
    // Has to be set before Initialize, which chooses between the two message forms.
    tapi_->SetExtendedInitialization(eventForm);
    CTAPIApp app(log());
    ASSERT_EQ(app.Initialize(), 1);
    ASSERT_EQ(app.MessagesOnThread(), eventForm);
    CTAPIModemChannel line(log(), &app, 0);
    RememberingWaitWindow window(true);
    ASSERT_EQ(line.OpenPassThrough(), 1);
    EXPECT_EQ(line.WaitConnectedPumping(6000, &window), 1);
    // The window starts enabled, and only changes are recorded: the callback form switches it off
    // and then on again, so a user's window does not stay disabled after the wait.
    const std::vector<bool> expected = eventForm ? std::vector<bool>{} : std::vector<bool>{false, true};
    EXPECT_EQ(window.changes, expected);
  }
}

// The line switches an offered call on the second ring (what the rings
// count and trace is the shared pass-through call's).
TEST_F(TapiLayerTest, TheSecondRingSwitchesAnOfferedCallToPassThrough) {
  tapitest::ModemCard modem(tapi_, 1, 5);
  CTAPIApp app(log());
  ASSERT_EQ(app.Initialize(), 1);
  CTAPIModemChannel line(log(), &app, 0);
  // The line is opened as owner for data modem calls, without placing a call itself; the call
  // comes from OfferCall below.
  ASSERT_EQ(line.Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem), 1);
  const tapi::HCall offered = tapi_->OfferCall(0);
  ASSERT_NE(offered, 0u);
  tapi_->Ring(0);
  tapi_->Ring(0);
  ASSERT_EQ(line.WaitConnected(1000), 1);
  EXPECT_EQ(tapi_->CallBearerMode(offered), tapi::kBearerPassThrough);
  // The line takes over the offered call by switching its bearer mode, rather than making a new
  // one.
  EXPECT_EQ(line.call(), offered);
  EXPECT_TRUE(modem.device->IsOpen());
}

// A line that throws from its handler.
class ThrowingTapiLine : public CTAPILine {
 public:
  using CTAPILine::CTAPILine;
  // Unregisters here and not just in the base destructor: by then the counter and this override
  // are gone, and a message arriving in between would find a half-destroyed object.
  ~ThrowingTapiLine() override { Unregister(); }
  void OnLineMessage(const tapi::LineMessage&) override {
    // Counted before the throw, so a message that fails still shows up in the number.
    ++seen;
    throw std::runtime_error("handler failed");
  }
  // Atomic because the message thread writes it while the test's thread reads it.
  std::atomic<int> seen{0};
};

TEST_F(TapiLayerTest, MessagesForGoneOrNoLinesAreSkippedAndTheThreadGoesOn) {
  tapi_.AddModem(1, 5);
  tapi_.AddModem(2, 6);
  CTAPIApp app(log());
  ASSERT_EQ(app.Initialize(), 1);
  // Held by pointer so that it can be destroyed in the middle of the test while the application
  // keeps running.
  auto gone = std::make_unique<CTAPIModemChannel>(log(), &app, 0);
  ASSERT_EQ(gone->Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem), 1);
  // The id is saved while the line exists, since it is needed for the late message after the
  // object is gone.
  const std::uintptr_t goneId = tapi_->OpenInstance(0);
  ASSERT_EQ(goneId, gone->id());
  gone.reset();  // its memory is free; a message naming it must not reach it
  ThrowingTapiLine live(log(), &app, 1);
  ASSERT_EQ(live.Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem), 1);

  // Four messages are queued: one naming the destroyed line, one naming no line (instance 0), and
  // two rings whose handler throws. The rings come last, so seeing both proves that the thread
  // survived the earlier messages and the first throw.
  tapi_->PostRawMessage(1, tapi::kLineLineDevState, goneId, tapi::kDevStateRinging, 1, 0);
  tapi_->PostRawMessage(1, tapi::kLineCreate, 0, 3, 0, 0);
  tapi_->Ring(1);
  tapi_->Ring(1);
  SettleTapi();
  EXPECT_EQ(live.seen.load(), 2) << "the thread went on after each";
  EXPECT_EQ(trace().Count(plat::Format("TAPI message for the invalid line object $%x ignored",
                                       static_cast<std::uint32_t>(goneId))), 1u);
  EXPECT_EQ(trace().Count("processing of a TAPI message for the line object 0x0"), 1u);
  // Two entries, one for each ring that threw. The id is cut to 32 bits to match the form in the
  // trace.
  EXPECT_EQ(trace().Count(plat::Format("processing of a TAPI message for the line object 0x%x",
                                       static_cast<std::uint32_t>(live.id()))), 2u);
}

TEST_F(TapiLayerTest, TheLineTracesItsLifeAndTheLineMessages) {
  tapi_.AddModem(1, 5);
  CTAPIApp app(log());
  ASSERT_EQ(app.Initialize(), 1);
  {
    // The line lives in its own block so that its destruction is already traced when the counts
    // are taken.
    CTAPIModemChannel line(log(), &app, 0);
    ASSERT_EQ(line.Open(tapi::kPrivilegeOwner, tapi::kMediaDataModem), 1);
    // The close comes first on purpose: the two messages after it must still reach the object and
    // be traced, although its line handle is already 0.
    tapi_->PostRawMessage(0, tapi::kLineClose, line.id(), 0, 0, 0);
    tapi_->PostRawMessage(0, tapi::kLineCallState, line.id(), 0x800, 0, 0);
    tapi_->PostRawMessage(0, 99, line.id(), 0, 0, 0);
    SettleTapi();
    EXPECT_TRUE(line.lineClosed());
    EXPECT_EQ(line.lineHandle(), 0u);
  }
  EXPECT_EQ(trace().Count("Opening TAPI Line 1"), 1u);
  EXPECT_EQ(trace().Count("TAPI message: LINE_CLOSE"), 1u);
  EXPECT_EQ(trace().Count("TAPI message: LINE_CALLSTATE$800 not handeld"), 1u);
  // Message 99 is traced in hexadecimal, hence $63.
  EXPECT_EQ(trace().Count("TAPI message: $63 not handled"), 1u);
  EXPECT_EQ(trace().Count("Instantiation of the line object"), 1u);
  EXPECT_EQ(trace().Count("Destruction of the line object"), 1u);
  // Traced once even though this test neither made nor accepted a call.
  EXPECT_EQ(trace().Count("Call abort"), 1u);
}

}  // namespace
}  // namespace dravinsel
