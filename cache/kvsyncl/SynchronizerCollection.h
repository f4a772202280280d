#pragma once
// CSynchronizerCollection: the process's live synchronisers, addressed by
// a reference (never 0; the first is the tick count at the collection's
// creation, each next one the previous plus one). One instance, made on
// first use and never destroyed.
//
// The list is guarded by the collection's lock, which the channel
// library's callbacks take as well: a completion for a synchroniser that
// has left the list is dropped, so none reaches a destroyed one. Dispose
// takes the synchroniser out under the lock and destroys it outside.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "cache/kvsyncl/SyncCodes.h"
#include "cache/kvsyncl/SyncExport.h"
#include "platform/sync/CriticalSection.h"

namespace kvcache {

class CSyncBase;
class ICacheDevice;

class KVSYNCL_API CSynchronizerCollection {
 public:
  static CSynchronizerCollection& Instance();

  // False for channel 0 or no device, or an incomplete table of functions.
  bool Create(std::uint32_t channel, ICacheDevice* device, const KvsObjectFunctions& functions,
              SycCallbackProc callback, const void* user, std::uint32_t& reference);
  // The valid synchroniser of that reference; null for 0, an unknown one or
  // one being destroyed.
  [[nodiscard]] CSyncBase* Find(std::uint32_t reference);
  bool Dispose(std::uint32_t reference);
  void DeliverKvsEvent(std::uint32_t reference, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                       std::uintptr_t a3);

  [[nodiscard]] std::size_t Count();
  // Whether the list holds storage (released when it empties).
  [[nodiscard]] bool HoldsStorage();

 private:
  CSynchronizerCollection();
  int m_count = 0;  // dispose nesting
  plat::CriticalSection m_lock;
  std::vector<std::unique_ptr<CSyncBase>> m_items;
  std::uint32_t m_nextReference;
};

}  // namespace kvcache
