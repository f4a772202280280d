// The poll and ring threads of a connected real phone: readings and rings
// reach the frame's queue, suspended threads leave the port alone, periods
// run on virtual time, and readings run beside the main thread's own use of
// the phone (bracketed by SuspendPolling / ResumePolling) without a race.
// These tests are run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "platform/serial/SerialTypes.h"

namespace dravinsel::gsmtest {
namespace {

constexpr plat::MessageId kPoll = CGSMPhoneDevice::kPollMessage;
constexpr plat::MessageId kRing = CGSMPhoneDevice::kRingMessage;

class BackThreadsTest : public GsmDeviceFixture {
 protected:
  void IncomingSms(const char* text) {
    nuvtest::SmsMessage sms;
    sms.smsc = "+491710760000";
    sms.address = "+4917099887";
    sms.text = text;
    ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
  }
  // The end of one reading: its message, after the one that began it.
  std::optional<plat::Message> NextReading(std::uint32_t timeoutMs = 60000) {
    std::optional<plat::Message> begin = frame_->WaitFor(kPoll, timeoutMs);
    if (!begin) return std::nullopt;
    EXPECT_EQ(begin->wParam, 0u);
    EXPECT_EQ(begin->lParam, 0);
    return frame_->WaitFor(kPoll, timeoutMs);
  }
};

TEST_F(BackThreadsTest, AReadingOnRequestReachesTheFrameWithTheSnapshotAndTheNewMessages) {
  nuvtest::PhoneState state;
  state.network.signal = 25;
  state.network.charge = 60;
  CGSMPhoneDevice& device = Connected(state);
  IncomingSms("New one");
  CBackGSMInfo* poll = device.GetPollThread();
  ASSERT_NE(poll, nullptr);
  EXPECT_EQ(poll->ReadNow(), 1);
  const std::optional<plat::Message> end = NextReading();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->wParam, 1u);
  EXPECT_EQ(end->lParam, poll->Cookie());
  GSMInfoSnapshot info;
  ASSERT_EQ(poll->GetGSMInfo(&info), 1);
  EXPECT_EQ(info.manufacturer, "Velmoran");
  EXPECT_EQ(info.operatorName, "Velnet Mobile");
  EXPECT_GE(info.signal, 1);
  EXPECT_EQ(info.battery, 60);
  ASSERT_EQ(info.entries.size(), 1u);
  EXPECT_EQ(info.entries[0].text, "New one");
  EXPECT_EQ(info.simCount, 1);
  // The new message's user data is handed over once.
  const PolledMessageList sim = poll->GetList(1);
  ASSERT_EQ(sim.size(), 1u);
  EXPECT_NE(sim[0].block, nullptr);
  EXPECT_TRUE(poll->GetList(1).empty());
  EXPECT_TRUE(poll->GetList(2).empty());
}

TEST_F(BackThreadsTest, ASuspendedThreadDoesNotReadUntilReleased) {
  CGSMPhoneDevice& device = Connected();
  CBackGSMInfo* poll = device.GetPollThread();
  ASSERT_EQ(device.SuspendPolling(), 1);
  EXPECT_EQ(device.SuspendPolling(), 0);  // already suspended
  EXPECT_EQ(poll->ReadNow(), 0);
  EXPECT_FALSE(frame_->WaitFor(kPoll, 5000));
  device.ResumePolling();
  EXPECT_EQ(poll->ReadNow(), 1);
  EXPECT_TRUE(NextReading());
}

TEST_F(BackThreadsTest, APeriodSetLaterMakesItReadEverySecond) {
  CGSMPhoneDevice& device = Connected();
  EXPECT_FALSE(frame_->WaitFor(kPoll, 10000));  // no period: no reading
  device.SetPollPeriod(1000);
  const std::uint64_t start = plat::TickCount64();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(NextReading(5000)) << i;
  const std::uint64_t elapsed = plat::TickCount64() - start;
  EXPECT_GE(elapsed, 3000u);
  EXPECT_LT(elapsed, 4000u + 3 * 1000u);
}

TEST_F(BackThreadsTest, NoReadingWhileACallWindowIsOpen) {
  CGSMPhoneDevice& device = Connected();
  frame_->callWindow = true;
  EXPECT_EQ(device.GetPollThread()->ReadNow(), 1);
  EXPECT_FALSE(frame_->WaitFor(kPoll, 5000));
  frame_->callWindow = false;
  device.PollNow();
  EXPECT_TRUE(NextReading());
}

TEST_F(BackThreadsTest, AThreadWithoutDeviceCompletesItsReadingAsInvalid) {
  frame_ = std::make_unique<FakeFrame>();
  CBackGSMInfo poll(log(), frame_.get(), frame_->GetSafeHwnd(), kPoll, plat::kInfinite, ComLine(4), nullptr, "M", "X");
  EXPECT_EQ(poll.ReadNow(), 1);
  const std::optional<plat::Message> end = NextReading();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->wParam, 0u);
  EXPECT_EQ(poll.GetGSMInfo(nullptr), 0);
}

TEST_F(BackThreadsTest, AListingThatFailsForUnreadMessagesIsRepeatedForAll) {
  CGSMPhoneDevice& device = Connected();
  IncomingSms("Listed anyway");
  phone_->AddFamily(std::make_unique<FailingCommand>("+CMGL", "ERROR"));
  ASSERT_EQ(device.GetPollThread()->ReadNow(), 1);
  ASSERT_TRUE(NextReading());
  EXPECT_TRUE(trace().Has("AT+CMGL=4")) << trace().All();
}

// The frame reads the phone book on the main thread while the thread polls
// every second; every use of the port by the main thread is bracketed.
TEST_F(BackThreadsTest, ReadingsGoOnBesideTheMainThreadsOperations) {
  nuvtest::PhoneState state;
  for (int i = 1; i <= 20; ++i) state.phoneBooks[0].entries[i] = {"+49170" + std::to_string(i), "N" + std::to_string(i)};
  CGSMPhoneDevice& device = Connected(state);
  device.SetPollPeriod(1000);
  int readings = 0;
  for (int round = 0; round < 3; ++round) {
    if (NextReading(5000)) ++readings;
    ASSERT_EQ(device.SuspendPolling(), 1);
    manager_.entries.clear();
    ASSERT_EQ(device.ReadPhoneBook(1, 1, 250), 1);
    EXPECT_EQ(manager_.entries.size(), 20u);
    device.ResumePolling();
  }
  EXPECT_EQ(readings, 3);
  GSMInfoSnapshot info;
  EXPECT_EQ(device.GetPollThread()->GetGSMInfo(&info), 1);
}

TEST_F(BackThreadsTest, ARingReachesTheFrameAndIsHeldBackWhileAProgressWindowIsOpen) {
  nuvtest::PhoneState state;
  CGSMPhoneDevice& device = Connected(state);
  // This phone has no ring indicator of its own: the ring thread is made
  // for the connected device as the device object makes it.
  CBackRIInfo ring(log(), frame_.get(), frame_->GetSafeHwnd(), kRing, plat::kInfinite, &device, ComLine(4), "M", "X");
  ring.StartThread();
  EXPECT_TRUE(ring.runEvent().IsSet());
  EXPECT_EQ(ring.WaitEvent(1000), 1);
  plat::FakeSerialDevice& port = lines_.front()->device();
  port.SetModemStatus(plat::modem::CtsOn | plat::modem::RingOn);
  std::optional<plat::Message> rang = frame_->WaitFor(kRing, 5000);
  ASSERT_TRUE(rang);
  EXPECT_EQ(rang->wParam, 1u);
  EXPECT_EQ(rang->lParam, ring.Cookie());
  port.SetModemStatus(plat::modem::CtsOn);
  ASSERT_EQ(ring.WaitEvent(5000), 1);  // idle again: tracking re-armed

  int progress = 0;
  ring.SetProgressWindow(&progress);
  port.SetModemStatus(plat::modem::CtsOn | plat::modem::RingOn);
  EXPECT_FALSE(frame_->WaitFor(kRing, 2000));
  // A ring held back is no work on the port: a window that waits for the
  // ring thread (the call window's set-up, under its progress window) goes on.
  EXPECT_EQ(ring.WaitEvent(1000), 1);
  ring.SetProgressWindow(nullptr);
  EXPECT_TRUE(frame_->WaitFor(kRing, 2000));
  ring.Suspend();
  EXPECT_FALSE(ring.runEvent().IsSet());
  EXPECT_EQ(ring.WaitEvent(1000), 1);
  ring.Terminate();
}

TEST_F(BackThreadsTest, TheRingWorkerEndsAtOnceWithoutASerialTransport) {
  frame_ = std::make_unique<FakeFrame>();
  CBackRIInfo ring(log(), frame_.get(), frame_->GetSafeHwnd(), kRing, plat::kInfinite, nullptr, ComLine(4), "M", "X");
  ring.StartThread();
  for (int i = 0; i < 100 && ring.WorkerRunning(); ++i) plat::Sleep(10);
  EXPECT_FALSE(ring.WorkerRunning());
  EXPECT_EQ(ring.WaitEvent(0), 1);
  EXPECT_FALSE(frame_->WaitFor(kRing, 1000));
}

TEST_F(BackThreadsTest, ThreadsStopWithTheirDeviceAndNamesInQueuedMessagesMatchNothingLater) {
  CGSMPhoneDevice& device = Connected();
  ASSERT_EQ(device.GetPollThread()->ReadNow(), 1);
  const plat::LParam first = device.GetPollThread()->Cookie();
  ASSERT_TRUE(NextReading());
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);  // new threads
  EXPECT_NE(device.GetPollThread()->Cookie(), first);
  device_.reset();
  EXPECT_TRUE(trace().Has("CBackGSMInfo::Terminate"));
}

}  // namespace
}  // namespace dravinsel::gsmtest
