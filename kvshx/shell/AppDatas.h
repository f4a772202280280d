#pragma once
// CAppDatas: the Explorer extension's one application context per process.
//
// It holds the installation paths and user settings, the library stack's
// session and the open cache root, the resource module every text comes
// from (the language bundle or the extension's own), the interface pictures
// and icon lists, the registry of open views it broadcasts to, the list
// settings of each media category and the flags views and dialogs share.
//
// Life: GetInstance makes it (ModuleAttach); InitCache starts it (settings,
// language, session, cache client and root, window classes) and is tried
// again after a failure, which leaves m_nLastErrorId at 9007 (no session,
// no detection) or 9014 (the cache folder or root) and the libraries
// stopped again; DeleteInstance stops everything in reverse order. The view
// windows, the object count and the busy flag are stored under the
// monitor; so is the view registry, which detection and synchronisation
// threads broadcast over while the user-interface thread registers views.
// Everything else belongs to the user-interface thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "commserver/frameworklib/Monitor.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "kvshx/shell/CategoryNames.h"
#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/ImportItem.h"
#include "kvshx/shell/ImportWizardHost.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/ResourceModule.h"
#include "platform/image/Bitmap.h"
#include "platform/image/BitmapList.h"
#include "platform/messages/MessageTypes.h"
#include "platform/messages/WindowHandle.h"

namespace kvshx {

class CDeviceUpdater;
class CSynchroDlg;
using HWND = plat::WindowHandle;

inline constexpr std::uint32_t kErrorInstallation = 9007;
inline constexpr std::uint32_t kErrorMissingResources = 9013;
inline constexpr std::uint32_t kErrorCacheFolder = 9014;
inline constexpr std::uint32_t kTextFilesSetAside = 9070;
inline constexpr std::uint32_t kStringApplicationTerminated = 12099;
inline constexpr int kInterfaceImageCount = 36;
inline constexpr int kViewCategories = 10;
inline constexpr int kViewColumns = 10;
inline constexpr std::string_view kMessageBoxCaption = "Dravinsel Multimedia";
// Import list events (OnImportListEvent).
inline constexpr std::uint32_t kImportListBegin = 1, kImportListClear = 2, kImportListAddItem = 4,
                               kImportListEnd = 8;
inline constexpr std::uint32_t IDS_IMPORT_TOO_MANY_FILES = 9034;

// The list settings of one media category.
struct CViewSettings {
  std::int32_t m_nSortDirection = 1;
  std::int32_t m_nSortColumn = 0;
  std::array<std::int32_t, kViewColumns> m_nColumnWidths{};
};

// The media engine objects, made on demand by the host's engine (the
// extension's media side); each is owned by the context.
struct MediaEngineFactory {
  std::function<std::shared_ptr<void>(nuvgprs::CLogClient*)> makeFilterEnumerator;
  std::function<std::shared_ptr<void>(void* enumerator, nuvgprs::CLogClient*)> makeMediaProbe;
  std::function<std::shared_ptr<void>(void* enumerator, nuvgprs::CLogClient*)> makeMediaConverter;
  // ((major × 256) + minor) × 256; 0 when it cannot be told.
  std::function<std::uint32_t()> directXVersion;
};

class CAppDatas {
 public:
  struct ViewEntry {
    HWND hWnd;
    std::u16string name;
  };

  static CAppDatas* GetInstance();
  static void DeleteInstance();
  // The instance when one exists, without making it.
  static CAppDatas* PeekInstance();

  virtual ~CAppDatas();

  // --- start and stop --------------------------------------------------------
  void SetModuleInstance(const CResourceModule* module);
  // The library stack the context calls (not owned; may be null: no stack).
  void SetLibraries(ICommLibrary* comm, ICacheClient* cache);
  void SetMediaEngineFactory(MediaEngineFactory factory) { m_MediaFactory = std::move(factory); }
  bool InitCache();
  bool StartDetection();
  bool InitComm();
  void InitDirectX();
  // The engines InitDirectX made through the host's factory (null before).
  [[nodiscard]] void* GetFilterEnumerator() const { return m_pFilterEnumerator.get(); }
  [[nodiscard]] void* GetMediaProbe() const { return m_pMediaProbe.get(); }
  [[nodiscard]] void* GetMediaConverter() const { return m_pMediaConverter.get(); }
  bool InitGDIPlus();
  [[nodiscard]] bool IsCacheReady() const { return m_bCacheReady; }
  [[nodiscard]] std::uint32_t get_Session() const { return m_nSession; }
  [[nodiscard]] ICommLibrary* GetCommLibrary() const { return m_pComm; }
  [[nodiscard]] std::uint32_t get_CacheRoot() const { return m_nCacheRoot; }
  [[nodiscard]] std::uint32_t get_LastErrorId() const { return m_nLastErrorId; }
  [[nodiscard]] bool IsDetectionStarted() const { return m_bDetectionStarted; }

  // --- detection -------------------------------------------------------------
  // The detection object (null before InitComm).
  [[nodiscard]] CDeviceUpdater* GetDeviceUpdater() const { return m_pDeviceUpdater.get(); }
  void ShowDetectionDialog();
  // When exactly one view is open: the phones detected but not added are offered again.
  void OfferPendingDevices();
  // A new phone in the cache under `screenName` (texts in UTF-8); on
  // success the phone's record joins the detection object's, connected.
  bool NewDevice(const std::string& manufacturer, const std::string& model, const std::string& imei,
                 const std::string& screenName, std::uint32_t devRef);
  void LoadCacheDevices();
  // Writes a known phone's maker and model into the cache (its repository
  // and the root file); false when either did not take them.
  bool StorePhoneIdentity(std::u16string_view screenName, std::u16string_view manufacturer,
                          std::u16string_view model);
  // A phone was lost: the synchronisation dialog, when one runs for it, is told.
  void OnDeviceLost(std::u16string_view screenName);

  // --- synchronisation (user-interface thread) ---------------------------------
  // The one path of the view's command 2034 and of the phone panel: the
  // running flag is set and every view locked (MSG_NOTIFY_DISABLE_SHELLVIEW)
  // before the dialog's worker starts; a start that fails undoes both
  // (MSG_NOTIFY_ENABLE_SHELLVIEW). False when no synchronisation started:
  // no categories, one already under way, or no dialog. The dialog unlocks
  // the views when it closes.
  bool Synchronize(std::u16string_view screenName, const std::uint32_t* categories, std::uint32_t count);
  // The phone's categories its repository supports, of 1 (pictures), 2
  // (sounds) and 8 (videos) in that order; false without a repository.
  bool SynchronizeAll(std::u16string_view screenName);
  // One category (a view's folder kind); a kind that is no media category
  // (the phone's own folder) synchronises all of them.
  bool SynchronizeCategory(std::u16string_view screenName, std::uint32_t category);
  // The dialog (null before the first synchronisation).
  [[nodiscard]] CSynchroDlg* GetSynchroDlg() const { return m_pSynchroDlg.get(); }

  // --- settings --------------------------------------------------------------
  int Read_Registry();
  int Write_Registry();

  // --- language --------------------------------------------------------------
  // A bundle of the language folder, accepted only with the extension's
  // version numbers; null otherwise (m_wLangId set only by the first try).
  const CResourceModule* LoadLanguageLibrary(std::uint16_t lang);
  bool CheckLanguageVersion(const std::filesystem::path& path) const;
  [[nodiscard]] std::filesystem::path LanguageBundlePath(std::uint16_t lang) const;
  [[nodiscard]] const CResourceModule* GetResourceModule() const { return m_hResourceModule; }
  void SetResourceModule(const CResourceModule* module);
  [[nodiscard]] const CResourceModule* GetModuleInstance() const { return m_hInstance; }
  [[nodiscard]] std::u16string LoadString(std::uint32_t id) const;
  // The text of the language in use, or, when its module has none, the
  // built-in one of the library that shows it (the media libraries' own
  // tables); empty when neither has it.
  [[nodiscard]] std::u16string LoadStringOrOwn(std::uint32_t id) const;

  // --- trace log ---------------------------------------------------------------
  void OpenTraceLog();
  void CloseTraceLog();
  [[nodiscard]] nuvgprs::CLogClient* GetLogClient() const { return m_pLogClient.get(); }
  [[nodiscard]] const std::u16string& GetLogPath() const { return m_szLogPath; }

  // --- interface resources ---------------------------------------------------
  void CreateIconLists();
  // A picture of the extension's own resources (its icons by number); null when missing.
  [[nodiscard]] std::unique_ptr<plat::Bitmap> LoadResourcePicture(std::uint32_t id) const;
  void DestroyIconLists();
  void CreateStateImageList();
  void DestroyStateImageList();
  [[nodiscard]] std::unique_ptr<plat::Bitmap> LoadInterfaceImage(std::u16string_view file);
  void LoadBitmapsInterface();
  void UnLoadBitmapsInterface();
  // The picture of that file name among the 36 (the first slot holding it).
  [[nodiscard]] plat::Bitmap* GetInterfaceImage(std::u16string_view file) const;
  [[nodiscard]] plat::Bitmap* GetInterfaceImageAt(int slot) const;
  [[nodiscard]] bool AreImagesLoaded() const { return m_bImagesLoaded; }
  // The pictures were asked for (InitGDIPlus) and some are missing: the
  // installation is broken and the namespace lists nothing.
  [[nodiscard]] bool ArePicturesMissing() const { return m_nGdiplusToken != 0 && !m_bImagesLoaded; }
  [[nodiscard]] const plat::BitmapList& SmallIcons() const { return m_hSmallIcons; }
  [[nodiscard]] const plat::BitmapList& LargeIcons() const { return m_hLargeIcons; }
  [[nodiscard]] const plat::BitmapList& StateImages() const { return m_hStateImages; }

  // --- shared state ------------------------------------------------------------
  void put_ObjectCount(std::uint32_t count);
  // Adds `delta` (+1 or -1) under the monitor in one step.
  void AddObjectCount(int delta);
  [[nodiscard]] std::uint32_t get_ObjectCount();
  void put_ShellViewWindow(HWND hWnd);
  void put_ContentWindow(HWND hWnd);
  void put_PanelWindow(HWND hWnd);
  void put_DisplayWindow(HWND hWnd);
  [[nodiscard]] HWND get_ShellViewWindow();
  [[nodiscard]] HWND get_ContentWindow();
  [[nodiscard]] HWND get_PanelWindow();
  // The list window a drag of the view's own objects started from (null when none runs).
  void put_DragWindow(HWND hWnd);
  [[nodiscard]] HWND get_DragWindow();
  void SetBusy(bool busy);
  [[nodiscard]] bool IsBusy();
  [[nodiscard]] bool get_SynchroRunning() const { return m_bSynchroRunning.load() != 0; }
  void put_SynchroRunning(bool running) { m_bSynchroRunning = running ? 1 : 0; }
  [[nodiscard]] std::uint32_t get_InterfaceState() const { return m_nInterfaceState; }
  void put_InterfaceState(std::uint32_t state) { m_nInterfaceState = state; }
  [[nodiscard]] bool IsImportWizardOpen() const { return m_bImportWizardOpen != 0; }
  void ViewOpened();
  void ViewClosed();
  [[nodiscard]] int get_ShellViewOpen() const { return m_nOpenViews.load(); }
  void SetCurrentFolderName(std::u16string_view text);
  [[nodiscard]] const std::u16string& GetCurrentFolderName() const { return m_szCurrentFolder; }
  void SetLastNewDeviceName(std::u16string_view text);
  [[nodiscard]] const std::u16string& GetLastNewDeviceName() const { return m_szLastNewDevice; }
  void SetImportTargetName(std::u16string_view text);
  [[nodiscard]] const std::u16string& GetImportTargetName() const { return m_szImportTarget; }
  [[nodiscard]] std::u16string GetResourceFolder();
  [[nodiscard]] std::u16string GetDriversFolder();

  // --- import list ------------------------------------------------------------
  // Codes 1 and 2 empty the pending list, 4 appends `item` (the list owns
  // it), 8 opens the import wizard on the list for the import target phone
  // (0 when the list or the target is empty, or no wizard can be opened).
  // While a wizard is open the list it works on is left alone: codes 1, 2
  // and 4 are refused (0) and 8 only brings the wizard to the top (0).
  int OnImportListEvent(HWND parent, std::uint32_t code, std::unique_ptr<CImportItem> item = nullptr);
  [[nodiscard]] const CImportList& GetImportList() const { return m_ImportList; }
  // The end of the wizard (it calls this): reason 2, nothing to store;
  // otherwise the accepted items become objects of the target phone. 1 after
  // a hand-over, else 0. The wizard is deleted once its call has returned.
  int onCloseWizard(HWND parent, int reason);
  // What makes the wizard (the media side's); none set: the stand-in.
  void SetImportWizardMaker(ImportWizardMaker maker) { m_ImportWizardMaker = std::move(maker); }
  [[nodiscard]] IImportWizard* GetImportWizard() const { return m_pImportWizard.get(); }

  // --- views -----------------------------------------------------------------
  void RegisterViewWindow(std::int64_t key, HWND hWnd, const char16_t* name, std::uint32_t length);
  void UnregisterViewWindow(std::int64_t key);
  void BroadcastToViews(plat::MessageId message, plat::WParam wParam, plat::LParam lParam);
  bool GetViewPhoneName(HWND hWnd, std::u16string& name, std::size_t bytes);
  // How many registered views show that phone (its folder or a category of it).
  [[nodiscard]] int CountViewsOfPhone(std::u16string_view screenName);

  // --- list settings ---------------------------------------------------------
  bool GetViewSettings(std::uint32_t category, CViewSettings* record) const;
  void SetSortDirection(std::uint32_t category, std::int32_t value);
  void SetSortColumn(std::uint32_t category, std::int32_t value);
  void SetColumnWidth(std::uint32_t category, std::uint32_t column, std::int32_t width);

  // --- installation and user settings (read by the other parts) --------------
  std::u16string m_szAppFolder, m_szTolviPath, m_szCommPath, m_szDriversConfigFile, m_szDriversPath, m_szAppPath,
      m_szAppRes, m_szAppResRoot, m_szCacheConfigFile, m_szLanguagesPath, m_szVersion, m_szAppDataFolder,
      m_szMyDocuments;
  // The folders the last import and the last export dialog ended in.
  std::u16string m_szLastImportFolder, m_szLastExportFolder;
  std::uint16_t m_wLangId = 0;
  std::uint16_t m_wInstallLang = 0;
  std::uint32_t m_nAudioEncoderId = 0;
  std::uint32_t m_nAudioSamplesPerSec = 0;
  std::uint16_t m_wAudioBitsPerSample = 0;
  std::uint16_t m_wAudioChannels = 0;
  std::int32_t m_bNoSaveConfirmation = 0;
  std::int32_t m_bNoDirectXWarning = 0;
  std::int32_t m_bNoDeleteConfirmation = 0;
  std::int32_t m_nArbitration = 2;
  std::int32_t m_bArchive = 1;
  std::int32_t m_bDirectXUsable = 0;

  [[nodiscard]] CCategoryNames* GetCategoryNames() const { return m_pResourceHolder.get(); }
  [[nodiscard]] ICacheClient* GetCacheClient() const { return m_pCache; }

 protected:
  CAppDatas();

 private:
  void StopLibrariesAfterFailure();
  void StopLibraryStack(const char* origin, bool stopDetection = true);
  void ChooseResourceModule();
  bool StartCacheRoot();
  bool SetUnreadableRootAside(const std::u16string& configPath, const std::function<bool()>& createRoot);
  // Tells the user, once each, of the phones whose files the cache set
  // aside because it could no longer list them (the notices the cache
  // leaves in the root's "set-aside" folder).
  void ShowSetAsideNotices(const std::u16string& rootPath);
  // The cache's root folder once it is open (with its trailing separator).
  std::u16string m_szCacheRootFolder;

  System::Threading::CMonitor m_Monitor;
  HWND m_hContentWindow, m_hShellViewWindow, m_hDisplayWindow, m_hPanelWindow, m_hDragWindow;
  std::u16string m_szResourceFolder, m_szDriversFolder;
  std::uint32_t m_nObjectCount = 0;
  const CResourceModule* m_hInstance = nullptr;
  std::int32_t m_bBusy = 0;
  // Read by the detection thread.
  std::atomic<std::int32_t> m_bSynchroRunning{0};
  bool m_bCacheReady = false;
  bool m_bDetectionStarted = false;
  std::uint32_t m_nLastErrorId = 0;
  std::uint32_t m_nSession = 0;
  std::uint32_t m_nCacheRoot = 0;
  std::unique_ptr<CCategoryNames> m_pResourceHolder;
  std::uint32_t m_nGdiplusToken = 0;
  plat::BitmapList m_hSmallIcons, m_hLargeIcons, m_hStateImages;
  const CResourceModule* m_hResourceModule = nullptr;
  std::vector<std::unique_ptr<CResourceModule>> m_LoadedBundles;
  std::array<std::unique_ptr<plat::Bitmap>, kInterfaceImageCount> m_Images;
  bool m_bImagesLoaded = false;
  std::u16string m_szCurrentFolder;
  std::uint32_t m_nInterfaceState = 0;
  std::int32_t m_bImportWizardOpen = 0;
  std::atomic<std::int32_t> m_nOpenViews{0};
  std::u16string m_szLastNewDevice;
  std::map<std::int64_t, ViewEntry> m_Views;  // under m_Monitor
  std::array<CViewSettings, kViewCategories> m_ViewSettings;
  MediaEngineFactory m_MediaFactory;
  std::shared_ptr<void> m_pFilterEnumerator, m_pMediaProbe, m_pMediaConverter;
  std::unique_ptr<nuvgprs::CLogSink> m_pLogSink;
  std::unique_ptr<nuvgprs::CLogClient> m_pLogClient;
  std::u16string m_szLogPath;
  std::u16string m_szImportTarget;
  CImportList m_ImportList;
  ImportWizardMaker m_ImportWizardMaker;
  std::unique_ptr<IImportWizard> m_pImportWizard;
  // A wizard that ended: deleted after the call it ended in has returned.
  std::unique_ptr<IImportWizard> m_pEndedWizard;
  ICommLibrary* m_pComm = nullptr;
  ICacheClient* m_pCache = nullptr;
  std::unique_ptr<CDeviceUpdater> m_pDeviceUpdater;
  // Made by the first synchronisation; under m_SynchroLock for the detection
  // thread's OnDeviceLost.
  std::mutex m_SynchroLock;
  std::unique_ptr<CSynchroDlg> m_pSynchroDlg;

  static CAppDatas* s_pInstance;
};

// The interface picture files, in slot order.
[[nodiscard]] const std::array<std::u16string_view, kInterfaceImageCount>& InterfaceImageFiles();

// The detection callback the context gives the communication library; the
// detection object handles the events (until it exists, they are traced).
void pfnSessionCallBack(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                        std::uintptr_t a3);

}  // namespace kvshx
