/*
 * Begins, resumes and ends synchronisers for one device and appends their events to a stream as
 * records. The bridge hands itself to the synchroniser as the callback's user value, so events
 * find the stream and the caller's value through it. A delete mode set by ConfigureSynchronization
 * takes effect at the next BeginSynchronization.
 */
#include "cache/kvcachs/SyncEventBridge.h"

#include <exception>

#include "cache/kvcachs/CacheServerTrace.h"
#include "cache/kvcachs/SyncEventRecord.h"
#include "cache/kvcachs/SyncEventStream.h"
#include "cache/kvsyncl/SyncExports.h"

namespace kvcache {

CSyncEventBridge::CSyncEventBridge(ICacheDevice* device, CSyncEventStream* stream)
    : m_device(device), m_stream(stream) {}

plat::HRESULT CSyncEventBridge::ConfigureSynchronization(std::uint32_t flag) {
  m_deleteMode = flag;
  return plat::S_OK;
}

plat::HRESULT CSyncEventBridge::BeginSynchronization(std::uint32_t category, std::uint32_t channel,
                                                     std::uint32_t userData, std::uint32_t* syncReference,
                                                     plat::VARIANT_BOOL* begun) {
  // Cleared before the checks, so each early return leaves the caller with VARIANT_FALSE.
  if (begun) *begun = plat::VARIANT_FALSE;
  if (!m_device) return plat::E_FAIL;
  if (!syncReference || !begun) return plat::E_POINTER;
  // Stored before the synchroniser exists, because its callback reads this value.
  m_userData = userData;
  std::uint32_t made = 0;
  // A refused creation answers S_OK with begun false and leaves syncReference unwritten.
  if (!SycCreateSynchronizer(channel, m_device, &CSyncEventBridge::pfnCbkProcess, this, &made)) return plat::S_OK;
  *syncReference = made;
  // If the start fails, the reference has already been handed out and can be passed to
  // EndSynchronization.
  if (SycBeginSync(made, category, m_deleteMode)) *begun = plat::VARIANT_TRUE;
  return plat::S_OK;
}

plat::HRESULT CSyncEventBridge::ResumeSynchronization(std::uint32_t action, std::uint32_t syncReference,
                                                      plat::VARIANT_BOOL* resumed) {
  if (!m_device) return plat::E_FAIL;
  if (!resumed) return plat::E_POINTER;
  *resumed = SycResumeSync(syncReference, action) ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
  return plat::S_OK;
}

plat::HRESULT CSyncEventBridge::EndSynchronization(std::uint32_t syncReference) {
  (void)SycDisposeSynchronizer(syncReference);
  return plat::S_OK;
}

void CSyncEventBridge::pfnCbkProcess(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                                     std::uintptr_t a3, std::uintptr_t a4) {
  const auto* self = static_cast<const CSyncEventBridge*>(user);
  if (!self) return;
  // Building a record allocates memory and can throw; the exception must not unwind into the
  // synchroniser that called, so that event is logged and lost.
  try {
    const std::vector<unsigned char> record =
        BuildSyncEventRecord(static_cast<std::int32_t>(self->m_userData), code, a1, a2, a3, a4);
    if (!record.empty() && self->m_stream) (void)self->m_stream->Append(record, SyncEventMustArrive(code));
  } catch (const std::exception&) {
    CacheServerLogError("CDeviceRepository::pfnCbkProcess - unexpected exception.");
  }
}

}  // namespace kvcache
