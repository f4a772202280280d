#pragma once
// The synchroniser's four exported functions. A synchroniser brings one
// category of a phone and its device repository into line over an open
// channel of the device communication library; it runs on a worker thread
// of its own and reports through the caller's callback (SyncCodes.h).
//
//   SycCreateSynchronizer  false for channel 0 or no device repository, or
//                          when the channel library's object operations
//                          cannot be found; the reference is written only
//                          on success.
//   SycBeginSync           false for an unknown reference; a synchroniser
//                          already under way goes on unchanged (true).
//                          A non-zero delete mode removes from the cache
//                          what would be archived, for the synchroniser's
//                          life.
//   SycResumeSync          the caller's answer to a failure or a conflict;
//                          false for an unknown reference and for an answer
//                          nothing waits for (it changes nothing then).
//   SycDisposeSynchronizer ends the synchroniser: its worker is stopped and
//                          joined, no event follows, the device file is
//                          saved; the phone is not unlocked. Release the
//                          channel first. Not from within the callback.
//
// The device repository is not owned and must outlive the synchroniser.
// Creation, lookup and dispose are meant for one caller thread.
#include <cstdint>

#include "cache/kvsyncl/SyncCodes.h"
#include "cache/kvsyncl/SyncExport.h"

namespace kvcache {
class ICacheDevice;
}

extern "C" {
KVSYNCL_API bool SycCreateSynchronizer(std::uint32_t channel, kvcache::ICacheDevice* device, SycCallbackProc callback,
                                       const void* user, std::uint32_t* reference);
KVSYNCL_API bool SycBeginSync(std::uint32_t reference, std::uint32_t category, std::uint32_t deleteMode);
KVSYNCL_API bool SycResumeSync(std::uint32_t reference, std::uint32_t action);
KVSYNCL_API bool SycDisposeSynchronizer(std::uint32_t reference);
}
