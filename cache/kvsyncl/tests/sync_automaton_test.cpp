// The synchroniser's automaton on virtual time: busy answers, failures and
// the caller's answers, the sync point and the date, the files a read and a
// write hand to the channel library.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cache/kvsyncl/tests/SyncTestSupport.h"

namespace {

using kvsynctest::CacheObjectSpec;
using nuvtest::KvsAnswer;
using nuvtest::KvsOp;
using nuvtest::KvsPhoneObject;

// Tests here run several synchronisations on one device and one event log, so a case must clear
// what the case before it left. FreshPhoneWithout does this for the phone and the named cache
// objects, while the stored sync point has to be reset by the test. The log keeps growing, which
// is why tests compare just its tail or the events past a remembered count.
class SyncAutomatonTest : public kvsynctest::SyncFixture {
 protected:
  // A fresh phone, and the cache without the objects of those ids.
  void FreshPhoneWithout(std::initializer_list<const char*> ids) {
    phone_.reset();
    phone_.emplace(kvsynctest::kSyncTestChannel);
    // The synchroniser reaches the phone through this table, so it must be pointed at the new
    // phone's functions before the next run; a table taken from the destroyed phone must not stay
    // in use.
    kvcache::SetKvsObjectFunctions(&phone_->Functions());
    for (const char* id : ids) {
      kvcache::CObjectItem* stale = nullptr;
      // An id the cache does not hold is passed over, so a caller may name ids that just some of
      // its cases create, such as W2 when one write was skipped.
      if (device_->GetObjectByOID(id, stale)) (void)device_->RemoveObject(id, true);
    }
  }
};

TEST_F(SyncAutomatonTest, BusyAnswersAreRetriedFortyMillisecondsApartThreeHundredTimesInAll) {
  struct BusyCase {
    KvsOp op;
    std::uint32_t busy;
    std::vector<std::string> events;
  };
  // The pairs sit on both sides of the limit: after 299 busy answers the 300th call succeeds,
  // while 300 busy answers use up the calls and the step fails with 2022.
  const std::vector<BusyCase> cases = {
      {KvsOp::List, 299, {"SyncDone 16"}},
      {KvsOp::List, 300, {"SyncFail 2022", "SyncDone 18"}},
      {KvsOp::Read, 299, {"start read P1", "done read P1", "SyncDone 16"}},
      {KvsOp::Read, 300, {"start read P1", "SyncFail 2022", "SyncDone 18"}},
  };
  for (const BusyCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " busy " + std::to_string(c.busy));
    // A fresh phone and cache object for each case.
    phone_.reset();
    phone_.emplace(kvsynctest::kSyncTestChannel);
    kvcache::SetKvsObjectFunctions(&phone_->Functions());
    // A picture the cache does not know is what makes the synchroniser read. The listing cases
    // leave the phone empty, so their runs have nothing to do after the listing.
    if (c.op == KvsOp::Read) phone_->AddObject({"P1", "sunset", "jpg", "phone-1", "", KVS_NO_VALUE, std::nullopt});
    phone_->Script(c.op, KvsAnswer{c.busy});
    nuvtest::VirtualStopwatch watch;
    // Abort is there for the two cases that fail, which then end with 18 instead of 16. The cases
    // with 299 busy answers never stop for an answer.
    EXPECT_EQ(RunToEnd(0, {kvcache::kSycAction_Abort}), c.events.back());
    const auto all = events_.Operations();
    // The log still holds the events of earlier cases, so just the last ones, as many as this case
    // expects, are compared.
    EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(c.events.size()), all.end()),
              c.events);
    // Both counts give 300 calls: 299 + 1 is 300, and 300 + 1 is capped to 300.
    EXPECT_EQ(phone_->CallCount(c.op), std::min<std::uint32_t>(c.busy + 1, 300));
    // 299 pauses of 40 ms either way: the 300th call is the last.
    EXPECT_GE(watch.ElapsedMs(), 299u * 40u);
    // 299 pauses make 11960 ms. One more pause, after the last call, would give 12000 ms and fail
    // here.
    EXPECT_LT(watch.ElapsedMs(), 299u * 40u + 40u);
    if (c.op == KvsOp::Read) {
      kvcache::CObjectItem* item = nullptr;
      // P1 must be unknown to the cache again, or the next read case would not start with a new
      // picture to download.
      if (device_->GetObjectByOID("P1", item)) (void)device_->RemoveObject("P1", true);
    }
  }
}

TEST_F(SyncAutomatonTest, EmptyPhoneAndCacheStoreTheNewSyncPointAndTheDate) {
  EXPECT_EQ(RunToEnd(), "SyncDone 16");
  // With nothing to carry over, what remains is the listing from an empty sync point, the step
  // that yields the new sync point, and the unlock, in that order.
  EXPECT_EQ(phone_->Calls(), (std::vector<std::string>{"list 1 ''", "alea", "unlock"}));
  std::string point;
  ASSERT_TRUE(device_->GetSyncPoint(kvsynctest::kPictures, point));
  EXPECT_EQ(point, "ANCHOR-2");
  std::int64_t date = 0;
  ASSERT_TRUE(device_->GetLastSyncDate(kvsynctest::kPictures, date));
  // An exact match can be asked for because the test runs on virtual time; on a real clock the
  // second could turn between the end of the run and this check.
  EXPECT_EQ(date, plat::FileTimeToUnix(plat::FileTimeNow()));
  // The next synchronisation lists from that point.
  EXPECT_EQ(RunToEnd(), "SyncDone 16");
  EXPECT_EQ(phone_->LastSyncPoint(), "ANCHOR-2");
}

// An abort does more than stop: the old sync point is cleared, so the next synchronisation cannot
// list from a point whose changes were not all carried over.
TEST_F(SyncAutomatonTest, AbortAtAConflictUnlocksAndLeavesNoSyncPointNorDate) {
  ASSERT_NE(AddCacheObject({"P1", 0x18, 0x4, 9, 5, 0, "pc-edit"}), nullptr);
  phone_->AddObject({"P1", "sunset", "jpg", "phone-1", "", KVS_NO_VALUE, std::nullopt});
  // A point stored beforehand shows that the abort removes it. The listing still asks from 'OLD',
  // yet the value read back afterwards is empty.
  ASSERT_TRUE(device_->PutSyncPoint(kvsynctest::kPictures, "OLD"));
  EXPECT_EQ(RunToEnd(0, {kvcache::kSycAction_Abort}), "SyncDone 18");
  // There is no "alea" call, since the abort passes over the sync point step, but the phone is
  // still unlocked.
  EXPECT_EQ(phone_->Calls(), (std::vector<std::string>{"list 1 'OLD'", "unlock"}));
  // The start values "?" and -1 cannot be mistaken for results, so the empty point and the zero
  // date must come from the calls.
  std::string point = "?";
  ASSERT_TRUE(device_->GetSyncPoint(kvsynctest::kPictures, point));
  EXPECT_EQ(point, "");
  std::int64_t date = -1;
  ASSERT_TRUE(device_->GetLastSyncDate(kvsynctest::kPictures, date));
  EXPECT_EQ(date, 0);
}

// Each row makes one step fail once and answers it. Retry repeats the step. Skip on a write gives
// up that object and goes on to the next, but Skip on a listing lists again just as Retry does,
// since the later steps need its result. All rows still end with SyncDone 16.
TEST_F(SyncAutomatonTest, AnswersToAFailedStep) {
  struct AnswerCase {
    const char* name;
    KvsOp op;
    KvsAnswer answer;
    std::uint32_t action;
    std::vector<std::string> calls;
    // The phone numbers the writes that succeed, so when N1 is skipped it is N2 that becomes W1.
    std::vector<std::string> events;
  };
  // Two new objects written in the cache phase; the first write fails.
  const std::vector<AnswerCase> cases = {
      {"retry write", KvsOp::Write, {0, 0, 2002, 1010}, kvcache::kSycAction_Retry,
       {"list 1 ''", "write jpg name-N1", "write jpg name-N1", "write jpg name-N2", "alea", "unlock"},
       {"start write N1", "SyncFail 2002 phone", "start write N1", "done write W1", "start write N2",
        "done write W2", "SyncDone 16"}},
      {"skip write", KvsOp::Write, {0, 2002, 0, 1010}, kvcache::kSycAction_Skip,
       {"list 1 ''", "write jpg name-N1", "write jpg name-N2", "alea", "unlock"},
       {"start write N1", "SyncFail 2002 phone", "start write N2", "done write W1", "SyncDone 16"}},
      {"retry listing", KvsOp::List, {0, 0, 2030}, kvcache::kSycAction_Retry,
       {"list 1 ''", "list 1 ''", "write jpg name-N1", "write jpg name-N2", "alea", "unlock"},
       {"SyncFail 2030", "start write N1", "done write W1", "start write N2", "done write W2", "SyncDone 16"}},
      {"skip listing", KvsOp::List, {0, 2030}, kvcache::kSycAction_Skip,
       {"list 1 ''", "list 1 ''", "write jpg name-N1", "write jpg name-N2", "alea", "unlock"},
       {"SyncFail 2030", "start write N1", "done write W1", "start write N2", "done write W2", "SyncDone 16"}},
      {"retry sync point", KvsOp::ResetAlea, {0, 0, 2002}, kvcache::kSycAction_Retry,
       {"list 1 ''", "write jpg name-N1", "write jpg name-N2", "alea", "alea", "unlock"},
       {"start write N1", "done write W1", "start write N2", "done write W2", "SyncFail 2002 phone",
        "SyncDone 16"}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A written object is kept in the cache under the id the phone gave it, so an earlier row
    // leaves W1 and W2 behind as well as any unwritten N1.
    FreshPhoneWithout({"N1", "N2", "W1", "W2"});
    // The row before ended normally and stored a new sync point; without this reset the listing
    // would not be the "list 1 ''" that the rows expect.
    ASSERT_TRUE(device_->PutSyncPoint(kvsynctest::kPictures, ""));
    ASSERT_NE(AddCacheObject({"N1", 0x2, 0x2, 6, 0, 0, "pc-new-1"}), nullptr);
    ASSERT_NE(AddCacheObject({"N2", 0x2, 0x2, 6, 0, 0, "pc-new-2"}), nullptr);
    phone_->Script(c.op, c.answer);
    const std::size_t before = events_.Operations().size();
    EXPECT_EQ(RunToEnd(0, {c.action}), "SyncDone 16");
    EXPECT_EQ(phone_->Calls(), c.calls);
    const auto all = events_.Operations();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.events);
  }
}

// The unlock comes last, when the objects and the sync point are already done, so its failure is
// reported as needing no answer and SyncDone 16 follows by itself. The test starts the run by hand
// to show that no answer was given.
TEST_F(SyncAutomatonTest, AFailedUnlockIsReportedAndTheSynchronisationEndsWithoutAnAnswer) {
  phone_->Script(KvsOp::Unlock, KvsAnswer{0, 2002, 0, 1004});
  ASSERT_TRUE(Create());
  ASSERT_TRUE(SycBeginSync(reference_, kvsynctest::kPictures, 0));
  EXPECT_EQ(events_.WaitForStop(0), "SyncDone 16");
  EXPECT_EQ(events_.Operations(), (std::vector<std::string>{"SyncFail 2002 phone no-answer", "SyncDone 16"}));
  // Nothing waits: an answer is taken and starts nothing.
  EXPECT_TRUE(SycResumeSync(reference_, kvcache::kSycAction_Retry));
  // The late Retry did not repeat the unlock.
  EXPECT_EQ(phone_->CallCount(KvsOp::Unlock), 1u);
  EXPECT_EQ(events_.Operations().size(), 2u);
}

// One run meets first a failed listing and then a conflict, and gets the wrong kind of answer at
// each. At the failure it goes on waiting; at the conflict it goes on and leaves both copies
// alone.
TEST_F(SyncAutomatonTest, ConflictChoicesDoNotAnswerAFailureAndRetryDoesNotAnswerAConflict) {
  ASSERT_NE(AddCacheObject({"P1", 0x18, 0x4, 9, 5, 0, "pc-edit"}), nullptr);
  phone_->AddObject({"P1", "sunset", "jpg", "phone-1", "", KVS_NO_VALUE, std::nullopt});
  phone_->Script(KvsOp::List, KvsAnswer{0, 0, 2030});
  ASSERT_TRUE(Create());
  ASSERT_TRUE(SycBeginSync(reference_, kvsynctest::kPictures, 0));
  EXPECT_EQ(events_.WaitForStop(0), "SyncFail 2030");
  // A conflict's answer to a failure is taken but changes nothing.
  EXPECT_TRUE(SycResumeSync(reference_, kvcache::kSycAction_CopyTE2ME));
  // The listing was not called again, and the failure still waits for a fitting answer, which the
  // Retry below gives.
  EXPECT_EQ(phone_->CallCount(KvsOp::List), 1u);
  // The position is taken before the answer, because the answer sets the run going and its events
  // must count as new ones.
  std::size_t from = events_.Count();
  EXPECT_TRUE(SycResumeSync(reference_, kvcache::kSycAction_Retry));
  EXPECT_EQ(events_.WaitForStop(from), "Conflict P1");
  // Retry to a conflict leaves both copies, as any other answer does.
  from = events_.Count();
  EXPECT_TRUE(SycResumeSync(reference_, kvcache::kSycAction_Retry));
  EXPECT_EQ(events_.WaitForStop(from), "SyncDone 16");
  EXPECT_EQ(phone_->CallCount(KvsOp::Write), 0u);
  // Ended: a late Abort is taken and sends nothing more.
  from = events_.Count();
  EXPECT_TRUE(SycResumeSync(reference_, kvcache::kSycAction_Abort));
  EXPECT_EQ(events_.Count(), from);
}

// A replace writes the PC copy first and deletes the phone's old copy after that, so a write that
// fails costs the phone nothing.
TEST_F(SyncAutomatonTest, AReplaceWhoseWriteFailsKeepsThePhoneCopyAndWritesThePcCopyAsNew) {
  // The value 0x77 is the same here and on the phone, which marks the phone's copy as unchanged:
  // the PC edit replaces it without a conflict.
  ASSERT_NE(AddCacheObject({"P1", 0x18, 0x4, 9, 7, 0x77, "pc-edit"}), nullptr);
  phone_->AddObject({"P1", "sunset", "jpg", "phone-1", "", 0x77, std::nullopt});
  phone_->Script(KvsOp::Write, KvsAnswer{0, 0, 2002, 1010});
  EXPECT_EQ(RunToEnd(0, {kvcache::kSycAction_Skip}), "SyncDone 16");
  // Nothing was deleted on the phone; the PC copy went as a new object in
  // the cache phase.
  EXPECT_EQ(phone_->Calls(),
            (std::vector<std::string>{"list 1 ''", "write jpg name-P1", "write jpg name-P1", "alea", "unlock"}));
  EXPECT_EQ(phone_->ObjectIds(), (std::vector<std::string>{"P1", "W1"}));
  EXPECT_EQ(phone_->Object("P1")->content, "phone-1");
  EXPECT_EQ(phone_->Object("W1")->content, "pc-edit");
}

// Retry after the write of a replace failed runs that replace again: the
// PC copy written, the phone's old copy deleted, one object left. Reached
// by itself (the phone's copy unchanged) or by a conflict answered "copy
// the PC's".
TEST_F(SyncAutomatonTest, RetryAfterAFailedReplaceWriteReplacesTheSameObject) {
  struct RetryCase {
    const char* name;
    std::uint32_t phoneChecksum;
    // Answers are used in the order of the stops. With 0x78 against the cache's 0x77 the run stops
    // first at the conflict and then at the failed write, so that case needs two.
    std::vector<std::uint32_t> answers;
  };
  const RetryCase cases[] = {
      {"a replace of its own", 0x77, {kvcache::kSycAction_Retry}},
      {"a conflict answered with the PC's copy", 0x78,
       {kvcache::kSycAction_CopyTE2ME, kvcache::kSycAction_Retry}},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves its object in the cache as W1, which would make the count at the end
    // 2.
    FreshPhoneWithout({"P1", "W1"});
    ASSERT_TRUE(device_->PutSyncPoint(kvsynctest::kPictures, ""));
    ASSERT_NE(AddCacheObject({"P1", 0x18, 0x4, 9, 7, 0x77, "pc-edit"}), nullptr);
    phone_->AddObject({"P1", "sunset", "jpg", "phone-1", "", c.phoneChecksum, std::nullopt});
    phone_->Script(KvsOp::Write, KvsAnswer{0, 0, 2002, 1010});
    EXPECT_EQ(RunToEnd(0, c.answers), "SyncDone 16");
    // P1 is deleted after the second write, the one that succeeded, and not after the failed one.
    EXPECT_EQ(phone_->Calls(), (std::vector<std::string>{"list 1 ''", "write jpg name-P1", "write jpg name-P1",
                                                         "delete P1", "alea", "unlock"}));
    EXPECT_EQ(phone_->ObjectIds(), (std::vector<std::string>{"W1"}));
    EXPECT_EQ(phone_->Object("W1")->content, "pc-edit");
    kvcache::CObjectItem* item = nullptr;
    ASSERT_TRUE(device_->GetObjectByOID("W1", item));
    std::uint32_t count = 0;
    ASSERT_TRUE(device_->GetObjectsCount(kvsynctest::kPictures, count));
    // The PC copy took the new id W1 in place of P1; a second cache object for the same picture
    // would make this 2.
    EXPECT_EQ(count, 1u);
  }
}

TEST_F(SyncAutomatonTest, ReadAndWriteGiveTheSmallFileFirstAndTheMainPartLandsInTheTransferredFile) {
  // The phone keeps a small version: the read writes it to the first path
  // (the transferred file) and the main part to the second; the files are
  // swapped back before the cache takes them.
  phone_->AddObject({"P1", "sunset", "jpg", "main-part", "small-part", KVS_NO_VALUE, std::nullopt});
  kvcache::CObjectItem* created = AddCacheObject({"N1", 0x2, 0x2, 6, 0, 0, "pc-main"});
  ASSERT_NE(created, nullptr);
  // The object's description carries the main part alone, so its preview file is put in place by
  // hand before the run.
  WriteDeviceFile(created->get_TransferedPreviewFileName(), "pc-small");
  EXPECT_EQ(RunToEnd(), "SyncDone 16");
  kvcache::CObjectItem* read = nullptr;
  ASSERT_TRUE(device_->GetObjectByOID("P1", read));
  EXPECT_EQ(ReadDeviceFile(read->get_TransferedFileName()), "main-part");
  EXPECT_EQ(ReadDeviceFile(read->get_TransferedPreviewFileName()), "small-part");
  // The original and work files hold the main part too. Had the cache taken the files before they
  // were swapped back, they would hold "small-part".
  EXPECT_EQ(ReadDeviceFile(read->get_OriginalFileName()), "main-part");
  EXPECT_EQ(ReadDeviceFile(read->get_WorkFileName()), "main-part");
  EXPECT_EQ(phone_->Object("W1")->content, "pc-main");
  EXPECT_EQ(phone_->Object("W1")->small, "pc-small");
}

TEST_F(SyncAutomatonTest, ADownloadWhoseFilesCannotBeMadeFailsAndStaysNotDownloaded) {
  phone_->AddObject({"P1", "sunset", "jpg", "phone-1", "", KVS_NO_VALUE, std::nullopt});
  // The read reports success but leaves no transferred file behind: the
  // library claims a download the cache cannot take.
  KvsAnswer empty;
  empty.noFiles = true;
  phone_->Script(KvsOp::Read, empty);
  ASSERT_TRUE(Create());
  ASSERT_TRUE(SycBeginSync(reference_, kvsynctest::kPictures, 0));
  EXPECT_EQ(events_.WaitForStop(0), "SyncFail 3003");
  kvcache::CObjectItem* item = nullptr;
  ASSERT_TRUE(device_->GetObjectByOID("P1", item));
  // The object is in the cache although its download failed, and its state stays 0x4. Skipping the
  // failure must not turn it into a downloaded one, so the state is checked again after the end.
  EXPECT_EQ(item->get_CacheState(), 0x4u);
  const std::size_t from = events_.Count();
  EXPECT_TRUE(SycResumeSync(reference_, kvcache::kSycAction_Skip));
  EXPECT_EQ(events_.WaitForStop(from), "SyncDone 16");
  EXPECT_EQ(item->get_CacheState(), 0x4u);
}

TEST_F(SyncAutomatonTest, PhoneEntriesTheCacheRefusesAreFailedItems) {
  struct RefusedCase {
    const char* name;
    std::string id;
    std::string extension;
  };
  const std::vector<RefusedCase> cases = {
      {"extension with a path", "P1", "jpg/../../x"},
      {"extension too long", "P2", "abcdefghijklmnopq"},
      {"id with a quote", "P\"3", "jpg"},
      {"id with a control character", std::string("P4\n"), "jpg"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Just the phone is renewed here: a refused entry leaves no cache object, so there is nothing
    // to remove between cases.
    phone_.reset();
    phone_.emplace(kvsynctest::kSyncTestChannel);
    kvcache::SetKvsObjectFunctions(&phone_->Functions());
    phone_->SetPartialListing({nuvtest::KvsScriptedChannel::Entry(2, c.id, "x", c.extension, 4)});
    EXPECT_EQ(RunToEnd(0, {kvcache::kSycAction_Skip}), "SyncDone 16");
    const auto ops = events_.Operations();
    // The refusal is the event right before the closing SyncDone 16.
    EXPECT_EQ(ops[ops.size() - 2], "SyncFail 3002");
    std::uint32_t count = 99;
    ASSERT_TRUE(device_->GetObjectsCount(kvsynctest::kPictures, count));
    EXPECT_EQ(count, 0u);
  }
  // Counted after all four cases, so a file left by any one of them shows up here.
  EXPECT_EQ(DeviceFolderFileCount(), 0u);
}

TEST_F(SyncAutomatonTest, EveryObjectIsReportedWithItsPhaseNameIndexAndCount) {
  ASSERT_NE(AddCacheObject({"C1", 0x8, 0x4, 7}), nullptr);
  phone_->AddObject({"C1", "ph-C1", "jpg", "phone-1", "", KVS_NO_VALUE, std::nullopt});
  phone_->AddObject({"P2", std::string(200, 'n'), "jpg", "phone-2", "", KVS_NO_VALUE, std::nullopt});
  EXPECT_EQ(RunToEnd(), "SyncDone 16");
  std::vector<std::string> reports;
  for (const std::string& line : events_.All()) {
    if (line.rfind("report", 0) == 0) reports.push_back(line);
  }
  const std::string cut(127, 'n');
  // The index starts at 0 and the count is that of the phase: 1001 sees the one object the cache
  // held at the start, while 1002 and 1004 see two, P2 having been added. C1 goes by its cache
  // name, not the phone's "ph-C1", and the name of 200 letters is cut to 127.
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "report 1001 name-C1.jpg 0/1 C1",
                         "report 1002 name-C1.jpg 0/2 C1",
                         "report 1002 " + cut + " 1/2 P2",
                         "report 1004 name-C1.jpg 0/2 C1",
                         "report 1004 " + cut + " 1/2 P2",
                     }));
}

}  // namespace
