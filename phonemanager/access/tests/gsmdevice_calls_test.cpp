// The real phone's call operations reach its model object unchanged, and
// answer without sending anything when no phone is connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/access/device/CallWindows.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"

namespace dravinsel {
namespace {

// Checks how a device object's call operations behave with and without a connected phone, judged
// by return codes, out parameters and the state the simulator holds. Connected() gives a device
// with a live connection, while Phone() followed by Device() leaves the simulator in place but
// does not connect to it. In that second setup the simulator serves as a witness: its call list
// must still be empty afterwards.
class GsmDeviceCallsTest : public gsmtest::GsmDeviceFixture {};

// A frame that opens call windows: it keeps what each was opened with.
class CallWindowsFrame : public gsmtest::FakeFrame, public ICallWindows {
 public:
  struct Opened {
    std::string window;
    // A null model marks the dialog opened without a connection; the voice window has no model
    // parameter, so its entries carry true.
    bool withModel;
    std::string number;
  };
  std::vector<Opened> opened;

  void RunVoiceCallWindow(CPhoneDevice&, std::string_view number, std::string_view, bool) override {
    opened.push_back({"voice", true, std::string(number)});
  }
  void RunCallDialog(CBackGSMInfo*, CGSMInfo_Generic* model, std::string_view number, std::string_view) override {
    opened.push_back({"dialog", model != nullptr, std::string(number)});
  }
};

TEST_F(GsmDeviceCallsTest, ACallWithoutAPhoneOpensTheDialogThatSaysItCannotTalkToIt) {
  Phone();
  auto frame = std::make_unique<CallWindowsFrame>();
  // Taken before the move, because frame_ owns the recorder afterwards.
  CallWindowsFrame* windows = frame.get();
  frame_ = std::move(frame);
  CGSMPhoneDevice& device = Device();
  device.CallNumber("0301");
  ASSERT_EQ(windows->opened.size(), 1u) << "not dropped in silence";
  EXPECT_EQ(windows->opened[0].window, "dialog");
  EXPECT_FALSE(windows->opened[0].withModel);
  EXPECT_EQ(windows->opened[0].number, "0301");
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.calls.size(); }), 0u);
}

TEST_F(GsmDeviceCallsTest, CallOperationsGoToThePhone) {
  nuvtest::PhoneState state;
  state.callSettings.remoteAnswerMs = 0;
  CGSMPhoneDevice& device = Connected(state);
  // The semicolon would end the dialled number and let the +CCFC part run as a command of its own,
  // so the text is turned down with 2, distinct from the 1 of an accepted dial.
  EXPECT_EQ(device.DialVoice("0;+CCFC=0,3,\"0900\""), 2) << "refused before anything is sent";
  EXPECT_EQ(device.DialVoice("+49 30 111222"), 1);
  phone_->IncomingCall("0301");
  std::vector<CallEntry> calls;
  int count = 0;
  EXPECT_EQ(device.ListCalls(calls, count), 1);
  // The dialled number is listed without its spaces, and the incoming call, which arrived while
  // the first was up, shows 5 where the first shows 0.
  EXPECT_EQ(calls, (std::vector<CallEntry>{{0, 0, 0, "+4930111222", 1, 0}, {1, 5, 0, "0301", 2, 0}}));
  int value = 0;
  EXPECT_EQ(device.CallHold("2", value), 1);
  EXPECT_EQ(device.IsCallListAnswerComplete("\r\n+CLCC: 1"), 1);

  EXPECT_EQ(device.SetCallWaiting(1, 1, value), 1);
  int status = 0;
  EXPECT_EQ(device.GetCallWaiting(1, 1, status), 1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(device.SetCallForwarding(ForwardingEntry{0, 1, 7, "0301 22", 129, 0}, value), 1);
  ForwardingEntry entry;
  EXPECT_EQ(device.GetCallForwarding(0, 1, entry), 1);
  EXPECT_EQ(entry, (ForwardingEntry{0, 1, 7, "030122", 129, 0}));
  EXPECT_EQ(device.SetCallForwardingMode(0, 4, value), 1);
  EXPECT_EQ(device.SetCLIR(2, value), 1);
  int setting = 0;
  int provisioning = 0;
  EXPECT_EQ(device.GetCLIR(setting, provisioning), 1);
  EXPECT_EQ(setting, 2);
  EXPECT_EQ(device.SetCallerIdPresentation(1), 1);
  EXPECT_EQ(device.SetRingIndicator(1), 1);
  std::string number;
  EXPECT_EQ(device.ReadCallerNumber(number), 0);
  // Holds only if mode 4 removed the forwarding registered above and the refused dial text did not
  // register its 0900 number.
  EXPECT_TRUE(phone_->WithState([](nuvtest::PhoneState& s) { return s.callSettings.forwardings.empty(); }));
}

TEST_F(GsmDeviceCallsTest, WithoutAPhoneNothingIsSent) {
  Phone();
  CGSMPhoneDevice& device = Device();
  std::vector<CallEntry> calls{CallEntry{}};
  int count = 5;
  int value = 7;
  ForwardingEntry entry;
  std::string number;
  // The one operation here that answers 1 without a phone, so its 1 is no proof of a call; the
  // empty call list at the end settles it.
  EXPECT_EQ(device.DialVoice("0301"), 1);
  EXPECT_EQ(device.ListCalls(calls, count), 0);
  EXPECT_EQ(device.CallHold("1", value), 0);
  EXPECT_EQ(device.GetCallWaiting(0, 1, value), 0);
  EXPECT_EQ(device.GetCallForwarding(0, 1, entry), 0);
  EXPECT_EQ(device.SetCallForwarding(entry, value), 0);
  EXPECT_EQ(device.GetCLIR(value, count), 0);
  EXPECT_EQ(device.SetCLIR(1, value), 0);
  EXPECT_EQ(device.ReadCallerNumber(number), 0);
  EXPECT_EQ(device.SetRingIndicator(1), 0);
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.calls.size(); }), 0u);
}

}  // namespace
}  // namespace dravinsel
