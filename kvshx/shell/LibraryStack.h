#pragma once
// What the application context calls of the library stack: the device
// communication library's session functions and the cache client's
// functions, each with its own contract as the library states it.
//
// The host gives the context one of each at attach (ModuleAttach); the
// context never owns them. Until the stack's own exports bind here, tests
// give small implementations: one over the real cache library, fakes for
// the rest.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kvcomml/KvsExports.h"

namespace kvshx {

class ICommLibrary {
 public:
  virtual ~ICommLibrary() = default;
  virtual bool KvsInit(KvsErrorRecord* error) = 0;
  // The session reference, 0 when none can be had.
  virtual std::uint32_t KvsInitSession(KvsErrorRecord* error) = 0;
  virtual bool KvsStartDetection(std::uint32_t session, KvsCallbackProc callback, const void* user,
                                 KvsErrorRecord* error) = 0;
  virtual bool KvsStopDetection(std::uint32_t session, KvsErrorRecord* error) = 0;
  virtual bool KvsTerminateSession(std::uint32_t session, KvsErrorRecord* error) = 0;
  virtual bool KvsDispose() = 0;
  // The detected phones and the model drivers (nothing found by default).
  virtual std::uint32_t KvsDevicesCount(std::uint32_t /*session*/, KvsErrorRecord* /*error*/) { return 0; }
  virtual std::uint32_t KvsGetDevices(std::uint32_t /*session*/, std::uint32_t* /*refs*/, std::uint32_t /*max*/,
                                      KvsErrorRecord* /*error*/) {
    return 0;
  }
  virtual bool KvsGetDeviceInfo(std::uint32_t /*session*/, std::uint32_t /*device*/, KvsDevInfoRecord* /*info*/,
                                KvsErrorRecord* /*error*/) {
    return false;
  }
  virtual std::uint32_t KvsFindDriver(std::uint32_t /*session*/, const char* /*manufacturer*/, const char* /*model*/,
                                      KvsErrorRecord* /*error*/) {
    return 0;
  }
  virtual bool KvsGetDriverInfo(std::uint32_t /*session*/, std::uint32_t /*driver*/, KvsDrvInfoRecord* /*info*/,
                                KvsErrorRecord* /*error*/) {
    return false;
  }
};

// The root repository as the extension reads it.
class IRootRepositoryLink {
 public:
  virtual ~IRootRepositoryLink() = default;
  // The cache's temporary folder; nothing when the property call fails.
  virtual std::optional<std::string> TempFullPath() = 0;
};

// One cached object, as far as the extension's lookups hand it on.
class ICacheObjectLink {
 public:
  virtual ~ICacheObjectLink() = default;
  [[nodiscard]] virtual std::u16string ObjectId() const = 0;
};

// One phone's device repository.
class IDeviceRepositoryLink {
 public:
  virtual ~IDeviceRepositoryLink() = default;
  // Null when the repository has no object of that identifier.
  virtual std::shared_ptr<ICacheObjectLink> GetObjectByOID(std::u16string_view objectId) = 0;
  // The phone's identity (the repository's IMEI, Manufacturer, PhoneName, ScreenName).
  [[nodiscard]] virtual std::u16string IMEI() const { return {}; }
  [[nodiscard]] virtual std::u16string Manufacturer() const { return {}; }
  [[nodiscard]] virtual std::u16string PhoneName() const { return {}; }
  [[nodiscard]] virtual std::u16string ScreenName() const { return {}; }
};

class ICacheClient {
 public:
  virtual ~ICacheClient() = default;
  virtual bool KvcInit(KvsErrorRecord* error) = 0;
  // Texts in UTF-8.
  virtual bool KvcCreateRoot(const char* rootFolder, const char* configFile, const char* tempFolder,
                             KvsErrorRecord* error) = 0;
  virtual bool KvcOpenCacheRoot(const char* configPath, const char* rootFolder, std::uint32_t* root,
                                KvsErrorRecord* error) = 0;
  // Null when the client gives no root for that reference.
  virtual std::shared_ptr<IRootRepositoryLink> KvcGetCachePtr(std::uint32_t root) = 0;
  // Null when the root has no phone of that screen name (UTF-8).
  virtual std::shared_ptr<IDeviceRepositoryLink> KvcGetDevicePtr(std::uint32_t root, const char* screenName) = 0;
  virtual bool KvcCloseCacheRoot(std::uint32_t root, KvsErrorRecord* error) = 0;
  virtual void KvcDispose() = 0;
};

// A fresh error record as the stack expects it from its callers.
[[nodiscard]] inline KvsErrorRecord NewKvsErrorRecord() {
  KvsErrorRecord record{};
  record.cbSize = sizeof(KvsErrorRecord);
  return record;
}

}  // namespace kvshx
