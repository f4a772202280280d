// The synchroniser's three threads together: the caller answering, the
// worker stepping, the channel library's thread completing and reporting
// progress. Run under ThreadSanitizer by scripts/test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "cache/kvsyncl/tests/SyncTestSupport.h"

namespace {

using kvsynctest::CacheObjectSpec;
using nuvtest::KvsPhoneObject;

class SyncThreadsTest : public kvsynctest::SyncFixture {};

TEST_F(SyncThreadsTest, ManyObjectsWithConflictsAnsweredFromTheCallersThread) {
  for (int i = 0; i < 12; ++i) {
    const std::string id = "P" + std::to_string(i);
    phone_->AddObject(KvsPhoneObject{id, "ph-" + id, "jpg", "phone-" + id, i % 3 == 0 ? "small" : "", KVS_NO_VALUE,
                                     std::nullopt});
  }
  for (int i = 0; i < 4; ++i) {  // modified on both sides: conflicts
    ASSERT_NE(AddCacheObject({"P" + std::to_string(i), 0x18, 0x4, 99, 98, 0, "pc-edit"}), nullptr);
  }
  for (int i = 0; i < 4; ++i) ASSERT_NE(AddCacheObject({"N" + std::to_string(i), 0x2, 0x2, 6, 0, 0, "pc-new"}), nullptr);
  ASSERT_NE(AddCacheObject({"D0", 0x20, 0x4}), nullptr);
  EXPECT_EQ(RunToEnd(0, {kvcache::kSycAction_CopyTE2ME, kvcache::kSycAction_CopyME2TE, kvcache::kSycAction_CopyTE2ME,
                         0}),
            "SyncDone 16");
  std::uint32_t count = 0;
  ASSERT_TRUE(device_->GetObjectsCount(kvsynctest::kPictures, count));
  EXPECT_EQ(count, 16u);  // 12 from the phone (two of them under new ids), 4 written
  EXPECT_EQ(phone_->ObjectIds().size(), 16u);
}

// Answers given from within the callback, on the worker's thread, and a new
// run begun from within the end's event.
struct InCallbackAnswers {
  std::atomic<std::uint32_t> reference{0};
  std::atomic<int> conflicts{0};
  std::atomic<int> ends{0};
  kvsynctest::SyncEventLog* log = nullptr;
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3,
                       std::uintptr_t a4) {
    auto* self = const_cast<InCallbackAnswers*>(static_cast<const InCallbackAnswers*>(user));
    // Counted before the line is logged: the test thread wakes on the line.
    const int conflict = code == kvcache::kbKvcCmd_Conflict ? ++self->conflicts : 0;
    const int end = code == kvcache::kbKvcCmd_SyncDone ? ++self->ends : 0;
    kvsynctest::SyncEventLog::Callback(self->log, code, a1, a2, a3, a4);
    if (conflict != 0) EXPECT_TRUE(SycResumeSync(self->reference.load(), kvcache::kSycAction_CopyME2TE));
    if (end == 1) EXPECT_TRUE(SycBeginSync(self->reference.load(), kvsynctest::kPictures, 0));
  }
};

TEST_F(SyncThreadsTest, AnswersAndANewRunFromWithinTheCallback) {
  phone_->AddObject(KvsPhoneObject{"P1", "ph-P1", "jpg", "phone-1", "", KVS_NO_VALUE, std::nullopt});
  ASSERT_NE(AddCacheObject({"P1", 0x18, 0x4, 99, 98, 0, "pc-edit"}), nullptr);
  InCallbackAnswers answers;
  answers.log = &events_;
  std::uint32_t reference = 0;
  ASSERT_TRUE(SycCreateSynchronizer(kvsynctest::kSyncTestChannel, device_, &InCallbackAnswers::Callback, &answers,
                                    &reference));
  answers.reference = reference;
  reference_ = reference;
  ASSERT_TRUE(SycBeginSync(reference, kvsynctest::kPictures, 0));
  ASSERT_TRUE(events_.WaitForLine("SyncDone"));
  const std::size_t first = events_.Count();
  ASSERT_TRUE(events_.WaitForLine("SyncDone", first));
  EXPECT_EQ(answers.conflicts.load(), 1);
  EXPECT_EQ(answers.ends.load(), 2);
  EXPECT_EQ(phone_->CallCount(nuvtest::KvsOp::List), 2u);
  EXPECT_EQ(phone_->CallCount(nuvtest::KvsOp::Read), 1u);
}

}  // namespace
