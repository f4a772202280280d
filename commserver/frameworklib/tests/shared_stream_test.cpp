// The shared stream: records appended by writers of several processes, taken
// in one piece by a reader; full streams, broken headers, names, lifetime.
// Peers are real processes: the peer program as writers and readers, and Python's mmap
// and struct reading (and spoiling) the region from outside.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commserver/frameworklib/SharedMemory.h"
#include "commserver/frameworklib/SharedStream.h"
#include "commserver/frameworklib/tests/SharedRegionFixture.h"
#include "commserver/frameworklib/tests/peer/StreamPeerRecord.h"
#include "platform/ipc/ObjectName.h"
#include "testing/tests/ChildProcess.h"

namespace {

using System::RPC::SharedMemory;
using System::RPC::SharedStream;
namespace fs = std::filesystem;

// Everything the stream holds, emptied; "<error>" when Read_NF fails.
std::string DrainSharedStream(SharedStream& stream) {
  void* data = reinterpret_cast<void*>(1);
  unsigned length = 99;
  const int result = stream.Read_NF(&data, &length);
  if (result != 0) return "<" + std::to_string(result) + ">";
  std::string bytes(static_cast<const char*>(data), length);
  delete[] static_cast<unsigned char*>(data);
  return bytes;
}

class SharedStreamTest : public kvfrmkltest::SharedRegionTest {
 protected:
  static fs::path RegionFile(const char16_t* name) {
    return plat::LocateObject(plat::ObjectKind::Mapping, SharedMemory::MappingName(name)).path;
  }
  // Runs a Python program on the region's file; its standard output.
  std::string RunPython(const std::string& program, const char16_t* name) {
    const fs::path script = dataRoot() / "region.py";
    std::ofstream(script) << program;
    phonesimtest::ChildProcess child({"/usr/bin/python3", script.string(), RegionFile(name).string()}, {}, false);
    EXPECT_TRUE(child.Started());
    std::string out = child.ReadAll(30000);
    EXPECT_EQ(child.Wait(10000), 0) << out;
    return out;
  }
};

// What a stream of maximum size 16 answers to a sequence of calls.
struct StreamStepCase {
  const char* label;
  std::vector<std::string> writes;  // written in order
  std::vector<int> results;         // Write's result for each
  std::string drained;              // what Read_NF then gives
};

TEST_F(SharedStreamTest, WritesAppendUntilTheStreamIsFullAndAReadEmptiesIt) {
  const StreamStepCase cases[] = {
      {"nothing written", {}, {}, ""},
      {"two records in order", {"abc", "defgh"}, {0, 0}, "abcdefgh"},
      {"a record that just fits", {"12345678"}, {0}, "12345678"},
      {"one byte too many is refused whole", {"12345678", "x"}, {0, 7}, "12345678"},
      {"a long record refused, a short one taken", {"1234", "123456789", "5678"}, {0, 7, 0}, "12345678"},
      {"an empty record changes nothing", {"", "ab", ""}, {0, 0, 0}, "ab"},
  };
  int n = 0;
  for (const StreamStepCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::u16string name = u"Steps" + std::u16string(1, static_cast<char16_t>(u'A' + n++));
    SharedStream stream(name.c_str(), 16);
    ASSERT_TRUE(stream.IsValid()) << stream.LastError();
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(stream.Write(c.writes[i].data(), static_cast<unsigned>(c.writes[i].size())), c.results[i]) << i;
      EXPECT_EQ(stream.LastError(), c.results[i]);
    }
    EXPECT_EQ(DrainSharedStream(stream), c.drained);
    EXPECT_EQ(DrainSharedStream(stream), "") << "a read leaves the stream empty";
    EXPECT_EQ(stream.Write("12345678", 8), 0) << "all of the space is free again";
  }
}

TEST_F(SharedStreamTest, AnEmptyStreamReadsAsNullAndZero) {
  SharedStream stream(u"Empty", 64);
  void* data = reinterpret_cast<void*>(1);
  unsigned length = 7;
  EXPECT_EQ(stream.Read_NF(&data, &length), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
}

TEST_F(SharedStreamTest, NullBuffersAreRefusedWithoutLosingRecords) {
  SharedStream stream(u"Nulls", 64);
  ASSERT_EQ(stream.Write("kept", 4), 0);
  EXPECT_EQ(stream.Write(nullptr, 3), 87);
  EXPECT_EQ(stream.Write(nullptr, 0), 0);
  unsigned length = 0;
  EXPECT_EQ(stream.Read_NF(nullptr, &length), 87);
  EXPECT_EQ(DrainSharedStream(stream), "kept");
}

TEST_F(SharedStreamTest, ASecondObjectSharesTheRecordsAndTheCreatorsSize) {
  SharedStream first(u"Shared", 32);
  ASSERT_EQ(first.Write("one", 3), 0);
  // Asked for more than the region holds: it takes the region's size, so its
  // writes stop where the region ends.
  SharedStream second(u"Shared", 4096);
  ASSERT_TRUE(second.IsValid());
  EXPECT_EQ(second.MaxSize(), 32u);
  EXPECT_EQ(second.Write("two", 3), 0);
  EXPECT_EQ(second.Write(std::string(19, 'x').data(), 19), 7);
  EXPECT_EQ(DrainSharedStream(first), "onetwo");
  EXPECT_EQ(DrainSharedStream(second), "");
}

TEST_F(SharedStreamTest, NamesAreCutTo31CharactersForRegionMutexAndFile) {
  const std::u16string longName = u"RootRepStream_0123456789ABCDEFGHIJKLMNOPQRSTUV";  // 46
  const std::u16string otherTail = longName.substr(0, 31) + u"-something-else";
  SharedStream a(longName.c_str(), 64);
  ASSERT_TRUE(a.IsValid());
  EXPECT_EQ(std::u16string(a.Name()), longName.substr(0, 31));
  EXPECT_EQ(SharedMemory::MutexName(longName.c_str()), "RootRepStream_0123456789ABCDEFG_mtx");
  EXPECT_TRUE(fs::exists(RegionFile(longName.c_str())));
  SharedStream b(otherTail.c_str(), 64);
  ASSERT_EQ(a.Write("same", 4), 0);
  EXPECT_EQ(DrainSharedStream(b), "same");
}

TEST_F(SharedStreamTest, RegionsSmallerThanTheHeaderOrOfSizeZeroAreRefused) {
  SharedStream tiny(u"Tiny", 7);
  EXPECT_FALSE(tiny.IsValid());
  EXPECT_EQ(tiny.LastError(), 87);
  EXPECT_EQ(tiny.Write("x", 1), -1);
  void* data = nullptr;
  unsigned length = 0;
  EXPECT_EQ(tiny.Read_NF(&data, &length), -1);
  SharedMemory none(u"None", 0);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.LastError(), 87);
  SharedMemory unnamed(u"", 64);
  EXPECT_FALSE(unnamed.IsValid());
  EXPECT_EQ(unnamed.LastError(), 123);
}

// The layout as Python's mmap and struct read it in a process of its own.
TEST_F(SharedStreamTest, PythonReadsTheSignatureUsedLengthAndRecords) {
  SharedStream stream(u"Layout", 1024);
  ASSERT_EQ(stream.Write("\x01\x02\x03", 3), 0);
  ASSERT_EQ(stream.Write("records", 7), 0);
  const std::string out = RunPython(R"PY(
import mmap, struct, sys
with open(sys.argv[1], 'r+b') as f:
    m = mmap.mmap(f.fileno(), 0)
    sig, used = struct.unpack_from('<II', m, 0)
    print('%08X %d %d %s' % (sig, used, len(m), m[8:used].hex()))
)PY",
                                    u"Layout");
  EXPECT_EQ(out, "5F421AB4 18 1024 010203" + std::string("7265636f726473") + "\n");
}

// Headers spoiled from outside (by Python writing into the region): the
// break is reported, the stream comes back empty and whole, and no read or
// write goes outside the region.
struct BrokenHeaderCase {
  const char* label;
  const char* spoil;  // Python statements on the mmap m
  const char* report;
};

TEST_F(SharedStreamTest, ABrokenHeaderIsReportedAndResetNeverTrusted) {
  const BrokenHeaderCase cases[] = {
      {"signature overwritten", "struct.pack_into('<I', m, 0, 0xDEADBEEF)", "SHARED_SIGNATURE == kSignature"},
      {"used length past the region", "struct.pack_into('<I', m, 4, 65)", "SHARED_LEN <= m_MaxSize"},
      {"used length at the 32-bit end", "struct.pack_into('<I', m, 4, 0xFFFFFFFF)", "SHARED_LEN <= m_MaxSize"},
      {"used length below the header", "struct.pack_into('<I', m, 4, 3)", "SHARED_LEN >= sizeof(SharedHeaderRec)"},
      {"all zero", "m[0:8] = bytes(8)", "SHARED_SIGNATURE == kSignature"},
  };
  for (const bool viaRead : {false, true}) {
    for (const BrokenHeaderCase& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (viaRead ? " (read)" : " (write)"));
      log().Clear();
      SharedStream stream(u"Broken", 64);
      ASSERT_EQ(stream.Write("old", 3), 0);
      (void)RunPython(std::string("import mmap, struct, sys\nwith open(sys.argv[1], 'r+b') as f:\n"
                                  "    m = mmap.mmap(f.fileno(), 0)\n    ") +
                          c.spoil + "\n    m.flush()\n",
                      u"Broken");
      if (viaRead) {
        EXPECT_EQ(DrainSharedStream(stream), "<13>");
      } else {
        EXPECT_EQ(stream.Write("new", 3), 13);
      }
      EXPECT_EQ(stream.LastError(), 13);
      bool reported = false;
      for (const std::string& text : log().Texts()) reported |= text.rfind(c.report, 0) == 0;
      EXPECT_TRUE(reported) << c.report;
      EXPECT_EQ(DrainSharedStream(stream), "") << "a clean empty stream";
      EXPECT_EQ(stream.Write("again", 5), 0);
      EXPECT_EQ(DrainSharedStream(stream), "again");
    }
  }
}

// Takes the records a read gave; each Write is one piece, so a read never
// ends inside a record.
bool TakeStreamRecords(std::string& pending, std::map<int, int>& nextSeq) {
  std::string fault;
  if (!kvfrmkltest::TakeStreamPeerRecords(pending, nextSeq, fault)) {
    ADD_FAILURE() << fault;
    return false;
  }
  EXPECT_EQ(pending, "") << "a record split between two reads";
  return true;
}

// The peer program as a second process, on the test's data root.
std::unique_ptr<phonesimtest::ChildProcess> StartStreamPeer(const std::vector<std::string>& args) {
  std::vector<std::string> argv{KVFRMKL_PEER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  auto peer = std::make_unique<phonesimtest::ChildProcess>(argv, std::vector<std::string>{}, false);
  EXPECT_TRUE(peer->Started());
  return peer;
}

// Writer processes append to a small stream that only the test process
// empties: each writer first meets the full stream (7) before the reader
// starts, then retries until every record is in.
void RunStreamWriters(int writers, int records) {
  constexpr std::uint32_t kSmallStream = 256;
  SharedStream reader(u"Writers", kSmallStream);
  ASSERT_TRUE(reader.IsValid());
  std::vector<std::unique_ptr<phonesimtest::ChildProcess>> children;
  for (int w = 1; w <= writers; ++w)
    children.push_back(StartStreamPeer({"write", "Writers", std::to_string(w), std::to_string(records)}));
  for (auto& child : children) ASSERT_EQ(child->ReadLine(30000), "full") << "every writer meets the full stream";
  std::string pending;
  std::map<int, int> nextSeq;
  const int total = writers * records;
  int received = 0;
  while (received < total) {
    void* data = nullptr;
    unsigned length = 0;
    ASSERT_EQ(reader.Read_NF(&data, &length), 0);
    if (!data) {
      ::usleep(100);
      continue;
    }
    pending.append(static_cast<const char*>(data), length);
    delete[] static_cast<unsigned char*>(data);
    ASSERT_TRUE(TakeStreamRecords(pending, nextSeq));
    received = 0;
    for (const auto& [w, next] : nextSeq) received += next;
  }
  for (auto& child : children) {
    EXPECT_EQ(child->ReadLine(30000), "done");
    EXPECT_EQ(child->Wait(30000), 0);
  }
  for (int w = 1; w <= writers; ++w) EXPECT_EQ(nextSeq[w], records) << w;
  EXPECT_EQ(DrainSharedStream(reader), "");
}

TEST_F(SharedStreamTest, RecordsOfTwoThenFourWriterProcessesArriveWholeAndInOrder) {
  for (const int writers : {2, 4}) {
    SCOPED_TRACE(writers);
    RunStreamWriters(writers, 1500);
  }
}

// The reader in another process: what the test wrote, the peer takes and
// empties; the test sees it empty afterwards.
TEST_F(SharedStreamTest, AReaderInAnotherProcessEmptiesTheStream) {
  SharedStream stream(u"ChildReads", 1024);
  ASSERT_EQ(stream.Write("from", 4), 0);
  ASSERT_EQ(stream.Write(" parent", 7), 0);
  auto peer = StartStreamPeer({"read", "ChildReads"});
  EXPECT_EQ(peer->ReadLine(30000), "66726f6d20706172656e74 0");
  EXPECT_EQ(peer->Wait(30000), 0);
  EXPECT_EQ(DrainSharedStream(stream), "");
}

// The region lives while any process maps it: the test's object going does
// not take the region from the peer, and a new object finds the peer's
// records. Once the last user leaves, the region and its file are gone.
TEST_F(SharedStreamTest, TheRegionLivesUntilItsLastUserLeaves) {
  auto first = std::make_unique<SharedStream>(u"Lifetime", 128);
  ASSERT_TRUE(first->IsValid());
  const fs::path file = RegionFile(u"Lifetime");
  auto peer = StartStreamPeer({"hold", "Lifetime", "child"});
  ASSERT_EQ(peer->ReadLine(30000), "written");
  first.reset();
  EXPECT_TRUE(fs::exists(file));
  {
    SharedStream again(u"Lifetime", 128);
    EXPECT_EQ(DrainSharedStream(again), "child");
    ASSERT_EQ(again.Write("left", 4), 0);
  }
  EXPECT_TRUE(fs::exists(file)) << "the peer still holds it";
  peer->Write("quit\n");
  EXPECT_EQ(peer->Wait(30000), 0);
  EXPECT_FALSE(fs::exists(file));
  SharedStream fresh(u"Lifetime", 128);
  EXPECT_EQ(DrainSharedStream(fresh), "") << "a new region, not the old records";
}

TEST_F(SharedStreamTest, TheRegionFileIsPrivateToTheUser) {
  SharedStream stream(u"Private", 128);
  const fs::path file = RegionFile(u"Private");
  const auto fileMode = fs::status(file).permissions() & fs::perms::all;
  EXPECT_EQ(fileMode, fs::perms::owner_read | fs::perms::owner_write);
  const auto folderMode = fs::status(file.parent_path()).permissions() & fs::perms::all;
  EXPECT_EQ(folderMode, fs::perms::owner_all);
}

}  // namespace
