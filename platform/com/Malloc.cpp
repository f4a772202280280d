/*
 * Hands out heap blocks through one process-wide allocator, reached by the CoTaskMem functions and
 * by SHGetMalloc alike. A map from address to size, under one mutex, decides which blocks are its
 * own; Realloc and Free consult it before they touch the heap.
 */
#include "platform/com/Malloc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

// The live blocks and their sizes: what makes GetSize and DidAlloc exact
// and a foreign or double free harmless.
class TaskAllocator final : public IMalloc {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IUnknown::kIid || iid == IMalloc::kIid) {
      *out = static_cast<IMalloc*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed numbers, so no Release can destroy the shared allocator.
  std::uint32_t AddRef() override { return 2; }  // lives as long as the process
  std::uint32_t Release() override { return 1; }

  void* Alloc(std::size_t size) override {
    // A size of 0 takes one byte to get a distinct address, but is recorded as 0, which GetSize
    // then returns.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) return nullptr;
    std::lock_guard lock(mutex_);
    blocks_[block] = size;
    return block;
  }
  void* Realloc(void* block, std::size_t size) override {
    if (!block) return Alloc(size);
    if (size == 0) {
      Free(block);
      return nullptr;
    }
    // Held across the realloc: once the old address is given back, another thread's Alloc may
    // receive it, and must not record it before the old entry is erased.
    std::lock_guard lock(mutex_);
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return nullptr;  // not ours: left alone
    void* moved = std::realloc(block, size);
    if (!moved) return nullptr;  // the old block stays valid
    // Erased before the new entry is written, because realloc may return the same address and the
    // reverse order would drop the live block.
    blocks_.erase(found);
    blocks_[moved] = size;
    return moved;
  }
  void Free(void* block) override {
    if (!block) return;
    {
      std::lock_guard lock(mutex_);
      // The entry goes before the memory does. Freed first, the address could be handed out and
      // recorded again, and this erase would then remove the new owner's entry.
      if (blocks_.erase(block) == 0) return;
    }
    std::free(block);
  }
  std::size_t GetSize(void* block) override {
    std::lock_guard lock(mutex_);
    const auto found = blocks_.find(block);
    return found == blocks_.end() ? static_cast<std::size_t>(-1) : found->second;
  }
  int DidAlloc(void* block) override {
    if (!block) return -1;
    std::lock_guard lock(mutex_);
    return blocks_.count(block) != 0 ? 1 : 0;
  }
  void HeapMinimize() override {}

 private:
  std::mutex mutex_;
  std::unordered_map<void*, std::size_t> blocks_;
};

TaskAllocator& TheTaskAllocator() {
  static TaskAllocator* allocator = new TaskAllocator;  // lives until the process ends
  return *allocator;
}

}  // namespace

void* CoTaskMemAlloc(std::size_t size) { return TheTaskAllocator().Alloc(size); }
void* CoTaskMemRealloc(void* block, std::size_t size) { return TheTaskAllocator().Realloc(block, size); }
void CoTaskMemFree(void* block) { TheTaskAllocator().Free(block); }

HRESULT SHGetMalloc(IMalloc** out) {
  if (!out) return E_POINTER;
  *out = &TheTaskAllocator();
  return S_OK;
}

}  // namespace plat
