#pragma once
// The cache client as the extension's library stack: the Kvc functions of
// the cache client library, and the server's repositories and objects
// behind the extension's small link interfaces.
//
// Every link holds one reference to what it wraps and releases it when the
// last copy goes. Texts go in and out as UTF-8 (screen names and paths) or
// UTF-16 (identifiers, names), as the server takes BSTRs; a failing HRESULT
// is a failed call.
#include "kvshx/shell/LibraryStack.h"

namespace kvshx {

class CKvcCacheClient : public ICacheClient {
 public:
  bool KvcInit(KvsErrorRecord* error) override;
  bool KvcCreateRoot(const char* rootFolder, const char* configFile, const char* tempFolder,
                     KvsErrorRecord* error) override;
  bool KvcOpenCacheRoot(const char* configPath, const char* rootFolder, std::uint32_t* root,
                        KvsErrorRecord* error) override;
  std::shared_ptr<IRootRepositoryLink> KvcGetCachePtr(std::uint32_t root) override;
  std::shared_ptr<IDeviceRepositoryLink> KvcGetDevicePtr(std::uint32_t root, const char* screenName) override;
  bool KvcCloseCacheRoot(std::uint32_t root, KvsErrorRecord* error) override;
  void KvcDispose() override;
  std::uint32_t KvcAddEventRoute(SyncEventHandler handler, void* receiver) override;
  void KvcRemoveEventRoute(std::uint32_t handle) override;
};

}  // namespace kvshx
