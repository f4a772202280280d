// What a synchronisation decides for each object: the cache before, the
// phone's list, the events in order, the cache after (read back from the
// device file by Python) and what the phone holds afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cache/kvsyncl/tests/SyncTestSupport.h"

namespace {

using kvsynctest::CacheObjectSpec;
using nuvtest::KvsPhoneObject;

// The first five values are bits of an object's own state and can be combined: kDl | kModified is
// 0x18. The next three are its synchronisation state, a separate field, so kNew and kToSync can
// both be 0x2 without clashing.
constexpr std::uint32_t kNew = 0x2;
constexpr std::uint32_t kNotDl = 0x4;
constexpr std::uint32_t kDl = 0x8;
constexpr std::uint32_t kModified = 0x10;
constexpr std::uint32_t kToDel = 0x20;
constexpr std::uint32_t kToSync = 0x2;
constexpr std::uint32_t kSync = 0x4;
constexpr std::uint32_t kArchived = 0x8;
// An answer that copies in neither direction and does not abort: the run goes on to its normal end
// and the object stays modified in the cache.
constexpr std::uint32_t kLeaveBoth = 0;

// One row of the table: the cache and the phone before the run, the mode and answers given to it,
// and what must be found afterwards. The rows are filled by position, so a new field has to be
// added to each of them in the same place.
struct RuleCase {
  const char* name;
  std::vector<CacheObjectSpec> cache;
  std::vector<KvsPhoneObject> phone;
  // An empty value means a full listing, where an object missing from the list is missing from the
  // phone. With a value, the action in each entry tells what happened to the object.
  std::optional<std::vector<KvsObjectEntry>> partial;  // a partial listing instead of the full one
  std::uint32_t deleteMode;
  // Needed only by rows that expect a Conflict event, one answer for each conflict.
  std::vector<std::uint32_t> answers;
  std::vector<std::string> events;
  // One line per object: its id, its state, then its synchronisation state. An object archived
  // because it is gone from the phone no longer shows its phone id and appears as KEY.
  std::vector<std::string> cacheAfter;
  std::vector<std::string> phoneAfter;
  // With the single object used in these rows, 0 means it was removed, 1 that its content was left
  // alone, and 3 that it was read from or written to the phone.
  std::size_t filesAfter;  // files in the phone's folder besides the device file
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures instead of its raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

// The default content has 7 bytes, and several rows rely on that: a cached size of 7 counts as
// unchanged, 5 as changed. The empty last field lets the phone report the real length, while
// KVS_NO_VALUE there makes the size unknown.
KvsPhoneObject RulePhoneObject(const std::string& id, const std::string& content = "phone-1",
                               std::uint32_t checksum = KVS_NO_VALUE) {
  return KvsPhoneObject{id, "ph-" + id, "jpg", content, "", checksum, std::nullopt};
}

// In the rows below, action 1 reports a deletion, 0 an object listed without a change, and 2 or 3
// a change on the phone. The default size of 7 matches the content of RulePhoneObject.
KvsObjectEntry RuleEntry(std::uint32_t action, const std::string& id, std::uint32_t size = 7) {
  return nuvtest::KvsScriptedChannel::Entry(action, id, "ph-" + id, "jpg", size);
}

// For a PC edit, a full listing compares checksums: cached 0x77 against 0x77 on the phone replaces
// the phone's object without asking, while 0x78, or no checksum at all, raises a conflict. A
// partial listing goes by the action instead: 0 replaces, 3 asks.
std::vector<RuleCase> ReconciliationCases() {
  // An edited object is written as a new one under a new id, and the old one is deleted only after
  // the write is done, so the phone holds at least one copy throughout. This delete logs no "done"
  // line, unlike the deletion of an object removed on the PC.
  const std::vector<std::string> replaced = {"start write P1", "done write W1", "start delete P1", "SyncDone 16"};
  // Used both for objects new to the cache and for cached ones read again, which keep their phone
  // id.
  const std::vector<std::string> downloaded = {"start read P1", "done read P1", "SyncDone 16"};
  // Nothing was transferred or asked. The normal end carries 16; only the row answered with Abort
  // ends with 18.
  const std::vector<std::string> ended = {"SyncDone 16"};
  // Objects the phone no longer has are archived in mode 0 and removed in mode 1, but new ones are
  // written and already archived ones are kept. One marked for deletion on the PC is deleted on
  // the phone too if listed there, unless a partial listing reports a phone change, in which case
  // it is read again.
  return {
      // Full listings.
      {"F1_OnlyOnThePhone", {}, {RulePhoneObject("P1")}, {}, 0, {}, downloaded, {"P1 Downloaded / Sync"}, {"P1"}, 3},
      {"F2_Archived", {{"P1", kDl, kArchived}}, {RulePhoneObject("P1")}, {}, 0, {}, ended,
       {"P1 Downloaded / Archived"}, {"P1"}, 1},
      {"F3_ChecksumUnchanged_Replaced", {{"P1", kDl | kModified, kSync, 9, 7, 0x77, "pc-edit"}},
       {RulePhoneObject("P1", "phone-1", 0x77)}, {}, 0, {}, replaced, {"W1 Downloaded / Sync"}, {"W1"}, 3},
      {"F3_NoChecksums_Asks", {{"P1", kDl | kModified, kSync, 9, 7, 0, "pc-edit"}}, {RulePhoneObject("P1")}, {}, 0,
       {kLeaveBoth}, {"Conflict P1", "SyncDone 16"}, {"P1 Downloaded;Modified / Sync"}, {"P1"}, 1},
      {"F3_ChecksumChanged_Asks", {{"P1", kDl | kModified, kSync, 9, 7, 0x77, "pc-edit"}},
       {RulePhoneObject("P1", "phone-1", 0x78)}, {}, 0, {kLeaveBoth}, {"Conflict P1", "SyncDone 16"},
       {"P1 Downloaded;Modified / Sync"}, {"P1"}, 1},
      {"F4_KeepPc", {{"P1", kDl | kModified, kSync, 9, 5, 0, "pc-edit"}}, {RulePhoneObject("P1")}, {}, 0,
       {kvcache::kSycAction_CopyTE2ME},
       {"Conflict P1", "start write P1", "done write W1", "start delete P1", "SyncDone 16"},
       {"W1 Downloaded / Sync"}, {"W1"}, 3},
      {"F4_KeepPhone", {{"P1", kDl | kModified, kSync, 9, 5, 0, "pc-edit"}}, {RulePhoneObject("P1")}, {}, 0,
       {kvcache::kSycAction_CopyME2TE}, {"Conflict P1", "start read P1", "done read P1", "SyncDone 16"},
       {"P1 Downloaded / Sync"}, {"P1"}, 3},
      {"F4_LeaveBoth", {{"P1", kDl | kModified, kSync, 9, 5, 0, "pc-edit"}}, {RulePhoneObject("P1")}, {}, 0,
       {kLeaveBoth}, {"Conflict P1", "SyncDone 16"}, {"P1 Downloaded;Modified / Sync"}, {"P1"}, 1},
      {"F4_Abort", {{"P1", kDl | kModified, kSync, 9, 5, 0, "pc-edit"}}, {RulePhoneObject("P1")}, {}, 0,
       {kvcache::kSycAction_Abort}, {"Conflict P1", "SyncDone 18"}, {"P1 Downloaded;Modified / To Sync"}, {"P1"},
       1},
      {"F5_ChecksumChanged", {{"P1", kDl, kSync, 7, 0, 5}}, {RulePhoneObject("P1", "phone-1", 6)}, {}, 0, {},
       downloaded, {"P1 Downloaded / Sync"}, {"P1"}, 3},
      {"F6_SameSize", {{"P1", kDl, kSync, 7}}, {RulePhoneObject("P1")}, {}, 0, {}, ended, {"P1 Downloaded / Sync"},
       {"P1"}, 1},
      {"F6_SizeUnknownIsNeverEqual", {{"P1", kDl, kSync, 7}},
       {KvsPhoneObject{"P1", "ph-P1", "jpg", "phone-1", "", KVS_NO_VALUE, KVS_NO_VALUE}}, {}, 0, {}, downloaded,
       {"P1 Downloaded / Sync"}, {"P1"}, 3},
      {"F7_SizeChanged", {{"P1", kDl, kSync, 5}}, {RulePhoneObject("P1")}, {}, 0, {}, downloaded,
       {"P1 Downloaded / Sync"}, {"P1"}, 3},
      {"F8_DeletedOnThePc", {{"P1", kToDel, kSync}}, {RulePhoneObject("P1")}, {}, 0, {},
       {"start delete P1", "done delete P1", "SyncDone 16"}, {}, {}, 0},
      {"F9_NewWithAPhoneId", {{"P1", kNew, kToSync, 6, 0, 0, "pc-new"}}, {RulePhoneObject("P1")}, {}, 0, {},
       {"start write P1", "done write W1", "SyncDone 16"}, {"W1 Downloaded / Sync"}, {"P1", "W1"}, 3},
      {"Prepare_NotDownloadedReadAgain", {{"P1", kNotDl, kSync, 7, 0, 0, ""}}, {RulePhoneObject("P1")}, {}, 0, {},
       downloaded, {"P1 Downloaded / Sync"}, {"P1"}, 3},
      // Partial listings.
      {"P1_DeletedUnknown", {}, {}, std::vector<KvsObjectEntry>{RuleEntry(1, "P9")}, 0, {}, ended, {}, {}, 0},
      {"P2_Created", {}, {RulePhoneObject("P1")}, std::vector<KvsObjectEntry>{RuleEntry(2, "P1")}, 0, {}, downloaded,
       {"P1 Downloaded / Sync"}, {"P1"}, 3},
      {"P3_DeletedArchived", {{"P1", kDl, kSync}}, {}, std::vector<KvsObjectEntry>{RuleEntry(1, "P1")}, 0, {}, ended,
       {"KEY Downloaded / Archived"}, {}, 1},
      {"P3_DeletedRemovedInDeleteMode", {{"P1", kDl, kSync}}, {}, std::vector<KvsObjectEntry>{RuleEntry(1, "P1")}, 1,
       {}, ended, {}, {}, 0},
      {"P4_ArchivedListed", {{"P1", kDl, kArchived}}, {RulePhoneObject("P1")},
       std::vector<KvsObjectEntry>{RuleEntry(0, "P1")}, 0, {}, ended, {"P1 Downloaded / Archived"}, {"P1"}, 1},
      {"P5_DeletedOnThePc", {{"P1", kToDel, kSync}}, {RulePhoneObject("P1")},
       std::vector<KvsObjectEntry>{RuleEntry(0, "P1")}, 0, {}, {"start delete P1", "done delete P1", "SyncDone 16"},
       {}, {}, 0},
      {"P6_PhoneChangeWinsOverDeletion", {{"P1", kToDel, kSync}}, {RulePhoneObject("P1")},
       std::vector<KvsObjectEntry>{RuleEntry(3, "P1")}, 0, {}, downloaded, {"P1 Downloaded / Sync"}, {"P1"}, 3},
      {"P7_ModifiedOnThePc", {{"P1", kDl | kModified, kSync, 9, 7, 0, "pc-edit"}}, {RulePhoneObject("P1")},
       std::vector<KvsObjectEntry>{RuleEntry(0, "P1")}, 0, {}, replaced, {"W1 Downloaded / Sync"}, {"W1"}, 3},
      {"P8_ModifiedOnBoth", {{"P1", kDl | kModified, kSync, 9, 7, 0, "pc-edit"}}, {RulePhoneObject("P1")},
       std::vector<KvsObjectEntry>{RuleEntry(3, "P1")}, 0, {kLeaveBoth}, {"Conflict P1", "SyncDone 16"},
       {"P1 Downloaded;Modified / Sync"}, {"P1"}, 1},
      {"P9_Unchanged", {{"P1", kDl, kSync}}, {RulePhoneObject("P1")}, std::vector<KvsObjectEntry>{RuleEntry(0, "P1")},
       0, {}, ended, {"P1 Downloaded / Sync"}, {"P1"}, 1},
      {"P10_ModifiedOnThePhone", {{"P1", kDl, kSync}}, {RulePhoneObject("P1")},
       std::vector<KvsObjectEntry>{RuleEntry(2, "P1")}, 0, {}, downloaded, {"P1 Downloaded / Sync"}, {"P1"}, 3},
      {"P11_NewListed", {{"P1", kNew, kToSync, 6, 0, 0, "pc-new"}}, {RulePhoneObject("P1")},
       std::vector<KvsObjectEntry>{RuleEntry(0, "P1")}, 0, {}, {"start write P1", "done write W1", "SyncDone 16"},
       {"W1 Downloaded / Sync"}, {"P1", "W1"}, 3},
      // What the phone does not list (full listing of an empty phone).
      {"U1_NewWritten", {{"N1", kNew, kToSync, 6, 0, 0, "pc-new"}}, {}, {}, 0, {},
       {"start write N1", "done write W1", "SyncDone 16"}, {"W1 Downloaded / Sync"}, {"W1"}, 3},
      {"U2_DeletedOnlyInTheCache", {{"D1", kToDel, kSync}}, {}, {}, 0, {}, ended, {}, {}, 0},
      {"U3_VanishedArchived", {{"A1", kDl, kSync}}, {}, {}, 0, {}, ended, {"KEY Downloaded / Archived"}, {}, 1},
      {"U3_VanishedRemovedInDeleteMode", {{"A1", kDl, kSync}}, {}, {}, 1, {}, ended, {}, {}, 0},
      {"U5_ArchivedKept", {{"A1", kDl, kArchived}}, {}, {}, 0, {}, ended, {"A1 Downloaded / Archived"}, {}, 1},
  };
}

class SyncRulesTest : public kvsynctest::SyncFixture, public ::testing::WithParamInterface<RuleCase> {};

// Sets up both sides from the row, runs once, and checks the events before the stored results, so
// a wrong decision shows up as a wrong event first.
TEST_P(SyncRulesTest, CacheAndPhoneAfterOneSynchronisation) {
  const RuleCase& c = GetParam();
  for (const CacheObjectSpec& spec : c.cache) ASSERT_NE(AddCacheObject(spec), nullptr);
  for (const KvsPhoneObject& object : c.phone) phone_->AddObject(object);
  // Set only when the row has a partial listing; otherwise the phone lists the objects added
  // above.
  if (c.partial) phone_->SetPartialListing(*c.partial);

  // Each row's last event is the end of the run, which RunToEnd returns. The full list is compared
  // next, including the order.
  EXPECT_EQ(RunToEnd(c.deleteMode, c.answers), c.events.back());
  EXPECT_EQ(events_.Operations(), c.events);
  // Must come before CacheAfter, which reads the device file and would otherwise miss changes
  // still held in memory.
  ASSERT_TRUE(SycDisposeSynchronizer(reference_));  // saves the device file
  reference_ = 0;
  EXPECT_EQ(CacheAfter(), c.cacheAfter);
  EXPECT_EQ(phone_->ObjectIds(), c.phoneAfter);
  EXPECT_EQ(DeviceFolderFileCount(), c.filesAfter);
}

// The row's name becomes part of the test's name, so it must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, SyncRulesTest, ::testing::ValuesIn(ReconciliationCases()),
                         [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

}  // namespace
