#pragma once
// The cache client's functions, as the Explorer extension calls them: they
// start the cache server (its access point made by ProgID through the
// component model), create and open a cache root, hand out the root and
// device repositories, and deliver the events of synchronisations begun on
// them.
//
//   KvcInit            the access point; false (2000, the reason in
//                      AddInfo) when the server cannot be made. Once per
//                      start; again after KvcDispose.
//   KvcCreateRoot      a new root (folder, root file name, temporary
//                      sub-folder), texts in UTF-8
//   KvcOpenCacheRoot   opens the root (root file path, folder), loads it,
//                      and starts the root's event reader; a non-zero
//                      reference
//   KvcGetCachePtr     the root repository, one reference the caller
//                      releases
//   KvcGetDevicePtr    the device repository of that screen name, or
//                      false and null when there is none
//   KvcCloseCacheRoot  stops the reader (events still in the stream are
//                      not delivered) and closes the root
//   KvcDispose         closes what is open and lets the server go; also
//                      after a failed start
//
// Events: KvcAddEventRoute gives the handle a caller passes as the user
// value of IDeviceRepository::BeginSynchronization. The root's reader
// thread calls that handler with (receiver, code, a1..a4) rebuilt from
// each record (texts as pointers into the record, a failure's a1 pointing
// to a KvsErrorRecord), one at a time in the order written; what it passes
// is valid during the call only. A handle that was removed, or never
// given, calls nothing.
//
// Error records may be null. The functions are for one thread at a time
// apart from the pointer functions, which any thread may call.
#include <cstdint>

#include "cache/kvcachc/CacheClientExport.h"
#include "cache/kvcachc/SyncEventRoutes.h"
#include "cache/kvcachs/CacheServerInterfaces.h"
#include "kvcomml/KvsExports.h"

extern "C" {
KVCACHC_API bool KvcInit(KvsErrorRecord* error);
KVCACHC_API bool KvcCreateRoot(const char* rootFolder, const char* configFileName, const char* tempFolder,
                               KvsErrorRecord* error);
KVCACHC_API bool KvcOpenCacheRoot(const char* configFilePath, const char* rootFolder, std::uint32_t* rootRef,
                                  KvsErrorRecord* error);
KVCACHC_API bool KvcGetCachePtr(std::uint32_t rootRef, kvcache::IRootRepository** root);
KVCACHC_API bool KvcGetDevicePtr(std::uint32_t rootRef, const char* screenName, kvcache::IDeviceRepository** device);
KVCACHC_API bool KvcCloseCacheRoot(std::uint32_t rootRef, KvsErrorRecord* error);
KVCACHC_API void KvcDispose();

// 0 when the table is full.
KVCACHC_API std::uint32_t KvcAddEventRoute(kvcache::KvcEventHandler handler, void* receiver);
KVCACHC_API void KvcRemoveEventRoute(std::uint32_t handle);
}
