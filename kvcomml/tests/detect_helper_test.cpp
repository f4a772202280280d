// The port lock's owner side: the per-port mutex and the stamp, seen from
// this process, from Python reading the stamp block, from the phone
// manager's real waiter in another process, and after the owner was killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commserver/frameworklib/BootTime.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/transport/DetectHelper.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/ObjectName.h"
#include "platform/sync/Thread.h"
#include "platform/sync/Wait.h"
#include "testing/PortLockOwner.h"
#include "testing/VirtualTime.h"

namespace {

namespace fs = std::filesystem;
using TransportLayer::CDetectHelper;
using TransportLayer::CPortMutexSlot;

class DetectHelperTest : public kvcommltest::TransportFixture {};

// Whether process `pid` runs `program` (it has left the fork, whose copies of
// our descriptors would look like its own) and holds the file `path` open.
bool ProgramHoldsFile(pid_t pid, const fs::path& program, const fs::path& path) {
  std::error_code ec;
  if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != fs::canonical(program, ec)) return false;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code readError;
    if (fs::read_symlink(fd.path(), readError) == path) return true;
  }
  return false;
}

TEST_F(DetectHelperTest, PortNumbersComeFromComNamesOnly) {
  const std::vector<std::pair<std::u16string, int>> cases = {
      {u"COM1", 1}, {u"COM12", 12}, {u"COM3x", 3}, {u"COM0", 0}, {u"COM", -1},
      {u"com3", -1}, {u"XCOM3", -1}, {u"COM-3", -1}, {u"", -1},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(CDetectHelper::PortNumberOf(name.c_str()), number);
  EXPECT_EQ(CDetectHelper::PortNumberOf(nullptr), -1);
  EXPECT_EQ(CDetectHelper::MutexName(3), "Global\\ZRQ_COM3");

  CPortMutexSlot slot;
  CDetectHelper::Instance()->LockPort(u"MODEM", slot);  // no number: no lock
  EXPECT_FALSE(slot.HoldsHandle());
  EXPECT_EQ(slot.id, -1);
}

TEST_F(DetectHelperTest, ASecondLockOfOneSlotGivesTheFirstMutexBackFirst) {
  nuvtest::VirtualTimeScope clock;
  CDetectHelper* helper = CDetectHelper::Instance();
  CPortMutexSlot slot;
  helper->LockPort(u"COM7", slot);
  ASSERT_TRUE(slot.HoldsHandle());
  EXPECT_EQ(helper->Stamp(), FBootTime());
  const int first = slot.id;
  EXPECT_NE(slot.mutex->owner(), 0u);

  plat::Sleep(30000);  // a detection cycle later
  helper->LockPort(u"COM7", slot);
  ASSERT_TRUE(slot.HoldsHandle());
  EXPECT_NE(slot.id, first);
  EXPECT_FALSE(slot.mutex->AlreadyExisted());  // the first was gone before this one was made
  EXPECT_EQ(helper->Stamp(), FBootTime());

  // Another thread gives it back: the lock belongs to the process.
  plat::Thread other([&](const plat::StopToken&) { CDetectHelper::UnLockPort(slot); });
  (void)other.Join(plat::kInfinite);
  EXPECT_FALSE(slot.HoldsHandle());
  EXPECT_EQ(plat::NamedMutex::Open("Global\\ZRQ_COM7"), nullptr);
  CDetectHelper::UnLockPort(slot);  // nothing held: nothing happens
}

TEST_F(DetectHelperTest, AMutexHeldByAWaiterIsOpenedAndLeftToIt) {
  nuvtest::PortLockOwner waiterHolds(4);
  ASSERT_TRUE(waiterHolds.Lock());
  CPortMutexSlot slot;
  CDetectHelper::Instance()->LockPort(u"COM4", slot);
  ASSERT_TRUE(slot.HoldsHandle());
  EXPECT_TRUE(slot.mutex->AlreadyExisted());
  CDetectHelper::UnLockPort(slot);
  EXPECT_TRUE(waiterHolds.Unlock());  // still the waiter's to give back
}

TEST_F(DetectHelperTest, PythonReadsTheStampFromTheSharedBlock) {
  CDetectHelper* helper = CDetectHelper::Instance();
  CPortMutexSlot slot;
  helper->LockPortNumber(9, slot);
  ASSERT_TRUE(slot.HoldsHandle());
  const plat::ObjectLocation block = plat::LocateObject(plat::ObjectKind::Mapping, "ZRQ_COMCheck");
  ASSERT_EQ(block.error, plat::err::Success);
  const std::string command = "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(8); "
                              "print(len(d), struct.unpack('<Q', d)[0])\" '" + block.path.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  unsigned size = 0;
  unsigned long long stamp = 0;
  const int fields = std::fscanf(pipe, "%u %llu", &size, &stamp);
  (void)::pclose(pipe);
  ASSERT_EQ(fields, 2);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(stamp, helper->Stamp());
  EXPECT_NE(stamp, 0u);
  CDetectHelper::UnLockPort(slot);
}

TEST_F(DetectHelperTest, ThePhoneManagersWaiterInAnotherProcessWaitsForThePort) {
  CDetectHelper* helper = CDetectHelper::Instance();
  CPortMutexSlot slot;
  helper->LockPortNumber(5, slot);
  ASSERT_TRUE(slot.HoldsHandle());
  const fs::path mutexFile = plat::LocateObject(plat::ObjectKind::Mutex, "Global\\ZRQ_COM5").path;

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(KVCOMML_PORT_WAITER, KVCOMML_PORT_WAITER, "5", "60000", "60000", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Once the waiter has the mutex open it waits for it: give the port back.
  bool waiting = false;
  for (int i = 0; i < 6000 && !waiting; ++i) {
    waiting = ProgramHoldsFile(child, KVCOMML_PORT_WAITER, mutexFile);
    if (!waiting) ::usleep(5000);
  }
  EXPECT_TRUE(waiting);
  CDetectHelper::UnLockPort(slot);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // it got the mutex

  // A stamp older than the waiter's limit: the owner counts as gone and
  // nobody is waited for, though the mutex is held.
  helper->LockPortNumber(5, slot);
  const pid_t stale = ::fork();
  ASSERT_GE(stale, 0);
  if (stale == 0) {
    ::execl(KVCOMML_PORT_WAITER, KVCOMML_PORT_WAITER, "5", "60000", "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_EQ(::waitpid(stale, &status, 0), stale);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  CDetectHelper::UnLockPort(slot);
}

TEST_F(DetectHelperTest, AKilledOwnerLeavesItsMutexAbandoned) {
  CDetectHelper::Destroy();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    ::close(ready[0]);
    CPortMutexSlot slot;
    CDetectHelper::Instance()->LockPortNumber(6, slot);
    const char flag = slot.HoldsHandle() ? 'L' : 'F';
    (void)!::write(ready[1], &flag, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char flag = 0;
  ASSERT_EQ(::read(ready[0], &flag, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(flag, 'L');
  auto mutex = plat::NamedMutex::Open("Global\\ZRQ_COM6");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(mutex->Wait(0), plat::kWaitTimeout);  // the owner holds it
  ::kill(owner, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(owner, &status, 0), owner);
  EXPECT_EQ(mutex->Wait(5000), plat::kWaitAbandoned0);
  EXPECT_TRUE(mutex->Release());
}

}  // namespace
