#pragma once
// CSyncEventBridge: the synchronisation side of a device repository object
// of the cache server: it configures, begins, resumes and ends the
// synchronisers of one device repository and turns each of their events,
// with the caller's user value, into one record of the root's event stream.
// The device repository COM object forwards its four synchronisation
// methods here.
//
// Results follow those methods: E_FAIL without a device (except
// Configure and End, which always answer S_OK); otherwise S_OK with the
// outcome in the VARIANT_BOOL. Without a stream the synchronisation runs
// and its records are dropped.
//
// Lifetime: the bridge is the synchronisers' callback user value, so it
// must outlive every synchronisation it began (EndSynchronization). One
// synchronisation at a time: the user value, the delete mode and the
// stream are read by the synchronisers' threads without a lock and are
// not changed while one runs.
#include <cstdint>

#include "cache/kvcachs/CacheServerExport.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

namespace kvcache {

class CSyncEventStream;
class ICacheDevice;

class KVCACHS_API CSyncEventBridge {
 public:
  CSyncEventBridge(ICacheDevice* device, CSyncEventStream* stream);

  plat::HRESULT ConfigureSynchronization(std::uint32_t flag);
  plat::HRESULT BeginSynchronization(std::uint32_t category, std::uint32_t channel, std::uint32_t userData,
                                     std::uint32_t* syncReference, plat::VARIANT_BOOL* begun);
  plat::HRESULT ResumeSynchronization(std::uint32_t action, std::uint32_t syncReference,
                                      plat::VARIANT_BOOL* resumed);
  plat::HRESULT EndSynchronization(std::uint32_t syncReference);

  // The synchroniser's callback: one record per event.
  static void pfnCbkProcess(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                            std::uintptr_t a3, std::uintptr_t a4);

 private:
  ICacheDevice* m_device;
  CSyncEventStream* m_stream;
  std::uint32_t m_deleteMode = 0;
  std::uint32_t m_userData = 0;
};

}  // namespace kvcache
