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
  // The phone channels a synchronisation holds: a channel reference, 0 with
  // the reason in the error record (2022 busy, 2024 none free: try again;
  // others: none can be had); busy while not ready and for an unknown
  // reference; released, false with 2010 for an unknown reference. By
  // default no channel can be had.
  virtual std::uint32_t KvsGetFreeChannel(std::uint32_t /*session*/, std::uint32_t /*device*/, KvsErrorRecord* error) {
    if (error != nullptr) error->Error = 2011;
    return 0;
  }
  virtual bool KvsIsChannelBusy(std::uint32_t /*channel*/) { return true; }
  virtual bool KvsReleaseChannel(std::uint32_t /*channel*/, KvsErrorRecord* error) {
    if (error != nullptr) error->Error = 2010;
    return false;
  }
};

class IDeviceRepositoryLink;

// The root repository as the extension reads it.
class IRootRepositoryLink {
 public:
  virtual ~IRootRepositoryLink() = default;
  // The cache's temporary folder; nothing when the property call fails.
  virtual std::optional<std::string> TempFullPath() = 0;
  // The phones of the root (none by default).
  virtual std::uint32_t GetDeviceCount() { return 0; }
  // Null when the root gives no repository at that index.
  virtual std::shared_ptr<IDeviceRepositoryLink> GetDeviceAt(std::uint32_t /*index*/) { return nullptr; }
  // A new phone in the cache (texts in UTF-8), its categories from the
  // model driver of `driver`; false when it was not added.
  virtual bool NewDevice(const std::string& /*imei*/, const std::string& /*manufacturer*/,
                         const std::string& /*phoneName*/, const std::string& /*screenName*/,
                         std::uint32_t /*session*/, std::uint32_t /*driver*/) {
    return false;
  }
  // Takes the phone of that screen name out of the cache, its folder with it.
  virtual bool RemoveDevice(std::u16string_view /*screenName*/) { return false; }
  // Writes the root file; false when the call failed or the cache could not write it.
  virtual bool UpdateConfig() { return false; }
};

// The stored view of a picture in the editor (the cache's image
// properties). Each call is one property call of the cache; false when it
// failed.
class IImagePropertiesLink {
 public:
  virtual ~IImagePropertiesLink() = default;
  virtual bool GetImageOffset(std::int32_t& x, std::int32_t& y) = 0;
  virtual bool SetImageOffset(std::int32_t x, std::int32_t y) = 0;
  virtual bool GetZoomFactor(double& zoom) = 0;
  virtual bool SetZoomFactor(double zoom) = 0;
  virtual bool SetSelectionPos(std::int32_t x, std::int32_t y) = 0;
  virtual bool GetSelectionSize(std::uint32_t& width, std::uint32_t& height) = 0;
  virtual bool SetSelectionSize(std::uint32_t width, std::uint32_t height) = 0;
  // True when the stored values describe an editor view.
  virtual bool IsExtraInfos(bool& extra) = 0;
  virtual bool EnableExtraInfos() = 0;
};

// The stored range of a sound or a video (the cache's sound and video
// properties): the selection the player kept and the track's length, in
// 100-nanosecond units.
class IRangePropertiesLink {
 public:
  virtual ~IRangePropertiesLink() = default;
  virtual bool GetSelection(std::int64_t& start, std::int64_t& end, std::int64_t& trackLength) = 0;
  virtual bool SetSelection(std::int64_t start, std::int64_t end, std::int64_t trackLength) = 0;
  virtual bool EnableExtraInfos() = 0;
};

// What the player records of a sound or a video once it opened it.
struct CachedMediaAttributes {
  std::int32_t convertible = 0;
  std::uint32_t mediaType = 0;  // the media-type manager's kind: 1 video, 2 sound, 0 none
  std::int32_t isVideo = 0;
  std::uint32_t audioSubType = 0;  // the audio codec code
};

// The four files of a cached object: the file as it came, the file the
// user works on, the file written to the phone and its preview.
struct CObjectFilePaths {
  std::u16string original, work, transferred, preview;
};

// One cached object, as far as the extension's lookups hand it on. Each
// call is one property call of the cache; false when it failed (a link
// that carries only the identifier fails them all).
class ICacheObjectLink {
 public:
  virtual ~ICacheObjectLink() = default;
  [[nodiscard]] virtual std::u16string ObjectId() const = 0;
  virtual bool GetCacheState(std::uint32_t& /*state*/) { return false; }
  virtual bool SetCacheState(std::uint32_t /*state*/) { return false; }
  virtual bool GetSyncState(std::uint32_t& /*state*/) { return false; }
  virtual bool SetSyncState(std::uint32_t /*state*/) { return false; }
  virtual bool SetFileSize(std::uint32_t /*size*/) { return false; }
  // Marks the object modified; the cache state it then has.
  virtual bool SetModified(std::uint32_t& /*cacheState*/) { return false; }
  virtual bool ChangeScreenName(std::u16string_view /*name*/) { return false; }
  // Null when the object carries no picture view properties (or the call failed).
  virtual std::shared_ptr<IImagePropertiesLink> GetImageProperties() { return nullptr; }
  // Null when the object carries no sound (video: no video) properties.
  virtual std::shared_ptr<IRangePropertiesLink> GetRangeProperties(bool /*video*/) { return nullptr; }
  virtual bool GetMediaAttributes(CachedMediaAttributes& /*attributes*/) { return false; }
  virtual bool SetMediaAttributes(const CachedMediaAttributes& /*attributes*/) { return false; }
  // The object's screen name with its extension, and its file's size.
  [[nodiscard]] virtual std::u16string ScreenNameWithExt() const { return {}; }
  [[nodiscard]] virtual std::uint32_t FileSize() const { return 0; }
  // The deletion mark and the modified mark; the cache state afterwards.
  virtual bool SetToDelete(std::uint32_t& /*cacheState*/) { return false; }
  virtual bool UnsetToDelete(std::uint32_t& /*cacheState*/) { return false; }
  virtual bool UnsetModified(std::uint32_t& /*cacheState*/) { return false; }
  // The object's four files (full paths); false when a property call failed.
  virtual bool GetFilePaths(CObjectFilePaths& /*paths*/) { return false; }
  // The names of the four files inside the phone's folder.
  virtual bool SetFileNames(const CObjectFilePaths& /*names*/) { return false; }
};

// Cache states and sync states of an object (bits).
inline constexpr std::uint32_t kCacheStateNew = 2, kCacheStateNotDownloaded = 4, kCacheStateModified = 0x10,
                               kCacheStateToDelete = 0x20;
inline constexpr std::uint32_t kSyncStateToSync = 2, kSyncStateArchived = 8;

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
  // Stores the phone's maker and model (written with the root file); false
  // when a property call failed.
  virtual bool PutIdentity(std::u16string_view /*manufacturer*/, std::u16string_view /*phoneName*/) { return false; }
  // Writes the phone's repository file; false when the call failed or the
  // cache says it could not be written.
  virtual bool UpdateConfig() { return false; }
  // The repository still stands for a phone of the cache.
  [[nodiscard]] virtual bool IsValidObject() const { return true; }
  // The media categories of the phone (1 pictures, 2 sounds, 8 videos) and their objects.
  [[nodiscard]] virtual bool IsCategorySupported(std::uint32_t /*category*/) const { return false; }
  // Nothing when the repository cannot tell.
  virtual std::optional<std::uint32_t> GetObjectsCount(std::uint32_t /*category*/) { return std::nullopt; }
  virtual std::shared_ptr<ICacheObjectLink> GetObjectAt(std::uint32_t /*category*/, std::uint32_t /*index*/) {
    return nullptr;
  }
  // The date of the category's last synchronisation, 0 when it never ran;
  // nothing when the repository cannot tell.
  virtual std::optional<std::int64_t> GetLastSyncDate(std::uint32_t /*category*/) { return std::nullopt; }
  // Removes the object and its files from the repository; false when it
  // was not removed.
  virtual bool RemoveMultimediaObject(std::u16string_view /*objectId*/) { return false; }

  // Synchronisation of one category over a held channel. Begin: false when
  // no synchroniser was made or it did not start (a reference written is
  // then still ended with EndSynchronization); `userData` comes back with
  // every event (the cache client's route handle). Resume: false when no
  // synchroniser has that reference (an answer nothing waits for changes nothing). The delete mode
  // (1) applies to the synchronisations begun after it.
  virtual bool ConfigureSynchronization(std::uint32_t /*flag*/) { return false; }
  virtual bool BeginSynchronization(std::uint32_t /*category*/, std::uint32_t /*channel*/, std::uint32_t /*userData*/,
                                    std::uint32_t& /*syncRef*/) {
    return false;
  }
  virtual bool ResumeSynchronization(std::uint32_t /*action*/, std::uint32_t /*syncRef*/) { return false; }
  virtual void EndSynchronization(std::uint32_t /*syncRef*/) {}
  // The phone's folder (where its objects' files lie); empty when the call failed.
  [[nodiscard]] virtual std::u16string RepositoryFullPath() const { return {}; }
  // A new object of the phone (extension with its dot); null when it was not added.
  virtual std::shared_ptr<ICacheObjectLink> AddMultimediaObject(std::u16string_view /*objectId*/,
                                                                std::u16string_view /*screenName*/,
                                                                std::u16string_view /*extension*/,
                                                                std::uint32_t /*category*/, std::uint32_t /*size*/) {
    return nullptr;
  }
};

// What the cache client calls for each event of a synchronisation (on its
// delivery thread, one at a time, in the order the synchroniser sent them;
// texts are UTF-8 and valid during the call only; a failure's a1 points to
// a KvsErrorRecord).
using SyncEventHandler = void (*)(void* receiver, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                                  std::uintptr_t a3, std::uintptr_t a4);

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
  // A route for a synchronisation's events: the handle given as
  // BeginSynchronization's user value (0 when none can be had). A removed
  // handle calls nothing again once the delivery under way has returned.
  virtual std::uint32_t KvcAddEventRoute(SyncEventHandler /*handler*/, void* /*receiver*/) { return 0; }
  virtual void KvcRemoveEventRoute(std::uint32_t /*handle*/) {}
};

// A fresh error record as the stack expects it from its callers.
[[nodiscard]] inline KvsErrorRecord NewKvsErrorRecord() {
  KvsErrorRecord record{};
  record.cbSize = sizeof(KvsErrorRecord);
  return record;
}

}  // namespace kvshx
