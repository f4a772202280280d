// The port lock waiter against real owner processes (forked children that
// keep the lock as the device communication library does): no owner, a
// stale stamp, an owner that lets go after a second, one that keeps the lock
// (the waiter gives up in 200 ms slices and keeps its windows served), one
// that dies holding it, and the lock names of older systems. The waiter runs
// on virtual time; the owners answer in real time.
#include "phonemanager/access/transport/WaitSerialMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "phonemanager/access/tests/TransportFixture.h"
#include "platform/clock/Clock.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/tests/ChildProcess.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Thread.h"
#include "testing/PortLockOwner.h"

namespace dravinsel {
namespace {

using ipctest::ChildProcess;
using transporttest::ScopedSystemVersion;

constexpr std::int32_t kPort = 3;
// Virtual time starts here, so that stamps can be chosen exactly.
constexpr std::uint64_t kStartTick = 50'000'000;
constexpr std::uint64_t kFresh = kStartTick - 1'000;

class WaitSerialMutexTest : public transporttest::TransportFixture {
 protected:
  WaitSerialMutexTest() : TransportFixture(true) {}

  // An owner process: takes the lock with `stamp`, says 'o'; on 'r' lets go
  // and says 'd'; then stays until killed or the test ends.
  void StartOwner(std::uint64_t stamp, bool globalPrefix = true) {
    owner_ = std::make_unique<ChildProcess>([stamp, globalPrefix](ChildProcess& self) {
      nuvtest::PortLockOwner lock(kPort, globalPrefix);
      if (!lock.Lock(stamp)) return 1;
      self.Send('o');
      if (!self.Await('r')) return 2;
      if (!lock.Unlock()) return 3;
      self.Send('d');
      (void)self.Await('x');
      return 0;
    });
    ASSERT_TRUE(owner_->Await('o'));
  }
  // Virtual time and the trace log start after the owner was forked.
  void BeginWaiting() { Begin(plat::VirtualClock::Options{kStartTick, std::nullopt}); }

  void TearDown() override {
    waiter_.reset();
    owner_.reset();
    TransportFixture::TearDown();
  }

  std::unique_ptr<ChildProcess> owner_;
  std::unique_ptr<plat::Thread> waiter_;
};

TEST_F(WaitSerialMutexTest, NoOwnerEverRan) {
  BeginWaiting();
  CWaitSerialMutex waiter(log(), kPort);
  EXPECT_EQ(waiter.WaitForPort(5000, 300000), 0);
  EXPECT_EQ(Elapsed(), 0u);
  EXPECT_TRUE(trace().Has("T1 CWaitSerialMutex::Wait on ZRQ_COMCheck for ZRQ_COM"));
  EXPECT_EQ(trace().Count("Error Method CWaitSerialMutex::Wait / Function OpenFileMapping"), 1u);
  EXPECT_FALSE(trace().Has("Begin wait"));
}

TEST_F(WaitSerialMutexTest, TheAgeOfTheStampDecidesWhetherToWait) {
  struct Case {
    const char* what;
    std::uint64_t stamp;
    bool waits;
  };
  const Case cases[] = {
      {"300000 ms old: the owner is gone", kStartTick - 300'000, false},
      {"299999 ms old: the owner lives", kStartTick - 299'999, true},
      {"in the future: not a stamp of this machine's clock", kStartTick + 5'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOwner(c.stamp);
    BeginWaiting();
    CWaitSerialMutex waiter(log(), kPort);
    EXPECT_EQ(waiter.WaitForPort(0, 300000), 0);
    EXPECT_EQ(trace().Has("Mutex time has expired"), !c.waits);
    EXPECT_EQ(trace().Has("Begin wait for for mutex Global\\ZRQ_COM3"), c.waits);
    if (c.waits) {
      EXPECT_GE(Elapsed(), CWaitSerialMutex::kSliceMs);
    } else {
      EXPECT_EQ(Elapsed(), 0u);  // the mutex is not even opened
    }
    TearDown();
    SetUp();
  }
}

TEST_F(WaitSerialMutexTest, AnOwnerThatLetsGoAfterASecond) {
  StartOwner(kFresh);
  BeginWaiting();
  // A handle of the test keeps the mutex in being once the owner closed its own.
  auto mutex = plat::NamedMutex::Open("Global\\ZRQ_COM3");
  ASSERT_TRUE(mutex);
  CWaitSerialMutex waiter(log(), kPort);
  std::atomic<int> result{-1};
  waiter_ = std::make_unique<plat::Thread>([&] { result = waiter.WaitForPort(5000, 300000); });
  plat::Sleep(1000);
  owner_->Send('r');
  ASSERT_TRUE(owner_->Await('d'));
  ASSERT_TRUE(waiter_->Join());
  EXPECT_EQ(result.load(), 1);
  // A second of waiting, then the second it holds the mutex before letting go.
  EXPECT_GE(Elapsed(), 2000u);
  EXPECT_LE(Elapsed(), 2000u + 2 * CWaitSerialMutex::kSliceMs);
  EXPECT_TRUE(trace().Has("Mutex Global\\ZRQ_COM3 signaled"));
  EXPECT_TRUE(trace().Has("End wait for for mutex Global\\ZRQ_COM3"));

  // The waiter let it go: anyone can take it now, and nobody left it abandoned.
  EXPECT_EQ(mutex->Wait(0), plat::kWaitObject0);
  EXPECT_TRUE(mutex->Release());
}

// A window of the waiting thread that notes when its message came.
class MessageWatch {
 public:
  static constexpr plat::MessageId kPing = plat::WM_USER + 7;
  MessageWatch() {
    plat::WindowClass cls;
    cls.name = "NUVTransportTestWindow";
    cls.proc = [this](plat::WindowHandle, plat::MessageId message, plat::WParam, plat::LParam) -> plat::LResult {
      if (message == kPing) handledAt = plat::TickCount64();
      return 0;
    };
    registered_ = plat::RegisterClass(cls);
    hwnd = plat::CreateWindow(cls.name);
  }
  ~MessageWatch() {
    if (hwnd) plat::DestroyWindow(hwnd);
    if (registered_) plat::UnregisterClass("NUVTransportTestWindow");
  }
  plat::WindowHandle hwnd;
  std::atomic<std::uint64_t> handledAt{0};

 private:
  bool registered_ = false;
};

TEST_F(WaitSerialMutexTest, AnOwnerThatKeepsTheLock) {
  StartOwner(kFresh);
  BeginWaiting();
  struct Case {
    std::uint32_t waitMs;
    std::uint64_t elapsedMs;  // (wait / 200 + 1) slices of 200 ms
  };
  const Case cases[] = {{5000, 5200}, {399, 400}, {0, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waitMs);
    CWaitSerialMutex waiter(log(), kPort);
    const std::uint64_t start = Elapsed();
    EXPECT_EQ(waiter.WaitForPort(c.waitMs, 300000), 0);
    EXPECT_GE(Elapsed() - start, c.elapsedMs);
    EXPECT_LE(Elapsed() - start, c.elapsedMs + plat::VirtualClock::kPollStepMs);
  }
  EXPECT_FALSE(trace().Has("signaled"));
}

TEST_F(WaitSerialMutexTest, TheWaitingThreadsWindowsAreServed) {
  StartOwner(kFresh);
  BeginWaiting();
  MessageWatch watch;
  ASSERT_TRUE(watch.hwnd);
  const plat::WindowHandle hwnd = watch.hwnd;
  const std::uint64_t start = plat::TickCount64();
  plat::Thread poster([hwnd](plat::StopToken stop) {
    if (!stop.WaitForStop(1000)) (void)plat::PostMessage(hwnd, MessageWatch::kPing, 0, 0);
  });
  plat::PostQuitMessage(4);  // a quit asked for meanwhile is kept for the program's loop

  CWaitSerialMutex waiter(log(), kPort);
  EXPECT_EQ(waiter.WaitForPort(2000, 300000), 0);
  (void)poster.Join();
  // The message posted after a second was handled during the wait, within a slice.
  ASSERT_NE(watch.handledAt.load(), 0u);
  EXPECT_GE(watch.handledAt.load() - start, 1000u);
  EXPECT_LE(watch.handledAt.load() - start, 1000u + CWaitSerialMutex::kSliceMs + plat::VirtualClock::kPollStepMs);
  plat::Message msg;
  ASSERT_TRUE(plat::PeekMessage(msg, {}, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(msg.message, plat::WM_QUIT);
  EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(WaitSerialMutexTest, AnOwnerThatDiesHoldingTheLock) {
  StartOwner(kFresh);
  BeginWaiting();
  CWaitSerialMutex waiter(log(), kPort);
  std::atomic<int> result{-1};
  waiter_ = std::make_unique<plat::Thread>([&] { result = waiter.WaitForPort(5000, 300000); });
  plat::Sleep(400);
  owner_->Kill();
  ASSERT_TRUE(waiter_->Join());
  EXPECT_EQ(result.load(), 1);  // abandoned counts as obtained
  EXPECT_GE(Elapsed(), 1400u);
  EXPECT_LT(Elapsed(), 5200u);
  EXPECT_TRUE(trace().Has("Mutex Global\\ZRQ_COM3 signaled"));
}

TEST_F(WaitSerialMutexTest, OlderSystemsNameTheLockWithoutGlobal) {
  struct Case {
    const char* what;
    SystemVersion system;
    bool ownerGlobal;
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"Windows XP", SystemVersion::WindowsXp(), true, "Global\\ZRQ_COM3", true},
      {"Windows 98", SystemVersion::Windows98(), false, "ZRQ_COM3", true},
      {"Windows NT 4", SystemVersion::WindowsNt4(), false, "ZRQ_COM3", true},
      {"XP against an owner of the old names", SystemVersion::WindowsXp(), false, "Global\\ZRQ_COM3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedSystemVersion system(c.system);
    StartOwner(kFresh, c.ownerGlobal);
    BeginWaiting();
    CWaitSerialMutex waiter(log(), kPort);
    EXPECT_EQ(waiter.MutexName(CWaitSerialMutex::kMutexPrefix), c.name);
    EXPECT_EQ(waiter.WaitForPort(0, 300000), 0);
    EXPECT_EQ(trace().Has(std::string("Begin wait for for mutex ") + c.name), c.found);
    EXPECT_EQ(trace().Has("Function OpenMutex"), !c.found);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace dravinsel
