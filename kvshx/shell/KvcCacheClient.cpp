/*
 * Reaches the cache server's COM interfaces through plain C++ link objects, so callers handle
 * shared pointers, optionals and bools in place of HRESULTs and BSTRs. The client's open call
 * yields a root number, which the pointer calls turn into a root or a device link; from there a
 * root hands out devices, a device hands out objects, and an object hands out image or range
 * properties. Each link holds its own COM pointer and no copy of the data, so a getter asks the
 * server again on every call. Text going in passes through CallText, and text coming back through
 * TakeText, which settles who frees it.
 */
#include "kvshx/shell/KvcCacheClient.h"

#include <string>

#include "cache/kvcachc/CacheClient.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

// A BSTR the link makes for one call and frees after it.
class CallText {
 public:
  // The length is passed along, so the view needs no terminating null and may be a slice of a
  // longer string.
  explicit CallText(std::u16string_view text)
      : text_(plat::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {}
  // SysFreeString accepts null, so a failed allocation needs no check here.
  ~CallText() { plat::SysFreeString(text_); }
  // A copy would hold the same BSTR and free it a second time, so copying is ruled out.
  CallText(const CallText&) = delete;
  CallText& operator=(const CallText&) = delete;
  [[nodiscard]] plat::BSTR get() const { return text_; }

 private:
  plat::BSTR text_;
};

// Takes a BSTR the server handed out.
std::u16string TakeText(plat::BSTR text) {
  std::u16string out;
  // The BSTR's own length is used, which keeps embedded nulls; a null BSTR counts as an empty
  // string.
  if (text != nullptr) out.assign(text, plat::SysStringLen(text));
  // The caller owns a string returned through an out parameter, so it is freed here once copied.
  // The argument must not be used after TakeText returns.
  plat::SysFreeString(text);
  return out;
}

using plat::Succeeded;

// Holds a reference of its own to the properties, so it can outlive the KvcCacheObject that made
// it.
class KvcImageProperties : public IImagePropertiesLink {
 public:
  explicit KvcImageProperties(plat::ComPtr<kvcache::IImageObjectProperties> properties)
      : properties_(std::move(properties)) {}
  bool GetImageOffset(std::int32_t& x, std::int32_t& y) override {
    // The second read runs when the first succeeds. If it then fails, x may already be
    // overwritten, so on false both values are to be ignored.
    return Succeeded(properties_->get_ImageOffsetX(&x)) && Succeeded(properties_->get_ImageOffsetY(&y));
  }
  bool SetImageOffset(std::int32_t x, std::int32_t y) override { return Succeeded(properties_->SetImageOffset(x, y)); }
  bool GetZoomFactor(double& zoom) override { return Succeeded(properties_->get_ZoomFactor(&zoom)); }
  bool SetZoomFactor(double zoom) override { return Succeeded(properties_->put_ZoomFactor(zoom)); }
  bool SetSelectionPos(std::int32_t x, std::int32_t y) override {
    return Succeeded(properties_->SetSelectionPos(x, y));
  }
  bool GetSelectionSize(std::uint32_t& width, std::uint32_t& height) override {
    // As with the offset, false can come after width has been filled; use the pair when the result
    // is true.
    return Succeeded(properties_->get_SelectionSizeWidth(&width)) &&
           Succeeded(properties_->get_SelectionSizeHeight(&height));
  }
  bool SetSelectionSize(std::uint32_t width, std::uint32_t height) override {
    return Succeeded(properties_->SetSelectionSize(width, height));
  }
  bool IsExtraInfos(bool& extra) override {
    plat::VARIANT_BOOL value = plat::VARIANT_FALSE;
    if (!Succeeded(properties_->IsExtraInfos(&value))) return false;
    // VARIANT_TRUE is -1, not 1, so the flag is compared with VARIANT_FALSE; any nonzero value
    // counts as true. When the call fails, extra keeps the caller's value.
    extra = value != plat::VARIANT_FALSE;
    return true;
  }
  bool EnableExtraInfos() override { return Succeeded(properties_->EnableExtraInfos()); }

 private:
  plat::ComPtr<kvcache::IImageObjectProperties> properties_;
};

// Serves both video and sound: it needs just the start, end and track length found in
// IRangeObjectProperties, the interface both kinds are converted to in GetRangeProperties.
class KvcRangeProperties : public IRangePropertiesLink {
 public:
  explicit KvcRangeProperties(plat::ComPtr<kvcache::IRangeObjectProperties> properties)
      : properties_(std::move(properties)) {}
  bool GetSelection(std::int64_t& start, std::int64_t& end, std::int64_t& trackLength) override {
    return Succeeded(properties_->get_SelectionStartPos(&start)) &&
           Succeeded(properties_->get_SelectionEndPos(&end)) && Succeeded(properties_->get_TrackLength(&trackLength));
  }
  bool SetSelection(std::int64_t start, std::int64_t end, std::int64_t trackLength) override {
    // Three separate server calls, in this order, stopping at the first failure. If
    // put_TrackLength fails, the new start and end have already been sent and are not put back.
    return Succeeded(properties_->put_SelectionStartPos(start)) && Succeeded(properties_->put_SelectionEndPos(end)) &&
           Succeeded(properties_->put_TrackLength(trackLength));
  }
  bool EnableExtraInfos() override { return Succeeded(properties_->EnableExtraInfos()); }

 private:
  plat::ComPtr<kvcache::IRangeObjectProperties> properties_;
};

class KvcCacheObject : public ICacheObjectLink {
  // Shared by the path getters, with the property chosen by member pointer. On failure `out` is
  // left as it was, unlike ObjectId and ScreenNameWithExt, which return an empty string.
  bool Get(plat::HRESULT (kvcache::IMultimediaObjectRepository::*get)(plat::BSTR*), std::u16string& out) const {
    plat::BSTR text = nullptr;
    if (!Succeeded((object_.Get()->*get)(&text))) return false;
    out = TakeText(text);
    return true;
  }

 public:
  explicit KvcCacheObject(plat::ComPtr<kvcache::IMultimediaObjectRepository> object) : object_(std::move(object)) {}
  [[nodiscard]] std::u16string ObjectId() const override {
    plat::BSTR text = nullptr;
    // An empty result stands for a failed call as well as an empty ID; the caller can't tell them
    // apart.
    if (!Succeeded(object_->get_ObjectID(&text))) return {};
    return TakeText(text);
  }
  [[nodiscard]] std::u16string ScreenNameWithExt() const override {
    plat::BSTR text = nullptr;
    if (!Succeeded(object_->get_ScreenNameWithExt(&text))) return {};
    return TakeText(text);
  }
  [[nodiscard]] std::uint32_t FileSize() const override {
    std::uint32_t size = 0;
    // Zero likewise means either a failed call or a size of zero.
    return Succeeded(object_->get_FileSize(&size)) ? size : 0;
  }
  bool GetCacheState(std::uint32_t& state) override { return Succeeded(object_->get_CacheState(&state)); }
  bool SetCacheState(std::uint32_t state) override { return Succeeded(object_->put_CacheState(state)); }
  bool GetSyncState(std::uint32_t& state) override { return Succeeded(object_->get_SyncState(&state)); }
  bool SetSyncState(std::uint32_t state) override { return Succeeded(object_->put_SyncState(state)); }
  bool SetFileSize(std::uint32_t size) override { return Succeeded(object_->put_FileSize(size)); }
  bool SetModified(std::uint32_t& cacheState) override { return Succeeded(object_->SetModified(&cacheState)); }
  bool ChangeScreenName(std::u16string_view name) override {
    // The named local keeps the BSTR alive until the server call has returned.
    const CallText text(name);
    return Succeeded(object_->ChangeScreenName(text.get()));
  }
  std::shared_ptr<IImagePropertiesLink> GetImageProperties() override {
    plat::VARIANT_BOOL has = plat::VARIANT_FALSE;
    // The server is asked first whether the object has image properties. A failed question and a
    // "no" both give null.
    if (!Succeeded(object_->IsImageProperties(&has)) || has == plat::VARIANT_FALSE) return nullptr;
    plat::ComPtr<kvcache::IImageObjectProperties> properties;
    // A success code with no pointer is also treated as having no properties, so a link is never
    // built around null.
    if (!Succeeded(object_->GetImageProperties(properties.Put())) || !properties) return nullptr;
    return std::make_shared<KvcImageProperties>(std::move(properties));
  }
  // The flag picks which interface is asked for; asking for the wrong kind gives null when the
  // server says the object lacks it. Both branches return the same link type.
  std::shared_ptr<IRangePropertiesLink> GetRangeProperties(bool video) override {
    plat::VARIANT_BOOL has = plat::VARIANT_FALSE;
    if (video) {
      plat::ComPtr<kvcache::IVideoObjectProperties> properties;
      if (!Succeeded(object_->IsVideoProperties(&has)) || has == plat::VARIANT_FALSE ||
          !Succeeded(object_->GetVideoProperties(properties.Put())) || !properties)
        return nullptr;
      // Converts the video interface to its range base. The local pointer gives up its reference
      // on return, so the link's pointer has to hold one of its own.
      return std::make_shared<KvcRangeProperties>(plat::ComPtr<kvcache::IRangeObjectProperties>(properties.Get()));
    }
    plat::ComPtr<kvcache::ISoundObjectProperties> properties;
    if (!Succeeded(object_->IsSoundProperties(&has)) || has == plat::VARIANT_FALSE ||
        !Succeeded(object_->GetSoundProperties(properties.Put())) || !properties)
      return nullptr;
    return std::make_shared<KvcRangeProperties>(plat::ComPtr<kvcache::IRangeObjectProperties>(properties.Get()));
  }
  bool GetMediaAttributes(CachedMediaAttributes& a) override {
    // Fills the struct field by field, so after a failure it can hold a mix of new and old values.
    return Succeeded(object_->get_IsConvertible(&a.convertible)) && Succeeded(object_->get_MediaType(&a.mediaType)) &&
           Succeeded(object_->get_IsVideo(&a.isVideo)) && Succeeded(object_->get_AudioSubType(&a.audioSubType));
  }
  bool SetMediaAttributes(const CachedMediaAttributes& a) override {
    return Succeeded(object_->put_IsConvertible(a.convertible)) && Succeeded(object_->put_MediaType(a.mediaType)) &&
           Succeeded(object_->put_IsVideo(a.isVideo)) && Succeeded(object_->put_AudioSubType(a.audioSubType));
  }
  bool SetToDelete(std::uint32_t& cacheState) override { return Succeeded(object_->SetToDelete(&cacheState)); }
  bool UnsetToDelete(std::uint32_t& cacheState) override { return Succeeded(object_->UnsetToDelete(&cacheState)); }
  bool UnsetModified(std::uint32_t& cacheState) override { return Succeeded(object_->UnsetModified(&cacheState)); }
  bool GetFilePaths(CObjectFilePaths& paths) override {
    // Stops at the first failure: if the transferred path can't be read, original and work are
    // already replaced while transferred and preview keep their old values.
    return Get(&kvcache::IMultimediaObjectRepository::get_OriginalFileFullPath, paths.original) &&
           Get(&kvcache::IMultimediaObjectRepository::get_WorkFileFullPath, paths.work) &&
           Get(&kvcache::IMultimediaObjectRepository::get_TransferedFileFullPath, paths.transferred) &&
           Get(&kvcache::IMultimediaObjectRepository::get_TransferedPreviewFileFullPath, paths.preview);
  }
  // Uses the same struct as GetFilePaths with other contents: file names go in here, full paths
  // come out there. What GetFilePaths filled in is therefore not fit to pass back unchanged.
  bool SetFileNames(const CObjectFilePaths& names) override {
    // All four strings are made before the first put. The puts then run in order and stop at the
    // first failure, leaving the earlier names set.
    const CallText original(names.original), work(names.work), transferred(names.transferred),
        preview(names.preview);
    return Succeeded(object_->put_OriginalFileName(original.get())) &&
           Succeeded(object_->put_WorkFileName(work.get())) &&
           Succeeded(object_->put_TransferedFileName(transferred.get())) &&
           Succeeded(object_->put_TransferedPreviewFileName(preview.get()));
  }

 private:
  plat::ComPtr<kvcache::IMultimediaObjectRepository> object_;
};

class KvcDeviceRepository : public IDeviceRepositoryLink {
 public:
  explicit KvcDeviceRepository(plat::ComPtr<kvcache::IDeviceRepository> device) : device_(std::move(device)) {}
  std::shared_ptr<ICacheObjectLink> GetObjectByOID(std::u16string_view objectId) override {
    const CallText id(objectId);
    plat::ComPtr<kvcache::IMultimediaObjectRepository> object;
    // Null covers both a failed call and a successful one that found no object.
    if (!Succeeded(device_->GetObjectByOID(id.get(), object.Put())) || !object) return nullptr;
    return std::make_shared<KvcCacheObject>(std::move(object));
  }
  [[nodiscard]] std::u16string IMEI() const override { return Text(&kvcache::IDeviceRepository::get_IMEI); }
  [[nodiscard]] std::u16string Manufacturer() const override {
    return Text(&kvcache::IDeviceRepository::get_Manufacturer);
  }
  [[nodiscard]] std::u16string PhoneName() const override { return Text(&kvcache::IDeviceRepository::get_PhoneName); }
  [[nodiscard]] std::u16string ScreenName() const override {
    return Text(&kvcache::IDeviceRepository::get_ScreenName);
  }
  bool PutIdentity(std::u16string_view manufacturer, std::u16string_view phoneName) override {
    const CallText maker(manufacturer), model(phoneName);
    // The manufacturer goes first; if the phone name is then refused, the manufacturer has already
    // been changed.
    return Succeeded(device_->put_Manufacturer(maker.get())) && Succeeded(device_->put_PhoneName(model.get()));
  }
  bool UpdateConfig() override {
    plat::VARIANT_BOOL saved = plat::VARIANT_FALSE;
    // Two answers are combined: the HRESULT tells whether the call ran, the flag whether it did
    // the work. S_FALSE (1) also passes Succeeded, so the code alone would not be enough. The
    // other calls with a flag follow the same rule.
    return Succeeded(device_->UpdateConfig(&saved)) && saved != plat::VARIANT_FALSE;
  }
  [[nodiscard]] bool IsValidObject() const override {
    plat::VARIANT_BOOL valid = plat::VARIANT_FALSE;
    return Succeeded(device_->IsValidObject(&valid)) && valid != plat::VARIANT_FALSE;
  }
  [[nodiscard]] bool IsCategorySupported(std::uint32_t category) const override {
    plat::VARIANT_BOOL supported = plat::VARIANT_FALSE;
    return Succeeded(device_->IsCategorySupported(category, &supported)) && supported != plat::VARIANT_FALSE;
  }
  std::optional<std::uint32_t> GetObjectsCount(std::uint32_t category) override {
    std::uint32_t count = 0;
    // Keeps a failed call (nullopt) apart from a category that holds no objects (0).
    if (!Succeeded(device_->GetObjectsCount(category, &count))) return std::nullopt;
    return count;
  }
  std::shared_ptr<ICacheObjectLink> GetObjectAt(std::uint32_t category, std::uint32_t index) override {
    plat::ComPtr<kvcache::IMultimediaObjectRepository> object;
    // The index is passed on without a range check; a refusal by the server comes back as null.
    if (!Succeeded(device_->GetObjectAt(category, index, object.Put())) || !object) return nullptr;
    return std::make_shared<KvcCacheObject>(std::move(object));
  }
  [[nodiscard]] std::u16string RepositoryFullPath() const override {
    return Text(&kvcache::IDeviceRepository::get_RepositoryFullPath);
  }
  std::shared_ptr<ICacheObjectLink> AddMultimediaObject(std::u16string_view objectId, std::u16string_view screenName,
                                                        std::u16string_view extension, std::uint32_t category,
                                                        std::uint32_t size) override {
    const CallText id(objectId), name(screenName), ext(extension);
    plat::ComPtr<kvcache::IMultimediaObjectRepository> object;
    if (!Succeeded(device_->AddMultimediaObject(id.get(), name.get(), ext.get(), category, size, object.Put())) ||
        !object)
      return nullptr;
    return std::make_shared<KvcCacheObject>(std::move(object));
  }
  bool RemoveMultimediaObject(std::u16string_view objectId) override {
    const CallText id(objectId);
    plat::VARIANT_BOOL removed = plat::VARIANT_FALSE;
    return Succeeded(device_->RemoveMultimediaObject(id.get(), &removed)) && removed != plat::VARIANT_FALSE;
  }
  bool ConfigureSynchronization(std::uint32_t flag) override {
    return Succeeded(device_->ConfigureSynchronization(flag));
  }
  // On true, syncRef holds the reference that ResumeSynchronization and EndSynchronization take.
  // On false its value must not be used, even if the server wrote to it.
  bool BeginSynchronization(std::uint32_t category, std::uint32_t channel, std::uint32_t userData,
                            std::uint32_t& syncRef) override {
    plat::VARIANT_BOOL begun = plat::VARIANT_FALSE;
    return Succeeded(device_->BeginSynchronization(category, channel, userData, &syncRef, &begun)) &&
           begun != plat::VARIANT_FALSE;
  }
  bool ResumeSynchronization(std::uint32_t action, std::uint32_t syncRef) override {
    plat::VARIANT_BOOL resumed = plat::VARIANT_FALSE;
    return Succeeded(device_->ResumeSynchronization(action, syncRef, &resumed)) && resumed != plat::VARIANT_FALSE;
  }
  // The result is dropped on purpose, as the link's signature has no way to report it.
  void EndSynchronization(std::uint32_t syncRef) override { (void)device_->EndSynchronization(syncRef); }
  // The server's flag says whether the phone has the category.
  std::optional<std::int64_t> GetLastSyncDate(std::uint32_t category) override {
    std::int64_t date = 0;
    plat::VARIANT_BOOL known = plat::VARIANT_FALSE;
    // A failed call and an unknown category both give nullopt, so a date of 0 still comes through
    // as a real value.
    if (!Succeeded(device_->GetLastSyncDate(category, &date, &known)) || known == plat::VARIANT_FALSE) return std::nullopt;
    return date;
  }

 private:
  // Common path of the device's text getters; a failed call reads as an empty string.
  std::u16string Text(plat::HRESULT (kvcache::IDeviceRepository::*get)(plat::BSTR*)) const {
    plat::BSTR text = nullptr;
    if (!Succeeded((device_.Get()->*get)(&text))) return {};
    return TakeText(text);
  }
  plat::ComPtr<kvcache::IDeviceRepository> device_;
};

class KvcRootRepository : public IRootRepositoryLink {
 public:
  explicit KvcRootRepository(plat::ComPtr<kvcache::IRootRepository> root) : root_(std::move(root)) {}
  std::optional<std::string> TempFullPath() override {
    plat::BSTR text = nullptr;
    // Here failure is nullopt, so it stays distinct from an empty path. The text is converted to
    // UTF-8 for the caller.
    if (!Succeeded(root_->get_TempFullPath(&text))) return std::nullopt;
    return plat::WideToUtf8(TakeText(text));
  }
  std::uint32_t GetDeviceCount() override {
    std::uint32_t count = 0;
    // A failed call counts as no devices, so a loop up to this count simply does not run.
    return Succeeded(root_->GetDeviceCount(&count)) ? count : 0;
  }
  std::shared_ptr<IDeviceRepositoryLink> GetDeviceAt(std::uint32_t index) override {
    plat::ComPtr<kvcache::IDeviceRepository> device;
    plat::VARIANT_BOOL valid = plat::VARIANT_FALSE;
    // Three conditions must hold: the call succeeds, a pointer arrives, and the server marks the
    // device valid. A pointer that came with a false flag is released by the local ComPtr.
    if (!Succeeded(root_->GetDeviceAt(index, device.Put(), &valid)) || !device || valid == plat::VARIANT_FALSE)
      return nullptr;
    return std::make_shared<KvcDeviceRepository>(std::move(device));
  }
  bool NewDevice(const std::string& imei, const std::string& manufacturer, const std::string& phoneName,
                 const std::string& screenName, std::uint32_t session, std::uint32_t driver) override {
    // The wide strings are temporaries, which is fine because CallText copies them into BSTRs
    // before they are destroyed.
    const CallText bImei(plat::Utf8ToWide(imei)), bMaker(plat::Utf8ToWide(manufacturer)),
        bPhone(plat::Utf8ToWide(phoneName)), bName(plat::Utf8ToWide(screenName));
    plat::VARIANT_BOOL added = plat::VARIANT_FALSE;
    return Succeeded(root_->NewDevice(bImei.get(), bMaker.get(), bPhone.get(), bName.get(), session, driver, &added)) &&
           added != plat::VARIANT_FALSE;
  }
  bool RemoveDevice(std::u16string_view screenName) override {
    const CallText name(screenName);
    plat::VARIANT_BOOL removed = plat::VARIANT_FALSE;
    // The device is named by its screen name, not by its GetDeviceAt index. False means the call
    // failed or the server removed nothing.
    return Succeeded(root_->RemoveDevice(name.get(), &removed)) && removed != plat::VARIANT_FALSE;
  }
  bool UpdateConfig() override {
    plat::VARIANT_BOOL saved = plat::VARIANT_FALSE;
    return Succeeded(root_->UpdateConfig(&saved)) && saved != plat::VARIANT_FALSE;
  }

 private:
  plat::ComPtr<kvcache::IRootRepository> root_;
};

}  // namespace

// The leading :: matters in all these methods: without it the name would resolve to the method
// itself and call it again without end.
bool CKvcCacheClient::KvcInit(KvsErrorRecord* error) { return ::KvcInit(error); }

bool CKvcCacheClient::KvcCreateRoot(const char* rootFolder, const char* configFile, const char* tempFolder,
                                    KvsErrorRecord* error) {
  return ::KvcCreateRoot(rootFolder, configFile, tempFolder, error);
}

bool CKvcCacheClient::KvcOpenCacheRoot(const char* configPath, const char* rootFolder, std::uint32_t* root,
                                       KvsErrorRecord* error) {
  // On success `root` receives the number that KvcGetCachePtr, KvcGetDevicePtr and
  // KvcCloseCacheRoot expect, so this call comes before them.
  return ::KvcOpenCacheRoot(configPath, rootFolder, root, error);
}

std::shared_ptr<IRootRepositoryLink> CKvcCacheClient::KvcGetCachePtr(std::uint32_t root) {
  plat::ComPtr<kvcache::IRootRepository> pointer;
  // Both the bool and the pointer are checked, so callers have just null to test for.
  if (!::KvcGetCachePtr(root, pointer.Put()) || !pointer) return nullptr;
  return std::make_shared<KvcRootRepository>(std::move(pointer));
}

// Gets a device straight from the root number and a screen name, with no need for a root link or a
// walk through the indices.
std::shared_ptr<IDeviceRepositoryLink> CKvcCacheClient::KvcGetDevicePtr(std::uint32_t root, const char* screenName) {
  plat::ComPtr<kvcache::IDeviceRepository> pointer;
  if (!::KvcGetDevicePtr(root, screenName, pointer.Put()) || !pointer) return nullptr;
  return std::make_shared<KvcDeviceRepository>(std::move(pointer));
}

bool CKvcCacheClient::KvcCloseCacheRoot(std::uint32_t root, KvsErrorRecord* error) {
  // Takes the number alone. Links already handed out are not released here; they keep their COM
  // references until their last shared_ptr goes.
  return ::KvcCloseCacheRoot(root, error);
}

// The returned handle is what KvcRemoveEventRoute takes, so the caller must keep it. `receiver` is
// a raw pointer and nothing here keeps its target alive.
std::uint32_t CKvcCacheClient::KvcAddEventRoute(SyncEventHandler handler, void* receiver) {
  return ::KvcAddEventRoute(handler, receiver);
}

void CKvcCacheClient::KvcRemoveEventRoute(std::uint32_t handle) { ::KvcRemoveEventRoute(handle); }

void CKvcCacheClient::KvcDispose() { ::KvcDispose(); }

}  // namespace kvshx
