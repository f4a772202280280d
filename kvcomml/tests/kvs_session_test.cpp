// Handle objects and sessions: references, look-ups by tag, holders that
// outlive a delete (and the final stop, on another thread), the final stop
// freeing what callers left; the device
// state rules of both device kinds and the object list's merge as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kvcomml/DeviceChannel.h"
#include "kvcomml/KvsObj.h"
#include "kvcomml/KvsSession.h"
#include "kvcomml/devices/DetectedChannel.h"
#include "kvcomml/devices/Device.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "platform/sync/Thread.h"
#include "testing/VirtualTime.h"

namespace {

using kvcomml::KvsObj;
using kvcomml::KvsSession;

// A handle lives as long as somebody holds a reference to it, so the tests need to tell "deleted"
// from "gone": this class adds one to a test's counter when it is destroyed. Tests that use the
// table start the library first, take holds with Find, and give each hold back with Release before
// they expect the object to go. Starts are counted, so only the stop that matches the first start
// ends the table. The state rules and the list merge run from tables instead, where each row
// states its whole input and expected result.
class CountedHandle : public KvsObj {
 public:
  explicit CountedHandle(int& destroyed) : KvsObj(kvcomml::KvsTag("TEST")), m_Destroyed(destroyed) {}
  ~CountedHandle() override { ++m_Destroyed; }

 private:
  // A reference, because the destructor writes through it: the test's int must outlive the handle,
  // which a late Release can destroy long after Delete.
  int& m_Destroyed;
};

class KvsSessionTest : public kvcommltest::VirtualTaskFixture {};

// An export still running on another thread gives its object back after
// the final stop ended the table: the object goes then, under the table's
// lock as any release.
TEST_F(KvsSessionTest, AHoldGivenBackOnAnotherThreadAfterTheFinalStopFreesItsObject) {
  KvsSession::LibraryStart();
  int destroyed = 0;
  auto* handle = new CountedHandle(destroyed);
  // Find gives a hold on the object, not a bare pointer; it is what keeps the handle alive through
  // both Delete and the stop below.
  KvsObj* held = KvsObj::Find(handle->get_Ref(), kvcomml::KvsTag("TEST"));
  ASSERT_EQ(held, handle);
  handle->Delete();
  KvsSession::LibraryStop();  // the final one
  EXPECT_EQ(destroyed, 0);
  plat::Thread giving([&](plat::StopToken) -> std::uint32_t {
    held->Release();
    return 0;
  });
  // Joining comes before the counter is read: it is a plain int written on the other thread, and
  // only the join orders that write before this read.
  EXPECT_TRUE(giving.Join());
  EXPECT_EQ(destroyed, 1);
}

TEST_F(KvsSessionTest, ReferencesCountFrom4096AndResolveOnlyWithTheirTagWhileLive) {
  KvsSession::LibraryStart();
  KvsErrorRecord error{};
  const std::uint32_t first = KvsSession::InitSession(&error);
  const std::uint32_t second = KvsSession::InitSession(&error);
  EXPECT_EQ(first, 4096u);
  EXPECT_EQ(second, 4097u);
  // The two ways to miss: a live reference asked for with another tag, then the right tag with a
  // reference that was not given out.
  EXPECT_EQ(KvsObj::Find(first, kvcomml::KvsTag("TEST")), nullptr);
  EXPECT_EQ(KvsObj::Find(12345, kvcomml::kSessionTag), nullptr);
  KvsSession* held = KvsSession::Find(first);
  ASSERT_NE(held, nullptr);
  held->Release();
  KvsSession::TerminateSession(first, &error);
  EXPECT_EQ(error.Error, 0u);
  EXPECT_EQ(KvsSession::Find(first), nullptr);
  KvsSession::TerminateSession(first, &error);
  EXPECT_EQ(error.Error, 2011u);

  // A holder keeps a deleted object until its release.
  int destroyed = 0;
  auto* handle = new CountedHandle(destroyed);
  KvsObj* looked = KvsObj::Find(handle->get_Ref(), kvcomml::KvsTag("TEST"));
  ASSERT_EQ(looked, handle);
  handle->Delete();
  // A second Delete must not take away another reference. If it did, the handle would be destroyed
  // here while looked still points to it, and the release below would touch freed memory.
  handle->Delete();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(KvsObj::Find(handle->get_Ref(), kvcomml::KvsTag("TEST")), nullptr);
  looked->Release();
  EXPECT_EQ(destroyed, 1);

  // The final stop frees the session a caller left; its reference answers
  // none, and a new start counts from 4096 again.
  KvsSession::LibraryStart();
  // With the start at the top of the test this is the second one, so the count goes from 2 to 1
  // and the session left open still resolves. The next stop brings it to 0 and ends the table.
  KvsSession::LibraryStop();  // not the final one
  KvsSession* still = KvsSession::Find(second);
  EXPECT_NE(still, nullptr);
  if (still != nullptr) still->Release();
  KvsSession::LibraryStop();
  EXPECT_EQ(KvsSession::Find(second), nullptr);
  KvsSession::TerminateSession(second, &error);
  EXPECT_EQ(error.Error, 2011u);
  // Between the final stop and a new start no session can be made, and 0 is the answer that says
  // so.
  EXPECT_EQ(KvsSession::InitSession(&error), 0u);
  KvsSession::LibraryStart();
  EXPECT_EQ(KvsSession::InitSession(&error), 4096u);
  KvsSession::LibraryStop();
}

TEST_F(KvsSessionTest, AStartWithoutACallbackSendsNothingAndSays2000) {
  KvsSession::LibraryStart();
  KvsErrorRecord error{};
  KvsSession* session = KvsSession::Find(KvsSession::InitSession(&error));
  ASSERT_NE(session, nullptr);
  session->StartDetection(nullptr, nullptr, &error);
  EXPECT_EQ(error.Error, 2000u);
  // Given back before the stop, since an object that is still held outlives even the final one.
  session->Release();
  KvsSession::LibraryStop();
}

TEST(DeviceStateRules, EachKindTurnsItsChannelsIntoOneState) {
  struct StateRuleRow {
    std::uint32_t inUse, busy, total;
    std::uint32_t multi, single;
  };
  using namespace DeviceManagment;
  // With free = total - inUse - busy, the multi-channel kind is Available as soon as one channel
  // is free, else Busy if any is busy, else InUse. The single-channel kind looks at use first: any
  // busy channel makes it Busy, else any in use makes it InUse. So {0, 1, 2} has one free channel
  // and gives Available for the first but Busy for the second. No channels at all is Lost for
  // both.
  const std::vector<StateRuleRow> rows = {
      {0, 0, 0, DeviceState_Lost, DeviceState_Lost},
      {0, 0, 1, DeviceState_Available, DeviceState_Available},
      {1, 0, 1, DeviceState_InUse, DeviceState_InUse},
      {0, 1, 1, DeviceState_Busy, DeviceState_Busy},
      {0, 1, 2, DeviceState_Available, DeviceState_Busy},
      {1, 0, 2, DeviceState_Available, DeviceState_InUse},
      {1, 1, 2, DeviceState_Busy, DeviceState_Busy},
      {2, 0, 2, DeviceState_InUse, DeviceState_InUse},
      {0, 2, 2, DeviceState_Busy, DeviceState_Busy},
      {1, 1, 3, DeviceState_Available, DeviceState_Busy},
      {2, 0, 3, DeviceState_Available, DeviceState_InUse},
  };
  for (const StateRuleRow& r : rows) {
    SCOPED_TRACE(::testing::Message() << "inUse " << r.inUse << " busy " << r.busy << " total " << r.total);
    EXPECT_EQ(CMultiChannelDevice::StateOf(r.inUse, r.busy, r.total), r.multi);
    EXPECT_EQ(CSingleChannelDevice::StateOf(r.inUse, r.busy, r.total), r.single);
  }
  // The events the states give.
  EXPECT_EQ(KvsSession::EventForState(DeviceState_Lost), 102u);
  EXPECT_EQ(KvsSession::EventForState(DeviceState_InUse), 103u);
  EXPECT_EQ(KvsSession::EventForState(DeviceState_Busy), 104u);
  EXPECT_EQ(KvsSession::EventForState(DeviceState_Available), 101u);
}

// One step of building a list: a listed object or a change entry.
struct ObjectListStep {
  bool listed;  // AddReceivedRecord, else SetAction
  const char* id;
  // Given to SetAction: the rows use 1 for deleted, 2 for created and 3 for modified. Listed steps
  // ignore it.
  std::uint32_t action;
};
struct ObjectListEntryView {
  std::string id;
  std::uint32_t action;
  bool received;
  friend bool operator==(const ObjectListEntryView&, const ObjectListEntryView&) = default;
};
// GoogleTest prints entries through this when two lists differ, for example {a, 2, received}.
std::ostream& operator<<(std::ostream& out, const ObjectListEntryView& e) {
  return out << "{" << e.id << ", " << e.action << (e.received ? ", received}" : "}");
}

TEST_F(KvsSessionTest, TheObjectListMergesTheListingWithThePhonesChanges) {
  struct ObjectMergeRow {
    const char* name;
    const char* syncPoint;
    std::vector<ObjectListStep> steps;
    std::vector<ObjectListEntryView> list;
    std::vector<std::string> handedOver;  // ids in the 109 block
  };
  // A delete cancels a creation or modification whose record has not arrived, but stands beside a
  // record already listed. A creation stays 2 when a modification follows, and keeps its 2 when
  // its record arrives. The block takes only entries that were received or are deleted: of "a"
  // created, "b" deleted and "c" listed, it holds b and c.
  const std::vector<ObjectMergeRow> rows = {
      {"deleted after listed", "", {{true, "a", 0}, {false, "a", 1}}, {{"a", 0, true}, {"a", 1, false}}, {"a", "a"}},
      {"created then deleted", "", {{false, "a", 2}, {false, "a", 1}}, {}, {}},
      {"modified then deleted", "", {{false, "a", 3}, {false, "a", 1}}, {}, {}},
      {"deleted twice", "", {{false, "a", 1}, {false, "a", 1}}, {{"a", 1, false}}, {"a"}},
      {"deleted then created", "", {{false, "a", 1}, {false, "a", 2}}, {{"a", 2, false}}, {}},
      {"created twice", "", {{false, "a", 2}, {false, "a", 2}}, {{"a", 2, false}}, {}},
      {"deleted then modified", "", {{false, "a", 1}, {false, "a", 3}}, {{"a", 3, false}}, {}},
      {"created then modified", "", {{false, "a", 2}, {false, "a", 3}}, {{"a", 2, false}}, {}},
      {"modified twice", "", {{false, "a", 3}, {false, "a", 3}}, {{"a", 3, false}}, {}},
      {"created, then its record arrives", "", {{false, "a", 2}, {true, "a", 0}}, {{"a", 2, true}}, {"a"}},
      {"two ids", "", {{false, "a", 2}, {false, "b", 1}, {true, "c", 0}},
       {{"a", 2, false}, {"b", 1, false}, {"c", 0, true}}, {"b", "c"}},
      {"a sync point: every record kept as it came", "0123456789",
       {{true, "a", 0}, {true, "a", 0}}, {{"a", 0, true}, {"a", 0, true}}, {"a", "a"}},
  };
  for (const ObjectMergeRow& r : rows) {
    SCOPED_TRACE(r.name);
    DeviceManagment::CDetectedChannel detected(nullptr, DeviceManagment::PortState_New | DeviceManagment::PortState_NoSignal);
    DeviceManagment::CDeviceChannel& channel = detected.get_DeviceChannel();
    channel.put_SyncPoint(r.syncPoint);
    for (const ObjectListStep& step : r.steps) {
      if (step.listed) {
        // Zeroed first, so that Action starts at 0, as the expected lists have it for plain listed
        // objects.
        KvsObjectEntry record{};
        record.cbSize = sizeof record;
        std::strcpy(record.ObjectId, step.id);
        std::strcpy(record.Name, "listed");
        channel.AddReceivedRecord(record);
      } else {
        channel.SetAction(step.id, step.action);
      }
    }
    std::vector<ObjectListEntryView> list;
    for (const auto& e : channel.ObjectList()) list.push_back({e.record.ObjectId, e.record.Action, e.received});
    EXPECT_EQ(list, r.list);
    KvsObjectList* block = channel.BuildListBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block->SyncPoint, r.syncPoint);
    std::vector<std::string> handed;
    for (std::uint32_t i = 0; i < block->Count; ++i) handed.emplace_back(block->Entries[i]->ObjectId);
    // The null slot lies one past Count and is there for an empty list too, where it is
    // Entries[0].
    EXPECT_EQ(block->Entries[block->Count], nullptr);
    // The identifiers were copied into strings above, so the block and its entry pointers can go
    // before the comparison.
    DeviceManagment::CDeviceChannel::FreeListBlock(block);
    EXPECT_EQ(handed, r.handedOver);
  }
}

}  // namespace
