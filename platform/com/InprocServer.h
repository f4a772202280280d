#pragma once
// In-process servers: shared libraries that serve classes, found through
// HKEY_CLASSES_ROOT as the component model finds them.
//
//   CLSID\{clsid}                       (default) friendly name
//     ProgID, VersionIndependentProgID  (default) the two ProgIDs
//     Programmable                      (key only)
//     InprocServer32                    (default) the library's full path,
//                                       ThreadingModel
//     TypeLib                           (default) the type library's id
//   <ProgID>                            (default) friendly name; CLSID
//   <VersionIndependentProgID>          (default) friendly name; CLSID, CurVer
//
// CoCreateInstance (ClassRegistry.h) comes here for a class nothing in the
// process registered: the library named by InprocServer32 is loaded by
// full path only and only from a trusted place (platform/library), kept
// loaded, asked for the class's IClassFactory through DllGetClassObject,
// and the factory makes the object. CoFreeUnusedLibraries unloads the
// libraries whose DllCanUnloadNow answers S_OK; CoFreeAllLibraries unloads
// every one (a program's end, once it released what it had of them).
//
// A library that exports DllMain is started with it (reason 1, attach)
// right after loading, and stopped (reason 0, detach) right before
// unloading: an explicit start and stop in place of static constructors
// and destructors, so that its threads and libraries stop while what they
// use still exists. An attach that answers 0 fails the load.
//
// Results: REGDB_E_CLASSNOTREG for a class without an InprocServer32 path,
// CO_E_DLLNOTFOUND for a library that cannot be loaded (missing, or in a
// place others can change), CO_E_ERRORINDLL for one without
// DllGetClassObject, else the server's own answers. CLSIDFromProgID gives
// CO_E_CLASSSTRING for an unknown or malformed ProgID.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace plat {

inline constexpr HRESULT CO_E_CLASSSTRING = HResultOf(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = HResultOf(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = HResultOf(0x800401F9);
inline constexpr HRESULT SELFREG_E_CLASS = HResultOf(0x80040201);

// The entries an in-process server exports (extern "C").
using DllGetClassObjectProc = HRESULT (*)(const CLSID* clsid, const IID* iid, void** out);
using DllCanUnloadNowProc = HRESULT (*)();
using DllRegisterServerProc = HRESULT (*)();
using DllMainEntryProc = int (*)(void* module, std::uint32_t reason, void* reserved);
inline constexpr std::uint32_t kDllProcessDetach = 0, kDllProcessAttach = 1;

// One class as a server registers it.
struct InprocServerClass {
  CLSID clsid;
  std::string friendlyName;
  std::string progId;
  std::string versionIndependentProgId;
  std::string threadingModel;  // "Apartment", "Free", "Both"
  std::optional<GUID> typeLib;
};

// The keys above for one class served by `modulePath` (a full path).
[[nodiscard]] HRESULT RegisterInprocServerClass(const InprocServerClass& entry, const std::filesystem::path& modulePath);
// Removes the class's keys (missing ones are no failure).
[[nodiscard]] HRESULT UnregisterInprocServerClass(const InprocServerClass& entry);
// What a server's DllUnregisterServer undoes, done from the registry alone,
// without loading the library: every class whose InprocServer32 names
// `modulePath` loses its CLSID key, and its ProgIDs go when they still name
// that class. S_OK also when the module served nothing; E_INVALIDARG for a
// relative path; SELFREG_E_CLASS when a key could not be deleted.
[[nodiscard]] HRESULT UnregisterInprocServerModule(const std::filesystem::path& modulePath);

[[nodiscard]] HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);

[[nodiscard]] HRESULT CreateFromInprocServer(const CLSID& clsid, const IID& iid, void** out);
void CoFreeUnusedLibraries();
void CoFreeAllLibraries();
// How many server libraries the process holds loaded.
[[nodiscard]] std::size_t LoadedInprocServerCount();

}  // namespace plat
