// How a TAPI application starts, takes its messages and reads capabilities,
// against the platform's line provider on virtual time: the retries after
// "re-initialise", the fall-back to the callback form, parameters grown to
// the provider's size, capability and identifier records that grow, the
// delivery to live line objects only, and the message loop that goes on
// after a failed read and ends with its stop or its application.
#include "connect/app/tapicall/LineApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/sync/Thread.h"
#include "platform/tapi/CommHandles.h"
#include "platform/tapi/LineTargets.h"
#include "platform/text/Format.h"
#include "platform/tapi/TapiProvider.h"
#include "testing/DataRootFixture.h"
#include "testing/TraceCapture.h"
#include "testing/VirtualTime.h"

namespace nuvtapi {
namespace {

namespace tapi = plat::tapi;

// Gives each test a reset line provider and a virtual clock. The provider is one shared instance,
// so it is reset on both sides of a test; teardown undoes the setup in reverse, with the clock
// gone before the base fixture ends.
class LineAppTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    clock_.emplace(plat::VirtualClock::Options{});
    Provider().Reset();
  }
  void TearDown() override {
    Provider().Reset();
    clock_.reset();
    DataRootFixture::TearDown();
  }
  static tapi::TapiProvider& Provider() { return tapi::TapiProvider::Instance(); }
  static void AddModem(std::uint32_t permanentId) {
    tapi::TapiLineConfig line;
    line.permanentLineId = permanentId;
    line.name = "Modem";
    line.comPort = 3;
    (void)Provider().AddLine(line);
  }
  // StartLineApp wants a callback whichever form it ends up with; these tests look at the start's
  // result and not at callback messages, so an empty one will do.
  static void NoCallback(std::uint32_t, std::uint32_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {}

 private:
  std::optional<plat::VirtualClock> clock_;
};

// Each case sets up the provider's answers, starts once, then compares the result, the number of
// initialise calls and the virtual time spent. The time shows how often the start waited, the
// calls how often it asked.
TEST_F(LineAppTest, TheStartRetriesFallsBackAndGrowsItsParameters) {
  struct StartCase {
    const char* what;
    // The results of the initialise calls in order; with an empty script the provider answers by
    // its other settings.
    std::vector<tapi::LineResult> script;
    bool eventForm;
    std::uint32_t paramsNeeded;
    tapi::LineResult result;
    std::uint32_t version;
    bool callbackForm;
    std::uint64_t elapsedMs;
    int calls;
  };
  // Two re-initialise answers cost two waits of 1000 ms and a third call that succeeds: 2000 ms, 3
  // calls. Sixteen cost 16000 ms, so the last refusal is waited out as well. The fall-back and the
  // grown parameters each take a second call but no wait. The version 0 of the failing cases is
  // not compared.
  const std::vector<StartCase> cases = {
      {"at once", {}, true, 0, 0, kApiVersion, false, 0, 1},
      {"two re-initialisations, then success", {tapi::kLineErrReinit, tapi::kLineErrReinit}, true, 0, 0, kApiVersion,
       false, 2000, 3},
      {"no event form: the callback form with 1.4", {}, false, 0, 0, kFallbackApiVersion, true, 0, 2},
      {"parameters too small", {}, true, 96, 0, kApiVersion, false, 0, 2},
      {"re-initialisation every time", std::vector<tapi::LineResult>(16, tapi::kLineErrReinit), true, 0,
       tapi::kLineErrReinit, 0, false, 16000, 16},
      {"another error", {tapi::kLineErrNoMem}, true, 0, tapi::kLineErrNoMem, 0, false, 0, 1},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's script and settings; it must come before AddModem, as the start
    // is expected to report exactly one device.
    Provider().Reset();
    AddModem(1);
    Provider().ScriptInitialize(c.script);
    Provider().SetExtendedInitialization(c.eventForm);
    Provider().SetInitParamsNeeded(c.paramsNeeded);
    nuvtest::VirtualStopwatch watch;
    const LineAppStart start = StartLineApp("test", &NoCallback);
    EXPECT_VIRTUAL_ELAPSED(watch, c.elapsedMs);
    EXPECT_EQ(start.result, c.result);
    EXPECT_EQ(Provider().initializeCalls(), c.calls);
    if (c.result == 0) {
      EXPECT_NE(start.app, 0u);
      EXPECT_EQ(start.devices, 1u);
      EXPECT_EQ(start.apiVersion, c.version);
      EXPECT_EQ(start.callbackForm, c.callbackForm);
      // The event must exist exactly when the callback form was not used.
      EXPECT_EQ(start.messageEvent != nullptr, !c.callbackForm);
      EXPECT_EQ(tapi::lineShutdown(start.app), 0);
    } else {
      EXPECT_EQ(start.app, 0u);
      EXPECT_EQ(start.devices, 0u);
      EXPECT_EQ(start.messageEvent, nullptr);
    }
  }
}

// Reads the capabilities of one modem, first as they are and then padded, and counts the
// provider's calls to see whether the record had to grow. Then one scripted and one genuine error
// must each leave the record empty.
TEST_F(LineAppTest, CapabilitiesGrowToTheProvidersSizeAndAFailureLeavesNone) {
  AddModem(0x00C0FFEE);
  const LineAppStart start = StartLineApp("test", &NoCallback);
  ASSERT_EQ(start.result, 0);
  struct CapsCase {
    const char* what;
    std::uint32_t padding;
    int calls;
  };
  // The first read offers 2300 bytes. Without padding that is enough and one call does; with 5000
  // bytes of padding the first call yields only the needed size and a second reads the record.
  for (const CapsCase& c : {CapsCase{"a record of the first size", 0, 1}, CapsCase{"a larger one", 5000, 2}}) {
    SCOPED_TRACE(c.what);
    Provider().SetDevSpecificPadding(c.padding);
    // The provider's counter runs on through the loop, so the difference is what this round used.
    const int before = Provider().devCapsCalls();
    tapi::TapiRecord caps;
    ASSERT_EQ(GetLineDevCaps(start.app, 0, start.apiVersion, &caps), 0);
    ASSERT_GE(caps.size(), sizeof(tapi::LineDevCaps));
    tapi::LineDevCaps head{};
    std::memcpy(&head, caps.data(), sizeof head);
    EXPECT_EQ(head.permanentLineId, 0x00C0FFEEu);
    EXPECT_LE(head.neededSize, caps.size());
    EXPECT_EQ(Provider().devCapsCalls() - before, c.calls);
  }
  // Starts with three bytes in it, so finding it empty afterwards proves that the failed read
  // cleared it.
  tapi::TapiRecord caps(3, 1);
  Provider().FailNext(tapi::TapiCall::GetDevCaps, tapi::kLineErrNoMem);
  EXPECT_EQ(GetLineDevCaps(start.app, 0, start.apiVersion, &caps), tapi::kLineErrNoMem);
  EXPECT_TRUE(caps.empty());
  // One modem was added, as device 0, so device 9 is refused by the provider itself without a
  // scripted failure.
  EXPECT_EQ(GetLineDevCaps(start.app, 9, start.apiVersion, &caps), tapi::kLineErrBadDeviceId);
  EXPECT_TRUE(caps.empty());
  EXPECT_EQ(tapi::lineShutdown(start.app), 0);
}

// Reads a port name from the line and a comm handle from a call on it, once with a short name and
// once with a long one. The first read has room for 24 + 1024 = 1048 bytes: a name of 4 characters
// fits, one of 3000 makes the record grow.
TEST_F(LineAppTest, IdentifiersOfTheLineAndOfItsCallGrowToTheProvidersSize) {
  for (const std::size_t nameLength : {std::size_t{4}, std::size_t{3000}}) {
    SCOPED_TRACE(nameLength);
    Provider().Reset();
    // The device and its registration live for one round of the loop, as both rounds use port 3.
    const auto device = plat::FakeSerialDevice::Create("card");
    const plat::FakeComPortRegistration com3(3, device);
    tapi::TapiLineConfig config;
    config.name = "Modem";
    config.comPort = 3;
    // Spaces fill the name up to the wanted length, 2996 of them in the long round, so its first
    // four characters are COM3 in both.
    config.portName = "COM3" + std::string(nameLength - 4, ' ');
    (void)Provider().AddLine(config);
    const LineAppStart start = StartLineApp("test", &NoCallback);
    ASSERT_EQ(start.result, 0);
    tapi::HLine line = 0;
    ASSERT_EQ(tapi::lineOpen(start.app, 0, &line, start.apiVersion, 0, 5, tapi::kPrivilegeNone,
                             tapi::kMediaDataModem, nullptr),
              0);
    tapi::TapiRecord id;
    ASSERT_EQ(GetLineID(line, "comm/datamodem/portname", kNoCall, kNoCall, &id), 0);
    ASSERT_GE(id.size(), sizeof(tapi::VarString));
    tapi::VarString head{};
    std::memcpy(&head, id.data(), sizeof head);
    EXPECT_EQ(tapi::RecordText(id, head.stringOffset, head.stringSize).substr(0, 4), "COM3");
    // At least, not equal: the provider may count a terminator in the size.
    EXPECT_GE(head.stringSize, nameLength);
    EXPECT_LE(head.neededSize, id.size());
    // A call's identifier, selected as a call when no selector is given.
    const tapi::TapiRecord params = [] {
      // The same 176-byte pass-through record that CPassThroughCall::DataCallParams builds.
      tapi::TapiRecord record(176, 0);
      tapi::LineCallParams call{};
      call.totalSize = 176;
      call.bearerMode = tapi::kBearerPassThrough;
      call.mediaMode = tapi::kMediaDataModem;
      std::memcpy(record.data(), &call, sizeof call);
      return record;
    }();
    tapi::HCall placed = 0;
    // lineMakeCall works asynchronously: a positive result is the request's number and a negative
    // one an error, hence the test for at least 0.
    ASSERT_GE(tapi::lineMakeCall(line, &placed, "", 0, reinterpret_cast<const tapi::LineCallParams*>(params.data())), 0);
    EXPECT_EQ(GetLineID(line, "comm/datamodem", placed, kNoCall, &id), 0);
    EXPECT_FALSE(id.empty());
    std::memcpy(&head, id.data(), sizeof head);
    std::uint32_t handle = tapi::kInvalidCommHandle;
    // Asserted before the copy below, which takes four bytes from the record.
    ASSERT_GE(head.stringSize, 4u);
    std::memcpy(&handle, id.data() + head.stringOffset, 4);
    EXPECT_NE(handle, tapi::kInvalidCommHandle);
    // The handle handed out with the identifier belongs to the caller, so the test closes it
    // itself.
    EXPECT_TRUE(tapi::CloseCommHandle(handle));
    // id still holds the call's identifier here, so the empty record checked next shows that a
    // failure drops old contents.
    EXPECT_EQ(GetLineID(line, "no/such/class", kNoCall, kNoCall, &id), tapi::kLineErrInvalDeviceClass);
    EXPECT_TRUE(id.empty());
    (void)tapi::lineDrop(placed, nullptr, 0);
    (void)tapi::lineClose(line);
    EXPECT_EQ(tapi::lineShutdown(start.app), 0);
  }
}

// Sends the same four kinds of message through both forms of delivery: to a live target, to none,
// to one already unregistered and to one that throws. The live one must see both of its messages,
// and the other three must leave a trace in the event form alone.
TEST_F(LineAppTest, AMessageReachesOnlyALiveLineAndEveryOtherIsTracedAndSkipped) {
  nuvtest::TraceCapture trace(dataRoot());
  std::vector<std::uint32_t> seen;
  const std::uintptr_t live = tapi::LineTargets::Register([&](const tapi::LineMessage& m) { seen.push_back(m.messageId); });
  const std::uintptr_t throwing = tapi::LineTargets::Register([](const tapi::LineMessage&) { throw std::runtime_error("x"); });
  const std::uintptr_t gone = tapi::LineTargets::Register([](const tapi::LineMessage&) {});
  // Leaves a number that is not 0 but names no target any more, a case apart from a message that
  // names no line at all.
  tapi::LineTargets::Unregister(gone);
  const LineDeliveryTexts texts{10040, 10044};
  DeliverLineMessage(trace.client(), {0, tapi::kLineReply, live, 0, 0, 0}, texts);
  DeliverLineMessage(trace.client(), {0, tapi::kLineReply, 0, 0, 0, 0}, texts);
  DeliverLineMessage(trace.client(), {0, tapi::kLineReply, gone, 0, 0, 0}, texts);
  DeliverLineMessage(trace.client(), {0, tapi::kLineReply, throwing, 0, 0, 0}, texts);
  DeliverLineCallback(0, tapi::kLineClose, live, 0, 0, 0);
  DeliverLineCallback(0, tapi::kLineClose, 0, 0, 0, 0);
  DeliverLineCallback(0, tapi::kLineClose, gone, 0, 0, 0);
  DeliverLineCallback(0, tapi::kLineClose, throwing, 0, 0, 0);
  // One message from each form, in the order sent. Reaching this line also shows that neither form
  // let the handler's exception out.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{tapi::kLineReply, tapi::kLineClose}));
  const auto hex = [](std::uintptr_t id) { return plat::Format("%lx", static_cast<std::uint32_t>(id)); };
  // The level tells the cases apart: a message naming no line and a line that is gone are
  // warnings, a handler that threw is an error, though the first and last share a text.
  for (const std::string& line : {std::string("W2 handler of line object $0 failed"),
                                  "W2 line object $" + hex(gone) + " is gone",
                                  "E2 handler of line object $" + hex(throwing) + " failed"}) {
    EXPECT_EQ(trace.Count(line), 1u) << line;
  }
  EXPECT_EQ(trace.Count("line object"), 3u) << "the callback form traces nothing";
  // The live target's handler refers to the local vector seen, so it must not stay registered
  // after the test.
  tapi::LineTargets::Unregister(live);
  tapi::LineTargets::Unregister(throwing);
}

// Runs the loop on a thread of its own, makes one read fail ahead of two rings, and then ends the
// loop in one of two ways: by its stop while the application lives, or by shutting the application
// down without a stop.
TEST_F(LineAppTest, TheMessageLoopGoesOnAfterAFailedReadAndEndsWithItsStopOrItsApplication) {
  AddModem(1);
  for (const bool endByStop : {true, false}) {
    SCOPED_TRACE(endByStop ? "stopped" : "application shut down");
    const LineAppStart start = StartLineApp("test", &NoCallback);
    ASSERT_EQ(start.result, 0);
    ASSERT_NE(start.messageEvent, nullptr);
    std::vector<std::uint32_t> delivered;
    std::vector<tapi::LineResult> failures;
    // Guards both vectors, which the loop's thread fills while the test reads them.
    std::mutex lock;
    plat::Thread thread;
    ASSERT_TRUE(thread.Start(
        [&](plat::StopToken stop) {
          RunLineMessages(
              stop, start.messageEvent, start.app,
              [&](const tapi::LineMessage& message) {
                std::lock_guard hold(lock);
                delivered.push_back(message.messageId);
              },
              [&](tapi::LineResult result) {
                std::lock_guard hold(lock);
                failures.push_back(result);
              });
        },
        "messages"));
    tapi::HLine line = 0;
    ASSERT_EQ(tapi::lineOpen(start.app, 0, &line, start.apiVersion, 0, 5, tapi::kPrivilegeOwner,
                             tapi::kMediaDataModem, nullptr),
              0);
    // Set before the rings, since the loop may read as soon as the first one arrives. The failed
    // read must not use up a message: one failure and still two deliveries.
    Provider().FailNext(tapi::TapiCall::GetMessage, tapi::kLineErrNoMem);
    Provider().Ring(0);
    Provider().Ring(0);
    // Five short sleeps on the virtual clock give the loop's thread its turns to read before the
    // vectors are checked.
    for (int i = 0; i < 5; ++i) plat::Sleep(10);
    {
      std::lock_guard hold(lock);
      EXPECT_EQ(failures, std::vector<tapi::LineResult>{tapi::kLineErrNoMem});
      EXPECT_EQ(delivered.size(), 2u) << "the loop went on after the failed read, and lost no message";
    }
    if (endByStop) {
      // The stop comes before the line is closed and the application shut down, so the loop can
      // only have ended because of it.
      thread.RequestStop();
      EXPECT_TRUE(thread.Join());
      (void)tapi::lineClose(line);
      EXPECT_EQ(tapi::lineShutdown(start.app), 0);
    } else {
      (void)tapi::lineClose(line);
      EXPECT_EQ(tapi::lineShutdown(start.app), 0);
      // Posted after the shutdown to give the waiting loop a reason to look again and find its
      // application gone. The bounded Join turns a loop that does not end into a failed check
      // instead of a test that hangs there.
      Provider().PostRawMessage(0, tapi::kLineReply, 0, 0, 0, 0);
      EXPECT_TRUE(thread.Join(5000)) << "a shut-down application ends the loop";
    }
  }
}

}  // namespace
}  // namespace nuvtapi
