// A stand-in in-process server: one class (a counter), its class factory,
// and the four entries a server exports. It counts its live objects and
// locks for DllCanUnloadNow and registers itself under its own path.
#include <dlfcn.h>

#include <atomic>
#include <filesystem>

#include "platform/com/ClassFactory.h"
#include "platform/com/InprocServer.h"
#include "platform/com/tests/standin/CounterStandin.h"
#include "platform/registry/RegKey.h"

namespace {

// Serves one counter class out of a loadable library. A client enters through DllGetClassObject,
// receives the static factory and has it make counters. Live objects and locks are counted here
// for the whole library, and DllCanUnloadNow agrees to an unload only when both counts are zero.
// Registration writes the class description together with the path the library was loaded from.
std::atomic<int> g_standinObjects{0};
std::atomic<int> g_standinLocks{0};

// The constructor and destructor keep the library's count of live objects, so the last Release of
// the last counter is what lets the server go.
class StandinCounter final : public comstandin::ICounterStandin {
 public:
  StandinCounter() { ++g_standinObjects; }
  ~StandinCounter() { --g_standinObjects; }
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    if (!out) return plat::E_POINTER;
    if (iid == plat::IUnknown::kIid || iid == comstandin::ICounterStandin::kIid) {
      *out = static_cast<comstandin::ICounterStandin*>(this);
      AddRef();
      return plat::S_OK;
    }
    *out = nullptr;
    return plat::E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    // Kept in a local because refs_ is gone once the object has deleted itself.
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  int Increment() override { return ++count_; }

 private:
  // Starts at zero, unlike RefCounted, so whoever creates a counter must add a reference before
  // using it.
  std::atomic<std::uint32_t> refs_{0};
  int count_ = 0;
};

class StandinFactory final : public plat::IClassFactory {
 public:
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    if (!out) return plat::E_POINTER;
    if (iid == plat::IUnknown::kIid || iid == plat::IClassFactory::kIid) {
      *out = static_cast<plat::IClassFactory*>(this);
      AddRef();
      return plat::S_OK;
    }
    *out = nullptr;
    return plat::E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return 2; }  // a static object
  std::uint32_t Release() override { return 1; }
  plat::HRESULT CreateInstance(plat::IUnknown* outer, const plat::IID& iid, void** out) override {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (outer) return plat::CLASS_E_NOAGGREGATION;
    auto* made = new StandinCounter();
    // This reference carries the object through the query. On success the count runs 1, 2, 1 and
    // the caller's reference remains; on a refused interface it runs 1, 0 and the object is
    // deleted.
    made->AddRef();
    const plat::HRESULT hr = made->QueryInterface(iid, out);
    made->Release();
    return hr;
  }
  plat::HRESULT LockServer(bool lock) override {
    // Locks add up, so each LockServer(true) needs its LockServer(false) before the library may be
    // unloaded.
    g_standinLocks += lock ? 1 : -1;
    return plat::S_OK;
  }
};

StandinFactory g_standinFactory;

// Registering and unregistering both take the description from here, so they name the same class
// and ProgIDs.
plat::InprocServerClass StandinClass() {
  return {comstandin::kCounterClsid, "Counter Stand-in Object", comstandin::kCounterProgId,
          comstandin::kCounterVersionIndependentProgId, "Apartment", std::nullopt};
}

std::filesystem::path StandinModulePath() {
  Dl_info info{};
  // The address of a function in this library is enough for dladdr to find the file it came from.
  // An empty path reports failure.
  if (dladdr(reinterpret_cast<void*>(&StandinClass), &info) == 0 || !info.dli_fname) return {};
  // A relative name is completed with the working directory at the time of the call.
  return std::filesystem::absolute(info.dli_fname);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) plat::HRESULT DllGetClassObject(const plat::CLSID* clsid,
                                                                                  const plat::IID* iid, void** out) {
  if (!out || !clsid || !iid) return plat::E_POINTER;
  *out = nullptr;
  if (*clsid != comstandin::kCounterClsid) return plat::HResultOf(0x80040111);  // CLASS_E_CLASSNOTAVAILABLE
  return g_standinFactory.QueryInterface(*iid, out);
}

// Each start and stop is written where the test reads it: "attach" or "detach" appended.
extern "C" __attribute__((visibility("default"))) int DllMain(void*, std::uint32_t reason, void*) {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, comstandin::kStandinLifeKey);
  // Reads the earlier text and writes it back longer, so the record spans several loads. Any
  // reason other than attach is written as a detach.
  const std::string before = key.GetString("Life");
  (void)key.SetString("Life", before + (reason == plat::kDllProcessAttach ? "attach;" : "detach;"));
  return 1;
}

extern "C" __attribute__((visibility("default"))) plat::HRESULT DllCanUnloadNow() {
  // S_FALSE is a success code too, so a caller has to compare with S_OK.
  return g_standinObjects.load() == 0 && g_standinLocks.load() == 0 ? plat::S_OK : plat::S_FALSE;
}

extern "C" __attribute__((visibility("default"))) plat::HRESULT DllRegisterServer() {
  const std::filesystem::path path = StandinModulePath();
  // Without a path nothing is written to the registry.
  if (path.empty()) return plat::E_UNEXPECTED;
  return plat::RegisterInprocServerClass(StandinClass(), path);
}

extern "C" __attribute__((visibility("default"))) plat::HRESULT DllUnregisterServer() {
  return plat::UnregisterInprocServerClass(StandinClass());
}
