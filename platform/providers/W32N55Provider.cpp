// The wireless adapter kit ("W32N55.DLL"): the twelve entries the
// connection manager binds by name, over the platform's wireless area
// (platform/wlan). Enumerations are snapshots of the adapter list taken
// when they are opened; an adapter-information handle names one adapter of
// one snapshot. The kit's last error is the calling thread's.
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wlan/KitRecords.h"
#include "platform/wlan/Wlan.h"

namespace {

constexpr std::uint32_t kKitInvalidParameter = 87;
constexpr std::uint32_t kKitInvalidHandle = 6;
constexpr std::uint32_t kKitMoreData = 234;

// A snapshot with a cursor: next is the index of the adapter to give out next, and next equal to
// the size means the end is reached.
struct KitEnumeration {
  std::vector<plat::wlan::AdapterIdentity> adapters;
  std::size_t next = 0;
};

// The mutex guards both maps and the counter. Enumeration and information handles are drawn from
// the same counter, so a number issued for one kind is not found in the map of the other.
struct KitState {
  std::mutex mutex;
  std::map<std::intptr_t, KitEnumeration> enumerations;
  // Holds copies of the identities, so an information handle stays usable after its enumeration is
  // closed.
  std::map<std::intptr_t, plat::wlan::AdapterIdentity> infos;
  std::intptr_t nextHandle = 0x10;
};

KitState& Kit() {
  static KitState state;
  return state;
}

// Successful calls do not reset this, so it is meaningful just after a call that reported failure
// on the same thread.
thread_local std::uint32_t kitLastError = 0;

// The adapters are listed before the lock is taken, so that query does not hold up other threads
// using the kit.
std::intptr_t KitOpenEnumeration() {
  std::uint32_t error = 0;
  auto adapters = plat::wlan::ListAdapters(error);
  if (!adapters) {
    kitLastError = error;
    return -1;
  }
  std::lock_guard lock(Kit().mutex);
  const std::intptr_t handle = Kit().nextHandle++;
  Kit().enumerations[handle] = KitEnumeration{std::move(*adapters), 0};
  return handle;
}

// Serves both the first and the next entry. With two adapters, first gives index 0, the following
// call index 1, and the one after that -1.
std::intptr_t KitNextInfo(std::intptr_t enumeration, bool first) {
  std::lock_guard lock(Kit().mutex);
  auto it = Kit().enumerations.find(enumeration);
  if (it == Kit().enumerations.end()) {
    kitLastError = kKitInvalidHandle;
    return -1;
  }
  // Rewinding affects the cursor alone: handles given out earlier stay valid, and a second pass
  // issues new ones.
  if (first) it->second.next = 0;
  // The end of the list is no error, so the last error is left alone, unlike for an unknown
  // handle.
  if (it->second.next >= it->second.adapters.size()) return -1;
  const std::intptr_t handle = Kit().nextHandle++;
  Kit().infos[handle] = it->second.adapters[it->second.next++];
  return handle;
}

// The size is the buffer's capacity on entry and the name's length with its terminator on return.
// Errors come back as the result and are not put in the kit's last error.
std::uint32_t KitQueryName(std::intptr_t info, char* text, std::uint32_t* size, bool friendly) {
  if (text == nullptr || size == nullptr || *size == 0) return kKitInvalidParameter;
  std::lock_guard lock(Kit().mutex);
  auto it = Kit().infos.find(info);
  if (it == Kit().infos.end()) return kKitInvalidHandle;
  const std::string& name = friendly ? it->second.friendlyName : it->second.ndisName;
  if (name.empty()) return kKitInvalidHandle;  // the system gave no such name
  // The terminator counts: a name of 4 characters with a size of 4 sets the size to 5 and returns
  // 234 without touching the buffer, so the caller can retry.
  if (name.size() + 1 > *size) {
    *size = static_cast<std::uint32_t>(name.size() + 1);
    return kKitMoreData;
  }
  std::memcpy(text, name.c_str(), name.size() + 1);
  *size = static_cast<std::uint32_t>(name.size() + 1);
  return 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::intptr_t MacEnum_OpenEnumeration() { return KitOpenEnumeration(); }

// The argument is ignored; both open entries give the same enumeration.
__attribute__((visibility("default"))) std::intptr_t MacEnum_OpenEnumerationEx(std::uint32_t) {
  return KitOpenEnumeration();
}

// An unknown handle is ignored. Information handles taken from this enumeration must still be
// closed one by one.
__attribute__((visibility("default"))) void MacEnum_CloseEnumeration(std::intptr_t enumeration) {
  std::lock_guard lock(Kit().mutex);
  Kit().enumerations.erase(enumeration);
}

__attribute__((visibility("default"))) std::intptr_t MacEnum_GetFirstAdapterInfoHandle(std::intptr_t enumeration) {
  return KitNextInfo(enumeration, true);
}

__attribute__((visibility("default"))) std::intptr_t MacEnum_GetNextAdapterInfoHandle(std::intptr_t enumeration) {
  return KitNextInfo(enumeration, false);
}

__attribute__((visibility("default"))) void MacEnum_CloseAdapterInfoHandle(std::intptr_t info) {
  std::lock_guard lock(Kit().mutex);
  Kit().infos.erase(info);
}

__attribute__((visibility("default"))) int W32N_CloseAdapter(std::intptr_t adapter) {
  if (plat::wlan::CloseAdapter(adapter)) return 1;
  kitLastError = kKitInvalidHandle;
  return 0;
}

__attribute__((visibility("default"))) std::uint32_t W32N_MakeNdisRequest(std::intptr_t adapter,
                                                                         plat::wlan::W32N_REQUEST* request,
                                                                         void* overlapped, int waitForCompletion) {
  (void)overlapped;
  (void)waitForCompletion;  // every request completes before the call returns
  if (request == nullptr) return plat::wlan::ndis::Failure;
  // RequestType 1 is a set; every other value is run as a query.
  const auto kind = request->RequestType == 1 ? plat::wlan::RequestKind::Set : plat::wlan::RequestKind::Query;
  return plat::wlan::Request(adapter, kind, request->Oid, request->InformationBuffer,
                             request->InformationBufferLength, request->BytesWrittenOrRead, request->BytesNeeded);
}

__attribute__((visibility("default"))) std::uint32_t W32N_GetLastError() { return kitLastError; }

__attribute__((visibility("default"))) std::uint32_t MacEnum_QueryAdapterFriendlyName_A(std::intptr_t info,
                                                                                       char* text,
                                                                                       std::uint32_t* size) {
  return KitQueryName(info, text, size, true);
}

__attribute__((visibility("default"))) std::uint32_t MacEnum_QueryAdapterNdisName_A(std::intptr_t info, char* text,
                                                                                    std::uint32_t* size) {
  return KitQueryName(info, text, size, false);
}

__attribute__((visibility("default"))) std::intptr_t W32N_OpenAdapterA(const char* ndisName) {
  if (ndisName == nullptr) {
    kitLastError = kKitInvalidParameter;
    return -1;
  }
  std::uint32_t error = 0;
  const std::intptr_t handle = plat::wlan::OpenAdapter(ndisName, error);
  // The last error is replaced on failure alone, so a successful open leaves the earlier one
  // readable.
  if (handle == plat::wlan::kInvalidHandle) kitLastError = error;
  return handle;
}

}  // extern "C"
