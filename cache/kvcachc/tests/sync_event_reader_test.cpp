// The cache client's event delivery: records read back from the stream
// bytes (forged ones call nothing), handles that name no route, and a
// synchronisation's events delivered in order by the reader's thread.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cache/kvcachc/SyncEventDecoder.h"
#include "cache/kvcachc/SyncEventReader.h"
#include "cache/kvcachc/SyncEventRoutes.h"
#include "cache/kvcachs/SyncEventBridge.h"
#include "cache/kvcachs/SyncEventRecord.h"
#include "cache/kvcachs/SyncEventStream.h"
#include "cache/kvsyncl/tests/SyncTestSupport.h"

namespace {

// Appends the records back to back with nothing between them, as they would lie in a stream; each
// record begins with its own length, so the decoder can find where the next one starts.
std::vector<unsigned char> JoinRecords(std::initializer_list<std::vector<unsigned char>> records) {
  std::vector<unsigned char> joined;
  for (const auto& record : records) joined.insert(joined.end(), record.begin(), record.end());
  return joined;
}

// Decodes the block and flattens each delivered event into one line of text. The text arguments
// arrive as addresses, so they are copied into the line inside the callback and no pointer is kept
// after it returns. Pass walk to get the record and refused byte counts as well.
std::vector<std::string> DecodedLines(const std::vector<unsigned char>& bytes, kvcache::SyncEventWalk* walk = nullptr) {
  std::vector<std::string> lines;
  const kvcache::SyncEventWalk done = kvcache::DecodeSyncEvents(bytes.data(), bytes.size(), [&](const kvcache::SyncEvent& e) {
    // Codes print in decimal: 0x8001 shows as 32769, 0x1004 as 4100. A code with no branch below
    // gives just the user and the code, as in "3 0".
    std::string line = std::to_string(e.user) + " " + std::to_string(e.code);
    if (e.code == 0x1000000) line += std::string(" ") + reinterpret_cast<const char*>(e.a1);
    if (e.code == 0x8001) line += " " + std::to_string(e.a1) + " " + reinterpret_cast<const char*>(e.a2);
    if (e.code == 0x100000) line += " " + std::to_string(e.a1);
    if (e.code == 0x1004) {
      line += std::string(" ") + reinterpret_cast<const char*>(e.a1) + " " + std::to_string(e.a2) + "/" +
              std::to_string(e.a3) + " " + reinterpret_cast<const char*>(e.a4);
    }
    if (e.code == 0x200000) {
      // For this code a1 is the address of a whole error record, not of a text, and a2 stays a
      // plain number.
      const auto* record = reinterpret_cast<const KvsErrorRecord*>(e.a1);
      line += " " + std::to_string(record->Error) + "," + std::to_string(record->ExtError) + "," + record->AddInfo +
              " " + std::to_string(e.a2);
    }
    lines.push_back(line);
  });
  if (walk) *walk = done;
  return lines;
}

TEST(SyncEventDecoderTest, RecordsComeBackAsTheyWereWritten) {
  KvsErrorRecord failure{};
  failure.Error = 2002;
  failure.ExtError = 1014;
  std::strcpy(failure.AddInfo, "no object");
  const std::string name = "sunset.jpg";
  // Pointers go in as integers, so name and failure must stay alive until the records are built.
  // The user -4 checks that a negative user keeps its sign on the way through.
  const auto bytes = JoinRecords({
      kvcache::BuildSyncEventRecord(3, 0x1004, reinterpret_cast<std::uintptr_t>(name.c_str()), 2, 9,
                                    reinterpret_cast<std::uintptr_t>("P7")),
      kvcache::BuildSyncEventRecord(3, 0x8001, 0, reinterpret_cast<std::uintptr_t>("P7"), 0, 0),
      kvcache::BuildSyncEventRecord(3, 0x200000, reinterpret_cast<std::uintptr_t>(&failure), 1, 0, 0),
      kvcache::BuildSyncEventRecord(3, 0x1000000, reinterpret_cast<std::uintptr_t>("P8"), 0, 0, 0),
      kvcache::BuildSyncEventRecord(-4, 0x100000, 18, 0, 0, 0),
      kvcache::BuildSyncEventRecord(3, 0x0, 0, 0, 0, 0),
  });
  kvcache::SyncEventWalk walk;
  EXPECT_EQ(DecodedLines(bytes, &walk),
            (std::vector<std::string>{"3 4100 sunset.jpg 2/9 P7", "3 32769 0 P7", "3 2097152 2002,1014,no object 1",
                                      "3 16777216 P8", "-4 1048576 18", "3 0"}));
  EXPECT_EQ(walk.records, 6u);
  EXPECT_EQ(walk.refusedBytes, 0u);
}

TEST(SyncEventDecoderTest, ForgedRecordsCallNothing) {
  const auto good = kvcache::BuildSyncEventRecord(1, 0x100000, 16, 0, 0, 0);  // 16 bytes
  // Takes the record by value, so good itself stays intact, and overwrites just the leading four
  // length bytes. The real size of the buffer does not change, which is what makes the length a
  // lie.
  const auto withLength = [](std::vector<unsigned char> record, std::uint32_t length) {
    std::memcpy(record.data(), &length, 4);
    return record;
  };
  struct ForgedCase {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  std::vector<unsigned char> unterminated = kvcache::BuildSyncEventRecord(1, 0x1000000,
                                                                          reinterpret_cast<std::uintptr_t>("P1"), 0, 0, 0);
  // The last byte of a text record is the text's terminating zero. With 'x' in its place, a plain
  // string read would run past the end of the block.
  unterminated.back() = 'x';
  std::vector<unsigned char> padded = good;
  padded.push_back(0);
  // Here the length is honest, 17 for 17 bytes, but the number needs just 16 of them, so the
  // record must be refused for its contents and not for its length.
  padded = withLength(padded, 17);
  const std::vector<ForgedCase> cases = {
      {"length below the header", withLength(good, 11)},
      {"length 0", withLength(good, 0)},
      {"length past the block", withLength(good, 17)},
      {"a huge length", withLength(good, 0x7FFFFFFF)},
      {"a negative length", withLength(good, 0xFFFFFFF0u)},
      {"text without its zero byte", unterminated},
      {"a number cut short", withLength(std::vector<unsigned char>(good.begin(), good.begin() + 14), 14)},
      {"bytes left over", padded},
      {"fewer bytes than a header", std::vector<unsigned char>(good.begin(), good.begin() + 7)},
  };
  for (const ForgedCase& c : cases) {
    SCOPED_TRACE(c.name);
    kvcache::SyncEventWalk walk;
    EXPECT_TRUE(DecodedLines(c.bytes, &walk).empty());
    // Each forged block starts with the bad record, so the whole block counts as refused, for
    // instance 16 bytes for a wrong length and 7 for the cut header.
    EXPECT_EQ(walk.refusedBytes, c.bytes.size());
  }
  // A good record before a forged one still arrives; nothing after it does.
  kvcache::SyncEventWalk walk;
  // Three records of 16 bytes make 48. The first is delivered, the second claims 99 bytes with 32
  // left, and those 32 are refused together because a wrong length gives no way to find the third.
  const auto mixed = JoinRecords({good, withLength(good, 99), good});
  EXPECT_EQ(DecodedLines(mixed, &walk), (std::vector<std::string>{"1 1048576 16"}));
  EXPECT_EQ(walk.refusedBytes, 32u);
}

// Receiver for routed events. The reader's thread appends to lines while the test's thread polls
// them, so both go through lock.
struct RouteCalls {
  std::mutex lock;
  std::vector<std::string> lines;
  static void Handler(void* receiver, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3,
                      std::uintptr_t) {
    auto* self = static_cast<RouteCalls*>(receiver);
    std::string line = std::to_string(code);
    // The object id travels in a2 for 0x8001 but in a3 for 0x8002; both end up as code and id, for
    // example "32769 P0".
    if (code == 0x8001) line += std::string(" ") + reinterpret_cast<const char*>(a2);
    if (code == 0x8002) line += std::string(" ") + reinterpret_cast<const char*>(a3);
    if (code == 0x100000) line += " " + std::to_string(a1);
    (void)a2;
    const std::lock_guard<std::mutex> hold(self->lock);
    self->lines.push_back(line);
  }
  // Returns a copy made under the lock, so the caller can walk it while further events are being
  // appended.
  std::vector<std::string> Lines() {
    const std::lock_guard<std::mutex> hold(lock);
    return lines;
  }
};

TEST(SyncEventRoutesTest, OnlyHandlesGivenAndNotRemovedFindARoute) {
  kvcache::CSyncEventRoutes routes;
  RouteCalls calls;
  const std::uint32_t first = routes.Add(&RouteCalls::Handler, &calls);
  const std::uint32_t second = routes.Add(&RouteCalls::Handler, &calls);
  // 0 must never be a real handle, since Add answers 0 when it is given no handler, as the last
  // check shows.
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  kvcache::SyncEventRoute route;
  EXPECT_TRUE(routes.Find(first, route));
  EXPECT_EQ(route.receiver, &calls);
  routes.Remove(first);
  EXPECT_FALSE(routes.Find(first, route));
  const std::uint32_t reused = routes.Add(&RouteCalls::Handler, &calls);
  EXPECT_NE(reused, first);  // the slot again, another generation
  EXPECT_FALSE(routes.Find(first, route));
  // second + 0x10000 keeps the low 16 bits of a live handle and alters the upper ones, so a match
  // on the low half alone must not be enough.
  for (const std::uint32_t forged : {0u, 0xFFFFFFFFu, second + 0x10000u, 0x12345678u}) EXPECT_FALSE(routes.Find(forged, route));
  EXPECT_EQ(routes.Add(nullptr, &calls), 0u);
}

class SyncEventReaderThreadsTest : public kvsynctest::SyncFixture {};

TEST_F(SyncEventReaderThreadsTest, ASynchronisationsEventsReachTheHandlerInOrderOneAtATime) {
  kvcache::CSyncEventStream stream;
  ASSERT_TRUE(stream.IsValid());
  kvcache::CSyncEventRoutes routes;
  RouteCalls calls;
  const std::uint32_t handle = routes.Add(&RouteCalls::Handler, &calls);
  kvcache::CSyncEventReader reader(stream.Name(), routes);
  ASSERT_TRUE(reader.IsValid());
  ASSERT_TRUE(reader.Start());

  for (int i = 0; i < 3; ++i) {
    const std::string id = "P" + std::to_string(i);
    phone_->AddObject({id, "ph-" + id, "jpg", "phone-" + id, "", KVS_NO_VALUE, std::nullopt});
  }
  // A record of nobody's handle on the way: it calls nothing.
  ASSERT_TRUE(stream.Append(kvcache::BuildSyncEventRecord(0x7777, 0x100000, 16, 0, 0, 0), true));
  kvcache::CSyncEventBridge bridge(device_, &stream);
  std::uint32_t reference = 0;
  plat::VARIANT_BOOL begun = plat::VARIANT_FALSE;
  // The route's handle is passed as the user of the synchronisation, which is how the events it
  // writes to the stream find their way back to calls.
  ASSERT_EQ(bridge.BeginSynchronization(kvsynctest::kPictures, kvsynctest::kSyncTestChannel, handle, &reference,
                                        &begun),
            plat::S_OK);
  ASSERT_EQ(begun, plat::VARIANT_TRUE);
  // Waits until the newest line is the closing 1048576 event. The wait ends after 2000 polls, so a
  // lost event fails the comparison below and does not hang the test.
  for (int turn = 0; turn < 2000; ++turn) {
    const auto lines = calls.Lines();
    if (!lines.empty() && lines.back().rfind("1048576", 0) == 0) break;
    plat::Sleep(kvcache::CSyncEventReader::kPollMs);
  }
  EXPECT_EQ(bridge.EndSynchronization(reference), plat::S_OK);
  reader.Stop();
  std::vector<std::string> operations;
  for (const std::string& line : calls.Lines()) {
    // Other events may arrive between these three codes; they are left out so that the comparison
    // rests on the order of the object events and the closing one.
    if (line.rfind("32769", 0) == 0 || line.rfind("32770", 0) == 0 || line.rfind("1048576", 0) == 0)
      operations.push_back(line);
  }
  EXPECT_EQ(operations, (std::vector<std::string>{"32769 P0", "32770 P0", "32769 P1", "32770 P1", "32769 P2",
                                                  "32770 P2", "1048576 16"}));
  // The one unrouted event is the record for 0x7777 appended before the synchronisation began.
  EXPECT_EQ(reader.Unrouted(), 1u);
  EXPECT_EQ(reader.RefusedBytes(), 0u);
}

}  // namespace
