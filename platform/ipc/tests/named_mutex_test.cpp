#include "platform/ipc/NamedMutex.h"

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock/VirtualClock.h"
#include "platform/files/Locations.h"
#include "platform/ipc/NamedFileMapping.h"
#include "platform/ipc/tests/ChildProcess.h"
#include "platform/ipc/tests/IpcTestRoot.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"

namespace {

namespace fs = std::filesystem;
using ipctest::ChildProcess;
using namespace std::string_literals;

constexpr const char* kPort = "Global\\ZRQ_COM3";

class NamedMutexTest : public ipctest::IpcTestRoot {
 protected:
  // A child that creates the mutex owned, says 'o', and then does what
  // `then` says once the test sends 'g'.
  enum class Then { Release, CloseWhileOwning, Nothing };
  static std::unique_ptr<ChildProcess> OwnerChild(const char* name, Then then) {
    return std::make_unique<ChildProcess>([name, then](ChildProcess& self) {
      auto m = plat::NamedMutex::Create(name, true);
      if (!m || m->AlreadyExisted()) return 1;
      self.Send('o');
      if (!self.Await('g')) return 2;
      if (then == Then::Release && !m->Release()) return 3;
      if (then == Then::CloseWhileOwning) m.reset();
      self.Send('d');
      (void)self.Await('x');  // stay alive until killed or the test ends
      return 0;
    });
  }
};

TEST_F(NamedMutexTest, OwnerThatEndsHoldingItLeavesItAbandoned) {
  struct Case {
    const char* what;
    Then then;
    bool kill;
    plat::WaitResult expected;
  };
  const Case cases[] = {
      {"owner killed", Then::Nothing, true, plat::kWaitAbandoned0},
      {"owner closed its handle while owning", Then::CloseWhileOwning, false, plat::kWaitAbandoned0},
      {"owner released, then was killed", Then::Release, true, plat::kWaitObject0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto owner = OwnerChild(kPort, c.then);
    ASSERT_TRUE(owner->Await('o'));
    auto waiter = plat::NamedMutex::Open(kPort);
    ASSERT_TRUE(waiter);
    EXPECT_EQ(waiter->Wait(0), plat::kWaitTimeout);
    owner->Send('g');
    ASSERT_TRUE(owner->Await('d'));
    if (c.kill) owner->Kill();

    EXPECT_EQ(waiter->Wait(5000), c.expected);
    EXPECT_EQ(waiter->owner(), plat::CurrentThreadId());
    // Abandoned is told once; from then on it is an ordinary owned mutex.
    EXPECT_EQ(waiter->Wait(0), plat::kWaitObject0);
    EXPECT_EQ(waiter->recursion(), 2u);
    EXPECT_TRUE(waiter->Release());
    EXPECT_TRUE(waiter->Release());

    // The next process to take it finds it released properly.
    ChildProcess next([](ChildProcess&) {
      auto m = plat::NamedMutex::Open(kPort);
      if (!m) return 1;
      return m->Wait(5000) == plat::kWaitObject0 ? 0 : 2;
    });
    EXPECT_EQ(next.Join(), 0);
  }
}

TEST_F(NamedMutexTest, MutexOfAKilledOwnerThatNobodyElseHeldIsGone) {
  auto owner = OwnerChild(kPort, Then::Nothing);
  ASSERT_TRUE(owner->Await('o'));
  owner->Kill();
  // As the waiter of the port lock sees it: no mutex, nobody to wait for.
  EXPECT_FALSE(plat::NamedMutex::Open(kPort));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  // And a new creator starts a new, unabandoned mutex.
  auto fresh = plat::NamedMutex::Create(kPort, false);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->AlreadyExisted());
  EXPECT_EQ(fresh->Wait(0), plat::kWaitObject0);
  EXPECT_TRUE(fresh->Release());
}

TEST_F(NamedMutexTest, SecondCreateReportsAlreadyExists) {
  // In the same process, through a second handle.
  {
    auto first = plat::NamedMutex::Create("NUVGPRS", true);
    ASSERT_TRUE(first);
    EXPECT_EQ(plat::LastError(), plat::err::Success);
    auto second = plat::NamedMutex::Create("NUVGPRS", true);
    ASSERT_TRUE(second);
    EXPECT_EQ(plat::LastError(), plat::err::AlreadyExists);
    EXPECT_TRUE(second->AlreadyExisted());
    EXPECT_EQ(second->recursion(), 1u) << "an existing mutex is opened, not taken again";
    EXPECT_TRUE(first->Release());
  }
  // From another process, while the first instance runs.
  auto instance = OwnerChild("NUVGPRS", Then::Nothing);
  ASSERT_TRUE(instance->Await('o'));
  auto second = plat::NamedMutex::Create("NUVGPRS", true);
  ASSERT_TRUE(second);
  EXPECT_EQ(plat::LastError(), plat::err::AlreadyExists);
  EXPECT_EQ(second->owner(), 0u);
  second.reset();
  // Once the first instance is gone, a new one is the first again.
  instance->Kill();
  auto next = plat::NamedMutex::Create("NUVGPRS", true);
  ASSERT_TRUE(next);
  EXPECT_EQ(plat::LastError(), plat::err::Success);
  EXPECT_FALSE(next->AlreadyExisted());
}

TEST_F(NamedMutexTest, TwoProcessesNeverHoldItAtOnce) {
  auto shared = plat::NamedFileMapping::Create("counter", 16);
  ASSERT_TRUE(shared);
  auto keep = plat::NamedMutex::Create(kPort, false);  // the mutex lives across the children
  ASSERT_TRUE(keep);
  constexpr int kRounds = 40;
  auto worker = [](ChildProcess& self) {
    auto m = plat::NamedMutex::Open(kPort);
    auto mapping = plat::NamedFileMapping::Open("counter", plat::NamedFileMapping::Access::ReadWrite);
    if (!m || !mapping) return 1;
    auto view = mapping->Map(plat::NamedFileMapping::Access::ReadWrite);
    auto* cells = static_cast<volatile std::uint64_t*>(view.data());
    if (!self.Await('s')) return 2;
    for (int i = 0; i < kRounds; ++i) {
      if (m->Wait(plat::kInfinite) != plat::kWaitObject0) return 3;
      if (cells[1] != 0) return 4;  // someone else is inside
      cells[1] = 1;
      const std::uint64_t seen = cells[0];
      sched_yield();  // invite the other process in, were the lock not there
      cells[0] = seen + 1;
      cells[1] = 0;
      if (!m->Release()) return 5;
    }
    return 0;
  };
  ChildProcess a(worker), b(worker);
  a.Send('s');
  b.Send('s');
  EXPECT_EQ(a.Join(), 0);
  EXPECT_EQ(b.Join(), 0);
  auto view = shared->Map(plat::NamedFileMapping::Access::Read);
  EXPECT_EQ(static_cast<const std::uint64_t*>(view.data())[0], std::uint64_t{2 * kRounds});
}

TEST_F(NamedMutexTest, WaitedOnTogetherWithAnEvent) {
  auto owner = OwnerChild(kPort, Then::Release);
  ASSERT_TRUE(owner->Await('o'));
  plat::VirtualClock clock;
  auto m = plat::NamedMutex::Open(kPort);
  ASSERT_TRUE(m);
  plat::Event stop(plat::EventReset::Auto);

  // Held elsewhere: the event decides a wait for any.
  EXPECT_EQ(plat::WaitAny({m.get(), &stop}, 200), plat::kWaitTimeout);
  stop.Set();
  EXPECT_EQ(plat::WaitAny({m.get(), &stop}, 200), plat::kWaitObject0 + 1);
  EXPECT_FALSE(stop.IsSet());

  // A wait for all takes nothing while the mutex is held elsewhere.
  stop.Set();
  EXPECT_EQ(plat::WaitAll({m.get(), &stop}, 200), plat::kWaitTimeout);
  EXPECT_TRUE(stop.IsSet()) << "the auto-reset event was consumed by a wait that failed";
  EXPECT_EQ(m->owner(), 0u);

  owner->Send('g');
  EXPECT_EQ(plat::WaitAll({m.get(), &stop}, plat::kInfinite), plat::kWaitObject0);
  EXPECT_FALSE(stop.IsSet());
  EXPECT_EQ(m->owner(), plat::CurrentThreadId());
  EXPECT_TRUE(m->Release());
}

TEST_F(NamedMutexTest, WaitForAllThatFailsKeepsAnAbandonedMutexAbandoned) {
  auto dead = OwnerChild("Global\\A", Then::Nothing);
  auto holder = OwnerChild("Global\\B", Then::Nothing);
  ASSERT_TRUE(dead->Await('o'));
  ASSERT_TRUE(holder->Await('o'));
  auto a = plat::NamedMutex::Open("Global\\A");
  auto b = plat::NamedMutex::Open("Global\\B");
  ASSERT_TRUE(a && b);
  dead->Kill();

  plat::VirtualClock clock;
  // a can be taken (abandoned), b cannot: the wait must give a back as it found it.
  EXPECT_EQ(plat::WaitAll({a.get(), b.get()}, 100), plat::kWaitTimeout);
  EXPECT_EQ(a->owner(), 0u);
  EXPECT_EQ(a->Wait(0), plat::kWaitAbandoned0);
  EXPECT_TRUE(a->Release());
}

TEST_F(NamedMutexTest, OwnerThreadNestsOthersWaitAndAnyThreadOfTheProcessMayRelease) {
  auto m = plat::NamedMutex::Create("Local\\NUVTestComDev", true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->owner(), plat::CurrentThreadId());
  EXPECT_EQ(m->Wait(0), plat::kWaitObject0);
  EXPECT_EQ(m->recursion(), 2u);
  EXPECT_TRUE(m->Release());

  {
    // Another thread of this process waits like anyone else...
    plat::VirtualClock clock;
    std::atomic<plat::WaitResult> otherWait{0};
    plat::Thread other([&] { otherWait = m->Wait(50); });
    ASSERT_TRUE(other.Join());
    EXPECT_EQ(otherWait.load(), plat::kWaitTimeout);

    // ...and may give the lock back for the thread that took it.
    plat::Thread closer([&] { return m->Release() ? 0 : 1; });
    ASSERT_TRUE(closer.Join());
    EXPECT_EQ(closer.ExitCode(), 0u);
    EXPECT_EQ(m->owner(), 0u);
  }

  // Nobody owns it now: one more release is refused.
  plat::SetLastError(0);
  EXPECT_FALSE(m->Release());
  EXPECT_EQ(plat::LastError(), plat::kErrorNotOwner);

  ChildProcess child([](ChildProcess&) {
    auto mm = plat::NamedMutex::Open("NUVTestComDev");  // Local\ is the same as no prefix
    return mm && mm->Wait(5000) == plat::kWaitObject0 ? 0 : 1;
  });
  EXPECT_EQ(child.Join(), 0);
}

TEST_F(NamedMutexTest, HostileNamesStayInTheRuntimeFolders) {
  const std::string names[] = {
      "..\\..\\x", "/etc/passwd", "../../escape", "Global\\..\\..\\up", "Global\\/tmp/x", "a\0b"s, "a\0c"s,
      std::string(200, '.'), "Global\\" + std::string(250, '/'),
  };
  std::vector<std::unique_ptr<plat::NamedMutex>> held;
  for (const auto& n : names) {
    auto m = plat::NamedMutex::Create(n, false);
    ASSERT_TRUE(m) << n << ": " << plat::ErrorText(plat::LastError());
    EXPECT_FALSE(m->AlreadyExisted()) << n << " met another name's mutex";
    held.push_back(std::move(m));
  }
  // Everything made lies in the two runtime folders, one file per name.
  const fs::path userRun = plat::LocationPath(plat::Location::Runtime);
  const fs::path machineRun = plat::LocationPath(plat::Location::MachineRuntime);
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
    if (entry.is_directory()) continue;
    EXPECT_TRUE(entry.path().parent_path() == userRun || entry.path().parent_path() == machineRun) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, std::size(names));
  held.clear();
  EXPECT_TRUE(fs::is_empty(userRun));
  EXPECT_TRUE(fs::is_empty(machineRun));
}

}  // namespace
