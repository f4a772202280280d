// The status poller's worker against the phone simulator on a COM port, on
// virtual time: a reading, readings skipped while the controller is busy or
// another program of the suite runs, a device that does not answer, a line
// that does not open during a dial-up connection, suspend and read-now,
// periods of INFINITE and 5000 ms, and a stop during a reading, which ends
// within one port time-out. Its messages carry the poller's cookie.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <optional>
#include <vector>

#include "connect/device/BackGSMInfo.h"
#include "connect/device/tests/DeviceFixture.h"
#include "connect/device/tests/LayerServices.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "testing/phonesim/PhoneSim.h"

namespace nuvgprs {
namespace {

constexpr plat::MessageId kPollerMessage = plat::WM_USER + 1000;

struct PollerPost {
  plat::WParam fresh;
  plat::LParam cookie;
};

CNUVLine PollerComLine(std::uint32_t port) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "Phone");
  line.SetComDevice(port, 0);
  return line;
}

class BackGSMInfoTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    ASSERT_TRUE(plat::RegisterClass(plat::WindowClass{
        "PollerTestWindow", [this](plat::WindowHandle, plat::MessageId message, plat::WParam w, plat::LParam l) {
          if (message == kPollerMessage) posts_.push_back({w, l});
          return plat::LResult{0};
        }}));
    window_ = plat::CreateWindow("PollerTestWindow");
  }
  void TearDown() override {
    poller_.reset();
    com_.reset();
    phone_.reset();
    plat::DestroyWindow(window_);
    plat::UnregisterClass("PollerTestWindow");
    DeviceFixture::TearDown();
  }
  // A phone on COM4 (or, without a state, a port where nothing answers).
  void ComPort(std::optional<nuvtest::PhoneState> state, nuvtest::PhoneSettings settings = attest::QuietLine()) {
    com_ = std::make_unique<attest::PhoneOnCom>(4);
    if (state) {
      phone_ = std::make_unique<nuvtest::PhoneSim>(*state, std::move(settings));
      com_->Attach(*phone_);
    }
  }
  CBackGSMInfo& Poller(std::uint32_t period = plat::kInfinite, CNUVLine line = PollerComLine(4)) {
    poller_ = std::make_unique<CBackGSMInfo>(log(), window_, kPollerMessage, period, std::move(line), "Velmoran",
                                             "VX-9");
    return *poller_;
  }
  // Lets virtual time run until `count` readings have been posted (at most
  // a minute), then takes the posted messages.
  void AwaitReadings(std::uint32_t count) {
    for (int i = 0; i < 600 && poller_->readings() < count; ++i) plat::Sleep(100);
    ASSERT_GE(poller_->readings(), count);
    plat::Sleep(10);
    TakePosts();
  }
  void TakePosts() {
    plat::Message message;
    while (plat::PeekMessage(message, {}, 0, 0, plat::PM_REMOVE)) (void)plat::DispatchMessage(message);
  }

  devicetest::TestLayerServices services_;
  plat::WindowHandle window_{};
  std::vector<PollerPost> posts_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<attest::PhoneOnCom> com_;
  std::unique_ptr<CBackGSMInfo> poller_;
};

TEST_F(BackGSMInfoTest, AReadingFillsTheSnapshotAndPostsTheCookie) {
  nuvtest::PhoneState state;
  state.network.signal = 31;
  state.network.charge = 64;
  state.network.registration = 5;
  ComPort(state);
  CBackGSMInfo& poller = Poller();
  EXPECT_EQ(poller.CopySnapshot().valid, 0);
  EXPECT_EQ(poller.ReadNow(), 1);
  AwaitReadings(1);
  ASSERT_EQ(posts_.size(), 1u);
  EXPECT_EQ(posts_[0].fresh, 1);
  EXPECT_EQ(posts_[0].cookie, poller.cookie());
  const StatusSnapshot s = poller.CopySnapshot();
  EXPECT_EQ(s.manufacturer, "Velmoran");
  EXPECT_EQ(s.model, "VX-9");
  EXPECT_EQ(s.signalBars, 5);
  EXPECT_EQ(s.battery, 64);
  EXPECT_EQ(s.operatorName.empty(), false);
  EXPECT_EQ(s.roaming, 1);
  EXPECT_EQ(s.registered, 1);
  EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(poller.fresh(), 1u);
  EXPECT_TRUE(poller.IsIdle());
  EXPECT_FALSE(com_->device().IsOpen()) << "the port is given back after each reading";
  // Another poller's messages are told apart by their cookie.
  CBackGSMInfo other(log(), window_, kPollerMessage, plat::kInfinite, PollerComLine(4), "", "");
  EXPECT_NE(other.cookie(), poller.cookie());
  com_->Detach();
}

TEST_F(BackGSMInfoTest, NothingIsReadWhileTheControllerIsBusyOrAnotherProgramRuns) {
  struct SkippedReadingCase {
    const char* name;
    int state;
    int suiteWindow;
    const char* explorer;
    const char* trace;
  };
  const SkippedReadingCase cases[] = {
      {"processing", 16, 0, "", "NOP : COM Port Busy, Application is Processing"},
      {"connected", 2, 0, "", "NOP : COM Port Busy, Application is Connected"},
      {"a suite window", 0, 1, "", nullptr},
      {"the multimedia explorer installed", 0, 0, "explorer.exe /e,::{NUV}", nullptr},
  };
  nuvtest::PhoneState state;
  ComPort(state);
  for (const SkippedReadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    posts_.clear();
    services_.state = c.state;
    services_.suiteWindow = c.suiteWindow;
    services_.SetExplorerCommand(c.explorer);
    const std::uint32_t writes = com_->device().writeCalls();
    CBackGSMInfo& poller = Poller();
    ASSERT_EQ(poller.ReadNow(), 1);
    AwaitReadings(1);
    ASSERT_EQ(posts_.size(), 1u);
    EXPECT_EQ(posts_[0].fresh, 0);
    const StatusSnapshot s = poller.CopySnapshot();
    EXPECT_EQ(s.manufacturer, "Velmoran") << "the snapshot stays";
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(com_->device().writeCalls(), writes) << "the port was not touched";
    if (c.trace != nullptr) {
      EXPECT_GE(TraceCount(c.trace), 1u) << Trace();
    }
  }
  EXPECT_EQ(TraceCount("COM Port is Free"), 0u);
  com_->Detach();
}

TEST_F(BackGSMInfoTest, ADeviceThatDoesNotAnswerEmptiesTheSnapshot) {
  ComPort(std::nullopt);
  CBackGSMInfo& poller = Poller();
  ASSERT_EQ(poller.ReadNow(), 1);
  AwaitReadings(1);
  ASSERT_EQ(posts_.size(), 1u);
  EXPECT_EQ(posts_[0].fresh, 0);
  const StatusSnapshot s = poller.CopySnapshot();
  EXPECT_EQ(s, StatusSnapshot{});
  EXPECT_EQ(TraceCount("COM Port is Free, Application is Idle"), 1u);
}

TEST_F(BackGSMInfoTest, ALineThatDoesNotOpenKeepsTheSnapshotOnlyDuringAConnection) {
  struct UnopenedLineCase {
    bool dialUp;
    std::uint32_t wifiTimer;
    std::uint8_t valid;
  };
  for (const UnopenedLineCase c : {UnopenedLineCase{true, 0, 1}, UnopenedLineCase{false, 7, 1},
                                   UnopenedLineCase{false, 0, 0}}) {
    SCOPED_TRACE(c.valid);
    services_.dialUp = c.dialUp;
    services_.wifiTimer = c.wifiTimer;
    CBackGSMInfo& poller = Poller(plat::kInfinite, PollerComLine(9));  // no COM9
    ASSERT_EQ(poller.ReadNow(), 1);
    AwaitReadings(1);
    EXPECT_EQ(poller.CopySnapshot().valid, c.valid);
    EXPECT_EQ(poller.CopySnapshot().manufacturer.empty(), c.valid == 0);
  }
}

TEST_F(BackGSMInfoTest, SuspendedItReadsOnlyWhenAskedAfterRelease) {
  services_.state = 16;  // readings that take no time
  CBackGSMInfo& poller = Poller();
  poller.Suspend();
  EXPECT_TRUE(poller.IsSuspended());
  EXPECT_EQ(poller.ReadNow(), 0);
  plat::Sleep(10000);
  EXPECT_EQ(poller.readings(), 0u);
  poller.Release();
  plat::Sleep(10000);
  EXPECT_EQ(poller.readings(), 0u) << "Release alone reads nothing";
  EXPECT_EQ(poller.WaitCurrentReading(), 1);
  EXPECT_EQ(TraceCount("T2 CBackGSMInfo::WaitCurrentReading -> The port was not busy, stop waiting"), 1u);
  EXPECT_EQ(TraceCount("T2 CBackGSMInfo::WaitCurrentReading -> End Waiting : 0 ms"), 1u)
      << "a free port ends the wait as a freed one does";
  EXPECT_EQ(poller.ReadNow(), 1);
  AwaitReadings(1);
  EXPECT_EQ(TraceCount("T2 CBackGSMInfo::Suspend"), 1u);
  EXPECT_EQ(TraceCount("T2 CBackGSMInfo::Release"), 1u);
}

TEST_F(BackGSMInfoTest, NoReadingStartsOnceASuspendHasWaitedForTheCurrentOne) {
  // A check suspends the poller, waits for its reading and then opens the
  // port: a reading asked for just before must either be waited for or wait
  // for the next release, never start in between.
  services_.state = 16;  // readings that take no time
  CBackGSMInfo& poller = Poller();
  for (int round = 0; round < 2000; ++round) {
    poller.Release();
    (void)poller.ReadNow();
    poller.Suspend();
    ASSERT_EQ(poller.WaitCurrentReading(), 1) << round;
    services_.portTaken = true;
    plat::Sleep(0);
    services_.portTaken = false;
  }
  EXPECT_EQ(services_.askedWhilePortTaken.load(), 0);
}

TEST_F(BackGSMInfoTest, APeriodOf5000ReadsEveryFiveSecondsAndInfiniteStopsIt) {
  services_.state = 16;
  CBackGSMInfo& poller = Poller();
  plat::Sleep(12000);
  EXPECT_EQ(poller.readings(), 0u);
  EXPECT_EQ(poller.SetNewFreq(5000), plat::kInfinite);
  plat::Sleep(16000);
  EXPECT_EQ(poller.readings(), 3u);
  EXPECT_EQ(poller.SetNewFreq(plat::kInfinite), 5000u);
  const std::uint32_t before = poller.readings();
  plat::Sleep(20000);
  EXPECT_EQ(poller.readings(), before);
  EXPECT_EQ(TraceCount("CBackGSMInfo::SetNewFreq : 4294967295 -> 5000 ms"), 1u) << Trace();
}

TEST_F(BackGSMInfoTest, AStopDuringAReadingEndsWithinOnePortTimeOut) {
  ComPort(std::nullopt);  // the reading waits for answers that never come
  CBackGSMInfo& poller = Poller();
  ASSERT_EQ(poller.ReadNow(), 1);
  for (int i = 0; i < 100 && poller.IsIdle(); ++i) plat::Sleep(10);
  ASSERT_FALSE(poller.IsIdle());
  plat::Sleep(700);
  const std::uint64_t start = Elapsed();
  poller.Terminate();
  EXPECT_LE(Elapsed() - start, 3000u + 500u);
  EXPECT_EQ(TraceCount("T2 CBackGSMInfo::Terminate"), 1u);
  EXPECT_GE(TraceCount("Ending thread for function CBackGSMInfo::WorkerThread"), 1u);
  EXPECT_FALSE(com_->device().IsOpen());
}

// A phone slow on one status query (a real one takes seconds on +COPS?
// while it scans): the connection controller suspends the poller during
// that query and waits for the port. The reading sends nothing more, takes
// the answer due to the query it sent and gives the port up; the command
// after it then has the phone to itself: no late answer of the poll's
// comes on the line. A reading left to run takes its resends' answers too
// before it closes the port.
TEST_F(BackGSMInfoTest, ASuspendedReadingSendsNothingMoreAndTakesTheAnswerDueToIt) {
  struct SlowQueryCase {
    const char* command;  // the lines the latency applies to
    const char* query;    // what the poller sends
    std::uint32_t latencyMs;
    bool suspended;       // else the reading runs to its end by itself
  } const cases[] = {
      {"+COPS", "AT+COPS?\r", 20000, true},
      {"+COPS", "AT+COPS?\r", 8000, true},
      {"+CSQ", "AT+CSQ\r", 25000, true},
      {"+COPS", "AT+COPS?\r", 12000, false},
  };
  for (const SlowQueryCase& c : cases) {
    SCOPED_TRACE(c.query + std::to_string(c.latencyMs) + (c.suspended ? " suspended" : ""));
    nuvtest::PhoneSettings slow = attest::QuietLine();
    slow.commandTiming[c.command].latencyMs = c.latencyMs;
    ComPort(nuvtest::PhoneState{}, slow);
    std::mutex lock;
    std::string host;
    std::string device;
    phone_->SetTrace([&](char direction, std::string_view bytes) {
      std::lock_guard guard(lock);
      (direction == 'H' ? host : device) += bytes;
    });
    const auto taken = [&](std::string& text) {
      std::lock_guard guard(lock);
      return std::exchange(text, std::string());
    };
    CBackGSMInfo& poller = Poller();
    ASSERT_EQ(poller.ReadNow(), 1);
    std::string before;
    for (int i = 0; i < 600 && before.find(c.query) == std::string::npos; ++i) {
      plat::Sleep(50);
      before += taken(host);
    }
    ASSERT_NE(before.find(c.query), std::string::npos) << before;
    if (c.suspended) {
      plat::Sleep(1000);
      poller.Suspend();
      (void)taken(host);
      const std::size_t freed = TraceCount("WaitCurrentReading -> The port was busy, freed before timeout !!!");
      EXPECT_EQ(poller.WaitCurrentReading(), 1);
      EXPECT_EQ(TraceCount("WaitCurrentReading -> The port was busy, freed before timeout !!!"), freed + 1);
      EXPECT_EQ(taken(host), "") << "nothing is sent once the port is wanted";
    } else {
      AwaitReadings(1);
    }
    EXPECT_TRUE(poller.IsIdle());
    EXPECT_FALSE(com_->device().IsOpen()) << "the port is given back";
    (void)taken(device);
    plat::Sleep(60000);
    EXPECT_EQ(taken(device), "") << "no answer of the poll's is still to come";
    if (c.suspended) EXPECT_EQ(poller.CopySnapshot().valid, 0) << "an unfinished reading says nothing of the device";
    poller_.reset();
    com_->Detach();
    com_.reset();
    phone_.reset();
  }
}

}  // namespace
}  // namespace nuvgprs
