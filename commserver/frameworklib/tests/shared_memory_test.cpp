// The raw shared region: one zeroed region per name, the lock count of each
// object, the reports of unbalanced locks.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "commserver/frameworklib/SharedMemory.h"
#include "commserver/frameworklib/tests/SharedRegionFixture.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/sync/Wait.h"

namespace {

using System::RPC::SharedMemory;

class SharedMemoryTest : public kvfrmkltest::SharedRegionTest {};

TEST_F(SharedMemoryTest, ObjectsOfOneNameShareOneZeroedRegion) {
  SharedMemory first(u"Pool", 4096);
  ASSERT_TRUE(first.IsValid()) << first.LastError();
  EXPECT_EQ(first.Size(), 4096u);
  EXPECT_EQ(std::u16string(first.Name()), u"Pool");
  const auto* bytes = static_cast<const unsigned char*>(first.Data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 16), std::string(16, '\0'));
  std::memcpy(first.Data(), "shared", 6);
  SharedMemory second(u"Pool", 100);
  ASSERT_TRUE(second.IsValid());
  EXPECT_EQ(second.Size(), 4096u) << "an opener takes the region's size";
  EXPECT_EQ(std::memcmp(second.Data(), "shared", 6), 0);
}

TEST_F(SharedMemoryTest, LocksAreCountedPerObjectAndUnbalancedUnlocksReported) {
  SharedMemory memory(u"Counted", 64);
  SharedMemory other(u"Counted", 64);
  memory.Lock();
  memory.Lock();
  EXPECT_EQ(memory.LockCount(), 2);
  EXPECT_TRUE(memory.IsLocked());
  EXPECT_FALSE(other.IsLocked()) << "the count is the object's own";
  memory.Unlock();
  memory.Unlock();
  EXPECT_FALSE(memory.IsLocked());
  memory.Unlock();
  EXPECT_EQ(memory.LockCount(), 0);
  bool reported = false;
  for (const std::string& text : log().Texts()) reported |= text.rfind("m_LockedCount > 0 (", 0) == 0;
  EXPECT_TRUE(reported);
}

// An object destroyed while locked is reported and gives the mutex back, so
// the other users of the region are not left with an abandoned lock.
TEST_F(SharedMemoryTest, DestroyedWhileLockedReportsAndReleasesTheMutex) {
  SharedMemory keeper(u"Held", 64);
  {
    SharedMemory locked(u"Held", 64);
    locked.Lock();
    locked.Lock();
  }
  bool reported = false;
  for (const std::string& text : log().Texts()) reported |= text.rfind("m_LockedCount == 0 (", 0) == 0;
  EXPECT_TRUE(reported);
  auto mutex = plat::NamedMutex::Open(SharedMemory::MutexName(u"Held"));
  ASSERT_TRUE(mutex);
  EXPECT_EQ(mutex->Wait(0), plat::kWaitObject0);
  EXPECT_TRUE(mutex->Release());
}

}  // namespace
