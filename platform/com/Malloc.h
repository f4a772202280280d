#pragma once
// The task allocator and the shell's allocator: blocks that one component
// allocates and another frees (item identifier lists, strings handed out
// by interfaces). CoTaskMemAlloc / CoTaskMemRealloc / CoTaskMemFree are the
// functions; SHGetMalloc hands out the same allocator as an IMalloc.
//
// Every block remembers its size (GetSize), and DidAlloc tells this
// allocator's blocks from other memory: a block of another allocator or
// a freed one answers 0 and is never freed here (Free ignores it), so a
// wrong free cannot corrupt the heap. A null pointer frees nothing; a size
// of 0 allocates a valid empty block. Allocation failure gives null.
// Thread-safe.
#include <cstddef>

#include "platform/com/Unknown.h"

namespace plat {

struct IMalloc : IUnknown {
  static constexpr IID kIid = ParseGuid("{00000002-0000-0000-C000-000000000046}");
  virtual void* Alloc(std::size_t size) = 0;
  virtual void* Realloc(void* block, std::size_t size) = 0;
  virtual void Free(void* block) = 0;
  // The block's size; (size_t)-1 for memory this allocator does not own.
  virtual std::size_t GetSize(void* block) = 0;
  // 1 for this allocator's live blocks, 0 for anything else (null: -1).
  virtual int DidAlloc(void* block) = 0;
  virtual void HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};

[[nodiscard]] void* CoTaskMemAlloc(std::size_t size);
[[nodiscard]] void* CoTaskMemRealloc(void* block, std::size_t size);
void CoTaskMemFree(void* block);
// The shell's allocator, with an added reference (S_OK); E_POINTER for null.
HRESULT SHGetMalloc(IMalloc** out);

}  // namespace plat
