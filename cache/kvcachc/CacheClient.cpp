/*
 * Keeps one process-wide state, the access point and a map from reference to open root, and
 * carries out the exported calls on it under one mutex. KvcInit fills in the access point;
 * KvcCreateRoot and KvcOpenCacheRoot refuse to work without it, and the latter adds the map entry
 * that the lookups read. Closing and disposing take entries out under the mutex but stop the
 * readers after releasing it, because a handler on a reader's thread may be waiting for that mutex
 * in a pointer function. Event routes live apart from this state and outlast KvcDispose.
 */
#include "cache/kvcachc/CacheClient.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "cache/kvcachc/SyncEventReader.h"
#include "cache/kvcachs/CacheServerIds.h"
#include "commserver/frameworklib/XmlUtils.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/InprocServer.h"

namespace {

// Member order matters: the reader is declared last and so destroyed first, which ends its thread
// before the root is released whenever an entry is simply destroyed.
struct OpenCacheRoot {
  plat::ComPtr<kvcache::IRootRepository> root;
  std::unique_ptr<kvcache::CSyncEventReader> reader;
};

struct CacheClientState {
  std::mutex lock;
  plat::ComPtr<kvcache::ICacheServeurAP> accessPoint;
  std::map<std::uint32_t, OpenCacheRoot> roots;
  // The last reference given out. It keeps counting across closes and KvcDispose, so a stale
  // reference does not soon name a newer root.
  std::uint32_t lastRootRef = 0;
};

CacheClientState& Client() {
  static CacheClientState state;
  return state;
}

kvcache::CSyncEventRoutes& ClientRoutes() {
  static kvcache::CSyncEventRoutes routes;
  return routes;
}

void ClearClientError(KvsErrorRecord* error) {
  if (!error) return;
  std::memset(error, 0, sizeof *error);
  error->cbSize = sizeof *error;
}

// Always returns false, so a caller can fail in one statement. The code is appended only when hr
// is not S_OK: a call that succeeds but answers VARIANT_FALSE leaves the reason alone, while
// 0x80004005 adds " (0x80004005)" to it.
bool FailClient(KvsErrorRecord* error, const std::string& why, plat::HRESULT hr = plat::S_OK) {
  if (!error) return false;
  error->Error = kKvsError_General;
  std::string text = why;
  if (hr != plat::S_OK) {
    char code[24];
    std::snprintf(code, sizeof code, " (0x%08X)", static_cast<unsigned>(hr));
    text += code;
  }
  std::snprintf(error->AddInfo, sizeof error->AddInfo, "%s", text.c_str());
  return false;
}

// A UTF-8 text as a BSTR of its own.
class ClientText {
 public:
  // A null text stays a null BSTR, which SysFreeString accepts. As a temporary in an argument
  // list, the object lives until the call it is passed to has returned.
  explicit ClientText(const char* utf8) {
    if (utf8) System::XML::CXmlUtils::ConvertUTF8toBSTR(utf8, m_text);
  }
  ~ClientText() { plat::SysFreeString(m_text); }
  ClientText(const ClientText&) = delete;
  ClientText& operator=(const ClientText&) = delete;
  operator plat::BSTR() const { return m_text; }

 private:
  plat::BSTR m_text = nullptr;
};

plat::ComPtr<kvcache::IRootRepository> FindClientRoot(std::uint32_t rootRef) {
  CacheClientState& client = Client();
  const std::lock_guard<std::mutex> hold(client.lock);
  const auto found = client.roots.find(rootRef);
  // The returned pointer holds a reference of its own, so the root stays alive for the caller even
  // if another thread closes it once the lock is released.
  return found == client.roots.end() ? plat::ComPtr<kvcache::IRootRepository>() : found->second.root;
}

}  // namespace

extern "C" {

bool KvcInit(KvsErrorRecord* error) {
  ClearClientError(error);
  CacheClientState& client = Client();
  const std::lock_guard<std::mutex> hold(client.lock);
  if (client.accessPoint) return true;
  plat::CLSID clsid{};
  plat::HRESULT hr = plat::CLSIDFromProgID(kvcache::kCacheServerClasses[0].versionIndependentProgId, &clsid);
  if (plat::Failed(hr)) return FailClient(error, "the cache server is not registered", hr);
  hr = plat::CreateInstance(clsid, client.accessPoint);
  if (plat::Failed(hr)) return FailClient(error, "the cache server could not be started", hr);
  return true;
}

bool KvcCreateRoot(const char* rootFolder, const char* configFileName, const char* tempFolder, KvsErrorRecord* error) {
  ClearClientError(error);
  plat::ComPtr<kvcache::ICacheServeurAP> accessPoint;
  {
    const std::lock_guard<std::mutex> hold(Client().lock);
    accessPoint = Client().accessPoint;
  }
  if (!accessPoint) return FailClient(error, "KvcInit has not succeeded");
  plat::VARIANT_BOOL created = plat::VARIANT_FALSE;
  const plat::HRESULT hr =
      accessPoint->CreateRoot(ClientText(rootFolder), ClientText(configFileName), ClientText(tempFolder), &created);
  if (plat::Failed(hr) || created != plat::VARIANT_TRUE) return FailClient(error, "the root could not be created", hr);
  return true;
}

bool KvcOpenCacheRoot(const char* configFilePath, const char* rootFolder, std::uint32_t* rootRef, KvsErrorRecord* error) {
  ClearClientError(error);
  if (!rootRef) return FailClient(error, "rootRef is null");
  CacheClientState& client = Client();
  const std::lock_guard<std::mutex> hold(client.lock);
  if (!client.accessPoint) return FailClient(error, "KvcInit has not succeeded");
  OpenCacheRoot open;
  std::uint32_t serverRef = 0;
  plat::HRESULT hr =
      client.accessPoint->OpenRoot(ClientText(rootFolder), ClientText(configFilePath), open.root.Put(), &serverRef);
  if (plat::Failed(hr) || !open.root) return FailClient(error, "the root could not be opened", hr);
  plat::VARIANT_BOOL loaded = plat::VARIANT_FALSE;
  hr = open.root->LoadConfig(&loaded);
  if (plat::Failed(hr) || loaded != plat::VARIANT_TRUE) return FailClient(error, "the root file could not be read", hr);
  plat::BSTR name = nullptr;
  hr = open.root->GetStreamName(&name);
  if (plat::Failed(hr) || !name) return FailClient(error, "the root has no event stream", hr);
  // Copied with its stored length before the BSTR is freed, since the reader needs the name
  // afterwards.
  const std::u16string streamName(name, plat::SysStringLen(name));
  plat::SysFreeString(name);
  open.reader = std::make_unique<kvcache::CSyncEventReader>(streamName, ClientRoutes());
  if (!open.reader->IsValid() || !open.reader->Start()) return FailClient(error, "the root's event stream cannot be read");
  // Zero is skipped when the counter wraps: after 0xFFFFFFFF the first increment gives 0 and the
  // second gives 1.
  const std::uint32_t reference = ++client.lastRootRef == 0 ? ++client.lastRootRef : client.lastRootRef;
  // Stored only once the reader has started, so a failed open leaves the map and *rootRef as they
  // were.
  client.roots[reference] = std::move(open);
  *rootRef = reference;
  return true;
}

bool KvcGetCachePtr(std::uint32_t rootRef, kvcache::IRootRepository** root) {
  if (!root) return false;
  *root = FindClientRoot(rootRef).Detach();
  return *root != nullptr;
}

bool KvcGetDevicePtr(std::uint32_t rootRef, const char* screenName, kvcache::IDeviceRepository** device) {
  if (!device) return false;
  *device = nullptr;
  plat::ComPtr<kvcache::IRootRepository> root = FindClientRoot(rootRef);
  if (!root || !screenName) return false;
  plat::VARIANT_BOOL valid = plat::VARIANT_FALSE;
  const plat::HRESULT hr = root->GetDeviceByScreenName(ClientText(screenName), device, &valid);
  if (plat::Failed(hr) || valid != plat::VARIANT_TRUE || !*device) {
    // A pointer may have been set although the call failed or answered VARIANT_FALSE. Its
    // reference is released here, so the caller gets null and owes nothing.
    if (*device) (*device)->Release();
    *device = nullptr;
    return false;
  }
  return true;
}

bool KvcCloseCacheRoot(std::uint32_t rootRef, KvsErrorRecord* error) {
  ClearClientError(error);
  OpenCacheRoot closing;
  plat::ComPtr<kvcache::ICacheServeurAP> accessPoint;
  {
    CacheClientState& client = Client();
    const std::lock_guard<std::mutex> hold(client.lock);
    const auto found = client.roots.find(rootRef);
    if (found == client.roots.end()) return FailClient(error, "no root of that reference is open");
    // Taken out of the map first, so from here on a lookup or a second close with this reference
    // fails.
    closing = std::move(found->second);
    client.roots.erase(found);
    accessPoint = client.accessPoint;
  }
  // The reader stops before the root (and its stream) can go.
  closing.reader.reset();
  closing.root.Reset();
  if (accessPoint) (void)accessPoint->CloseRoot(rootRef);
  return true;
}

void KvcDispose() {
  std::map<std::uint32_t, OpenCacheRoot> roots;
  plat::ComPtr<kvcache::ICacheServeurAP> accessPoint;
  {
    CacheClientState& client = Client();
    const std::lock_guard<std::mutex> hold(client.lock);
    // The swap and the move below leave an empty map and a null access point, so a second call
    // finds nothing to close and KvcInit can start afresh.
    roots.swap(client.roots);
    accessPoint = std::move(client.accessPoint);
  }
  for (auto& [reference, open] : roots) {
    open.reader.reset();
    open.root.Reset();
    if (accessPoint) (void)accessPoint->CloseRoot(reference);
  }
  // Released before unused libraries are unloaded, since a library whose objects are still alive
  // stays loaded.
  accessPoint.Reset();
  plat::CoFreeUnusedLibraries();
}

std::uint32_t KvcAddEventRoute(kvcache::KvcEventHandler handler, void* receiver) {
  return ClientRoutes().Add(handler, receiver);
}

void KvcRemoveEventRoute(std::uint32_t handle) { ClientRoutes().Remove(handle); }

}  // extern "C"
