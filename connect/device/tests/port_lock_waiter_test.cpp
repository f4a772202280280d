// The connection manager's port lock waiter against real owner processes
// (forked children holding the lock as the device communication library
// does): no owner, stamps too old, in the future or in a block of another
// size, a free mutex, one held throughout (26 slices), one whose owner dies
// holding it, and the lock names of older systems. The waiter runs on
// virtual time; the owners answer in real time.
#include "connect/device/WaitSerialMutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/clock/VirtualClock.h"
#include "platform/core/SystemVersion.h"
#include "platform/ipc/MappedView.h"
#include "platform/ipc/NamedFileMapping.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/tests/ChildProcess.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Thread.h"
#include "testing/DataRootFixture.h"
#include "testing/PortLockOwner.h"
#include "testing/TraceCapture.h"

namespace nuvgprs {
namespace {

using ipctest::ChildProcess;

constexpr std::uint32_t kLockedPort = 3;
// Virtual time starts here, so that stamps can be chosen exactly.
constexpr std::uint64_t kWaiterStartTick = 80'000'000;
constexpr std::uint64_t kFreshStamp = kWaiterStartTick - 2'000;

class PortLockWaiterTest : public nuvtest::DataRootFixture {
 protected:
  void TearDown() override {
    End();
    owners_.clear();
    DataRootFixture::TearDown();
  }
  // Virtual time and the trace log start once the owners are forked (a
  // forked child must not inherit their threads).
  void Begin() {
    clock_.emplace(plat::VirtualClock::Options{kWaiterStartTick, std::nullopt});
    // Each round reads a trace of its own.
    const std::filesystem::path folder = dataRoot() / ("trace" + std::to_string(++rounds_));
    std::filesystem::create_directories(folder);
    trace_.emplace(folder);
  }
  void End() {
    trace_.reset();
    clock_.reset();
  }
  // An owner that takes the lock with `stamp` and says 'o'; on 'r' it lets
  // go (keeping its handle, so the mutex stays in being) and says 'd'.
  ChildProcess& StartHolder(std::uint64_t stamp, bool globalPrefix = true) {
    owners_.push_back(std::make_unique<ChildProcess>([stamp, globalPrefix](ChildProcess& self) {
      nuvtest::PortLockOwner lock(static_cast<std::int32_t>(kLockedPort), globalPrefix);
      if (!lock.Lock(stamp)) return 1;
      auto keep = plat::NamedMutex::Open(lock.MutexName());
      self.Send('o');
      if (!self.Await('r')) return 2;
      if (!lock.Unlock()) return 3;
      self.Send('d');
      (void)self.Await('x');
      return 0;
    }));
    EXPECT_TRUE(owners_.back()->Await('o'));
    return *owners_.back();
  }
  // A mapping of `size` bytes under the stamp's name, and the port's mutex
  // free (made, not owned).
  ChildProcess& StartFreeLock(std::size_t size, std::uint64_t stamp) {
    owners_.push_back(std::make_unique<ChildProcess>([size, stamp](ChildProcess& self) {
      auto mapping = plat::NamedFileMapping::Create(CWaitSerialMutex::kMappingName, size);
      if (!mapping) return 1;
      plat::MappedView view = mapping->Map(plat::NamedFileMapping::Access::ReadWrite);
      if (!view) return 2;
      std::memcpy(view.data(), &stamp, std::min(size, sizeof stamp));
      auto mutex = plat::NamedMutex::Create("Global\\ZRQ_COM3", false);
      if (!mutex) return 3;
      self.Send('o');
      (void)self.Await('x');
      return 0;
    }));
    EXPECT_TRUE(owners_.back()->Await('o'));
    return *owners_.back();
  }

  [[nodiscard]] CLogClient* log() const { return trace_->client(); }
  [[nodiscard]] std::uint64_t Elapsed() const { return clock_->ElapsedMs(); }
  [[nodiscard]] std::size_t TraceCount(std::string_view fragment) const { return trace_->Count(fragment); }

  std::vector<std::unique_ptr<ChildProcess>> owners_;

 private:
  std::optional<plat::VirtualClock> clock_;
  std::optional<nuvtest::TraceCapture> trace_;
  int rounds_ = 0;
};

TEST_F(PortLockWaiterTest, WithoutAFreshStampNoMutexIsWaitedFor) {
  struct StaleStampCase {
    const char* what;
    std::optional<std::size_t> blockSize;  // none: no owner ever ran
    std::uint64_t stamp;
    const char* traced;
  };
  const std::vector<StaleStampCase> cases = {
      {"no owner ever ran", std::nullopt, 0, "W2 Error method CWaitSerialMutex::Wait / Function OpenFileMapping"},
      {"a stamp 300000 ms old", 8, kWaiterStartTick - 300'000, "T2 Mutex time has expired"},
      {"a stamp in the future", 8, kWaiterStartTick + 5'000, "T2 Mutex time has expired"},
      {"a block of four bytes", 4, kFreshStamp, "T2 Mutex time has expired"},
      {"a block of a page", 4096, kFreshStamp, "T2 Mutex time has expired"},
  };
  for (const StaleStampCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.blockSize) StartFreeLock(*c.blockSize, c.stamp);
    Begin();
    CWaitSerialMutex waiter(log(), kLockedPort);
    EXPECT_EQ(waiter.Wait(CWaitSerialMutex::kWaitMs, CWaitSerialMutex::kMaxStampAgeMs), 0);
    EXPECT_EQ(Elapsed(), 0u) << "the mutex is not even opened";
    EXPECT_EQ(TraceCount("T2 CWaitSerialMutex::Wait on ZRQ_COMCheck for ZRQ_COM"), 1u);
    EXPECT_EQ(TraceCount(c.traced), 1u);
    EXPECT_EQ(TraceCount("Begin wait"), 0u);
    End();
    owners_.clear();
  }
}

TEST_F(PortLockWaiterTest, AFreeMutexIsObtainedHeldASecondAndGivenBack) {
  StartFreeLock(8, kWaiterStartTick - 299'999);
  Begin();
  auto mutex = plat::NamedMutex::Open("Global\\ZRQ_COM3");
  ASSERT_TRUE(mutex);
  CWaitSerialMutex waiter(log(), kLockedPort);
  EXPECT_EQ(waiter.Wait(CWaitSerialMutex::kWaitMs, CWaitSerialMutex::kMaxStampAgeMs), 1);
  EXPECT_GE(Elapsed(), CWaitSerialMutex::kHoldMs);
  EXPECT_LE(Elapsed(), CWaitSerialMutex::kHoldMs + plat::VirtualClock::kPollStepMs) << "the first slice obtains it";
  EXPECT_EQ(TraceCount("T2 Begin wait for for mutex Global\\ZRQ_COM3"), 1u);
  EXPECT_EQ(TraceCount("T2 Mutex Global\\ZRQ_COM3 signaled"), 1u);
  EXPECT_EQ(TraceCount("T2 End wait for for mutex Global\\ZRQ_COM3"), 1u);
  EXPECT_EQ(mutex->Wait(0), plat::kWaitObject0) << "given back, not left abandoned";
  EXPECT_TRUE(mutex->Release());
}

TEST_F(PortLockWaiterTest, AMutexHeldThroughoutIsWaitedForInSlices) {
  StartHolder(kFreshStamp);
  Begin();
  struct HeldCase {
    std::uint32_t waitMs;
    std::uint64_t elapsedMs;  // (wait / 200 + 1) slices of 200 ms
  };
  const std::vector<HeldCase> cases = {{5000, 26 * 200}, {399, 2 * 200}, {150, 200}, {0, 200}};
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.waitMs);
    CWaitSerialMutex waiter(log(), kLockedPort);
    const std::uint64_t start = Elapsed();
    EXPECT_EQ(waiter.Wait(c.waitMs, CWaitSerialMutex::kMaxStampAgeMs), 0);
    EXPECT_GE(Elapsed() - start, c.elapsedMs);
    EXPECT_LE(Elapsed() - start, c.elapsedMs + plat::VirtualClock::kPollStepMs);
  }
  EXPECT_EQ(TraceCount("signaled"), 0u);
  EXPECT_EQ(TraceCount("End wait for for mutex Global\\ZRQ_COM3"), 4u);
}

TEST_F(PortLockWaiterTest, AnOwnerThatLetsGoDuringTheWait) {
  ChildProcess& owner = StartHolder(kFreshStamp);
  Begin();
  CWaitSerialMutex waiter(log(), kLockedPort);
  std::atomic<int> result{-1};
  plat::Thread waiting([&] { result = waiter.Wait(CWaitSerialMutex::kWaitMs, CWaitSerialMutex::kMaxStampAgeMs); });
  plat::Sleep(1000);
  owner.Send('r');
  ASSERT_TRUE(owner.Await('d'));
  ASSERT_TRUE(waiting.Join());
  EXPECT_EQ(result.load(), 1);
  EXPECT_GE(Elapsed(), 2000u);
  EXPECT_LE(Elapsed(), 2000u + 2 * CWaitSerialMutex::kSliceMs);
}

TEST_F(PortLockWaiterTest, AnOwnerThatDiesHoldingTheLockLeavesItToTheWaiterOnce) {
  ChildProcess& owner = StartHolder(kFreshStamp);
  Begin();
  // The test's own handle keeps the mutex in being after the owner is gone.
  auto mutex = plat::NamedMutex::Open("Global\\ZRQ_COM3");
  ASSERT_TRUE(mutex);
  CWaitSerialMutex waiter(log(), kLockedPort);
  std::atomic<int> result{-1};
  plat::Thread waiting([&] { result = waiter.Wait(CWaitSerialMutex::kWaitMs, CWaitSerialMutex::kMaxStampAgeMs); });
  plat::Sleep(400);
  owner.Kill();
  ASSERT_TRUE(waiting.Join());
  EXPECT_EQ(result.load(), 1) << "an abandoned mutex counts as obtained";
  EXPECT_EQ(TraceCount("T2 Mutex Global\\ZRQ_COM3 signaled"), 1u);
  EXPECT_EQ(TraceCount("ReleaseMutex"), 0u);
  EXPECT_LT(Elapsed(), CWaitSerialMutex::kWaitMs);
  End();

  // Released exactly once: a new owner in another process takes the lock at
  // once, and not as an abandoned one.
  ChildProcess next([](ChildProcess& self) {
    auto lock = plat::NamedMutex::Open("Global\\ZRQ_COM3");
    if (!lock) return 1;
    const plat::WaitResult r = lock->Wait(0);
    self.Send(r == plat::kWaitObject0 ? 'l' : r == plat::kWaitAbandoned0 ? 'a' : 't');
    (void)self.Await('x');
    return lock->Release() ? 0 : 2;
  });
  EXPECT_TRUE(next.Await('l'));
}

TEST_F(PortLockWaiterTest, OlderSystemsNameTheLockWithoutGlobal) {
  struct LockNameCase {
    const char* what;
    plat::SystemVersion system;
    bool ownerGlobal;
    const char* name;
    bool found;
  };
  const std::vector<LockNameCase> cases = {
      {"Windows XP", plat::SystemVersion::WindowsXp(), true, "Global\\ZRQ_COM3", true},
      {"Windows ME", plat::SystemVersion::WindowsMe(), false, "ZRQ_COM3", true},
      {"Windows 98", plat::SystemVersion::Windows98(), false, "ZRQ_COM3", true},
      {"XP against an owner of the old names", plat::SystemVersion::WindowsXp(), false, "Global\\ZRQ_COM3", false},
  };
  const plat::SystemVersion before = plat::SystemVersion::Current();
  for (const LockNameCase& c : cases) {
    SCOPED_TRACE(c.what);
    plat::SystemVersion::SetCurrent(c.system);
    StartHolder(kFreshStamp, c.ownerGlobal);
    Begin();
    CWaitSerialMutex waiter(log(), kLockedPort);
    EXPECT_EQ(waiter.MutexName(CWaitSerialMutex::kMutexBaseName), c.name);
    EXPECT_EQ(waiter.Wait(0, CWaitSerialMutex::kMaxStampAgeMs), 0);
    EXPECT_EQ(TraceCount(std::string("Begin wait for for mutex ") + c.name), c.found ? 1u : 0u);
    EXPECT_EQ(TraceCount("W2 Error method CWaitSerialMutex::Wait / Function OpenMutex"), c.found ? 0u : 1u);
    End();
    owners_.clear();
  }
  plat::SystemVersion::SetCurrent(before);
}

}  // namespace
}  // namespace nuvgprs
