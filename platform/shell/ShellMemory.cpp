#include <cstring>
#include <new>
#include <vector>

#include "platform/shell/ShellInterfaces.h"

namespace plat {

// A block of the clipboard and of drag and drop.
struct GlobalBlock {
  std::vector<std::uint8_t> bytes;
};

HGLOBAL GlobalAlloc(std::uint32_t /*flags*/, std::size_t bytes) {
  // Every block starts zeroed, asked for or not: nothing of an earlier
  // block can leak into another program's drop.
  auto* block = new (std::nothrow) GlobalBlock;
  if (block == nullptr) return nullptr;
  try {
    block->bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    delete block;
    return nullptr;
  }
  return block;
}

std::uint8_t* GlobalLock(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  // An empty block still has an address of its own.
  static std::uint8_t empty = 0;
  return block->bytes.empty() ? &empty : block->bytes.data();
}

void GlobalUnlock(HGLOBAL /*block*/) {}

std::size_t GlobalSize(HGLOBAL block) { return block == nullptr ? 0 : block->bytes.size(); }

void GlobalFree(HGLOBAL block) { delete block; }

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (medium == nullptr) return;
  if (medium->pUnkForRelease != nullptr) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL) {
    GlobalFree(medium->hGlobal);
  }
  *medium = STGMEDIUM{};
}

}  // namespace plat
