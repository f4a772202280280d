// The block pool: sizes, allocation (smallest fitting run, tails kept free),
// coalescing of freed runs, stale handles, guards and broken headers. After
// every step the pool's own bookkeeping is checked against its records.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "commserver/frameworklib/MemoryPool.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"

namespace {

using System::RPC::MemoryPool;
using FreeRuns = std::vector<std::pair<unsigned, unsigned>>;  // (first block, length), by block

// A region of its own for one pool.
struct PoolRegion {
  // bytes is declared before pool, so the buffer exists when the pool formats it and is released
  // only after the pool's destructor has run. Swapping the two members would break both.
  PoolRegion(std::uint16_t blockSize, std::uint16_t blockCount)
      : bytes(MemoryPool::CalculateSize(blockSize, blockCount)), pool(blockSize, blockCount, bytes.data(), bytes.size()) {}
  std::vector<unsigned char> bytes;
  MemoryPool pool;
};

// The free runs as the records say, checking that the free list, the
// counters and the run heads all agree.
FreeRuns CheckedFreeRuns(const MemoryPool& pool) {
  // The checks below are EXPECTs because gtest's ASSERT macros return without a value, which a
  // function returning FreeRuns does not allow.
  const MemoryPool::Header& h = *pool.m_Header;
  FreeRuns runs;
  unsigned usedBlocks = 0;
  unsigned handles = 0;
  // The walk goes from run head to run head. Each step adds the run's length, so it lands on the
  // next head only if the lengths in the records are right.
  for (unsigned idx = 0; idx < h.blockCount;) {
    const MemoryPool::HandleRec& rec = pool.m_Hdls[idx];
    EXPECT_EQ(rec.first, idx) << "run head";
    // A free run stores its size in blocks, an allocated one in bytes with both four-byte guards
    // included. A request for 249 bytes from 256-byte blocks has size 257, and (257 + 255) / 256
    // gives 2 blocks.
    const unsigned length = rec.tag == 0 ? rec.size : (rec.size + h.blockSize - 1) / h.blockSize;
    EXPECT_GT(length, 0u);
    // A length of zero would leave idx where it is and loop forever.
    if (length == 0) break;
    // Every block of a run names the run's head, whether the run is free or allocated.
    for (unsigned i = idx; i < idx + length && i < h.blockCount; ++i) EXPECT_EQ(pool.m_Hdls[i].first, idx) << i;
    if (rec.tag == 0) {
      runs.emplace_back(idx, length);
    } else {
      usedBlocks += length;
      ++handles;
    }
    idx += length;
  }
  FreeRuns listed;
  unsigned previous = MemoryPool::kNone;
  // The bound on listed.size() ends the walk if a damaged list runs in a circle.
  for (unsigned idx = h.firstFree; idx != MemoryPool::kNone && listed.size() <= h.blockCount;
       idx = pool.m_Hdls[idx].nextFree) {
    // The back link must name the entry just visited; for the first entry that is kNone.
    EXPECT_EQ(pool.m_Hdls[idx].prevFree, previous);
    listed.emplace_back(idx, pool.m_Hdls[idx].size);
    previous = idx;
  }
  // With an empty list previous is still kNone, so lastFree must be kNone too.
  EXPECT_EQ(h.lastFree, previous);
  // The free list need not be in block order, while runs was collected in that order, so it is
  // sorted before comparing.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, runs) << "the free list holds exactly the free runs";
  unsigned freeBlocks = 0;
  for (const auto& run : runs) freeBlocks += run.second;
  // freeSize and usedSize count blocks, whereas freeCount and handleCount count runs.
  EXPECT_EQ(h.freeSize, freeBlocks);
  EXPECT_EQ(h.freeCount, runs.size());
  EXPECT_EQ(h.usedSize, usedBlocks);
  EXPECT_EQ(h.handleCount, handles);
  return runs;
}

class MemoryPoolTest : public kvfrmkltest::FrameworkTest {
 protected:
  // Looks for a logged line that begins with the failed condition followed by " (". What comes
  // after the parenthesis is not compared.
  bool Reported(const std::string& text) {
    for (const std::string& line : log().Texts())
      if (line.rfind(text + " (", 0) == 0) return true;
    return false;
  }
};

TEST_F(MemoryPoolTest, SizesAreComputedInSixtyFourBits) {
  // Each block costs its own size plus a 12-byte record, and the header adds 28: (256 + 12) * 4096
  // + 28 = 1,097,756.
  EXPECT_EQ(MemoryPool::CalculateSize(256, 4096), 1'097'756u);
  EXPECT_EQ(MemoryPool::CalculateSize(0, 0), 28u);
  // The sum is 4,295,622,673, just past the 32-bit limit. Cut to 32 bits it would read 655,377 and
  // look like a small pool.
  EXPECT_EQ(MemoryPool::CalculateSize(65535, 65535), 65547ull * 65535 + 28);
  // A pool that would pass 32 bits is never formatted.
  unsigned char small[64] = {};
  // The stated region size is far more than the pool needs, so a short region cannot be the ground
  // for refusal. The array really has 64 bytes, so the constructor must refuse before it writes.
  MemoryPool huge(65535, 65535, small, std::size_t{1} << 40);
  EXPECT_FALSE(huge.IsUsable());
  EXPECT_EQ(huge.NewHandle(1), 0u);
  // Four blocks of 256 need 268 * 4 + 28 = 1100 bytes, and only 64 are offered.
  MemoryPool tooSmall(256, 4, small, sizeof small);
  EXPECT_FALSE(tooSmall.IsUsable());
  EXPECT_EQ(small[0], 0) << "nothing written";
}

TEST_F(MemoryPoolTest, AFreshPoolIsOneFreeRun) {
  PoolRegion region(256, 8);
  const MemoryPool::Header& h = *region.pool.m_Header;
  EXPECT_EQ(h.signature, MemoryPool::kSignature);
  EXPECT_EQ(h.len, (256u + 12) * 8 + 28);
  // Tag 0 marks a free run, so it must not be the next one handed out.
  EXPECT_NE(h.nextTag, 0);
  EXPECT_EQ(h.filler, 0);
  EXPECT_EQ(CheckedFreeRuns(region.pool), (FreeRuns{{0, 8}}));
  // Without blocks there is no record to put on the free list, yet the header is still written and
  // can be read.
  PoolRegion empty(256, 0);
  EXPECT_EQ(empty.pool.m_Header->firstFree, MemoryPool::kNone);
  EXPECT_EQ(empty.pool.NewHandle(1), 0u);
}

// How many blocks a request takes, and what is left free.
TEST_F(MemoryPoolTest, RequestsTakeWholeBlocksForPayloadAndGuards) {
  struct PoolSizeCase {
    std::uint32_t bytes;
    bool granted;
    FreeRuns left;
  };
  // The guards add 8 bytes to each request: 248 fills one block exactly, 249 needs two, 1016 fills
  // all four and 1017 would need a fifth. Adding 8 to 0xFFFFFFFF in 32 bits would wrap to 7 and
  // wrongly fit in one block.
  const PoolSizeCase cases[] = {
      {0, true, {{1, 3}}},      {248, true, {{1, 3}}},    {249, true, {{2, 2}}},
      {1016, true, {}},         {1017, false, {{0, 4}}},  {0xFFFFFFFFu, false, {{0, 4}}},
  };
  for (const PoolSizeCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    PoolRegion region(256, 4);
    const std::uint32_t handle = region.pool.NewHandle(c.bytes);
    EXPECT_EQ(handle != 0, c.granted);
    EXPECT_EQ(CheckedFreeRuns(region.pool), c.left);
    if (!handle) continue;
    // The low half of a handle is the head block, here 0 because the pool was fresh. The high half
    // is the tag.
    EXPECT_EQ(handle & 0xFFFF, 0u);
    EXPECT_EQ(region.pool.HandleSize(handle), c.bytes);
    auto* data = static_cast<unsigned char*>(region.pool.HandleData(handle));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data - 4, "Beg<", 4), 0);
    // The end guard follows the requested bytes directly, not the end of the block. For a request
    // of 0 it stands at data itself.
    EXPECT_EQ(std::memcmp(data + c.bytes, ">End", 4), 0);
  }
}

// Runs freed in different orders join their free neighbours.
TEST_F(MemoryPoolTest, FreedRunsJoinTheirFreeNeighbours) {
  struct CoalesceCase {
    const char* label;
    std::vector<int> frees;  // indexes into the three one-block handles
    FreeRuns left;
  };
  // Before the frees, blocks 0 to 2 are allocated and 3 to 7 form the free tail. In the last case
  // freeing 0 leaves {0,1}, freeing 2 gives {2,6}, and freeing 1 joins both sides into {0,8}.
  const CoalesceCase cases[] = {
      {"second then first", {1, 0}, {{0, 2}, {3, 5}}},
      {"first then second", {0, 1}, {{0, 2}, {3, 5}}},
      {"second then third", {1, 2}, {{1, 7}}},
      {"third alone joins the tail", {2}, {{2, 6}}},
      {"first alone", {0}, {{0, 1}, {3, 5}}},
      {"all, middle first", {1, 0, 2}, {{0, 8}}},
      {"all, ends first", {0, 2, 1}, {{0, 8}}},
  };
  for (const CoalesceCase& c : cases) {
    SCOPED_TRACE(c.label);
    PoolRegion region(256, 8);
    std::uint32_t handles[3];
    for (std::uint32_t& h : handles) h = region.pool.NewHandle(10);
    // The indexes in frees also serve as block numbers, which holds only if the handles were given
    // out in ascending order.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(handles[i] & 0xFFFF, static_cast<unsigned>(i));
    for (int f : c.frees) region.pool.DisposeHandle(handles[f]);
    EXPECT_EQ(CheckedFreeRuns(region.pool), c.left);
  }
}

TEST_F(MemoryPoolTest, TheSmallestFittingRunIsTakenAndAnExactFitEndsTheSearch) {
  // With blocks of 100 bytes, 292 + 8 fills exactly three blocks, and each request for 1 byte
  // takes one.
  PoolRegion region(100, 10);
  // Runs: [0..2] taken, [3] taken, [4] taken, [5..9] tail; free 0..2 and 4.
  const std::uint32_t three = region.pool.NewHandle(292);
  // keepA and keepB stay allocated as separators. Without them the freed runs would join each
  // other and the tail, leaving a single run to choose from.
  const std::uint32_t keepA = region.pool.NewHandle(1);
  const std::uint32_t one = region.pool.NewHandle(1);
  const std::uint32_t keepB = region.pool.NewHandle(1);
  region.pool.DisposeHandle(three);
  region.pool.DisposeHandle(one);
  ASSERT_EQ(CheckedFreeRuns(region.pool), (FreeRuns{{0, 3}, {4, 1}, {6, 4}}));
  // 50 + 8 bytes need one block. All three free runs could hold it, and the one at block 4 fits
  // exactly.
  EXPECT_EQ(region.pool.NewHandle(50) & 0xFFFF, 4u) << "the one-block run";
  // 150 + 8 bytes need two blocks. The run of three is smaller than the run of four, so it is
  // split: its front is taken and block 2 stays free.
  EXPECT_EQ(region.pool.NewHandle(150) & 0xFFFF, 0u) << "two blocks from the three-block run";
  EXPECT_EQ(CheckedFreeRuns(region.pool), (FreeRuns{{2, 1}, {6, 4}}));
  (void)keepA;
  (void)keepB;
}

TEST_F(MemoryPoolTest, StaleAndForeignHandlesAreInvalidAndIgnored) {
  PoolRegion region(256, 8);
  const std::uint32_t first = region.pool.NewHandle(10);
  const std::uint32_t second = region.pool.NewHandle(300);
  region.pool.DisposeHandle(first);
  // Block 0 is a run of one and fits exactly, so it is preferred to the five-block tail. That
  // gives the old handle's block a new owner.
  const std::uint32_t reused = region.pool.NewHandle(10);
  ASSERT_EQ(reused & 0xFFFF, first & 0xFFFF) << "same block, new tag";
  ASSERT_NE(reused, first);
  // A copy of the whole region, so the comparison after the loop covers the header, the records,
  // the guards and the payload.
  const std::vector<unsigned char> before = region.bytes;
  // second occupies blocks 1 and 2, since 300 + 8 bytes exceed one block. Each entry spoils either
  // the tag or the block number of a handle.
  const std::uint32_t stale[] = {
      first,                            // freed and given out again
      0,                                // never a handle
      (second & 0xFFFF0000u) | 2,       // the second block of a run, not its head
      (second & 0xFFFF0000u) | 100,     // past the last block
      second & 0xFFFF,                  // tag 0
      ((second >> 16) + 7) << 16 | 1,   // another tag
  };
  for (const std::uint32_t h : stale) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(region.pool.IsValidHandle(h));
    EXPECT_EQ(region.pool.HandleData(h), nullptr);
    // A size of 0 alone does not prove a handle invalid, because a granted request for 0 bytes
    // reports the same.
    EXPECT_EQ(region.pool.HandleSize(h), 0u);
    region.pool.DisposeHandle(h);
  }
  EXPECT_EQ(region.bytes, before) << "nothing changed";
  EXPECT_TRUE(region.pool.IsValidHandle(reused));
  EXPECT_TRUE(region.pool.CheckHandle(second));
}

TEST_F(MemoryPoolTest, TagsSkipZero) {
  PoolRegion region(64, 4);
  // The counter is set to its last 16-bit value. The step after it would be 0, the mark of a free
  // run, so the second handle must carry tag 1.
  region.pool.m_Header->nextTag = 0xFFFF;
  EXPECT_EQ(region.pool.NewHandle(1) >> 16, 0xFFFFu);
  EXPECT_EQ(region.pool.NewHandle(1) >> 16, 1u);
}

TEST_F(MemoryPoolTest, OverwrittenGuardsAreReportedAndTheRunStillFreed) {
  PoolRegion region(64, 4);
  const std::uint32_t h = region.pool.NewHandle(20);
  auto* data = static_cast<unsigned char*>(region.pool.HandleData(h));
  // The guards lie at data - 4 and data + 20. Thirty bytes from data - 4 reach data + 25, which
  // covers both but stays inside the 64-byte block.
  std::memset(data - 4, 'x', 30);  // over both guards
  region.pool.DisposeHandle(h);
  EXPECT_TRUE(Reported("memcmp(m_Data + idx * m_Header->blockSize, kBeginSign, 4) == 0"));
  EXPECT_TRUE(Reported("memcmp(m_Data + idx * m_Header->blockSize + m_Hdls[idx].size - 4, kEndSign, 4) == 0"));
  // Damaged guards do not keep the run allocated: it is freed and joins the tail.
  EXPECT_EQ(CheckedFreeRuns(region.pool), (FreeRuns{{0, 4}}));
}

TEST_F(MemoryPoolTest, AttachingChecksTheHeaderAgainstTheRegion) {
  PoolRegion region(256, 8);
  const std::uint32_t h = region.pool.NewHandle(5);
  std::memcpy(region.pool.HandleData(h), "hello", 5);
  // This constructor takes only the region and reads the block size and count from the header. It
  // must not format anew, or the handle made through the first pool would be lost.
  MemoryPool attached(region.bytes.data(), region.bytes.size());
  ASSERT_TRUE(attached.IsUsable());
  EXPECT_EQ(std::string(static_cast<const char*>(attached.HandleData(h)), 5), "hello");

  // A regionSize of 0 stands for the full size of the copy, and a null report means that the log
  // is not checked for that case.
  struct BrokenPoolCase {
    const char* label;
    void (*spoil)(MemoryPool::Header&);
    std::size_t regionSize;
    const char* report;
  };
  const BrokenPoolCase cases[] = {
      {"signature", [](MemoryPool::Header& hd) { hd.signature = 0; }, 0, "m_Header->signature == kSignature"},
      {"block count grown", [](MemoryPool::Header& hd) { hd.blockCount = 60000; }, 0,
       "m_Header->len == CalculateSize(m_Header->blockSize, m_Header->blockCount)"},
      {"a consistent header larger than the region",
       [](MemoryPool::Header& hd) {
         // len is computed again to match the ninth block, so the header agrees with itself. Only
         // the region gives it away: 268 * 9 + 28 = 2440 bytes are claimed and 2172 exist.
         hd.blockCount = 9;
         hd.len = static_cast<std::uint32_t>(MemoryPool::CalculateSize(hd.blockSize, 9));
       },
       0, nullptr},
      {"a region shorter than a header", [](MemoryPool::Header&) {}, 10, "regionSize >= sizeof(Header)"},
  };
  for (const BrokenPoolCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Otherwise a report from an earlier case could satisfy this one.
    log().Clear();
    // Each case spoils a fresh copy, so damage does not add up and the original stays attached and
    // intact.
    std::vector<unsigned char> copy = region.bytes;
    c.spoil(*reinterpret_cast<MemoryPool::Header*>(copy.data()));
    MemoryPool broken(copy.data(), c.regionSize ? c.regionSize : copy.size());
    EXPECT_FALSE(broken.IsUsable());
    EXPECT_EQ(broken.NewHandle(1), 0u);
    EXPECT_EQ(broken.HandleData(h), nullptr);
    if (c.report) EXPECT_TRUE(Reported(c.report));
  }
}

TEST_F(MemoryPoolTest, ForEachVisitsAllocatedRunsInBlockOrder) {
  PoolRegion region(64, 16);
  std::vector<std::uint32_t> made;
  // With their guards the requests take 1, 2, 1 and 4 blocks, so the heads are 0, 1, 3 and 4.
  for (std::uint32_t bytes : {10u, 100u, 5u, 200u}) made.push_back(region.pool.NewHandle(bytes));
  // This leaves a free run between allocated ones, which the visit has to step over.
  region.pool.DisposeHandle(made[2]);
  std::vector<std::uint32_t> seen;
  // The lambda captures nothing so that it can serve as a plain function; the vector travels
  // through the context pointer.
  region.pool.DoForEach([](MemoryPool*, std::uint32_t handle, void* context) {
    static_cast<std::vector<std::uint32_t>*>(context)->push_back(handle);
  }, &seen);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{made[0], made[1], made[3]}));
}

TEST_F(MemoryPoolTest, DestroyingAPoolWithHandlesLeftSaysHowMany) {
  {
    // The inner braces end the region's life, so the destructor has logged its message before the
    // log is read.
    PoolRegion region(64, 8);
    (void)region.pool.NewHandle(1);
    (void)region.pool.NewHandle(1);
  }
  EXPECT_EQ(log().Count("MemoryPool destroyed with 2 blocks still allocated"), 1);
  {
    PoolRegion region(64, 8);
    region.pool.DisposeHandle(region.pool.NewHandle(1));
  }
  // The count is still 1, so the pool that got its handle back did not add this message.
  EXPECT_EQ(log().Count("MemoryPool destroyed with 2 blocks still allocated"), 1);
}

}  // namespace
