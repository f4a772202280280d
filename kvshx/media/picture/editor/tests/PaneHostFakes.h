/*
 * Stands in for the two neighbours of the picture pane, with all state in public fields that a
 * test sets beforehand and reads afterwards. The host side answers from its fields and counts or
 * appends the calls it records. On the cache side, control passes from the client to a device,
 * from there to an object found by id, and on to its property links. These are small short-lived
 * wrappers around a reference to one record in the client's map, so whatever is written through
 * them is at once visible in that record. The client and the map entry must therefore outlive
 * every wrapper.
 */
#pragma once
// What the picture pane's tests put around it: a host view of either kind
// that answers as the folder view or the import wizard would and records
// what the pane asked, and a cache client whose one phone holds objects in
// memory (states, size, name, stored view), with a repository save that
// can be made to fail.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvshx/shell/EncoderSettings.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/window/NSNotifier.h"
#include "platform/text/Unicode.h"

namespace kvshxtest {

// The kind passed to the constructor selects the behaviour. The import wizard hands out file
// names, records item files and enforces a size limit; for another kind those calls leave their
// outputs alone, record nothing, or report a limit of 0.
class FakeViewHost : public kvshx::CNSViewBase {
 public:
  explicit FakeViewHost(std::int32_t kind = kShellView) { m_nKind = kind; }

  // --- what the host answers ---
  std::u16string phoneName = u"My phone";
  // Returned by GetViewWindow. The host neither creates nor destroys it; that is up to the test.
  plat::WindowHandle window;
  // itemAdded starts at -1, so that a recorded 0 can be told from SetItemAdded not having been
  // called.
  int storeSuppressed = 0, itemStored = 0, itemPending = 0, itemExcluded = 0, itemCount = 0, itemAdded = -1;
  // Used for the wizard only. While it is 0, the wizard accepts no size at all.
  int maxFileSize = 0;
  std::u16string newBaseName = u"001-5F00";
  std::u16string itemSourcePath;  // the item's path; its folder receives the new files

  // --- what the pane asked ---
  int modifiedCalls = 0, focusCalls = 0, notStoredCalls = 0, cacheErrors = 0, refreshCalls = 0;
  // The restore flag of each delete-or-restore request, in order.
  std::vector<int> deleteRequests;
  // The arguments of one UpdateItemFiles call, held as copies so that they stay readable after the
  // caller's buffers are gone. The six trailing integers of the call are not kept.
  struct ItemFiles {
    std::u16string base, work, source, extension;
    std::int32_t size = 0;
    float zoom = 0;
  };
  std::vector<ItemFiles> itemFiles;

  int IsStoreSuppressed() override { return storeSuppressed; }
  int IsItemStored() override { return itemStored; }
  int IsItemPending() override { return itemPending; }
  void OnPictureModified() override { ++modifiedCalls; }
  void GetNewFileNames(int, std::u16string& base, std::size_t, std::u16string& path, std::size_t) override {
    // Outside the wizard both strings keep what the caller put in them.
    if (m_nKind != kImportWizard) return;
    base = newBaseName;
    path = itemSourcePath;
  }
  void UpdateItemFiles(const char16_t* base, const char16_t* work, const char16_t* source, std::int32_t size,
                       const char16_t* extension, float zoom, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, std::int32_t) override {
    // The four text pointers are turned into strings here and must not be null. The extension
    // moves ahead of the size to match the field order of ItemFiles.
    if (m_nKind == kImportWizard) itemFiles.push_back({base, work, source, extension, size, zoom});
  }
  // A selection is not stored by this host: the setter drops it and both getters report -1.
  void SetSelection(std::int64_t, std::int64_t, std::int64_t) override {}
  std::int64_t GetSelectionStart() override { return -1; }
  std::int64_t GetSelectionEnd() override { return -1; }
  void OnItemNotStored() override { ++notStoredCalls; }
  plat::WindowHandle GetViewWindow() override { return window; }
  void EnableToolbarButton2026(int) override {}
  void EnableToolbarButton2027(int) override {}
  void EnableExportButton(int) override {}
  int IsPhoneConnected() override { return 0; }
  // Despite its name, it judges a size. With a maxFileSize of 1000 the wizard accepts 1 and 1000
  // but refuses 0 and 1001; another kind accepts whatever is above 0.
  int IsValidItemNumber(int size) override {
    if (m_nKind == kImportWizard) return size >= 1 && size <= maxFileSize ? 1 : 0;
    return size > 0 ? 1 : 0;
  }
  int GetMaxFileSize() override { return m_nKind == kImportWizard ? maxFileSize : 0; }
  void GetCurrentMobileName(std::u16string& name, std::size_t bytes) override {
    // The room is given in bytes, two for each UTF-16 unit, with one unit kept back for the
    // terminator. With 16 bytes there is room for 7 characters, and "My phone" becomes "My phon".
    name = phoneName.substr(0, bytes / 2 - 1);
  }
  void RefreshAfterChange() override { ++refreshCalls; }
  void SetFocusToList() override { ++focusCalls; }
  // The combo boxes, from here down to the video ones, hold nothing. Added strings are dropped,
  // queries for a selection, count, item data or match give -1, and the text getters leave the
  // caller's string unchanged.
  void ResetTypeCombo() override {}
  void TypeComboAddString(const char16_t*) override {}
  int TypeComboFindExact(const char16_t*) override { return -1; }
  void TypeComboSetSelection(int) override {}
  int TypeComboGetSelection() override { return -1; }
  void TypeComboGetText(int, std::u16string&) override {}
  int TypeComboGetCount() override { return -1; }
  void TypeComboEnable(int) override {}
  void ResetAudioCombo() override {}
  void AudioComboAddString(const char16_t*, std::uint32_t) override {}
  void AudioComboSetSelection(int) override {}
  int AudioComboGetSelection() override { return -1; }
  void AudioComboGetText(int, std::u16string&) override {}
  int AudioComboGetCount() override { return -1; }
  int AudioComboGetItemData(int) override { return -1; }
  int AudioComboFindExact(const char16_t*) override { return -1; }
  void AudioComboEnable(int) override {}
  void ResetAttributesCombo() override {}
  void AttributesComboAddString(const char16_t*, std::uint32_t) override {}
  void AttributesComboSetSelection(int) override {}
  int AttributesComboGetSelection() override { return -1; }
  void AttributesComboGetText(int, std::u16string&) override {}
  int AttributesComboGetCount() override { return -1; }
  int AttributesComboGetItemData(int) override { return -1; }
  int AttributesComboFindExact(const char16_t*) override { return -1; }
  void AttributesComboEnable(int) override {}
  void ResetVideoCombo() override {}
  void VideoComboAddString(const char16_t*, std::uint32_t) override {}
  void VideoComboSetSelection(int) override {}
  int VideoComboGetSelection() override { return -1; }
  void VideoComboGetText(int, std::u16string&) override {}
  int VideoComboGetCount() override { return -1; }
  int VideoComboGetItemData(int) override { return -1; }
  int VideoComboFindExact(const char16_t*) override { return -1; }
  void VideoComboEnable(int) override {}
  // Counted instead of shown, so a test can check for the error without having to answer a message
  // box.
  void ShowCacheWriteError() override { ++cacheErrors; }
  int GetItemWidth() override { return 0; }
  int GetItemHeight() override { return 0; }
  kvshx::CEncoderSettings GetEncoderSettings() override { return {}; }
  int GetItemAccepted() override { return 0; }
  void GetItemName(std::u16string&) override {}
  void CancelAllChanges() override {}
  void DeleteSelection(int restore) override { deleteRequests.push_back(restore); }
  void SetItemAdded(int value) override { itemAdded = value; }
  int GetItemCount() override { return itemCount; }
  int IsItemExcluded() override { return itemExcluded; }
  void RefreshList() override {}
};

// One cached object of the fake phone.
struct FakeCachedPicture {
  // The state words are stored as they are given; only SetModified combines a flag with what is
  // already in cacheState.
  std::uint32_t cacheState = 0, syncState = 0, fileSize = 0;
  std::u16string screenName;
  bool hasImageProperties = true;
  bool extraInfos = false;
  double zoom = 1.0;
  // The selection position of -1 means that none was stored yet. The properties link can set it
  // but has no getter for it, so a test reads it here.
  std::int32_t offsetX = 0, offsetY = 0, selectionX = -1, selectionY = -1;
  std::uint32_t selectionWidth = 0, selectionHeight = 0;
  int modifiedCalls = 0;
  // A sound's or a video's stored range and the player's attributes.
  bool hasSoundProperties = false, hasVideoProperties = false;
  // One range serves sound and video alike; the two flags above only decide which kind of request
  // gets a link to it.
  std::int64_t selectionStart = 0, selectionEnd = 0, trackLength = 0;
  bool rangeExtraInfos = false;
  kvshx::CachedMediaAttributes media;
};

// Handed out for sounds and for videos. It does not know which of them it was made for.
class FakeRangeProperties : public kvshx::IRangePropertiesLink {
 public:
  explicit FakeRangeProperties(FakeCachedPicture& record) : r_(record) {}
  bool GetSelection(std::int64_t& start, std::int64_t& end, std::int64_t& length) override {
    // The comma expression does the assignments first and then yields true, so the call cannot
    // report a failure. The other one-line accessors below work the same way.
    return start = r_.selectionStart, end = r_.selectionEnd, length = r_.trackLength, true;
  }
  bool SetSelection(std::int64_t start, std::int64_t end, std::int64_t length) override {
    return r_.selectionStart = start, r_.selectionEnd = end, r_.trackLength = length, true;
  }
  // Kept apart from the picture's extraInfos, so a test can tell which link was asked.
  bool EnableExtraInfos() override { return r_.rangeExtraInfos = true, true; }

 private:
  FakeCachedPicture& r_;
};

// Reads and writes the record directly, without a commit step: a value set here is in the record
// even if UpdateConfig is never called or fails.
class FakePictureProperties : public kvshx::IImagePropertiesLink {
 public:
  explicit FakePictureProperties(FakeCachedPicture& record) : r_(record) {}
  bool GetImageOffset(std::int32_t& x, std::int32_t& y) override { return x = r_.offsetX, y = r_.offsetY, true; }
  bool SetImageOffset(std::int32_t x, std::int32_t y) override { return r_.offsetX = x, r_.offsetY = y, true; }
  bool GetZoomFactor(double& zoom) override { return zoom = r_.zoom, true; }
  bool SetZoomFactor(double zoom) override { return r_.zoom = zoom, true; }
  bool SetSelectionPos(std::int32_t x, std::int32_t y) override { return r_.selectionX = x, r_.selectionY = y, true; }
  bool GetSelectionSize(std::uint32_t& w, std::uint32_t& h) override {
    return w = r_.selectionWidth, h = r_.selectionHeight, true;
  }
  bool SetSelectionSize(std::uint32_t w, std::uint32_t h) override {
    return r_.selectionWidth = w, r_.selectionHeight = h, true;
  }
  bool IsExtraInfos(bool& extra) override { return extra = r_.extraInfos, true; }
  bool EnableExtraInfos() override { return r_.extraInfos = true, true; }

 private:
  FakeCachedPicture& r_;
};

// Made anew for each lookup. Two objects for the same id share one record, so each sees what the
// other wrote.
class FakeCacheObject : public kvshx::ICacheObjectLink {
 public:
  // The id is taken over as a copy, but the record is only referenced and must stay in place while
  // the object lives.
  FakeCacheObject(std::u16string id, FakeCachedPicture& record) : id_(std::move(id)), r_(record) {}
  [[nodiscard]] std::u16string ObjectId() const override { return id_; }
  bool GetCacheState(std::uint32_t& s) override { return s = r_.cacheState, true; }
  bool SetCacheState(std::uint32_t s) override { return r_.cacheState = s, true; }
  bool GetSyncState(std::uint32_t& s) override { return s = r_.syncState, true; }
  bool SetSyncState(std::uint32_t s) override { return r_.syncState = s, true; }
  bool SetFileSize(std::uint32_t size) override { return r_.fileSize = size, true; }
  bool SetModified(std::uint32_t& state) override {
    ++r_.modifiedCalls;
    // Adds the modified flag and leaves the other bits as they were. The caller gets the combined
    // state back, not just the flag.
    r_.cacheState |= kvshx::kCacheStateModified;
    state = r_.cacheState;
    return true;
  }
  bool ChangeScreenName(std::u16string_view name) override { return r_.screenName = name, true; }
  std::shared_ptr<kvshx::IImagePropertiesLink> GetImageProperties() override {
    // Clearing hasImageProperties lets a test see how the pane copes with an object that has no
    // picture properties.
    if (!r_.hasImageProperties) return nullptr;
    return std::make_shared<FakePictureProperties>(r_);
  }
  std::shared_ptr<kvshx::IRangePropertiesLink> GetRangeProperties(bool video) override {
    if (!(video ? r_.hasVideoProperties : r_.hasSoundProperties)) return nullptr;
    return std::make_shared<FakeRangeProperties>(r_);
  }
  bool GetMediaAttributes(kvshx::CachedMediaAttributes& a) override { return a = r_.media, true; }
  bool SetMediaAttributes(const kvshx::CachedMediaAttributes& a) override { return r_.media = a, true; }

 private:
  std::u16string id_;
  FakeCachedPicture& r_;
};

// The phone's repository and the cache client's root around it.
class FakePictureCache : public kvshx::ICacheClient {
 public:
  std::string phoneName = "My phone";
  std::filesystem::path tempFolder;
  // Objects refer straight to the records in here. A std::map leaves its elements in place when
  // others are inserted, but erasing an entry breaks the objects made for it.
  std::map<std::u16string, FakeCachedPicture> objects;
  // Set to false, it makes UpdateConfig report failure; the call is still counted and the records
  // keep their new values.
  bool updateConfigOk = true;
  int updateConfigCalls = 0;
  int lookups = 0;

  bool KvcInit(KvsErrorRecord*) override { return true; }
  bool KvcCreateRoot(const char*, const char*, const char*, KvsErrorRecord*) override { return true; }
  // The root number 1 is only a token: the two getters below ignore the number they are passed.
  bool KvcOpenCacheRoot(const char*, const char*, std::uint32_t* root, KvsErrorRecord*) override {
    *root = 1;
    return true;
  }
  std::shared_ptr<kvshx::IRootRepositoryLink> KvcGetCachePtr(std::uint32_t) override {
    struct Root : kvshx::IRootRepositoryLink {
      explicit Root(FakePictureCache& c) : cache(c) {}
      std::optional<std::string> TempFullPath() override {
        // An empty path stands for a repository without a temporary folder. It is looked up at
        // each call, so a test may change it after the root was handed out.
        if (cache.tempFolder.empty()) return std::nullopt;
        return cache.tempFolder.string();
      }
      FakePictureCache& cache;
    };
    return std::make_shared<Root>(*this);
  }
  std::shared_ptr<kvshx::IDeviceRepositoryLink> KvcGetDevicePtr(std::uint32_t, const char* screenName) override {
    // The name has to match exactly, including case. A test can change phoneName to play a phone
    // that the cache does not know.
    if (phoneName != screenName) return nullptr;
    struct Device : kvshx::IDeviceRepositoryLink {
      explicit Device(FakePictureCache& c) : cache(c) {}
      std::shared_ptr<kvshx::ICacheObjectLink> GetObjectByOID(std::u16string_view id) override {
        // Counted before the search, so lookups of unknown ids are included.
        ++cache.lookups;
        const auto found = cache.objects.find(std::u16string(id));
        if (found == cache.objects.end()) return nullptr;
        // Passes a reference to the stored record, not a copy; otherwise changes made through the
        // object would be lost with it.
        return std::make_shared<FakeCacheObject>(found->first, found->second);
      }
      bool UpdateConfig() override {
        ++cache.updateConfigCalls;
        return cache.updateConfigOk;
      }
      FakePictureCache& cache;
    };
    return std::make_shared<Device>(*this);
  }
  bool KvcCloseCacheRoot(std::uint32_t, KvsErrorRecord*) override { return true; }
  void KvcDispose() override {}
};

}  // namespace kvshxtest
