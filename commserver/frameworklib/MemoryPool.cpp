/*
 * Hands out runs of whole blocks from one region, and splits and merges them through the per-block
 * records kept in that region. The constructors check the region and then call Attach, which sets
 * the three pointers; after a refusal these stay null and the handle methods answer 0, false or
 * null. NewHandle takes a run off the free list and gives its tail back, and DisposeHandle joins a
 * run with its free neighbours. Tag 0 marks a free run, and the tag decides the unit of a record's
 * size: blocks while free, bytes including the guards while allocated.
 */
#include "commserver/frameworklib/MemoryPool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/Log.h"
#include "platform/clock/Clock.h"

namespace System::RPC {

namespace {

constexpr char kPoolBeginSign[4] = {'B', 'e', 'g', '<'};
constexpr char kPoolEndSign[4] = {'>', 'E', 'n', 'd'};
constexpr std::uint32_t kPoolGuardBytes = 8;

// Assert gets true for a condition that failed, hence the inverted test here. The checks report
// only, so callers must themselves avoid the step that would follow a bad index.
void PoolAssert(bool holds, const char* text, int line) {
  if (!holds) Diagnostics::CDebug::Assert(true, text, __FILE__, line);
}

}  // namespace

std::uint64_t MemoryPool::CalculateSize(std::uint16_t blockSize, std::uint16_t blockCount) {
  // 64-byte blocks, 100 of them: (64 + 12) * 100 + 28 = 7628. The largest arguments give
  // 4295622673, which no longer fits 32 bits, so the sum is formed in 64.
  return (std::uint64_t{blockSize} + sizeof(HandleRec)) * blockCount + sizeof(Header);
}

MemoryPool::MemoryPool(std::uint16_t blockSize, std::uint16_t blockCount, void* region, std::size_t regionSize) {
  const std::uint64_t size = CalculateSize(blockSize, blockCount);
  // A block size of 0 is refused because NewHandle and RunBlocks divide by it.
  if (!region || blockSize == 0 || size > regionSize || size > std::numeric_limits<std::uint32_t>::max()) {
    PoolAssert(false, "CalculateSize(blockSize, blockCount) <= regionSize", __LINE__);
    return;
  }
  auto* header = static_cast<Header*>(region);
  header->signature = kSignature;
  header->len = static_cast<std::uint32_t>(size);
  header->blockSize = blockSize;
  header->blockCount = blockCount;
  const auto tick = static_cast<std::uint16_t>(plat::TickCount() & 0xFFFF);
  // Tag 0 means free, so the first tag handed out must not be 0 even when the low 16 bits of the
  // tick count are.
  header->nextTag = tick == 0 ? 1 : tick;
  header->filler = 0;
  header->usedSize = 0;
  header->handleCount = 0;
  Attach(region);
  for (std::uint32_t i = 0; i < blockCount; ++i) m_Hdls[i] = HandleRec{0, 0, 0, kNone, kNone};
  if (blockCount == 0) {
    header->firstFree = header->lastFree = kNone;
    header->freeSize = 0;
    header->freeCount = 0;
    return;
  }
  m_Hdls[0].size = blockCount;
  header->firstFree = header->lastFree = 0;
  header->freeSize = blockCount;
  header->freeCount = 1;
}

MemoryPool::MemoryPool(void* region, std::size_t regionSize) {
  if (!region || regionSize < sizeof(Header)) {
    PoolAssert(false, "regionSize >= sizeof(Header)", __LINE__);
    return;
  }
  const auto* header = static_cast<const Header*>(region);
  const bool signature = header->signature == kSignature;
  const bool length = header->len == CalculateSize(header->blockSize, header->blockCount);
  PoolAssert(signature, "m_Header->signature == kSignature", __LINE__);
  PoolAssert(length, "m_Header->len == CalculateSize(m_Header->blockSize, m_Header->blockCount)", __LINE__);
  // A header that does not describe this region is never used: its block
  // count would lead past the region's end.
  if (!signature || !length || header->len > regionSize || header->blockSize == 0) return;
  Attach(region);
}

void MemoryPool::Attach(void* region) {
  // The blocks start after the last record, so blockCount must already be in the header when this
  // runs.
  m_Header = static_cast<Header*>(region);
  m_Hdls = reinterpret_cast<HandleRec*>(static_cast<unsigned char*>(region) + sizeof(Header));
  m_Data = reinterpret_cast<unsigned char*>(m_Hdls + m_Header->blockCount);
}

MemoryPool::~MemoryPool() {
  // The count lives in the region, so it covers handles taken through any object attached to it.
  // The region itself is left as it is.
  if (!m_Header || m_Header->handleCount == 0) return;
  char message[96];
  std::snprintf(message, sizeof message, "MemoryPool destroyed with %i blocks still allocated",
                static_cast<int>(m_Header->handleCount));
  Diagnostics::FLog::Put(2, 1, "RPC", "-", message);
}

// With 64-byte blocks, a 100-byte payload has size 108 and gives (108 + 63) / 64 = 2 blocks.
std::uint32_t MemoryPool::RunBlocks(std::uint16_t idx) const {
  const HandleRec& rec = m_Hdls[idx];
  if (rec.tag == 0) return rec.size;
  return static_cast<std::uint32_t>((std::uint64_t{rec.size} + m_Header->blockSize - 1) / m_Header->blockSize);
}

void MemoryPool::SetFirst(std::uint16_t from, std::uint32_t count, std::uint16_t first) {
  const std::uint32_t end = std::min<std::uint32_t>(std::uint32_t{from} + count, m_Header->blockCount);
  for (std::uint32_t i = from; i < end; ++i) m_Hdls[i].first = first;
}

// The run's size must still be its count of blocks, because it is subtracted from freeSize.
// Callers therefore unlink before they overwrite the size.
void MemoryPool::UnlinkFree(std::uint16_t iIndex) {
  Header* h = m_Header;
  HandleRec& rec = m_Hdls[iIndex];
  PoolAssert(h->freeCount > 0, "m_Header->freeCount > 0", __LINE__);
  PoolAssert(h->freeSize >= rec.size, "m_Header->freeSize >= m_Hdls[iIndex].size", __LINE__);
  if (rec.prevFree != kNone) {
    const bool inside = rec.prevFree < h->blockCount;
    PoolAssert(inside, "m_Hdls[iIndex].prevFree < m_Header->blockCount", __LINE__);
    if (inside) {
      PoolAssert(m_Hdls[rec.prevFree].nextFree == iIndex, "m_Hdls[m_Hdls[iIndex].prevFree].nextFree == iIndex",
                 __LINE__);
      m_Hdls[rec.prevFree].nextFree = rec.nextFree;
    }
  } else {
    PoolAssert(h->firstFree == iIndex, "m_Header->firstFree == iIndex", __LINE__);
    h->firstFree = rec.nextFree;
  }
  if (rec.nextFree != kNone) {
    const bool inside = rec.nextFree < h->blockCount;
    PoolAssert(inside, "m_Hdls[iIndex].nextFree < m_Header->blockCount", __LINE__);
    if (inside) {
      PoolAssert(m_Hdls[rec.nextFree].prevFree == iIndex, "m_Hdls[m_Hdls[iIndex].nextFree].prevFree == iIndex",
                 __LINE__);
      m_Hdls[rec.nextFree].prevFree = rec.prevFree;
    }
  } else {
    PoolAssert(h->lastFree == iIndex, "m_Header->lastFree == iIndex", __LINE__);
    h->lastFree = rec.prevFree;
  }
  rec.nextFree = rec.prevFree = kNone;
  if (h->freeCount > 0) --h->freeCount;
  // Stops at 0, since a damaged count would otherwise wrap to a huge number of free blocks.
  h->freeSize = static_cast<std::uint16_t>(h->freeSize >= rec.size ? h->freeSize - rec.size : 0);
}

// The caller must have set tag 0 and the size in blocks beforehand.
void MemoryPool::PushFree(std::uint16_t idx) {
  Header* h = m_Header;
  m_Hdls[idx].prevFree = kNone;
  m_Hdls[idx].nextFree = h->firstFree;
  // In an empty list firstFree is kNone (0xFFFF), which is not below any 16-bit block count, so
  // the run becomes the last one as well.
  if (h->firstFree < h->blockCount) m_Hdls[h->firstFree].prevFree = idx;
  else h->lastFree = idx;
  h->firstFree = idx;
  ++h->freeCount;
  h->freeSize = static_cast<std::uint16_t>(h->freeSize + m_Hdls[idx].size);
}

std::uint32_t MemoryPool::NewHandle(std::uint32_t bytes) {
  if (!m_Header) return 0;
  Header* h = m_Header;
  // Rounds up in 64 bits, so a request close to 4 GB cannot wrap to a small one. 100 bytes in
  // 64-byte blocks need (100 + 8 + 63) / 64 = 2.
  const std::uint64_t needed64 = (std::uint64_t{bytes} + kPoolGuardBytes + h->blockSize - 1) / h->blockSize;
  if (h->firstFree == kNone || needed64 > h->blockCount) return 0;
  const auto needed = static_cast<std::uint32_t>(needed64);
  std::uint16_t best = kNone;
  // Never more steps than there are blocks, whatever the links say.
  std::uint32_t steps = 0;
  for (std::uint16_t idx = h->firstFree; idx != kNone && steps <= h->blockCount; ++steps) {
    if (idx >= h->blockCount) {
      PoolAssert(false, "m_Hdls[iIndex].nextFree < m_Header->blockCount", __LINE__);
      break;
    }
    const std::uint32_t length = m_Hdls[idx].size;
    // Among runs of equal length the one met first stays. For 2 blocks and free runs of 5, 3 and
    // 2, best moves along to the run of 2 and the search ends there.
    if (length >= needed && (best == kNone || length < m_Hdls[best].size)) best = idx;
    if (length == needed) break;
    idx = m_Hdls[idx].nextFree;
  }
  if (best == kNone || std::uint32_t{best} + m_Hdls[best].size > h->blockCount) return 0;
  const std::uint32_t runLength = m_Hdls[best].size;
  ++h->handleCount;
  h->usedSize = static_cast<std::uint16_t>(h->usedSize + needed);
  UnlinkFree(best);
  if (runLength > needed) {
    // A run of 10 at block 4 with 3 needed leaves a tail of 7 at block 7. The tail's blocks must
    // name it as their first, because DisposeHandle finds the run before a block through that
    // field.
    const auto tail = static_cast<std::uint16_t>(best + needed);
    SetFirst(tail, runLength - needed, tail);
    m_Hdls[tail].tag = 0;
    m_Hdls[tail].size = runLength - needed;
    PushFree(tail);
  }
  HandleRec& rec = m_Hdls[best];
  rec.size = bytes + kPoolGuardBytes;
  rec.tag = h->nextTag;
  h->nextTag = static_cast<std::uint16_t>(h->nextTag + 1);
  // Skips 0 when the 16-bit tag wraps, as a run with tag 0 would count as free.
  if (h->nextTag == 0) h->nextTag = 1;
  unsigned char* run = m_Data + std::size_t{best} * h->blockSize;
  std::memcpy(run, kPoolBeginSign, 4);
  // The end sign follows the payload directly, not the last block, so even a one-byte overrun
  // changes it.
  std::memcpy(run + 4 + bytes, kPoolEndSign, 4);
  // Tag 5 and block 3 give 0x00050003. As the tag is not 0, a handle cannot be mistaken for the
  // failure value 0.
  return (std::uint32_t{rec.tag} << 16) | best;
}

bool MemoryPool::CheckHandle(std::uint32_t handle) const {
  if (!m_Header || handle == 0) return false;
  const auto idx = static_cast<std::uint16_t>(handle & 0xFFFF);
  const auto tag = static_cast<std::uint16_t>(handle >> 16);
  if (tag == 0 || idx >= m_Header->blockCount) return false;
  const HandleRec& rec = m_Hdls[idx];
  // The first test rejects an index inside a run, the tag test a handle from an earlier use of the
  // block, and the size test keeps HandleSize from going below 0.
  if (rec.first != idx || rec.tag != tag || rec.size < kPoolGuardBytes) return false;
  // A size that would reach past the last block is not a run of this pool.
  return std::uint64_t{idx} * m_Header->blockSize + rec.size <= std::uint64_t{m_Header->blockSize} * m_Header->blockCount;
}

std::uint32_t MemoryPool::HandleSize(std::uint32_t handle) const {
  return CheckHandle(handle) ? m_Hdls[handle & 0xFFFF].size - kPoolGuardBytes : 0;
}

void* MemoryPool::HandleData(std::uint32_t handle) const {
  return CheckHandle(handle) ? m_Data + std::size_t{handle & 0xFFFF} * m_Header->blockSize + 4 : nullptr;
}

void MemoryPool::DisposeHandle(std::uint32_t handle) {
  if (!CheckHandle(handle)) return;
  Header* h = m_Header;
  const auto idx = static_cast<std::uint16_t>(handle & 0xFFFF);
  HandleRec& rec = m_Hdls[idx];
  const unsigned char* run = m_Data + std::size_t{idx} * h->blockSize;
  // Damaged guards are reported, but the run is still freed.
  PoolAssert(std::memcmp(run, kPoolBeginSign, 4) == 0, "memcmp(m_Data + idx * m_Header->blockSize, kBeginSign, 4) == 0",
             __LINE__);
  PoolAssert(std::memcmp(run + rec.size - 4, kPoolEndSign, 4) == 0,
             "memcmp(m_Data + idx * m_Header->blockSize + m_Hdls[idx].size - 4, kEndSign, 4) == 0", __LINE__);
  // Must come before the tag is cleared, since RunBlocks would then take the size in bytes for a
  // count of blocks.
  std::uint32_t count = RunBlocks(idx);
  if (h->handleCount > 0) --h->handleCount;
  h->usedSize = static_cast<std::uint16_t>(h->usedSize >= count ? h->usedSize - count : 0);
  rec.tag = 0;

  const std::uint32_t next = std::uint32_t{idx} + count;
  // Merging example: freeing blocks 3 and 4 between free runs 0 to 2 and 5 to 9 first absorbs 5
  // blocks (count 7), then extends the run at 0 from 3 to 10.
  if (next < h->blockCount && m_Hdls[next].tag == 0 && m_Hdls[next].first == next) {
    const std::uint32_t absorbed = std::min<std::uint32_t>(m_Hdls[next].size, h->blockCount - next);
    UnlinkFree(static_cast<std::uint16_t>(next));
    SetFirst(static_cast<std::uint16_t>(next), absorbed, idx);
    count += absorbed;
  }
  if (idx > 0) {
    const std::uint16_t head = m_Hdls[idx - 1].first;
    if (head < idx && m_Hdls[head].tag == 0 && m_Hdls[head].first == head) {
      m_Hdls[head].size += count;
      // The run in front keeps its place in the list, so only the totals change. Blocks absorbed
      // from behind were taken off freeSize by UnlinkFree and are added again here as part of
      // count.
      h->freeSize = static_cast<std::uint16_t>(h->freeSize + count);
      SetFirst(idx, count, head);
      return;
    }
  }
  // From here the size counts blocks, as PushFree expects.
  rec.size = count;
  SetFirst(idx, count, idx);
  PushFree(idx);
}

void MemoryPool::DoForEach(ForEachProc proc, void* context) {
  if (!m_Header || !proc) return;
  for (std::uint32_t idx = 0; idx < m_Header->blockCount;) {
    if (m_Hdls[idx].first != idx) {
      PoolAssert(false, "m_Hdls[idx].first == idx", __LINE__);
      return;
    }
    const std::uint32_t length = RunBlocks(static_cast<std::uint16_t>(idx));
    const HandleRec& rec = m_Hdls[idx];
    if (rec.tag != 0) proc(this, (std::uint32_t{rec.tag} << 16) | idx, context);
    // Steps from run to run; a length of 0 still moves on one block, so the walk always ends.
    idx += length == 0 ? 1 : length;
  }
}

}  // namespace System::RPC
