/*
 * Gives the library its in-process server entry points and keeps its registry entries. Creating
 * objects and counting them is left to the functions of CacheServerObjects, while registration
 * walks the class table and adds the type library and AppID keys itself. Registering and
 * unregistering build their keys separately from the same helpers, so a key added to one has to be
 * added to the other.
 */
#include "cache/kvcachs/CacheServerModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "cache/kvcachs/CacheServerIds.h"
#include "cache/kvcachs/CacheServerObjects.h"
#include "platform/com/InprocServer.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"

namespace {

constexpr plat::HRESULT kCacheClassNotAvailable = plat::HResultOf(0x80040111);

// Asks the dynamic loader which file holds this very function, so the path registered is that of
// the library actually loaded. An empty path means the loader had no answer.
std::filesystem::path CacheServerModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&CacheServerModulePath), &info) == 0 || !info.dli_fname) return {};
  return std::filesystem::absolute(info.dli_fname);
}

plat::InprocServerClass CacheServerRegistration(const kvcache::CacheServerClassInfo& c) {
  return {c.clsid, c.friendlyName, c.progId, c.versionIndependentProgId, c.threadingModel, kvcache::kLibidCacheServer};
}

// An empty name addresses the key's default value. A key that cannot be made and a value that
// cannot be written both give false.
bool SetCacheServerValue(const std::string& path, const std::string& name, const std::string& value) {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyClassesRoot, path);
  return key && key.SetString(name, value) == plat::err::Success;
}

std::string CacheTypeLibKey() { return "TypeLib\\" + plat::GuidToString(kvcache::kLibidCacheServer); }

}  // namespace

extern "C" {

KVCACHS_API plat::HRESULT DllGetClassObject(const plat::CLSID* clsid, const plat::IID* iid, void** out) {
  if (!out || !clsid || !iid) return plat::E_POINTER;
  *out = nullptr;
  plat::IClassFactory* factory = kvcache::CacheServerClassFactory(*clsid);
  if (!factory) return kCacheClassNotAvailable;
  return factory->QueryInterface(*iid, out);
}

KVCACHS_API plat::HRESULT DllCanUnloadNow() {
  return kvcache::CacheServerLiveObjects() == 0 && kvcache::CacheServerLocks() == 0 ? plat::S_OK : plat::S_FALSE;
}

KVCACHS_API plat::HRESULT DllRegisterServer() {
  const std::filesystem::path module = CacheServerModulePath();
  if (module.empty()) return plat::E_UNEXPECTED;
  // The type library: its name and help text, the module that holds it.
  const std::string typeLib = CacheTypeLibKey() + "\\1.0";
  // The first failed write ends the chain; keys written before it stay until DllUnregisterServer
  // is called.
  if (!SetCacheServerValue(typeLib, "", kvcache::kCacheServerLibraryHelp) ||
      !SetCacheServerValue(typeLib + "\\0\\linux64", "", module.string()) ||
      !SetCacheServerValue(typeLib + "\\FLAGS", "", "0") ||
      !SetCacheServerValue(typeLib + "\\HELPDIR", "", module.parent_path().string()))
    return plat::SELFREG_E_CLASS;
  for (const kvcache::CacheServerClassInfo& c : kvcache::kCacheServerClasses) {
    const plat::HRESULT hr = plat::RegisterInprocServerClass(CacheServerRegistration(c), module);
    if (plat::Failed(hr)) return hr;
    // The module's AppID is empty text.
    if (!SetCacheServerValue("CLSID\\" + plat::GuidToString(c.clsid), "AppID", "")) return plat::SELFREG_E_CLASS;
  }
  if (!SetCacheServerValue("AppID", "", kvcache::kCacheServerAppIdName) ||
      !SetCacheServerValue("AppID\\" + module.filename().string(), "AppID", ""))
    return plat::SELFREG_E_CLASS;
  return plat::S_OK;
}

// Carries on after a class that fails, so the other classes and the shared keys are still removed.
// The last failure is what the caller gets.
KVCACHS_API plat::HRESULT DllUnregisterServer() {
  plat::HRESULT result = plat::S_OK;
  for (const kvcache::CacheServerClassInfo& c : kvcache::kCacheServerClasses) {
    const plat::HRESULT hr = plat::UnregisterInprocServerClass(CacheServerRegistration(c));
    if (plat::Failed(hr)) result = hr;
  }
  const std::filesystem::path module = CacheServerModulePath();
  (void)plat::RegDeleteTree(plat::HKeyClassesRoot, CacheTypeLibKey().c_str());
  if (!module.empty()) (void)plat::RegDeleteTree(plat::HKeyClassesRoot, ("AppID\\" + module.filename().string()).c_str());
  return result;
}

}  // extern "C"
