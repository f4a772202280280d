// The telephony line calls over the platform's provider: records that grow
// to what the provider needs, both message forms (the event form's queue on
// virtual time, the callback form through the initialising thread's message
// queue), and a pass-through call that opens its line's COM port.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/messages/Messages.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/sync/Wait.h"
#include "platform/tapi/CommHandles.h"
#include "platform/tapi/Tapi.h"
#include "platform/tapi/TapiProvider.h"
#include "testing/VirtualTime.h"

namespace plat::tapi {
namespace {

// Drives the line calls as an application would, against one provider shared by the whole process.
// A line's configuration goes into the provider first, then the application initialises, opens the
// line, and makes a call or is rung. The results are read back as messages, from the queue or
// through a callback. The provider is reset on both sides of a test, so that no line or setting
// carries over, and waits cost virtual time only.
class TapiLinesTest : public nuvtest::VirtualTimeTest {
 protected:
  void SetUp() override {
    VirtualTimeTest::SetUp();
    TapiProvider::Instance().Reset();
  }
  void TearDown() override {
    // The application shuts down before the provider is reset, while its handle still means
    // something there. A test that never initialised has zero here and skips the call.
    if (app_ != 0) (void)lineShutdown(app_);
    TapiProvider::Instance().Reset();
    VirtualTimeTest::TearDown();
  }
  // The event form with one line on COM `com`.
  LineInitializeExParams InitializeWithLine(std::uint32_t com, CallScript script = CallScript::Connects) {
    // The line has to be in the provider before the application initialises, because initialising
    // is what reports the number of lines, here 1 after the reset in SetUp.
    TapiLineConfig line;
    line.permanentLineId = 0x77;
    line.name = "Data card";
    line.comPort = com;
    line.driverKey = "System\\Modem\\0001";
    line.callScript = script;
    TapiProvider::Instance().AddLine(line);
    // The record states its own size and asks for the event form. The call writes the event's
    // handle into it, which is why the record is returned to the test.
    LineInitializeExParams params{sizeof params, 0, 0, kInitUseEvent, 0, 0};
    std::uint32_t lines = 0;
    std::uint32_t version = 0x00020001;
    EXPECT_EQ(lineInitializeEx(&app_, 0, nullptr, "test", &lines, &version, &params), 0);
    EXPECT_EQ(lines, 1u);
    return params;
  }
  // Drains the queue without waiting: a time-out of 0 returns at once. Any result but 0 ends the
  // loop, so an error looks the same as an empty queue, and an invalid application handle gives an
  // empty list.
  std::vector<LineMessage> TakeMessages() {
    std::vector<LineMessage> got;
    LineMessage m{};
    while (lineGetMessage(app_, &m, 0) == 0) got.push_back(m);
    return got;
  }

  HLineApp app_ = 0;
};

TEST_F(TapiLinesTest, CapabilitiesAndIdentifiersTellTheSizeTheyNeed) {
  (void)InitializeWithLine(3);
  // With 3000 extra bytes the full record cannot fit in a buffer that has only 16 bytes beyond its
  // fixed part. The call still returns 0: the fixed fields are filled, usedSize stops at the fixed
  // part, and neededSize tells how large the second buffer must be.
  TapiProvider::Instance().SetDevSpecificPadding(3000);
  std::vector<std::uint8_t> small(sizeof(LineDevCaps) + 16, 0);
  auto* caps = reinterpret_cast<LineDevCaps*>(small.data());
  caps->totalSize = static_cast<std::uint32_t>(small.size());
  ASSERT_EQ(lineGetDevCaps(app_, 0, 0x00020001, 0, caps), 0);
  EXPECT_GT(caps->neededSize, caps->totalSize);
  EXPECT_EQ(caps->usedSize, sizeof(LineDevCaps));
  EXPECT_EQ(caps->permanentLineId, 0x77u);
  std::vector<std::uint8_t> big(caps->neededSize, 0);
  caps = reinterpret_cast<LineDevCaps*>(big.data());
  caps->totalSize = static_cast<std::uint32_t>(big.size());
  ASSERT_EQ(lineGetDevCaps(app_, 0, 0x00020001, 0, caps), 0);
  EXPECT_EQ(caps->usedSize, caps->neededSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(big.data() + caps->lineNameOffset), "Data card");
  // The driver key is not at the start of the device-specific block: 8 bytes come before its text.
  EXPECT_STREQ(reinterpret_cast<const char*>(big.data() + caps->devSpecificOffset + 8), "System\\Modem\\0001");
  // One line was added, so device 0 is the only valid number and 1 is already out of range.
  EXPECT_EQ(lineGetDevCaps(app_, 1, 0x00020001, 0, caps), kLineErrBadDeviceId);

  HLine line = 0;
  ASSERT_EQ(lineOpen(app_, 0, &line, 0x00020001, 0, 5, kPrivilegeNone, kMediaUnknown, nullptr), 0);
  // Two bytes of room are too few for "COM3", which takes 5 with its terminator. As with the
  // capabilities, the short record is reported through neededSize and not through the result.
  std::vector<std::uint8_t> id(sizeof(VarString) + 2, 0);
  auto* head = reinterpret_cast<VarString*>(id.data());
  head->totalSize = static_cast<std::uint32_t>(id.size());
  ASSERT_EQ(lineGetID(line, 0, 0, kSelectLine, head, "comm/datamodem/portname"), 0);
  EXPECT_EQ(head->neededSize, sizeof(VarString) + 5);
  id.resize(head->neededSize);
  // Resizing may move the bytes, so the pointer is taken again, and totalSize must be raised or
  // the call would still see the old, short record.
  head = reinterpret_cast<VarString*>(id.data());
  head->totalSize = static_cast<std::uint32_t>(id.size());
  ASSERT_EQ(lineGetID(line, 0, 0, kSelectLine, head, "comm/datamodem/portname"), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(id.data() + head->stringOffset), "COM3");
  EXPECT_EQ(lineGetID(line, 0, 0, kSelectLine, head, "wave/in"), kLineErrInvalDeviceClass);
  EXPECT_EQ(lineClose(line), 0);
  // The first close ended the handle, so a second one is refused as an unknown line.
  EXPECT_EQ(lineClose(line), kLineErrInvalLineHandle);
}

TEST_F(TapiLinesTest, APassThroughCallOpensTheLinesPortAndHandsOutItsHandle) {
  auto device = FakeSerialDevice::Create("modem");
  // The number 4 ties the fake device to the line configured below; the call finds its port by
  // that number.
  FakeComPortRegistration com4(4, device);
  (void)InitializeWithLine(4);
  HLine line = 0;
  ASSERT_EQ(lineOpen(app_, 0, &line, 0x00020001, 0, 42, kPrivilegeNone, kMediaDataModem, nullptr), 0);
  LineCallParams params{sizeof params, kBearerPassThrough, 0, 0, kMediaDataModem, 0, 0, 0};
  HCall call = 0;
  const LineResult request = lineMakeCall(line, &call, "", 0, &params);
  // A positive result is a request number, not a finished call. The reply message carries the same
  // number in param1, which lets an application match the two.
  ASSERT_GT(request, 0);
  EXPECT_TRUE(device->IsOpen());

  const std::vector<LineMessage> messages = TakeMessages();
  // The order matters: the reply comes first, then the call's states. The states carry 42, the
  // instance given to lineOpen, while the reply carries 0.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].messageId, kLineReply);
  EXPECT_EQ(messages[0].callbackInstance, 0u) << "a reply is the application's";
  EXPECT_EQ(messages[0].param1, static_cast<std::uintptr_t>(request));
  EXPECT_EQ(messages[1].param1, kCallStateProceeding);
  EXPECT_EQ(messages[2].param1, kCallStateConnected);
  EXPECT_EQ(messages[2].callbackInstance, 42u);

  std::vector<std::uint8_t> id(64, 0);
  auto* head = reinterpret_cast<VarString*>(id.data());
  head->totalSize = 64;
  ASSERT_EQ(lineGetID(line, 0, call, kSelectCall, head, "comm/datamodem"), 0);
  // For this device class the record's variable part holds a 32-bit handle instead of text. It is
  // copied out, since a byte offset promises no alignment.
  std::uint32_t handle = 0;
  std::memcpy(&handle, id.data() + head->stringOffset, 4);
  ASSERT_NE(CommHandlePort(handle), nullptr);
  // Line and call are both still open here, so it is closing the handle alone that closes the
  // device.
  EXPECT_TRUE(CloseCommHandle(handle));
  EXPECT_EQ(CommHandlePort(handle), nullptr);
  EXPECT_FALSE(device->IsOpen()) << "the port goes with its handle";
}

TEST_F(TapiLinesTest, ACallOnALineWithoutItsPortIsDisconnected) {
  (void)InitializeWithLine(9);  // no COM9
  HLine line = 0;
  ASSERT_EQ(lineOpen(app_, 0, &line, 0x00020001, 0, 1, kPrivilegeNone, kMediaDataModem, nullptr), 0);
  LineCallParams params{sizeof params, kBearerPassThrough, 0, 0, kMediaDataModem, 0, 0, 0};
  HCall call = 0;
  // The missing port does not show in the result: the request is accepted, and the failure arrives
  // as the last message, with the reason in param2.
  ASSERT_GT(lineMakeCall(line, &call, "", 0, &params), 0);
  const std::vector<LineMessage> messages = TakeMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().param1, kCallStateDisconnected);
  EXPECT_EQ(messages.back().param2, kDisconnectUnavail);
  // A bearer mode that cannot be used is refused at once by the return value, unlike the missing
  // port.
  params.bearerMode = kBearerData;
  EXPECT_EQ(lineMakeCall(line, &call, "", 0, &params), kLineErrInvalBearerMode);
}

TEST_F(TapiLinesTest, TheEventFormWaitsOnTheClockAndSetsItsEventWhileMessagesWait) {
  const LineInitializeExParams params = InitializeWithLine(3);
  auto* event = reinterpret_cast<Waitable*>(params.eventHandle);
  ASSERT_NE(event, nullptr);
  LineMessage m{};
  nuvtest::VirtualStopwatch watch;
  // With nothing queued the call waits out its full 1500 ms on the virtual clock and then returns
  // an error, not an empty message.
  EXPECT_EQ(lineGetMessage(app_, &m, 1500), kLineErrOperationFailed);
  EXPECT_VIRTUAL_ELAPSED(watch, 1500);
  EXPECT_EQ(WaitOne(*event, 0), kWaitTimeout);
  HLine line = 0;
  ASSERT_EQ(lineOpen(app_, 0, &line, 0x00020001, 0, 9, kPrivilegeOwner, kMediaDataModem, nullptr), 0);
  TapiProvider::Instance().Ring(0);
  // A wait of 0 only asks for the event's present state. It is set once the ring has queued a
  // message, and it is no longer set after that single message has been taken.
  EXPECT_EQ(WaitOne(*event, 0), kWaitObject0);
  ASSERT_EQ(lineGetMessage(app_, &m, 0), 0);
  EXPECT_EQ(m.messageId, kLineLineDevState);
  EXPECT_EQ(m.param1, kDevStateRinging);
  EXPECT_EQ(m.callbackInstance, 9u);
  EXPECT_EQ(WaitOne(*event, 0), kWaitTimeout);
}

// The callback is a plain function without access to the fixture, so it records into storage that
// lives as long as the process. A test using it must clear the list first.
std::vector<LineMessage>& CallbackMessages() {
  static std::vector<LineMessage> messages;
  return messages;
}

// Stores the arguments in the field order of LineMessage, so both message forms can be checked by
// the same field names.
void RecordLineCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                        std::uintptr_t p2, std::uintptr_t p3) {
  CallbackMessages().push_back({device, message, instance, p1, p2, p3});
}

TEST_F(TapiLinesTest, TheCallbackFormDeliversWhenTheInitialisingThreadPumps) {
  CallbackMessages().clear();
  TapiLineConfig config;
  config.comPort = 3;
  TapiProvider::Instance().AddLine(config);
  // With the extended form switched off, the same parameters that work in InitializeWithLine are
  // refused, and the application has to fall back to lineInitialize, which then fills app_.
  TapiProvider::Instance().SetExtendedInitialization(false);
  std::uint32_t lines = 0;
  std::uint32_t version = 0x00020001;
  LineInitializeExParams params{sizeof params, 0, 0, kInitUseEvent, 0, 0};
  EXPECT_EQ(lineInitializeEx(&app_, 0, nullptr, "test", &lines, &version, &params), kLineErrOperationUnavail);
  ASSERT_EQ(lineInitialize(&app_, 0, &RecordLineCallback, "test", &lines), 0);
  HLine line = 0;
  ASSERT_EQ(lineOpen(app_, 0, &line, 0x00010004, 0, 11, kPrivilegeOwner, kMediaDataModem, nullptr), 0);
  TapiProvider::Instance().Ring(0);
  TapiProvider::Instance().Ring(0);
  EXPECT_TRUE(CallbackMessages().empty()) << "nothing arrives before the thread pumps";
  // This thread called lineInitialize, so the messages wait in its own queue and the callback runs
  // inside DispatchMessage. The loop ends when the queue is empty, after both rings.
  Message msg;
  while (PeekMessage(msg, {}, 0, 0, PM_REMOVE)) (void)DispatchMessage(msg);
  ASSERT_EQ(CallbackMessages().size(), 2u);
  EXPECT_EQ(CallbackMessages()[1].callbackInstance, 11u);
  LineMessage taken{};
  EXPECT_EQ(lineGetMessage(app_, &taken, 0), kLineErrInvalAppHandle) << "the callback form has no queue to take from";
}

TEST_F(TapiLinesTest, EveryErrorCodeHasAText) {
  // The last code is built from a raw number instead of a named constant, and it must have a text
  // as well.
  for (LineResult code : {kLineErrReinit, kLineErrOperationUnavail, kLineErrStructureTooSmall, kLineErrBadDeviceId,
                          kLineErrInvalCallState, kLineErrOperationFailed, LineError(0x80000099)}) {
    EXPECT_FALSE(TapiErrorText(code).empty()) << std::hex << code;
  }
  // Zero is success and a positive value is a request number, so neither has an error text.
  EXPECT_EQ(TapiErrorText(0), "");
  EXPECT_EQ(TapiErrorText(17), "");
}

}  // namespace
}  // namespace plat::tapi
