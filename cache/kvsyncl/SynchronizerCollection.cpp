/*
 * Keeps the live synchronisers in one locked list and finds them by number. Create builds one and
 * hands back its reference, which callers then pass to Find and Dispose and which DeliverKvsEvent
 * uses to route an event to its synchroniser. The lock guards the list, the reference counter and
 * the count of Dispose calls in progress, and it is released while a synchroniser is being
 * destroyed.
 */
#include "cache/kvsyncl/SynchronizerCollection.h"

#include <mutex>
#include <utility>

#include "cache/kvsyncl/MarvoBinarySync.h"
#include "cache/kvsyncl/SyncTrace.h"
#include "platform/clock/Clock.h"

namespace kvcache {

CSynchronizerCollection& CSynchronizerCollection::Instance() {
  static CSynchronizerCollection* const instance = new CSynchronizerCollection();
  return *instance;
}

CSynchronizerCollection::CSynchronizerCollection() : m_nextReference(plat::TickCount()) {}

bool CSynchronizerCollection::Create(std::uint32_t channel, ICacheDevice* device, const KvsObjectFunctions& functions,
                                     SycCallbackProc callback, const void* user, std::uint32_t& reference) {
  // The refusals come before the lock and the counter, so they use up no number and leave
  // `reference` as the caller had it.
  if (channel == 0 || device == nullptr) return false;
  if (!functions.Complete()) {
    SyncLogError("CSynchronizerCollection::Create - the channel library's object operations are not available");
    return false;
  }
  const std::lock_guard<plat::CriticalSection> hold(m_lock);
  // 0 means no synchroniser, so the counter steps over it when it wraps: after 0xFFFFFFFF is
  // handed out the counter holds 0, and the next call hands out 1.
  if (m_nextReference == 0) ++m_nextReference;
  const std::uint32_t made = m_nextReference++;
  auto sync = std::make_unique<CMarvoBinarySync>(made, channel, device, functions);
  sync->SetCallback(callback, user);
  m_items.push_back(std::move(sync));
  reference = made;
  return true;
}

CSyncBase* CSynchronizerCollection::Find(std::uint32_t reference) {
  if (reference == 0) return nullptr;
  const std::lock_guard<plat::CriticalSection> hold(m_lock);
  for (const auto& item : m_items) {
    if (item && item->GetReference() == reference) return item->IsValid() ? item.get() : nullptr;
  }
  return nullptr;
}

bool CSynchronizerCollection::Dispose(std::uint32_t reference) {
  SyncLogTrace("CSynchronizerCollection::Dispose: IN (m_nCount = %d)", m_count);
  std::unique_ptr<CSyncBase> leaving;
  bool first = false;
  {
    const std::lock_guard<plat::CriticalSection> hold(m_lock);
    first = m_count == 0;
    ++m_count;
  }
  if (first && reference != 0) {
    const std::lock_guard<plat::CriticalSection> hold(m_lock);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
      if (!*it || (*it)->GetReference() != reference) {
        SyncLogTrace("CSynchronizerCollection::Dispose: before ++ *iter=%X", *it ? (*it)->GetReference() : 0u);
        SyncLogTrace("CSynchronizerCollection::Dispose: after ++ *iter=%X", *it ? (*it)->GetReference() : 0u);
        continue;
      }
      // Moved out first, so erase destroys only an empty pointer and the synchroniser's destructor
      // does not run under the lock.
      leaving = std::move(*it);
      m_items.erase(it);
      break;
    }
    if (m_items.empty()) m_items.shrink_to_fit();
  }
  // Destroyed outside the lock: its worker may be calling out, and the
  // channel library's thread must not wait behind the join.
  const bool result = leaving != nullptr;
  leaving.reset();
  int count = 0;
  {
    const std::lock_guard<plat::CriticalSection> hold(m_lock);
    count = --m_count;
  }
  SyncLogTrace("CSynchronizerCollection::Dispose: OUT (m_nCount = %d)", count);
  return result;
}

void CSynchronizerCollection::DeliverKvsEvent(std::uint32_t reference, std::uint32_t code, std::uintptr_t a1,
                                              std::uintptr_t a2, std::uintptr_t a3) {
  const std::lock_guard<plat::CriticalSection> hold(m_lock);
  for (const auto& item : m_items) {
    if (item && item->GetReference() == reference) {
      // Called with the lock held, so Dispose cannot take the synchroniser out of the list until
      // OnKvsEvent returns. One that is no longer valid gets nothing, and no warning is logged.
      if (item->IsValid()) item->OnKvsEvent(code, a1, a2, a3);
      return;
    }
  }
  SyncLogWarning("CSynchronizerCollection - event %u for no synchroniser (%X) dropped", code, reference);
}

std::size_t CSynchronizerCollection::Count() {
  const std::lock_guard<plat::CriticalSection> hold(m_lock);
  return m_items.size();
}

bool CSynchronizerCollection::HoldsStorage() {
  const std::lock_guard<plat::CriticalSection> hold(m_lock);
  return m_items.capacity() != 0;
}

}  // namespace kvcache
