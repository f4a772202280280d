/*
 * Writes and removes the registry keys of in-process classes, and creates objects from the
 * libraries those keys name. Creation reads the path under the class key, gets the library from a
 * process-wide list (loading and starting it on first use), asks it for a factory and lets the
 * factory make the object. Loaded libraries stay in that list, guarded by one mutex, until one of
 * the two CoFree functions takes them out, stops them and lets them go. Registration and removal
 * touch only the registry, not the list.
 */
#include "platform/com/InprocServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/ClassFactory.h"
#include "platform/library/Library.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"

namespace plat {
namespace {

// The key is the path as the registry spells it, not normalized, so two spellings of one file make
// two entries. The mutex guards the map.
struct LoadedServers {
  std::mutex mutex;
  std::map<std::filesystem::path, std::unique_ptr<Library>> libraries;
};

// The list is never destroyed, so no static destructor unloads a library at exit; a program that
// wants its servers stopped calls CoFreeAllLibraries.
LoadedServers& Servers() {
  static LoadedServers* servers = new LoadedServers;  // lives until the process ends
  return *servers;
}

// Stops a server library before it is unloaded (its DllMain, when it has one).
void DetachServer(Library& library) {
  if (const auto main = library.EntryAs<DllMainEntryProc>("DllMain")) (void)main(nullptr, kDllProcessDetach, nullptr);
}

std::string ClassKeyPath(const CLSID& clsid) { return "CLSID\\" + GuidToString(clsid); }

// A ProgID names one key directly below the root: no separators.
bool IsProgIdName(std::string_view progId) {
  // Names that pass are later joined into key paths and handed to RegDeleteTree, so an empty name
  // or one with a separator must not get through. The length limit is 39 characters, inclusive.
  return !progId.empty() && progId.size() <= 39 && progId.find('\\') == std::string_view::npos &&
         progId.find('/') == std::string_view::npos;
}

HRESULT RegistryResult(ErrorCode error) { return error == err::Success ? S_OK : SELFREG_E_CLASS; }

HRESULT WriteDefault(std::string_view path, std::string_view value) {
  RegKey key = RegKey::Create(HKeyClassesRoot, path);
  if (!key) return SELFREG_E_CLASS;
  return RegistryResult(key.SetString("", value));
}

// The server library for a path, loaded once; null when it cannot be.
Library* ServerLibrary(const std::filesystem::path& path, HRESULT& failure) {
  LoadedServers& servers = Servers();
  // Held through the load and the attach, so a second thread asking for the same path waits and
  // then finds the finished entry. The mutex is not recursive: a server's attach must not create
  // in-process classes itself.
  std::lock_guard lock(servers.mutex);
  auto found = servers.libraries.find(path);
  if (found != servers.libraries.end()) return found->second.get();
  auto library = std::make_unique<Library>();
  if (!library->Load(path)) {
    failure = CO_E_DLLNOTFOUND;
    return nullptr;
  }
  // Tested before the attach, so a library without this entry is never started, and
  // CreateFromInprocServer can call the entry without testing it again.
  if (!library->Entry("DllGetClassObject")) {
    failure = CO_E_ERRORINDLL;
    return nullptr;
  }
  // The library's own start (its DllMain), before anything is asked of it.
  if (const auto main = library->EntryAs<DllMainEntryProc>("DllMain"); main && main(nullptr, kDllProcessAttach, nullptr) == 0) {
    failure = CO_E_DLLNOTFOUND;
    return nullptr;
  }
  // Taken before the move empties the unique_ptr. The Library object itself stays where it is, so
  // the pointer holds until a CoFree function removes the entry.
  Library* kept = library.get();
  servers.libraries.emplace(path, std::move(library));
  return kept;
}

}  // namespace

// Each step runs only while the earlier ones succeeded. A failure midway leaves the keys already
// written in place; UnregisterInprocServerClass clears them.
HRESULT RegisterInprocServerClass(const InprocServerClass& entry, const std::filesystem::path& modulePath) {
  // All input is checked before the first write, so E_INVALIDARG leaves the registry untouched.
  // Empty ProgIDs are allowed and skip their keys.
  if (!modulePath.is_absolute() || (!entry.progId.empty() && !IsProgIdName(entry.progId)) ||
      (!entry.versionIndependentProgId.empty() && !IsProgIdName(entry.versionIndependentProgId)))
    return E_INVALIDARG;
  const std::string classKey = ClassKeyPath(entry.clsid);
  const std::string clsidText = GuidToString(entry.clsid);
  HRESULT hr = WriteDefault(classKey, entry.friendlyName);
  if (Succeeded(hr) && !entry.progId.empty()) hr = WriteDefault(classKey + "\\ProgID", entry.progId);
  if (Succeeded(hr) && !entry.versionIndependentProgId.empty())
    hr = WriteDefault(classKey + "\\VersionIndependentProgID", entry.versionIndependentProgId);
  if (Succeeded(hr) && !RegKey::Create(HKeyClassesRoot, classKey + "\\Programmable")) hr = SELFREG_E_CLASS;
  if (Succeeded(hr)) hr = WriteDefault(classKey + "\\InprocServer32", modulePath.string());
  if (Succeeded(hr) && !entry.threadingModel.empty()) {
    RegKey server = RegKey::Create(HKeyClassesRoot, classKey + "\\InprocServer32");
    hr = server ? RegistryResult(server.SetString("ThreadingModel", entry.threadingModel)) : SELFREG_E_CLASS;
  }
  if (Succeeded(hr) && entry.typeLib) hr = WriteDefault(classKey + "\\TypeLib", GuidToString(*entry.typeLib));
  // The link is kept in both directions: the class key names the ProgID, and the ProgID's own key
  // leads back to the class.
  if (Succeeded(hr) && !entry.progId.empty()) {
    hr = WriteDefault(entry.progId, entry.friendlyName);
    if (Succeeded(hr)) hr = WriteDefault(entry.progId + "\\CLSID", clsidText);
  }
  if (Succeeded(hr) && !entry.versionIndependentProgId.empty()) {
    hr = WriteDefault(entry.versionIndependentProgId, entry.friendlyName);
    if (Succeeded(hr)) hr = WriteDefault(entry.versionIndependentProgId + "\\CLSID", clsidText);
    if (Succeeded(hr) && !entry.progId.empty()) hr = WriteDefault(entry.versionIndependentProgId + "\\CurVer", entry.progId);
  }
  return hr;
}

HRESULT UnregisterInprocServerClass(const InprocServerClass& entry) {
  const auto remove = [](const std::string& path) {
    const ErrorCode error = RegDeleteTree(HKeyClassesRoot, path.c_str());
    return error == err::Success || error == err::FileNotFound;
  };
  bool removed = remove(ClassKeyPath(entry.clsid));
  // The call to remove stands left of &&, so this key is deleted even when an earlier deletion
  // failed; the failure still shows in the result. An empty ProgID fails the name test and is
  // skipped.
  if (IsProgIdName(entry.progId)) removed = remove(entry.progId) && removed;
  if (IsProgIdName(entry.versionIndependentProgId)) removed = remove(entry.versionIndependentProgId) && removed;
  return removed ? S_OK : SELFREG_E_CLASS;
}

// Works in two passes, first collecting the matching classes and then deleting, because deleting a
// key during the enumeration would shift the indexes still to be read.
HRESULT UnregisterInprocServerModule(const std::filesystem::path& modulePath) {
  if (!modulePath.is_absolute()) return E_INVALIDARG;
  // Normalized by text alone, without the disk, so it works after the file is gone: /opt/a/../b.so
  // matches /opt/b.so, but symbolic links are not followed.
  const std::filesystem::path wanted = modulePath.lexically_normal();
  std::vector<std::string> classes;
  {
    RegKey clsidRoot = RegKey::Open(HKeyClassesRoot, "CLSID");
    if (!clsidRoot) return S_OK;
    char name[260];
    for (std::uint32_t index = 0;; ++index) {
      // Passed by address, so it is set back to the full buffer size for each key.
      std::uint32_t size = sizeof name;
      if (RegEnumKey(clsidRoot.handle(), index, name, &size) != err::Success) break;
      const std::string server = RegKey::Open(HKeyClassesRoot, std::string("CLSID\\") + name + "\\InprocServer32").GetString("");
      if (!server.empty() && std::filesystem::path(server).lexically_normal() == wanted) classes.emplace_back(name);
    }
  }
  bool removed = true;
  for (const std::string& clsidText : classes) {
    const std::string classKey = "CLSID\\" + clsidText;
    for (const char* sub : {"\\ProgID", "\\VersionIndependentProgID"}) {
      // Read before the class key is deleted below, since the ProgID is stored underneath it.
      const std::string progId = RegKey::Open(HKeyClassesRoot, classKey + sub).GetString("");
      if (!IsProgIdName(progId)) continue;
      const std::string named = RegKey::Open(HKeyClassesRoot, progId + "\\CLSID").GetString("");
      // A ProgID that another class has since taken over stays. The ids are compared as parsed
      // GUIDs, so the case of the hex digits does not matter.
      if (named.empty() || GuidFromString(named) != GuidFromString(clsidText)) continue;
      const ErrorCode error = RegDeleteTree(HKeyClassesRoot, progId.c_str());
      removed = removed && (error == err::Success || error == err::FileNotFound);
    }
    const ErrorCode error = RegDeleteTree(HKeyClassesRoot, classKey.c_str());
    removed = removed && (error == err::Success || error == err::FileNotFound);
  }
  return removed ? S_OK : SELFREG_E_CLASS;
}

// The output is cleared before the lookup, so a failure past the null check leaves kGuidNull in
// it.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kGuidNull;
  if (!IsProgIdName(progId)) return CO_E_CLASSSTRING;
  std::string text = RegKey::Open(HKeyClassesRoot, std::string(progId) + "\\CLSID").GetString("");
  if (text.empty()) {
    // A version-independent ProgID may name only its current version.
    const std::string current = RegKey::Open(HKeyClassesRoot, std::string(progId) + "\\CurVer").GetString("");
    // CurVer is followed one step only; the current version must have a CLSID of its own.
    if (IsProgIdName(current)) text = RegKey::Open(HKeyClassesRoot, current + "\\CLSID").GetString("");
  }
  const std::optional<GUID> parsed = GuidFromString(text);
  if (!parsed) return CO_E_CLASSSTRING;
  *clsid = *parsed;
  return S_OK;
}

HRESULT CreateFromInprocServer(const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const std::string path = RegKey::Open(HKeyClassesRoot, ClassKeyPath(clsid) + "\\InprocServer32").GetString("");
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  HRESULT failure = S_OK;
  Library* library = ServerLibrary(std::filesystem::path(path), failure);
  if (!library) return failure;
  const auto getClassObject = library->EntryAs<DllGetClassObjectProc>("DllGetClassObject");
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(&clsid, &IClassFactory::kIid, reinterpret_cast<void**>(&factory));
  // A server that reports success but gives no factory is turned into E_UNEXPECTED, so the call
  // below has a factory to work on.
  if (Failed(hr) || !factory) return Failed(hr) ? hr : E_UNEXPECTED;
  hr = factory->CreateInstance(nullptr, iid, out);
  // The factory is needed for this one object only and is released whether or not the creation
  // worked.
  factory->Release();
  if (Failed(hr)) *out = nullptr;
  return hr;
}

// Libraries are taken out of the list under its lock and stopped and
// unloaded outside it: a library's stop may release objects of other
// servers and ask for unused libraries itself.
void CoFreeUnusedLibraries() {
  // Declared outside the locked block so that the libraries are destroyed at the end of the
  // function, after the lock is gone.
  std::vector<std::unique_ptr<Library>> unused;
  {
    LoadedServers& servers = Servers();
    std::lock_guard lock(servers.mutex);
    for (auto it = servers.libraries.begin(); it != servers.libraries.end();) {
      const auto canUnload = it->second->EntryAs<DllCanUnloadNowProc>("DllCanUnloadNow");
      // Asked while the list is locked, so no other thread can fetch this library from the list
      // between the answer and its removal. A library without the entry stays loaded.
      if (canUnload && canUnload() == S_OK) {
        unused.push_back(std::move(it->second));
        it = servers.libraries.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& library : unused) DetachServer(*library);
}

void CoFreeAllLibraries() {
  std::map<std::filesystem::path, std::unique_ptr<Library>> all;
  {
    LoadedServers& servers = Servers();
    std::lock_guard lock(servers.mutex);
    // The swap leaves an empty list, so a class created later loads its server afresh.
    all.swap(servers.libraries);
  }
  // Every one stops before any is unloaded: a stop may still call into another.
  for (auto& [path, library] : all) DetachServer(*library);
}

std::size_t LoadedInprocServerCount() {
  LoadedServers& servers = Servers();
  std::lock_guard lock(servers.mutex);
  return servers.libraries.size();
}

}  // namespace plat
