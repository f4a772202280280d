#pragma once
// MemoryPool: a pool of fixed-size blocks inside a caller's region (the RPC
// channel keeps one in a shared region, so every process attached to it
// allocates and frees in the same pool). Runs of whole blocks are handed
// out as 32-bit handles: the reference tag in the high 16 bits, the index
// of the run's first block in the low 16 bits; a handle whose run was
// freed, or freed and given out again under a new tag, is invalid.
//
// Region layout, little-endian: a 28-byte header (signature 0xC5F708A3,
// total length, block size, block count, next tag, lock owner mark, first
// and last free run, free and used blocks, free runs, handles), one 12-byte
// record per block (first block of its run, tag, size, next and previous
// free run), then the blocks. An allocated run holds "Beg<", the payload and
// ">End". Free runs are a doubly linked list; the smallest fitting run is
// taken (the first exact fit ends the search), a longer run's tail stays
// free; a freed run joins the free runs beside it.
//
// Safety: the pool never reads or writes outside its region. The formatting
// constructor refuses (leaves an unusable pool) a region smaller than
// CalculateSize; the attaching one refuses a header that does not match its
// region; every index taken from a record is checked against the block
// count before use and inconsistencies are reported (CDebug::Assert), never
// followed. A size too large for 32 bits is never formatted.
//
// Threads and processes: not synchronised; the RPC channel calls it under
// its lock (the region's named mutex).
#include <cstddef>
#include <cstdint>

#include "commserver/frameworklib/FrameworkExport.h"

namespace System::RPC {

class KVFRMKL_API MemoryPool {
 public:
  static constexpr std::uint32_t kSignature = 0xC5F708A3;
  static constexpr std::uint16_t kNone = 0xFFFF;

#pragma pack(push, 1)
  struct Header {
    std::uint32_t signature;
    std::uint32_t len;
    std::uint16_t blockSize;
    std::uint16_t blockCount;
    std::uint16_t nextTag;
    std::uint16_t filler;  // lock owner mark, 0 when nobody holds the channel lock
    std::uint16_t firstFree;
    std::uint16_t lastFree;
    std::uint16_t freeSize;
    std::uint16_t usedSize;
    std::uint16_t freeCount;
    std::uint16_t handleCount;
  };
  struct HandleRec {
    std::uint16_t first;
    std::uint16_t tag;
    std::uint32_t size;
    std::uint16_t nextFree;
    std::uint16_t prevFree;
  };
#pragma pack(pop)
  static_assert(sizeof(Header) == 28 && sizeof(HandleRec) == 12);

  using ForEachProc = void (*)(MemoryPool* pool, std::uint32_t handle, void* context);

  // (block size + 12) * block count + 28, in 64 bits (it may pass 32).
  [[nodiscard]] static std::uint64_t CalculateSize(std::uint16_t blockSize, std::uint16_t blockCount);

  // Formats regionSize bytes at region: one free run of every block.
  MemoryPool(std::uint16_t blockSize, std::uint16_t blockCount, void* region, std::size_t regionSize);
  // Attaches to a region formatted before (by this or another process).
  MemoryPool(void* region, std::size_t regionSize);
  virtual ~MemoryPool();
  MemoryPool(const MemoryPool&) = delete;
  MemoryPool& operator=(const MemoryPool&) = delete;

  // Whether the region holds a pool this object may use.
  [[nodiscard]] bool IsUsable() const { return m_Header != nullptr; }

  // A run of ceil((bytes + 8) / block size) blocks; 0 when none is free.
  [[nodiscard]] std::uint32_t NewHandle(std::uint32_t bytes);
  // Frees the run; invalid handles are ignored. Overwritten guards are
  // reported.
  void DisposeHandle(std::uint32_t handle);
  [[nodiscard]] bool CheckHandle(std::uint32_t handle) const;
  [[nodiscard]] bool IsValidHandle(std::uint32_t handle) const { return CheckHandle(handle); }
  // The payload's length (0 for an invalid handle) and address (null).
  [[nodiscard]] std::uint32_t HandleSize(std::uint32_t handle) const;
  [[nodiscard]] void* HandleData(std::uint32_t handle) const;
  // Calls proc for every allocated run, from block 0 on.
  void DoForEach(ForEachProc proc, void* context);
  void SetName(const char*) {}
  void Check() {}

  // Pointers into the region (null when unusable); the channel's lock
  // writes the owner mark.
  unsigned char* m_Data = nullptr;
  Header* m_Header = nullptr;
  HandleRec* m_Hdls = nullptr;

 private:
  void Attach(void* region);
  // Blocks of the run at idx: its length for a free run, what its payload
  // needs for an allocated one.
  [[nodiscard]] std::uint32_t RunBlocks(std::uint16_t idx) const;
  void UnlinkFree(std::uint16_t idx);
  void PushFree(std::uint16_t idx);
  void SetFirst(std::uint16_t from, std::uint32_t count, std::uint16_t first);
};

}  // namespace System::RPC
