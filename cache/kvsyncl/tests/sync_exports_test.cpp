// The synchroniser's four exports: creation, references, lookups, begin,
// answers and dispose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache/kvsyncl/SyncBase.h"
#include "cache/kvsyncl/SynchronizerCollection.h"
#include "cache/kvsyncl/tests/SyncTestSupport.h"

namespace {

using nuvtest::KvsAnswer;
using nuvtest::KvsOp;

// A test that disposes of the fixture's synchroniser itself sets reference_ back to 0 afterwards,
// so the fixture no longer holds a reference that has ended.
class SyncExportsTest : public kvsynctest::SyncFixture {};

// Each call leaves out one requirement: the channel, the device, the place for the reference, and
// last the function table. The odd start value 0xDEAD shows at the end that a refused creation
// does not write to the reference.
TEST_F(SyncExportsTest, CreationNeedsAChannelADeviceAndTheChannelLibrary) {
  std::uint32_t reference = 0xDEAD;
  EXPECT_FALSE(SycCreateSynchronizer(0, device_, &kvsynctest::SyncEventLog::Callback, &events_, &reference));
  EXPECT_FALSE(SycCreateSynchronizer(kvsynctest::kSyncTestChannel, nullptr, nullptr, nullptr, &reference));
  EXPECT_FALSE(SycCreateSynchronizer(kvsynctest::kSyncTestChannel, device_, nullptr, nullptr, nullptr));
  // Without a table the functions are looked up by name; this program
  // exports none.
  kvcache::SetKvsObjectFunctions(nullptr);
  EXPECT_FALSE(kvcache::CurrentKvsObjectFunctions().Complete());
  EXPECT_FALSE(SycCreateSynchronizer(kvsynctest::kSyncTestChannel, device_, nullptr, nullptr, &reference));
  EXPECT_EQ(reference, 0xDEADu);
}

TEST_F(SyncExportsTest, ReferencesFollowEachOtherAndUnknownOnesAreRefused) {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  ASSERT_TRUE(SycCreateSynchronizer(kvsynctest::kSyncTestChannel, device_, nullptr, nullptr, &first));
  ASSERT_TRUE(SycCreateSynchronizer(kvsynctest::kSyncTestChannel, device_, nullptr, nullptr, &second));
  EXPECT_NE(first, 0u);
  // References are handed out in sequence, so second + 1 is a number not yet given to anyone, and
  // 0 is never a valid one here.
  EXPECT_EQ(second, first + 1);
  for (const std::uint32_t unknown : {0u, second + 1}) {
    EXPECT_FALSE(SycBeginSync(unknown, kvsynctest::kPictures, 0));
    EXPECT_FALSE(SycResumeSync(unknown, kvcache::kSycAction_Abort));
    EXPECT_FALSE(SycDisposeSynchronizer(unknown));
  }
  // An idle synchroniser waits for nothing: an answer to it is taken and
  // starts nothing.
  EXPECT_TRUE(SycResumeSync(first, kvcache::kSycAction_Retry));
  EXPECT_TRUE(SycDisposeSynchronizer(first));
  EXPECT_TRUE(SycDisposeSynchronizer(second));
  // The collection gives up its storage once the last synchroniser in it is gone.
  EXPECT_FALSE(kvcache::CSynchronizerCollection::Instance().HoldsStorage());
}

TEST_F(SyncExportsTest, DisposingOfAnIdleSynchroniserSavesTheDeviceFileAndForgetsTheReference) {
  ASSERT_NE(AddCacheObject({"C1"}), nullptr);
  ASSERT_TRUE(device_->UpdateConfig());
  ASSERT_TRUE(Create());
  kvcache::CObjectItem* item = nullptr;
  ASSERT_TRUE(device_->GetObjectByOID("C1", item));
  item->put_ScreenName("renamed in memory", false);
  // Without this check the later search would prove nothing: the new name must still be missing
  // from the file, so that only the dispose can have written it.
  ASSERT_EQ(nuvtest::ReadWholeFile(DeviceFile()).find("renamed in memory"), std::string::npos);
  EXPECT_TRUE(SycDisposeSynchronizer(reference_));
  EXPECT_NE(nuvtest::ReadWholeFile(DeviceFile()).find("renamed in memory"), std::string::npos);
  EXPECT_FALSE(SycBeginSync(reference_, kvsynctest::kPictures, 0));
  EXPECT_FALSE(SycResumeSync(reference_, kvcache::kSycAction_Abort));
  EXPECT_FALSE(SycDisposeSynchronizer(reference_));
  reference_ = 0;
  // Disposing of an idle synchroniser reports no end, because no run was going on.
  EXPECT_TRUE(events_.All().empty());
}

TEST_F(SyncExportsTest, BeginWhileRunningChangesNothing) {
  // Held completions keep the first listing outstanding, so the second begin is certain to meet a
  // running synchronisation and not one that has already ended.
  phone_->HoldCompletions(true);
  ASSERT_TRUE(Create());
  ASSERT_TRUE(SycBeginSync(reference_, kvsynctest::kPictures, 0));
  ASSERT_TRUE(phone_->WaitForOutstanding(600000));
  // The call succeeds although it starts nothing; the single List call counted below shows that no
  // second run was queued.
  EXPECT_TRUE(SycBeginSync(reference_, kvsynctest::kPictures, 1));
  phone_->ReleaseHeld();
  EXPECT_EQ(events_.WaitForStop(0), "SyncDone 16");
  EXPECT_EQ(phone_->CallCount(KvsOp::List), 1u);
  // A new run on the same synchroniser.
  EXPECT_EQ(RunToEnd(), "SyncDone 16");
  EXPECT_EQ(phone_->CallCount(KvsOp::List), 2u);
}

// The first run sets delete mode with 1. The second passes 0, yet A1, which the phone does not
// list, is removed instead of archived, so a later 0 does not clear the mode.
TEST_F(SyncExportsTest, DeleteModeOnceSetStaysForTheSynchronisersLife) {
  ASSERT_TRUE(Create());
  EXPECT_EQ(RunToEnd(1), "SyncDone 16");
  ASSERT_NE(AddCacheObject({"A1"}), nullptr);
  EXPECT_EQ(RunToEnd(0), "SyncDone 16");
  // Starts at 99 so that the 0 expected below must have been written by the call.
  std::uint32_t count = 99;
  ASSERT_TRUE(device_->GetObjectsCount(kvsynctest::kPictures, count));
  EXPECT_EQ(count, 0u);  // removed, not archived
}

TEST_F(SyncExportsTest, DisposeDuringAReadAfterTheChannelWasReleasedSendsNothingMore) {
  phone_->AddObject({"P1", "sunset", "jpg", "phone-1", "", KVS_NO_VALUE, std::nullopt});
  KvsAnswer never;
  // The read is never answered, so the dispose has to end a run whose completion will not come.
  never.never = true;
  phone_->Script(KvsOp::Read, never);
  ASSERT_TRUE(Create());
  ASSERT_TRUE(SycBeginSync(reference_, kvsynctest::kPictures, 0));
  ASSERT_TRUE(events_.WaitForLine("start read P1"));
  phone_->Release();
  const std::size_t before = events_.Count();
  // Kept because reference_ is cleared below, while the late callbacks still need the old number.
  const std::uint32_t reference = reference_;
  EXPECT_TRUE(SycDisposeSynchronizer(reference_));
  reference_ = 0;
  // A completion that comes late anyway reaches nothing.
  KvsErrorRecord record{};
  record.cbSize = sizeof record;
  // The callback's user value is the reference number cast to a pointer, not an object's address,
  // so a late call with an ended reference can be dropped without touching freed memory.
  kvcache::CSyncBase::KvsCallback(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(reference)),
                                  kKvsEvent_ReadDone, reinterpret_cast<std::uintptr_t>(&record), 0, 0);
  kvcache::CSyncBase::KvsCallback(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(reference)),
                                  kKvsEvent_ReadProgress, 1, 2, 3);
  EXPECT_EQ(events_.Count(), before);
  EXPECT_EQ(phone_->CallCount(KvsOp::Unlock), 0u);  // the phone is not unlocked
}

TEST_F(SyncExportsTest, DisposeDuringBusyRetriesStopsAtOnce) {
  phone_->Script(KvsOp::List, KvsAnswer{300});
  ASSERT_TRUE(Create());
  nuvtest::VirtualStopwatch watch;
  ASSERT_TRUE(SycBeginSync(reference_, kvsynctest::kPictures, 0));
  clock().Advance(400);
  EXPECT_TRUE(SycDisposeSynchronizer(reference_));
  reference_ = 0;
  // The stopwatch started before the begin, so the limit covers the 400 ms advanced above as well
  // as the dispose.
  EXPECT_LT(watch.ElapsedMs(), 2000u);
  EXPECT_LT(phone_->CallCount(KvsOp::List), 300u);
  // A run ended by dispose reports nothing, not even SyncDone.
  EXPECT_TRUE(events_.All().empty());
}

}  // namespace
