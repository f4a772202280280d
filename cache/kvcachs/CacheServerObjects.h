#pragma once
// The cache server's seven classes: thin wrappers that forward to the
// cache library's objects (CacheServerInterfaces.h says what each answers).
//
// Lifetime: every wrapper holds what it wraps. The access point and every
// root wrapper hold a lease on the cache library (it starts with the first
// and ends with the last), device wrappers a shared reference of their
// device and one of the root wrapper that made them (whose event stream
// their synchronisations write to), object wrappers their item and device,
// property wrappers their item. A device the root gave up (removed or
// reloaded), or an item its device gave up, makes its wrappers answer
// E_FAIL. A device wrapper released while synchronisations it began still
// run ends them first.
//
// Every object offers its event interface as a connection point (none
// raises events), answers IDispatch's names from the type library
// (CacheTypeLibrary.h) and its late-bound calls through the same methods
// (CacheServerInvoke.h); it gives no type information.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "cache/kvcachs/CacheServerExport.h"
#include "cache/kvcachs/CacheServerInterfaces.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Unknown.h"

namespace kvcache {

class CCacheDevice;
class CCacheRoot;
class CObjectItem;
class CSyncEventBridge;
class CSyncEventStream;

// Live objects and server locks, for DllCanUnloadNow.
[[nodiscard]] KVCACHS_API std::uint32_t CacheServerLiveObjects();
[[nodiscard]] KVCACHS_API std::uint32_t CacheServerLocks();

// Makes an object of one of the seven classes (the access point and the
// root, device and object repositories and the properties made empty:
// wrappers of nothing, which answer E_FAIL). E_NOINTERFACE for an
// interface the class has not, CLASS_E_CLASSNOTAVAILABLE for another class.
KVCACHS_API plat::HRESULT CreateCacheServerObject(const plat::CLSID& clsid, const plat::IID& iid, void** out);

// The class factory of one class (a static object), or null.
[[nodiscard]] KVCACHS_API plat::IClassFactory* CacheServerClassFactory(const plat::CLSID& clsid);

// Creates the root repository wrapper of the active root (tests and the
// access point).
[[nodiscard]] KVCACHS_API plat::ComPtr<IRootRepository> WrapActiveCacheRoot();

}  // namespace kvcache
