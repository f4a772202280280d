// The pass-through call against the platform's line provider, on virtual
// time, through a plain line of the test over the TAPI calls (each
// program's own line is tested in its own device layer): a data call that
// connects and gives its port with the driver's speed or the port's own,
// the traces of every message, rings on an offered call, identifier records
// too short for a handle, and the pumping wait of the callback form with
// its window and a quit request taken on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/app/tapicall/PassThroughCall.h"
#include "connect/app/tapicall/tests/RememberingWaitWindow.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/tapi/CommHandles.h"
#include "platform/tapi/Tapi.h"
#include "platform/tapi/TapiProvider.h"
#include "testing/DataRootFixture.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"

namespace nuvtapi {
namespace {

namespace tapi = plat::tapi;

// A line over the platform's TAPI calls, in the event form (the test takes
// the messages) or the callback form (they come through the thread's queue).
class ProviderLine : public IPassThroughLine {
 public:
  // In the callback form current_ is set before lineInitialize, because Callback is static and
  // gets no object pointer: a message that arrives before current_ is set would be dropped. The
  // event form asks for kInitUseEvent instead, and its messages wait until TakeMessages fetches
  // them with lineGetMessage.
  ProviderLine(nuvgprs::CLogClient* log, bool callbackForm) : call(*this, log, lock_) {
    std::uint32_t devices = 0;
    if (callbackForm) {
      current_ = this;
      initialised_ = tapi::lineInitialize(&app_, 0, &ProviderLine::Callback, "test", &devices) == 0;
    } else {
      std::uint32_t version = 0x00020002;
      tapi::LineInitializeExParams params{sizeof params, 0, 0, tapi::kInitUseEvent};
      initialised_ = tapi::lineInitializeEx(&app_, 0, nullptr, "test", &devices, &version, &params) == 0;
    }
  }
  // Gives the handles back from the inside out: call, line, port handle, then the application
  // handle they all hang on. TakeCall and TakeCommHandle move ownership out of the call, so
  // whatever a test has taken already is not released here again. A line that LINE_CLOSE reported
  // is skipped, since ForgetLine has set line_ to 0.
  ~ProviderLine() override {
    if (const tapi::HCall placed = call.TakeCall(); placed != 0) (void)tapi::lineDrop(placed, nullptr, 0);
    if (line_ != 0) (void)tapi::lineClose(line_);
    if (const std::uint32_t handle = call.TakeCommHandle(); handle != tapi::kInvalidCommHandle) {
      (void)tapi::CloseCommHandle(handle);
    }
    if (app_ != 0) (void)tapi::lineShutdown(app_);
    // An event-form line did not set current_, so it must not clear it for a callback-form line.
    if (current_ == this) current_ = nullptr;
  }

  [[nodiscard]] bool initialised() const { return initialised_; }
  // The 7 is the callback instance, a value the provider only hands back in each message. Callback
  // finds its object through current_ and not through this number.
  bool Open(std::uint32_t privileges) {
    return tapi::lineOpen(app_, 0, &line_, 0x00020002, 0, 7, privileges, tapi::kMediaDataModem, nullptr) == 0;
  }
  // Begin comes before the line is opened, so the call's state is ready before its first message
  // can arrive. A failure leaves nothing to undo here: the destructor closes the line if it was
  // opened.
  bool PlaceDataCall() {
    call.Begin();
    if (!Open(tapi::kPrivilegeNone)) return false;
    const tapi::TapiRecord params = CPassThroughCall::DataCallParams();
    tapi::HCall placed = 0;
    // lineMakeCall is asynchronous: a positive result is a request number that LINE_REPLY answers
    // later, and only a negative one is an error. Testing for != 0 would take each accepted
    // request for a failure.
    if (tapi::lineMakeCall(line_, &placed, "", 0, reinterpret_cast<const tapi::LineCallParams*>(params.data())) < 0) {
      return false;
    }
    call.Placed(placed);
    return true;
  }
  // The event form's messages, handed to the call.
  void TakeMessages() {
    // Drains the queue five times with 10 ms between, so a message that becomes due up to 40 ms
    // after the first drain is still taken. The sleeps run on the fixture's virtual clock, so a
    // test that measures a wait has to start its stopwatch after this call.
    for (int round = 0; round < 5; ++round) {
      tapi::LineMessage message{};
      while (tapi::lineGetMessage(app_, &message, 0) == 0) call.OnLineMessage(message);
      plat::Sleep(10);
    }
  }

  void TraceLineMessage(std::string_view text) const override { traced.emplace_back(text); }
  void ForgetLine() noexcept override { line_ = 0; }
  // Makes a VarString with 64 bytes of room behind its header. TAPI reads totalSize to learn how
  // much it may write, so it has to be set before lineGetID. The port handle comes back in the
  // part behind the header.
  bool GetCallCommId(tapi::HCall placed, tapi::TapiRecord* id) override {
    id->assign(sizeof(tapi::VarString) + 64, 0);
    auto* head = reinterpret_cast<tapi::VarString*>(id->data());
    head->totalSize = static_cast<std::uint32_t>(id->size());
    if (tapi::lineGetID(line_, 0, placed, tapi::kSelectCall, head, "comm/datamodem") != 0) return false;
    // The cut comes after lineGetID has succeeded, so a header that survives it still describes
    // the uncut record. Only the real length of the vector shows that the handle is incomplete.
    if (idCut) id->resize(*idCut);
    return true;
  }
  // False means the driver has no block to give, and the call then goes by the port's own speed. A
  // driverDcb that is set but empty is a different case: it returns true with zero bytes, which
  // the call has to refuse itself.
  bool GetDriverDcb(plat::RegBytes* dcb) override {
    if (!driverDcb) return false;
    *dcb = *driverDcb;
    return true;
  }
  void SwitchToPassThrough(tapi::HCall offered) override {
    (void)tapi::lineSetCallParams(offered, tapi::kBearerPassThrough, 0, 0, nullptr);
  }
  // The handle goes straight back to the call, which holds it until TakeCommHandle. A program's
  // own line could do more with the port at this point.
  void OnCommHandle(std::uint32_t handle) override { call.AcceptCommHandle(handle); }

  CPassThroughCall call;
  // Mutable because TraceLineMessage is const in the interface, yet has to record. The order of
  // the texts is the order of the messages, and tests compare the whole list.
  mutable std::vector<std::string> traced;
  std::optional<plat::RegBytes> driverDcb;
  std::optional<std::size_t> idCut;  // the identifier record cut to this size

 private:
  // Packs the callback's six arguments into the same LineMessage that lineGetMessage fills, so
  // both forms end in OnLineMessage. A message that comes when no callback-form line exists is
  // dropped.
  static void Callback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                       std::uintptr_t p2, std::uintptr_t p3) {
    if (current_ != nullptr) current_->call.OnLineMessage({device, message, instance, p1, p2, p3});
  }
  // One pointer for the whole process, so only one callback-form line may exist at a time.
  static inline ProviderLine* current_ = nullptr;

  std::mutex lock_;
  tapi::HLineApp app_ = 0;
  tapi::HLine line_ = 0;
  bool initialised_ = false;
};

// The provider is a process-wide singleton, so it is reset on both sides of each test: lines,
// calls or scripts of one test must not reach the next.
class PassThroughCallTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    // The clock comes first, so that whatever is set up after it already runs on virtual time.
    // TearDown goes the opposite way and removes the clock after the provider and the trace.
    clock_.emplace(plat::VirtualClock::Options{});
    trace_.emplace(dataRoot());
    tapi::TapiProvider::Instance().Reset();
  }
  void TearDown() override {
    tapi::TapiProvider::Instance().Reset();
    trace_.reset();
    clock_.reset();
    DataRootFixture::TearDown();
  }
  // A modem on COM5, a fake device behind it.
  void AddModem(tapi::TapiLineConfig config = {}) {
    // Tests with a table call this once per case. Each call makes a new device, and emplace
    // destroys the previous COM5 registration before it makes the next, so the port is not
    // registered twice.
    device_ = plat::FakeSerialDevice::Create("card");
    com5_.emplace(5, device_);
    // Port and name are overwritten whatever the caller passed. The rest of the config, such as
    // the call script, is kept.
    config.comPort = 5;
    config.name = "Modem";
    (void)tapi::TapiProvider::Instance().AddLine(config);
  }
  [[nodiscard]] nuvgprs::CLogClient* log() const { return trace_->client(); }
  [[nodiscard]] std::size_t TraceCount(std::string_view text) const { return trace_->Count(text); }
  [[nodiscard]] const std::shared_ptr<plat::FakeSerialDevice>& device() const { return device_; }

 private:
  std::optional<plat::VirtualClock> clock_;
  std::optional<nuvtest::TraceCapture> trace_;
  std::shared_ptr<plat::FakeSerialDevice> device_;
  std::optional<plat::FakeComPortRegistration> com5_;
};

// Builds a block with a real size and a claimed size that can differ. The first four bytes hold
// the claimed length and the next four the speed, each written only if it fits. DriverDcb(28, 80,
// 115200) is 28 bytes long but says 80, and DriverDcb(27, 28, 115200) says 28 but lacks the last
// byte.
plat::RegBytes DriverDcb(std::uint32_t length, std::uint32_t field, std::uint32_t speed) {
  plat::RegBytes dcb(length, 0);
  if (length >= 4) std::memcpy(dcb.data(), &field, 4);
  if (length >= 8) std::memcpy(dcb.data() + 4, &speed, 4);
  return dcb;
}

TEST_F(PassThroughCallTest, AConnectedCallGivesItsPortWithTheDriversSpeedOrThePortsOwn) {
  struct DteSpeedCase {
    const char* what;
    std::optional<plat::RegBytes> dcb;
    const char* traced;
    std::uint32_t dteSpeed;
  };
  // The driver's speed counts only when the real size and the length field are both 28. Each other
  // case falls back to the port's 9600, and the "TAPI::" in the trace text tells which source was
  // used.
  const std::vector<DteSpeedCase> cases = {
      {"the driver's 28-byte block", DriverDcb(28, 28, 115200), "D2 TAPI::Serial::DC.BaudRate = 115200", 115200},
      {"no block", std::nullopt, "D2 Serial::DC.BaudRate = 9600", 9600},
      {"a short block", DriverDcb(27, 28, 115200), "D2 Serial::DC.BaudRate = 9600", 9600},
      {"a block whose length field is wrong", DriverDcb(28, 80, 115200), "D2 Serial::DC.BaudRate = 9600", 9600},
      {"an empty value", plat::RegBytes{}, "D2 Serial::DC.BaudRate = 9600", 9600},
  };
  for (const DteSpeedCase& c : cases) {
    SCOPED_TRACE(c.what);
    tapi::TapiProvider::Instance().Reset();
    AddModem();
    // The trace collects over the whole test and four of the five cases write the same 9600 text,
    // so only the growth by one since this point belongs to the current case.
    const std::size_t before = TraceCount(c.traced);
    ProviderLine line(log(), false);
    ASSERT_TRUE(line.initialised());
    line.driverDcb = c.dcb;
    ASSERT_TRUE(line.PlaceDataCall());
    line.TakeMessages();
    // With a timeout of 0 the wait cannot help: the connection and the port handle must have come
    // from the messages already taken.
    ASSERT_EQ(line.call.WaitConnected(0), 1);
    const auto port = tapi::CommHandlePort(line.call.commHandle());
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(device()->IsOpen());
    EXPECT_EQ(line.call.dteSpeed(), c.dteSpeed);
    EXPECT_EQ(TraceCount(c.traced), before + 1);
    EXPECT_NE(line.call.call(), 0u);
    EXPECT_EQ(line.traced, (std::vector<std::string>{"LINE_REPLY", "LINECALLSTATE_PROCEEDING", "LINECALLSTATE_CONNECTED"}));
  }
}

TEST_F(PassThroughCallTest, ACallThatNeverConnectsGivesZeroAtTheEndOfTheWait) {
  tapi::TapiLineConfig config;
  config.callScript = tapi::CallScript::NeverConnects;
  AddModem(config);
  ProviderLine line(log(), false);
  ASSERT_TRUE(line.PlaceDataCall());
  line.TakeMessages();
  // Started after TakeMessages, whose own sleeps would otherwise add 50 ms to the 6000 that are
  // expected exactly.
  nuvtest::VirtualStopwatch watch;
  EXPECT_EQ(line.call.WaitConnected(6000), 0);
  EXPECT_VIRTUAL_ELAPSED(watch, 6000);
  EXPECT_EQ(line.call.commHandle(), tapi::kInvalidCommHandle);
  EXPECT_EQ(line.traced, (std::vector<std::string>{"LINE_REPLY", "LINECALLSTATE_PROCEEDING"}));
}

TEST_F(PassThroughCallTest, AnIdentifierTooShortForAHandleGivesNone) {
  // The four cuts are an empty record, a header short by one byte, a whole header with nothing
  // behind it, and three of the handle's four bytes. Each is one step short of something the
  // reader needs.
  for (const std::size_t cut : {std::size_t{0}, sizeof(tapi::VarString) - 1, sizeof(tapi::VarString),
                                sizeof(tapi::VarString) + 3}) {
    SCOPED_TRACE(cut);
    tapi::TapiProvider::Instance().Reset();
    AddModem();
    ProviderLine line(log(), false);
    line.idCut = cut;
    ASSERT_TRUE(line.PlaceDataCall());
    line.TakeMessages();
    // The call itself connects here, since the modem has the default script. The 0 therefore shows
    // that the wait answers for a usable port handle and not merely for the connected state.
    EXPECT_EQ(line.call.WaitConnected(0), 0);
    EXPECT_EQ(line.call.commHandle(), tapi::kInvalidCommHandle);
  }
}

TEST_F(PassThroughCallTest, EveryMessageIsTracedInTheProgramsWordsAndLineCloseForgetsTheLine) {
  struct MessageCase {
    std::uint32_t id;
    std::uintptr_t p1, p2;
    const char* traced;
  };
  // Codes without a text of their own are written in hexadecimal: message 99 becomes "$63", as 6 *
  // 16 + 3 = 99. An unknown call or device state goes into the format the program supplied, and a
  // disconnect adds its second parameter as the reason.
  const std::vector<MessageCase> cases = {
      {tapi::kLineCallInfo, tapi::kCallInfoStateBearerMode, 0, "LINECALLINFOSTATE_BEARERMODE"},
      {tapi::kLineCallInfo, 0x20, 0, "LINE_CALLINFO$20 not handled"},
      {tapi::kLineCallState, tapi::kCallStateIdle, 0, "LINECALLSTATE_IDLE"},
      {tapi::kLineCallState, tapi::kCallStateAccepted, 0, "LINECALLSTATE_ACCEPTED"},
      {tapi::kLineCallState, tapi::kCallStateDialTone, 0, "LINECALLSTATE_DIALTONE"},
      {tapi::kLineCallState, tapi::kCallStateDialing, 0, "LINECALLSTATE_DIALING"},
      {tapi::kLineCallState, tapi::kCallStateUnknown, 0, "LINECALLSTATE_UNKNOWN"},
      {tapi::kLineCallState, tapi::kCallStateDisconnected, 0x10, "LINECALLSTATE_DISCONNECTED : Reason = $10"},
      {tapi::kLineCallState, 0x800, 0, "the program's call state $800"},
      {tapi::kLineLineDevState, tapi::kDevStateOpen, 0, "LINEDEVSTATE_OPEN"},
      {tapi::kLineLineDevState, tapi::kDevStateClose, 0, "LINEDEVSTATE_CLOSE"},
      {tapi::kLineLineDevState, 0x4000, 0, "the program's device state $4000"},
      {tapi::kLineReply, 0, 0, "LINE_REPLY"},
      {tapi::kLineAppNewCall, 0, 0, "LINE_APPNEWCALL"},
      {99, 0, 0, "$63 not handled"},
  };
  // A line without a provider behind it, so messages can be fed in by hand. It refuses the
  // identifier and the driver's block, so no message here can lead to a port.
  struct Recorder : IPassThroughLine {
    void TraceLineMessage(std::string_view text) const override { traced.emplace_back(text); }
    void ForgetLine() noexcept override { forgotten = true; }
    bool GetCallCommId(tapi::HCall, tapi::TapiRecord*) override { return false; }
    bool GetDriverDcb(plat::RegBytes*) override { return false; }
    void SwitchToPassThrough(tapi::HCall) override {}
    void OnCommHandle(std::uint32_t) override {}
    mutable std::vector<std::string> traced;
    bool forgotten = false;
  } line;
  std::mutex lock;
  // These are printf formats that take one unsigned long, the state's number. Each program can
  // name its unknown states in its own words.
  CPassThroughCall call(line, log(), lock,
                        PassThroughTexts{"the program's call state $%lx", "the program's device state $%lx"});
  for (const MessageCase& c : cases) {
    // Cleared for each case, so that comparing the whole list also catches a message that is
    // traced twice.
    line.traced.clear();
    call.OnLineMessage({1, c.id, 7, c.p1, c.p2, 0});
    EXPECT_EQ(line.traced, std::vector<std::string>{c.traced});
  }
  // The table above contained LINEDEVSTATE_CLOSE. That is only a device state, and it must not
  // count as the line being closed; LINE_CLOSE alone does that.
  EXPECT_FALSE(call.lineClosed());
  EXPECT_FALSE(line.forgotten);
  line.traced.clear();
  call.OnLineMessage({1, tapi::kLineClose, 7, 0, 0, 0});
  EXPECT_EQ(line.traced, std::vector<std::string>{"LINE_CLOSE"});
  EXPECT_TRUE(call.lineClosed());
  EXPECT_TRUE(line.forgotten);
}

TEST_F(PassThroughCallTest, TheSecondRingSwitchesAnOfferedCallToPassThrough) {
  AddModem();
  ProviderLine line(log(), false);
  // Incoming calls are offered to an application that opened the line as owner. PlaceDataCall asks
  // for no privilege, which is enough for calls it makes itself.
  ASSERT_TRUE(line.Open(tapi::kPrivilegeOwner));
  const tapi::HCall offered = tapi::TapiProvider::Instance().OfferCall(0);
  ASSERT_NE(offered, 0u);
  line.TakeMessages();
  // Nobody called Placed here: the call learned the handle from the offering message.
  EXPECT_EQ(line.call.call(), offered);
  tapi::TapiProvider::Instance().Ring(0);
  line.TakeMessages();
  EXPECT_EQ(tapi::TapiProvider::Instance().CallBearerMode(offered), tapi::kBearerVoice) << "one ring is not enough";
  EXPECT_EQ(line.call.rings(), 1u);
  tapi::TapiProvider::Instance().Ring(0);
  line.TakeMessages();
  EXPECT_EQ(tapi::TapiProvider::Instance().CallBearerMode(offered), tapi::kBearerPassThrough);
  // The switch uses the count up, so the next offered call needs two rings of its own.
  EXPECT_EQ(line.call.rings(), 0u);
  ASSERT_EQ(line.call.WaitConnected(0), 1);
  EXPECT_TRUE(device()->IsOpen());
  EXPECT_EQ(std::count(line.traced.begin(), line.traced.end(), "LINECALLSTATE_OFFERING\\LINEOFFERINGMODE_ACTIVE"), 1);
  EXPECT_EQ(std::count(line.traced.begin(), line.traced.end(), "LINEDEVSTATE_RINGING (1/2)"), 1);
  EXPECT_EQ(std::count(line.traced.begin(), line.traced.end(), "LINEDEVSTATE_RINGING (2/2)"), 1);
  // Rings without an offered call count, and switch nothing.
  EXPECT_EQ(line.call.TakeCall(), offered);
  // With the call taken there is no handle to switch, so the two rings stay counted. A result of 0
  // below would mean that a switch had been tried.
  tapi::TapiProvider::Instance().Ring(0);
  tapi::TapiProvider::Instance().Ring(0);
  line.TakeMessages();
  EXPECT_EQ(line.call.rings(), 2u);
}

using test::RememberingWaitWindow;

TEST_F(PassThroughCallTest, TheCallbackFormPumpsWithTheWindowDisabledAndKeepsAQuitForLater) {
  // The changes are the enable and disable requests the window received, in order. They show more
  // than the final state, which would look the same if the window had not been touched at all.
  struct PumpedWaitCase {
    const char* what;
    tapi::CallScript script;
    bool enabledBefore;
    bool activeWindowOnly;
    bool quitPosted;
    int result;
    std::uint64_t elapsedMs;
    std::vector<bool> changes;
  };
  // In this form the messages lie in the thread's own queue, so a call that connects does so while
  // the wait pumps, with no virtual time passing. A window that was disabled before gets a single
  // false and no true: the wait restores the earlier state and does not simply enable. A quit
  // request changes neither the result nor the duration.
  const std::vector<PumpedWaitCase> cases = {
      {"a call that connects", tapi::CallScript::Connects, true, false, false, 1, 0, {false, true}},
      {"a call that never connects", tapi::CallScript::NeverConnects, true, false, false, 0, 6000, {false, true}},
      {"a window disabled already stays so", tapi::CallScript::NeverConnects, false, false, false, 0, 6000, {false}},
      {"no window given: the program's active one", tapi::CallScript::Connects, true, true, false, 1, 0, {false, true}},
      {"a quit request before the call connects", tapi::CallScript::Connects, true, false, true, 1, 0, {false, true}},
      {"a quit request and a call that never connects", tapi::CallScript::NeverConnects, true, false, true, 0, 6000,
       {false, true}},
  };
  for (const PumpedWaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    tapi::TapiProvider::Instance().Reset();
    tapi::TapiLineConfig config;
    config.callScript = c.script;
    AddModem(config);
    ProviderLine line(log(), true);
    ASSERT_TRUE(line.initialised());
    RememberingWaitWindow window(c.enabledBefore);
    // The source hands out the address of a window local to this round, so it is cleared again
    // right after the wait, before the window goes.
    if (c.activeWindowOnly) IWaitWindow::SetActiveWindowSource([&window] { return &window; });
    ASSERT_TRUE(line.PlaceDataCall());
    // Posted before the wait starts, so the pump meets it on the way. Ending the wait there would
    // give 0 for the call that connects, and swallowing it would keep the program from closing.
    if (c.quitPosted) plat::PostQuitMessage(3);
    nuvtest::VirtualStopwatch watch;
    EXPECT_EQ(line.call.WaitConnectedPumping(6000, c.activeWindowOnly ? nullptr : &window), c.result);
    EXPECT_VIRTUAL_ELAPSED(watch, c.elapsedMs);
    IWaitWindow::SetActiveWindowSource({});
    EXPECT_EQ(window.changes, c.changes);
    EXPECT_EQ(window.IsWindowEnabled(), c.enabledBefore);
    // The quit request is the thread's own loop's again, once.
    int quits = 0;
    // Emptying the queue also keeps a leftover quit request out of the next case. Two requests
    // would mean that the wait had put it back more than once.
    plat::Message msg;
    while (plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE)) quits += msg.message == plat::WM_QUIT ? 1 : 0;
    EXPECT_EQ(quits, c.quitPosted ? 1 : 0);
  }
}

}  // namespace
}  // namespace nuvtapi
