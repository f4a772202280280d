// The cache server's synchronisation bridge: the event records byte for
// byte, the root's event stream as another process reads it (Python's mmap
// and struct), a full stream, and the bridge's four methods.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cache/kvcachs/SyncEventBridge.h"
#include "cache/kvcachs/SyncEventRecord.h"
#include "cache/kvcachs/SyncEventStream.h"
#include "cache/kvsyncl/tests/SyncTestSupport.h"
#include "commserver/frameworklib/SharedMemory.h"
#include "commserver/frameworklib/SharedStream.h"
#include "platform/ipc/ObjectName.h"
#include "platform/sync/Thread.h"

namespace {

// Writes each byte as two digits, high half first, so little-endian fields show their low byte
// first: a length of 12 comes out as "0c000000".
std::string RecordHex(const std::vector<unsigned char>& bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

TEST(SyncEventRecordTest, RecordsOfEachGroupByteForByte) {
  KvsErrorRecord empty{};
  empty.cbSize = sizeof empty;
  empty.Error = 2022;
  empty.ExtError = 7;
  // The builder takes its text arguments as integers holding a pointer, so the literals are cast
  // here. They outlive the call.
  const auto text = [](const char* t) { return reinterpret_cast<std::uintptr_t>(t); };
  struct RecordCase {
    const char* name;
    std::uint32_t code;
    std::uintptr_t a1, a2, a3, a4;
    std::string hex;  // after the length and the user value
  };
  // The hex strings are split by field: total length, user value 5, code, then the payload. "read
  // of 12 starts" adds a 4-byte number and "12" with its terminator to the 12-byte header: 12 + 4
  // + 3 = 19, or 0x13. The two failure cases differ only in the last field, where a2 = 1 gives
  // "01000000" and a4 = 1 gives "00010000", that is 256.
  const std::vector<RecordCase> cases = {
      {"unknown code: the header alone", 0x0, 0, 0, 0, 0, "0c00000005000000" "00000000"},
      {"end with result 16", 0x100000, 16, 0, 0, 0, "1000000005000000" "00001000" "10000000"},
      {"read of 12 starts", 0x8001, 0, text("12"), 0, 0, "1300000005000000" "01800000" "00000000" "313200"},
      {"empty per-object report", 0x1002, text(""), 3, 9, text(""),
       "1600000005000000" "02100000" "00" "03000000" "09000000" "00"},
      {"failure with an empty text", 0x200000, reinterpret_cast<std::uintptr_t>(&empty), 1, 0, 0,
       "1900000005000000" "00002000" "e6070000" "07000000" "00" "01000000"},
      {"failure awaiting no answer", 0x200000, reinterpret_cast<std::uintptr_t>(&empty), 0, 0, 1,
       "1900000005000000" "00002000" "e6070000" "07000000" "00" "00010000"},
      {"conflict", 0x1000000, text("P1"), 0, 0, 0, "0f00000005000000" "00000001" "503100"},
      {"write progress", 0x4400, 1, 2, 3, 0, "1800000005000000" "00440000" "01000000" "02000000" "03000000"},
      {"write done", 0x8002, 16, 1, text("W1"), 0, "1700000005000000" "02800000" "10000000" "01000000" "573100"},
  };
  for (const RecordCase& c : cases) {
    // Names the case in a failure's output, since the loop carries on after a mismatch.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecordHex(kvcache::BuildSyncEventRecord(5, c.code, c.a1, c.a2, c.a3, c.a4)), c.hex);
  }
  // The end, a failure and a conflict must reach the reader; progress records may be dropped when
  // the stream is full.
  EXPECT_TRUE(kvcache::SyncEventMustArrive(0x100000));
  EXPECT_TRUE(kvcache::SyncEventMustArrive(0x200000));
  EXPECT_TRUE(kvcache::SyncEventMustArrive(0x1000000));
  EXPECT_FALSE(kvcache::SyncEventMustArrive(0x4200));
  EXPECT_FALSE(kvcache::SyncEventMustArrive(0x1004));
}

// The text field takes at most 256 bytes in the record, its terminator included, so the last of
// the 256 x's has to give way to a zero.
TEST(SyncEventRecordTest, AFailureTextThatFillsItsFieldIsCutAndTerminated) {
  KvsErrorRecord full{};
  std::memset(full.AddInfo, 'x', sizeof full.AddInfo);  // no terminator at all
  const auto record = kvcache::BuildSyncEventRecord(0, 0x200000, reinterpret_cast<std::uintptr_t>(&full), 0, 0, 0);
  ASSERT_EQ(record.size(), 12u + 4 + 4 + 256 + 4);
  // The text starts after the 12-byte header and two 4-byte numbers, so its last byte is at offset
  // 12 + 8 + 255 = 275.
  EXPECT_EQ(record[12 + 8 + 255], 0);
}

// Looks at the stream through a separate Python process that maps the backing file read-only.
// Looking takes nothing out, so a test can poll as often as it likes, and the layout is checked
// without the C++ reader.
class SyncEventStreamTest : public kvsynctest::SyncFixture {
 protected:
  // The stream's region as another process sees it: signature, used length
  // and "length code" per record.
  std::vector<std::string> StreamSeenByPython(const kvcache::CSyncEventStream& stream) {
    const plat::ObjectLocation file =
        plat::LocateObject(plat::ObjectKind::Mapping, System::RPC::SharedMemory::MappingName(stream.Name().c_str()));
    // The used length counts the 8 header bytes too, which is why the walk starts at offset 8 and
    // ends at `used`. Each record's length covers its own header, so adding it leads to the next
    // record.
    static const char* const script =
        "import sys, mmap, struct\n"
        "with open(sys.argv[1], 'rb') as f:\n"
        "    m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)\n"
        "    sig, used = struct.unpack_from('<II', m, 0)\n"
        "    print('%08X %d' % (sig, used))\n"
        "    off = 8\n"
        "    while off < used:\n"
        "        length, user, code = struct.unpack_from('<iii', m, off)\n"
        "        print('%d %X %d' % (length, code, user))\n"
        "        off += length\n";
    const auto run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, file.path.string()}, scratch_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Runs one synchronisation of a single phone object through the bridge and checks the order of the
// records it leaves in the stream.
TEST_F(SyncEventStreamTest, ASynchronisationsRecordsAsAnotherProcessReadsThem) {
  kvcache::CSyncEventStream stream;
  ASSERT_TRUE(stream.IsValid());
  const std::string name(stream.Name().begin(), stream.Name().end());
  EXPECT_EQ(name.rfind("RootRepStream_", 0), 0u);
  // Two streams alive at the same time must not share a name, or they would share a region.
  kvcache::CSyncEventStream other;
  EXPECT_NE(other.Name(), stream.Name());

  phone_->AddObject({"P1", "sunset", "jpg", "phone-1", "", KVS_NO_VALUE, std::nullopt});
  kvcache::CSyncEventBridge bridge(device_, &stream);
  std::uint32_t reference = 0xFFFF;
  plat::VARIANT_BOOL begun = plat::VARIANT_FALSE;
  ASSERT_EQ(bridge.BeginSynchronization(kvsynctest::kPictures, kvsynctest::kSyncTestChannel, 77, &reference, &begun),
            plat::S_OK);
  ASSERT_EQ(begun, plat::VARIANT_TRUE);
  // Wait for the end record without taking anything out of the stream.
  for (int turn = 0; turn < 1000; ++turn) {
    const auto seen = StreamSeenByPython(stream);
    // The blanks on both sides tie the match to the code column: a line reads length, code, user
    // value.
    if (!seen.empty() && seen.back().find(" 100000 ") != std::string::npos) break;
    plat::Sleep(50);
  }
  EXPECT_EQ(bridge.EndSynchronization(reference), plat::S_OK);
  const auto seen = StreamSeenByPython(stream);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().substr(0, 8), "5F421AB4");
  std::vector<std::string> codes(seen.begin() + 1, seen.end());
  // Cuts the length off, so "19 8001 77" becomes "8001 77" and the comparison does not depend on
  // record sizes.
  for (std::string& line : codes) line = line.substr(line.find(' ') + 1);
  // With one object, 1002 (phone list) and 1004 (cache update) come once each. The update phase
  // then starts the read, so 8001, 4200 and 8002 follow it, and the end record comes last. 77 is
  // the user value given to BeginSynchronization.
  EXPECT_EQ(codes, (std::vector<std::string>{"4100 77", "1002 77", "1004 77", "8001 77", "4200 77", "8002 77",
                                             "100000 77"}));
}

TEST_F(SyncEventStreamTest, AFullStreamDropsAndCountsProgressWhileAnEndRecordWaitsForRoom) {
  kvcache::CSyncEventStream stream;
  ASSERT_TRUE(stream.IsValid());
  const auto progress = kvcache::BuildSyncEventRecord(1, 0x4200, 1, 2, 3, 0);  // 24 bytes
  std::uint32_t written = 0;
  while (stream.Append(progress, false)) ++written;
  // The region's 8 header bytes are not available to records, and each progress record takes 12 +
  // 3 * 4 = 24 bytes.
  EXPECT_EQ(written, (kvcache::CSyncEventStream::kCapacity - 8) / 24);
  // The append that ended the loop above is the one counted here.
  EXPECT_EQ(stream.DroppedProgress(), 1u);
  EXPECT_FALSE(stream.Append(progress, false));
  EXPECT_EQ(stream.DroppedProgress(), 2u);

  std::atomic<bool> appended{false};
  // The end record is 16 bytes and is appended as one that must arrive. It has to wait here only
  // because fewer than 16 bytes are left behind the last 24-byte record; a changed capacity must
  // keep that true.
  plat::Thread writer([&] {
    appended = stream.Append(kvcache::BuildSyncEventRecord(1, 0x100000, 16, 0, 0, 0), true);
    return 0u;
  });
  plat::Sleep(500);  // the writer waits meanwhile
  EXPECT_FALSE(appended.load());
  // Opens the same region a second time by its name, as the receiving process would.
  System::RPC::SharedStream reader(stream.Name().c_str(), kvcache::CSyncEventStream::kCapacity);
  void* block = nullptr;
  unsigned length = 0;
  // One read hands over everything stored so far as a single block, which the caller frees with
  // delete[]. This makes the room the writer waits for.
  ASSERT_EQ(reader.Read_NF(&block, &length), 0);
  delete[] static_cast<unsigned char*>(block);
  EXPECT_EQ(length, written * 24);
  // Joining first makes sure that the append has returned before its result and the second read
  // are checked.
  ASSERT_TRUE(writer.Join());
  EXPECT_TRUE(appended.load());
  ASSERT_EQ(reader.Read_NF(&block, &length), 0);
  EXPECT_EQ(length, 16u);
  delete[] static_cast<unsigned char*>(block);
  EXPECT_EQ(stream.LostRecords(), 0u);
}

// Checks which out-values each method touches when it cannot do its work. Without a device, Begin
// sets the result to false, while Resume leaves it alone.
TEST_F(SyncEventStreamTest, BridgeMethodsWithoutADeviceAChannelOrASynchroniser) {
  kvcache::CSyncEventStream stream;
  kvcache::CSyncEventBridge none(nullptr, &stream);
  std::uint32_t reference = 0xABC;
  plat::VARIANT_BOOL result = plat::VARIANT_TRUE;
  EXPECT_EQ(none.BeginSynchronization(1, kvsynctest::kSyncTestChannel, 0, &reference, &result), plat::E_FAIL);
  EXPECT_EQ(result, plat::VARIANT_FALSE);
  // 5 is neither of the two truth values, so any write by the method would show.
  result = 5;
  EXPECT_EQ(none.ResumeSynchronization(kvcache::kSycAction_Abort, 1, &result), plat::E_FAIL);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(none.ConfigureSynchronization(1), plat::S_OK);
  EXPECT_EQ(none.EndSynchronization(1), plat::S_OK);

  kvcache::CSyncEventBridge bridge(device_, &stream);
  // Channel 0 is not an error of the call: it succeeds, reports "not begun" and leaves the
  // reference as it was.
  EXPECT_EQ(bridge.BeginSynchronization(1, 0, 0, &reference, &result), plat::S_OK);
  EXPECT_EQ(result, plat::VARIANT_FALSE);
  EXPECT_EQ(reference, 0xABCu);
  EXPECT_EQ(bridge.ResumeSynchronization(kvcache::kSycAction_Abort, 0xABC, &result), plat::S_OK);
  EXPECT_EQ(result, plat::VARIANT_FALSE);
}

// The mode is set on the bridge before any synchronisation has begun and must still hold for the
// second one.
TEST_F(SyncEventStreamTest, DeleteModeConfiguredOnceHoldsForLaterSynchronisations) {
  kvcache::CSyncEventStream stream;
  kvcache::CSyncEventBridge bridge(device_, &stream);
  EXPECT_EQ(bridge.ConfigureSynchronization(1), plat::S_OK);
  for (const char* id : {"A1", "A2"}) {
    // The object exists in the cache alone, so the update phase finds no phone entry for it and
    // has to remove or archive it.
    ASSERT_NE(AddCacheObject({id}), nullptr);
    std::uint32_t reference = 0;
    plat::VARIANT_BOOL begun = plat::VARIANT_FALSE;
    ASSERT_EQ(bridge.BeginSynchronization(kvsynctest::kPictures, kvsynctest::kSyncTestChannel, 1, &reference, &begun),
              plat::S_OK);
    ASSERT_EQ(begun, plat::VARIANT_TRUE);
    // The unlock is the last phone call of a run. The pause after it leaves time for its
    // completion to be worked off before the run is ended.
    for (int turn = 0; turn < 1000 && phone_->CallCount(nuvtest::KvsOp::Unlock) == 0; ++turn) plat::Sleep(20);
    plat::Sleep(100);
    EXPECT_EQ(bridge.EndSynchronization(reference), plat::S_OK);
    // A new phone starts with no calls counted, without which the second round's wait would end at
    // once. Its function table has to be set again for the next synchroniser.
    phone_.reset();
    phone_.emplace(kvsynctest::kSyncTestChannel);
    kvcache::SetKvsObjectFunctions(&phone_->Functions());
    // Starts at 9 so that a count left unwritten is not taken for an empty cache.
    std::uint32_t count = 9;
    ASSERT_TRUE(device_->GetObjectsCount(kvsynctest::kPictures, count));
    EXPECT_EQ(count, 0u) << id;  // removed, not archived
  }
}

}  // namespace
