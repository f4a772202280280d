/*
 * Puts the shell's library interfaces over two doubles: one that just logs and answers preset
 * values, and thin adapters that pass each request to the cache library's manager. The client
 * hands out root links, a root link hands out phone links, and a phone link hands out object
 * links, each converting between the shell's UTF-16 and the library's UTF-8. The links borrow raw
 * library pointers and keep nothing alive. KvcOpenCacheRoot has to succeed before the client gives
 * out links, and closing or disposing stops that again. Both libraries can write to one log, so a
 * test can check the order of calls across them.
 */
#pragma once
// The library stack the extension's tests and benchmarks start the
// application context with: a communication library that records its calls
// and answers as told, and a cache client over the real cache library (its
// root file on disk, one root of reference 1).
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/RegistryAccess.h"
#include "platform/image/Encoders.h"
#include "platform/text/Unicode.h"

namespace kvshxtest {

// The calls of both libraries, in the order they were made.
class StackCallLog {
 public:
  // The text is moved in under the lock, so several threads may log at once; their entries stand
  // in the order in which they got the lock.
  void Add(std::string call) {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back(std::move(call));
  }
  // Hands over the entries and leaves the log empty in one locked step, so a call logged meanwhile
  // lands either in this result or in the next one, and a test sees what came since its last Take.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The public fields are the answers; a test sets them before the call they are meant for. A call
// told to fail is logged like one that succeeds.
class RecordingCommLibrary : public kvshx::ICommLibrary {
 public:
  explicit RecordingCommLibrary(StackCallLog& log) : log_(log) {}
  bool initOk = true;
  std::uint32_t session = 7;
  bool detectionOk = true;

  bool KvsInit(KvsErrorRecord*) override { return Note("KvsInit", initOk); }
  std::uint32_t KvsInitSession(KvsErrorRecord*) override {
    log_.Add("KvsInitSession");
    return session;
  }
  // The callback and its user pointer are dropped, so no phone report comes from this library even
  // when detection is said to have started. ScriptedDetectionLibrary keeps them and can deliver
  // reports.
  bool KvsStartDetection(std::uint32_t, KvsCallbackProc, const void*, KvsErrorRecord*) override {
    return Note("KvsStartDetection", detectionOk);
  }
  bool KvsStopDetection(std::uint32_t, KvsErrorRecord*) override { return Note("KvsStopDetection", true); }
  bool KvsTerminateSession(std::uint32_t, KvsErrorRecord*) override { return Note("KvsTerminateSession", true); }
  bool KvsDispose() override { return Note("KvsDispose", true); }

 private:
  // Logs before it answers, so the entry does not depend on the result.
  bool Note(const char* call, bool result) {
    log_.Add(call);
    return result;
  }
  // Held by reference: the log must outlive the library, including the calls made while the module
  // is detached.
  StackCallLog& log_;
};

// One media object of the cache library.
class CacheLibraryObject : public kvshx::ICacheObjectLink {
 public:
  // The item is borrowed and not tested here; the phone link's methods test it for null before
  // they build this wrapper.
  explicit CacheLibraryObject(kvcache::CObjectItem* item) : item_(item) {}
  std::u16string ObjectId() const override { return plat::Utf8ToWide(item_->get_ObjectID()); }
  std::u16string ScreenNameWithExt() const override { return plat::Utf8ToWide(item_->get_ScreenNameWithExtension()); }
  std::uint32_t FileSize() const override { return item_->get_Size(); }
  // The comma expression stores the item's value in the out parameter and then yields true. The
  // state methods below work the same way, so their result says nothing about what the item did; a
  // caller has to look at the state itself.
  bool GetCacheState(std::uint32_t& state) override { return (state = item_->get_CacheState(), true); }
  bool SetCacheState(std::uint32_t state) override { return (item_->put_CacheState(state), true); }
  bool GetSyncState(std::uint32_t& state) override { return (state = item_->get_SyncState(), true); }
  bool SetSyncState(std::uint32_t state) override { return (item_->put_SyncState(state), true); }
  bool SetFileSize(std::uint32_t size) override { return (item_->put_Size(size), true); }
  bool SetToDelete(std::uint32_t& state) override { return (state = item_->SetToDelete(), true); }
  bool UnsetToDelete(std::uint32_t& state) override { return (state = item_->UnsetToDelete(), true); }
  bool UnsetModified(std::uint32_t& state) override { return (state = item_->UnsetModified(), true); }
  bool ChangeScreenName(std::u16string_view name) override {
    return (item_->put_ScreenName(plat::WideToUtf8(name), true), true);
  }
  // Folder and name are joined as plain text, so the folder has to end in a separator: "r/" and
  // "a.jpg" give "r/a.jpg". A file name that is empty gives the folder alone, not an empty path.
  bool GetFilePaths(kvshx::CObjectFilePaths& paths) override {
    const std::string folder = item_->get_RepositoryFullPath();
    paths.original = plat::Utf8ToWide(folder + item_->get_OriginalFileName());
    paths.work = plat::Utf8ToWide(folder + item_->get_WorkFileName());
    paths.transferred = plat::Utf8ToWide(folder + item_->get_TransferedFileName());
    paths.preview = plat::Utf8ToWide(folder + item_->get_TransferedPreviewFileName());
    return true;
  }
  // Takes bare file names, although the type is the one GetFilePaths fills with full paths.
  // Passing those back would store the folder inside the name, and the next read would put it in
  // front twice. All four names are written, so a field left empty replaces the stored one.
  bool SetFileNames(const kvshx::CObjectFilePaths& names) override {
    item_->put_OriginalFileName(plat::WideToUtf8(names.original));
    item_->put_WorkFileName(plat::WideToUtf8(names.work));
    item_->put_TransferedFileName(plat::WideToUtf8(names.transferred));
    item_->put_TransferedPreviewFileName(plat::WideToUtf8(names.preview));
    return true;
  }
  // Not part of the link interface: lets a test that knows the concrete type reach the library's
  // own item.
  [[nodiscard]] kvcache::CObjectItem* Item() const { return item_; }

 private:
  kvcache::CObjectItem* item_;
};

// One phone's repository of the cache library, as the extension reads it.
class CacheLibraryDevice : public kvshx::IDeviceRepositoryLink {
 public:
  explicit CacheLibraryDevice(kvcache::ICacheDevice* device) : device_(device) {}
  std::shared_ptr<kvshx::ICacheObjectLink> GetObjectByOID(std::u16string_view id) override {
    kvcache::CObjectItem* item = nullptr;
    // Both the answer and the pointer are tested, so the caller gets null rather than a wrapper
    // around nothing. Each lookup makes a new wrapper; to tell whether two links mean the same
    // object, compare their items, not the links.
    if (!device_->GetObjectByOID(plat::WideToUtf8(id), item) || item == nullptr) return nullptr;
    return std::make_shared<CacheLibraryObject>(item);
  }
  // With saveOk false the library is not called at all, so nothing is written while changes
  // already made in memory stay. The flag is static and thus shared by every phone link: a test
  // that clears it must set it again for the tests after it.
  bool UpdateConfig() override { return saveOk && device_->UpdateConfig(); }
  std::u16string RepositoryFullPath() const override {
    return plat::Utf8ToWide(device_->get_DeviceRepositoryFullPath());
  }
  std::shared_ptr<kvshx::ICacheObjectLink> AddMultimediaObject(std::u16string_view id, std::u16string_view name,
                                                               std::u16string_view extension, std::uint32_t category,
                                                               std::uint32_t size) override {
    kvcache::CObjectItem* item = nullptr;
    if (!device_->AddObject(plat::WideToUtf8(id), plat::WideToUtf8(name), plat::WideToUtf8(extension), category, size,
                            0, item) ||
        item == nullptr)
      return nullptr;
    return std::make_shared<CacheLibraryObject>(item);
  }
  bool RemoveMultimediaObject(std::u16string_view id) override { return device_->RemoveObject(plat::WideToUtf8(id), true); }
  // False: UpdateConfig answers that the file could not be written (a full disk).
  static inline bool saveOk = true;
  std::optional<std::int64_t> GetLastSyncDate(std::uint32_t category) override {
    std::int64_t date = 0;
    // A failed query becomes an empty optional, which keeps it apart from a stored date of 0.
    // GetObjectsCount makes the same difference between failure and a count of 0.
    if (!device_->GetLastSyncDate(category, date)) return std::nullopt;
    return date;
  }
  bool IsCategorySupported(std::uint32_t category) const override { return device_->IsCategorySupported(category); }
  std::optional<std::uint32_t> GetObjectsCount(std::uint32_t category) override {
    std::uint32_t count = 0;
    if (!device_->GetObjectsCount(category, count)) return std::nullopt;
    return count;
  }
  std::shared_ptr<kvshx::ICacheObjectLink> GetObjectAt(std::uint32_t category, std::uint32_t index) override {
    kvcache::CObjectItem* item = nullptr;
    if (!device_->GetObjectAt(category, index, item) || item == nullptr) return nullptr;
    return std::make_shared<CacheLibraryObject>(item);
  }
  std::u16string IMEI() const override { return plat::Utf8ToWide(device_->get_IMEI()); }
  std::u16string Manufacturer() const override { return plat::Utf8ToWide(device_->get_Manufacturer()); }
  // The shell's phone name is the library's model; PutIdentity writes to the same field, so the
  // two agree.
  std::u16string PhoneName() const override { return plat::Utf8ToWide(device_->get_Model()); }
  std::u16string ScreenName() const override { return plat::Utf8ToWide(device_->get_ScreenName()); }
  // Changes the device's fields without calling UpdateConfig; saving is left to the caller.
  bool PutIdentity(std::u16string_view manufacturer, std::u16string_view phoneName) override {
    device_->put_Manufacturer(plat::WideToUtf8(manufacturer));
    device_->put_Model(plat::WideToUtf8(phoneName));
    return true;
  }
  [[nodiscard]] kvcache::ICacheDevice* Device() const { return device_; }

 private:
  kvcache::ICacheDevice* device_;
};

// Keeps no root pointer but asks the manager on every call, so a link follows whichever root is
// active at that moment. Without one, the methods answer empty, 0, null or false.
class CacheLibraryRoot : public kvshx::IRootRepositoryLink {
 public:
  explicit CacheLibraryRoot(kvshx::ICommLibrary* comm = nullptr) : comm_(comm) {}
  std::optional<std::string> TempFullPath() override {
    kvcache::ICacheRoot* root = ActiveRoot();
    if (root == nullptr) return std::nullopt;
    return root->get_TempFullPath();
  }
  std::uint32_t GetDeviceCount() override {
    kvcache::ICacheRoot* root = ActiveRoot();
    return root != nullptr ? root->GetDeviceCount() : 0;
  }
  std::shared_ptr<kvshx::IDeviceRepositoryLink> GetDeviceAt(std::uint32_t index) override {
    kvcache::ICacheRoot* root = ActiveRoot();
    kvcache::ICacheDevice* device = nullptr;
    if (root == nullptr || !root->GetDeviceAt(index, device) || device == nullptr) return nullptr;
    return std::make_shared<CacheLibraryDevice>(device);
  }
  // As the cache server adds a phone: its categories from the model driver.
  bool NewDevice(const std::string& imei, const std::string& manufacturer, const std::string& phoneName,
                 const std::string& screenName, std::uint32_t session, std::uint32_t driver) override {
    kvcache::ICacheRoot* root = ActiveRoot();
    // The driver's record comes from the communication library, so a root link built without one
    // can list and remove phones but not add them.
    if (root == nullptr || comm_ == nullptr) return false;
    auto info = std::make_unique<KvsDrvInfoRecord>();
    // Clearing comes before cbSize is set, or it would wipe the size. Fields the library leaves
    // unfilled then read as 0.
    std::memset(info.get(), 0, sizeof *info);
    info->cbSize = sizeof(KvsDrvInfoRecord);
    KvsErrorRecord error = kvshx::NewKvsErrorRecord();
    // Fails before AddDevice, so a phone whose driver is unknown is not added. With
    // ScriptedDetectionLibrary, driver 0 ends here with false, while any other driver gives
    // categories 0x0B, which go into the new phone's record.
    if (!comm_->KvsGetDriverInfo(session, driver, info.get(), &error)) return false;
    kvcache::ICacheDevice* device = nullptr;
    return root->AddDevice(imei, manufacturer, phoneName, screenName, info->Categories, device);
  }
  bool RemoveDevice(std::u16string_view screenName) override {
    kvcache::ICacheRoot* root = ActiveRoot();
    return root != nullptr && root->RemoveDevice(plat::WideToUtf8(screenName));
  }
  bool UpdateConfig() override {
    kvcache::ICacheRoot* root = ActiveRoot();
    return root != nullptr && root->UpdateConfig();
  }

 private:
  static kvcache::ICacheRoot* ActiveRoot() { return kvcache::CCacheManager::Instance()->GetActiveRoot(); }
  kvshx::ICommLibrary* comm_;
};

// The cache client's functions over the cache library itself: one root,
// reference 1.
class CacheLibraryClient : public kvshx::ICacheClient {
 public:
  explicit CacheLibraryClient(StackCallLog& log) : log_(log) {}
  // When false, KvcCreateRoot is still logged but answers false without asking the manager, which
  // lets a test play a root that cannot be created.
  bool createOk = true;
  // The library the root asks for a new phone's driver record.
  kvshx::ICommLibrary* comm = nullptr;

  bool KvcInit(KvsErrorRecord* error) override {
    log_.Add("KvcInit");
    // The error is cleared whatever InitCache answers, so the caller must go by the return value.
    // The record must exist, as it is written without a test.
    error->Error = 0;
    return InitCache();
  }
  bool KvcCreateRoot(const char* rootFolder, const char* configFile, const char* tempFolder,
                     KvsErrorRecord*) override {
    log_.Add("KvcCreateRoot");
    return createOk && kvcache::CCacheManager::Instance()->CreateRoot(rootFolder, configFile, tempFolder);
  }
  bool KvcOpenCacheRoot(const char* configPath, const char* rootFolder, std::uint32_t* root,
                        KvsErrorRecord*) override {
    log_.Add("KvcOpenCacheRoot");
    kvcache::ICacheRoot* active = kvcache::CCacheManager::Instance()->GetActiveRoot();
    // File name and folder must be set before LoadConfig, which takes no arguments and has just
    // the root's own settings to go by. If loading fails, the caller's reference and the open flag
    // stay as they were.
    active->put_ConfigFileName(configPath);
    active->put_RootRepository(rootFolder);
    if (!active->LoadConfig()) return false;
    *root = 1;
    open_ = true;
    return true;
  }
  std::shared_ptr<kvshx::IRootRepositoryLink> KvcGetCachePtr(std::uint32_t root) override {
    if (root != 1 || !open_) return nullptr;
    // The link copies the comm pointer as it is now; setting comm later affects links fetched
    // afterwards, not those already given out.
    return std::make_shared<CacheLibraryRoot>(comm);
  }
  std::shared_ptr<kvshx::IDeviceRepositoryLink> KvcGetDevicePtr(std::uint32_t root, const char* screenName) override {
    kvcache::ICacheRoot* active = kvcache::CCacheManager::Instance()->GetActiveRoot();
    kvcache::ICacheDevice* device = nullptr;
    if (root != 1 || !open_ || active == nullptr || screenName == nullptr ||
        !active->GetDeviceByScreenName(screenName, device) || device == nullptr)
      return nullptr;
    auto link = std::make_shared<CacheLibraryDevice>(device);
    // With no wrapper set, the plain link is returned. Otherwise the wrapper takes over the link,
    // gets the library's device beside it, and its result is passed on unchanged, null included.
    return wrapDevice ? wrapDevice(std::move(link), device) : link;
  }
  // What a test puts around the repositories it hands out (a synchroniser of its own).
  std::function<std::shared_ptr<kvshx::IDeviceRepositoryLink>(std::shared_ptr<kvshx::IDeviceRepositoryLink>,
                                                              kvcache::ICacheDevice*)>
      wrapDevice;
  // Event routes as the cache client keeps them.
  std::uint32_t KvcAddEventRoute(kvshx::SyncEventHandler handler, void* receiver) override {
    std::lock_guard<std::mutex> hold(routesLock_);
    // The counter is raised first, so handles start at 1 and a removed one is not given again:
    // after adding two routes and removing the first, the next handle is 3, and an event for
    // handle 1 finds nothing instead of a new receiver.
    routes_[++lastRoute_] = {handler, receiver};
    return lastRoute_;
  }
  void KvcRemoveEventRoute(std::uint32_t handle) override {
    std::lock_guard<std::mutex> hold(routesLock_);
    // Erasing an unknown handle does nothing. A delivery that has already copied its route goes on
    // after this returns, so the receiver must outlive it.
    routes_.erase(handle);
  }
  // Calls the route's handler as the delivery thread does; false when the route is gone.
  bool DeliverToRoute(std::uint32_t handle, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                      std::uintptr_t a3, std::uintptr_t a4) {
    std::pair<kvshx::SyncEventHandler, void*> route{};
    {
      std::lock_guard<std::mutex> hold(routesLock_);
      const auto found = routes_.find(handle);
      if (found == routes_.end()) return false;
      route = found->second;
    }
    // Called on a copy after the lock is released, so the handler may itself add or remove routes;
    // under the lock that would deadlock, as the mutex is not recursive.
    route.first(route.second, code, a1, a2, a3, a4);
    return true;
  }
  bool KvcCloseCacheRoot(std::uint32_t, KvsErrorRecord*) override {
    log_.Add("KvcCloseCacheRoot");
    // Just stops new links from being given out; the manager's root and the links already handed
    // out are not touched here.
    open_ = false;
    return true;
  }
  void KvcDispose() override {
    log_.Add("KvcDispose");
    open_ = false;
    ExitCache();
  }

 private:
  StackCallLog& log_;
  bool open_ = false;
  // Guards the route map and the handle counter, which the delivering thread and the
  // user-interface thread may use at once. The open flag is not under it.
  std::mutex routesLock_;
  std::map<std::uint32_t, std::pair<kvshx::SyncEventHandler, void*>> routes_;
  std::uint32_t lastRoute_ = 0;
};

// Must match AppPath, AppResRoot and AppRes as WriteShellInstallation registers them, since those
// values joined give this same folder below the installation.
inline std::filesystem::path ShellPictureFolder(const std::filesystem::path& installFolder) {
  return installFolder / "Multimedia" / "Res" / "Default";
}

// The installation as the installer leaves it: the machine values below
// `installFolder` and the interface pictures, but those named in `missing`.
inline bool WriteShellInstallation(const std::filesystem::path& installFolder,
                                   const std::vector<std::u16string_view>& missing = {}) {
  // Written as given, with no separator added; PhoneStackFixture appends an empty path part so
  // that its value ends in one.
  const std::u16string tolvi = plat::Utf8ToWide(installFolder.string());
  bool ok = kvshx::RegWriteString(plat::HKeyLocalMachine, kvshx::kMachineSuiteKey, "TolviPath", tolvi);
  const std::pair<const char*, std::u16string_view> values[] = {
      {"AppPath", u"Multimedia\\"}, {"AppResRoot", u"Res\\"},          {"AppRes", u"Default\\"},
      {"CacheConfigFile", u"CacheRoot.xml"}, {"LanguagesPath", u"Languages\\"}, {"Version", u"2.1.0.7"}};
  for (const auto& [value, text] : values) {
    // The write stands left of the and, so each value is written even after an earlier one failed,
    // while one failure keeps the result false.
    ok = kvshx::RegWriteString(plat::HKeyLocalMachine, kvshx::kMachineAppKey, value, text) && ok;
  }
  // Existing folders are fine; a folder that cannot be made raises an exception instead of a false
  // result.
  std::filesystem::create_directories(ShellPictureFolder(installFolder));
  std::filesystem::create_directories(installFolder / "Multimedia" / "Languages");
  auto picture = plat::Bitmap::Create(24, 12, plat::PixelFormat::Argb32);
  // A gradient with red growing by column and blue by row. The last pixel, x 23 and y 11, gets red
  // 230 and blue 220, so 0xFFE600DC. A picture wider than 26 columns or higher than 13 rows would
  // need smaller factors, or the values would run over into the neighbouring channel.
  for (std::uint32_t y = 0; y < 12; ++y)
    for (std::uint32_t x = 0; x < 24; ++x) picture->SetPixelArgb(x, y, 0xFF000000u | (x * 10) << 16 | y * 20);
  for (std::u16string_view file : kvshx::InterfaceImageFiles()) {
    // A picture left out does not make the result false. One already on disk from an earlier call
    // is not deleted, so a test for missing pictures needs a fresh folder.
    if (std::find(missing.begin(), missing.end(), file) != missing.end()) continue;
    const std::string name = plat::WideToUtf8(file);
    // The encoder follows the file's ending, compared with case: ".jpg" gives a JPEG and anything
    // else a PNG.
    const bool jpeg = name.ends_with(".jpg");
    ok = plat::SaveToFile(*picture, ShellPictureFolder(installFolder) / name, jpeg ? "image/jpeg" : "image/png") ==
             plat::ImageStatus::Ok &&
         ok;
  }
  return ok;
}

}  // namespace kvshxtest
