/*
 * Holds the state one shell extension process shares: the two libraries it drives, the cache root,
 * the session, the views and the user interface language. InitCache brings it up in a fixed order
 * (registry, language, device session, cache root), and StartDetection then lets device reports
 * flow through pfnSessionCallBack to the device updater. SetLibraries and SetModuleInstance have
 * to come before InitCache, since a missing library makes it fail. Counts, window handles and the
 * view table are guarded by m_Monitor, the synchronisation dialog pointer by m_SynchroLock. The
 * destructor takes everything down in an order that keeps callbacks away from objects already
 * gone.
 */
#include "kvshx/shell/AppDatas.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/Language.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/ShellMessages.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/TextHolders.h"
#include "kvshx/shell/sync/SynchroDlg.h"
#include "connect/app/tracelog/LogSinkFlags.h"
#include "platform/files/FileOperations.h"
#include "platform/files/Locations.h"
#include "platform/messages/Messages.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Unicode.h"
#include "platform/ui/MessageBox.h"

namespace kvshx {
namespace {

// A store under the monitor, released on every path.
class MonitorScope {
 public:
  explicit MonitorScope(System::Threading::CMonitor& monitor) : monitor_(monitor) { monitor_.Lock(); }
  ~MonitorScope() { monitor_.Unlock(); }
  // A copy would unlock the monitor a second time when it dies, so copying is ruled out.
  MonitorScope(const MonitorScope&) = delete;
  MonitorScope& operator=(const MonitorScope&) = delete;

 private:
  System::Threading::CMonitor& monitor_;
};

std::string Utf8Of(std::u16string_view text) { return plat::WideToUtf8(text); }

// The bound counts UTF-16 units; a text at or under it comes back whole.
std::u16string CutField(std::u16string_view text) {
  return std::u16string(text.substr(0, std::min(text.size(), kMaxFieldChars)));
}

// The user's documents folder, "\" when there is none.
std::u16string DocumentsFolder() {
  // The environment variable is taken as it stands, without a look at the disk, while the folder
  // under HOME counts only if it exists.
  if (const char* dir = std::getenv("XDG_DOCUMENTS_DIR"); dir != nullptr && *dir != '\0') {
    return plat::Utf8ToWide(dir);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    std::error_code ec;
    const std::filesystem::path documents = std::filesystem::path(home) / "Documents";
    // The error code overload keeps an unreadable home from throwing: it simply counts as no
    // folder.
    if (std::filesystem::is_directory(documents, ec)) return plat::Utf8ToWide(documents.string());
  }
  return u"\\";
}

}  // namespace

CAppDatas* CAppDatas::s_pInstance = nullptr;

// Made on the first call; after DeleteInstance the next call makes a fresh, uninitialised context.
CAppDatas* CAppDatas::GetInstance() {
  if (s_pInstance == nullptr) s_pInstance = new CAppDatas();
  return s_pInstance;
}

// Never creates the context, so a caller such as the log's string loader must be ready for null.
CAppDatas* CAppDatas::PeekInstance() { return s_pInstance; }

void CAppDatas::DeleteInstance() {
  // The pointer is cleared only after the destructor has run, so PeekInstance still finds the
  // context while its last log lines are written.
  delete s_pInstance;
  s_pInstance = nullptr;
}

CAppDatas::CAppDatas() { StartFrameworkLog(); }

// The holder is built anew on this module; SetResourceModule later reloads it in the chosen
// language, which works only if this call came first.
void CAppDatas::SetModuleInstance(const CResourceModule* module) {
  m_hInstance = module;
  m_pResourceHolder = std::make_unique<CCategoryNames>(module);
}

// Only bare pointers are kept, and the destructor still calls through them, so both libraries have
// to outlive the context.
void CAppDatas::SetLibraries(ICommLibrary* comm, ICacheClient* cache) {
  m_pComm = comm;
  m_pCache = cache;
}

void CAppDatas::SetResourceModule(const CResourceModule* module) {
  // Null means there is no language module, and the texts then come from the extension's own
  // module.
  m_hResourceModule = module != nullptr ? module : m_hInstance;
  if (m_pResourceHolder) m_pResourceHolder->Load(m_hResourceModule);
}

// An unknown id and a context without any module both give an empty string, so callers need no
// separate check.
std::u16string CAppDatas::LoadString(std::uint32_t id) const {
  const CResourceModule* module = m_hResourceModule != nullptr ? m_hResourceModule : m_hInstance;
  return module != nullptr ? module->StringOrEmpty(id) : std::u16string();
}

std::u16string CAppDatas::LoadStringOrOwn(std::uint32_t id) const {
  std::u16string text = LoadString(id);
  // An empty text counts as missing here, and the library's own table is asked before giving up.
  if (text.empty()) {
    if (std::optional<std::string> own = plat::LoadResourceString(id)) text = plat::Utf8ToWide(*own);
  }
  return text;
}

void CAppDatas::ChooseResourceModule() {
  // A module set earlier, by hand or by a former InitCache, is kept.
  if (m_hResourceModule != nullptr) return;
  // The first nonzero id wins: the explicit choice, then the installed language, then the user's.
  // With m_wLangId 0 and m_wInstallLang 1036, 1036 is tried.
  std::uint16_t lang = m_wLangId != 0 ? m_wLangId : (m_wInstallLang != 0 ? m_wInstallLang : GetUserUILanguage());
  m_wLangId = lang;
  const CResourceModule* module = LoadLanguageLibrary(lang);
  if (module == nullptr) {
    // The fallback is written back to m_wLangId, so the stored id names the library tried last and
    // not the one that failed to load. If 1033 has none either, the own module serves.
    m_wLangId = 1033;
    module = LoadLanguageLibrary(1033);
  }
  SetResourceModule(module != nullptr ? module : m_hInstance);
}

bool CAppDatas::InitComm() {
  // A nonzero session is the mark of a started library, so a second call does nothing. That is why
  // the failure path has to set it back to 0.
  if (m_nSession != 0) return true;
  // Made before the session, because StartCacheRoot enters the stored phones into it. It survives
  // a failed start and is used again at the next try.
  if (!m_pDeviceUpdater) m_pDeviceUpdater = std::make_unique<CDeviceUpdater>();
  bool started = false;
  if (m_pComm != nullptr) {
    try {
      KvsErrorRecord error = NewKvsErrorRecord();
      if (m_pComm->KvsInit(&error)) {
        LogVerbose("CAppDatas::InitComm - KvsInit succeed.");
        m_nSession = m_pComm->KvsInitSession(&error);
        started = true;
      }
    } catch (...) {
      LogInfo("CAppDatas::InitComm - failed (unk error)");
      started = false;
    }
  }
  // Both are needed: KvsInit may succeed and the session still come back as 0, which is a failure.
  if (started && m_nSession != 0) {
    LogInfo("CAppDatas::InitComm - Succeed [sess %d]", m_nSession);
    return true;
  }
  LogWarning("CAppDatas::InitComm - Fail [sess %d]", m_nSession);
  return false;
}

// A root file that exists but does not open would stop the extension at
// every start: it is set aside beside itself (renamed, traced) and a fresh
// root is made, so the user can go on; the phones' folders stay. When the
// fresh root cannot be made either, the file takes its name back: nothing
// is lost to a failure that is not the file's.
bool CAppDatas::SetUnreadableRootAside(const std::u16string& configPath, const std::function<bool()>& createRoot) {
  const std::filesystem::path file = ShellPath(configPath);
  std::error_code ec;
  // Only a regular file is moved; a missing one or a folder at that name is left to the caller as
  // a plain failure.
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::filesystem::path aside;
  // Takes the first free name, so files set aside earlier are not overwritten: with ".unreadable"
  // and ".unreadable-1" present, the file becomes ".unreadable-2". After 1000 taken names it gives
  // up and the file stays where it is.
  for (int n = 0; n < 1000 && aside.empty(); ++n) {
    std::filesystem::path candidate = file;
    candidate += n == 0 ? std::string(".unreadable") : ".unreadable-" + std::to_string(n);
    if (!std::filesystem::exists(candidate, ec)) aside = candidate;
  }
  if (aside.empty()) return false;
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    LogError("CAppDatas::InitCache - the unreadable root file %s could not be set aside", file.string());
    return false;
  }
  LogWarning("CAppDatas::InitCache - the root file %s could not be opened: set aside as %s, a new one is made",
             file.string(), aside.filename().string());
  if (createRoot()) return true;
  // A failed creation may have left a partial file at the old name; it is cleared before the
  // original moves back. The result is false whatever these two steps report.
  std::filesystem::remove(file, ec);
  std::filesystem::rename(aside, file, ec);
  return false;
}

bool CAppDatas::StartCacheRoot() {
  KvsErrorRecord error = NewKvsErrorRecord();
  if (m_pCache == nullptr || !m_pCache->KvcInit(&error) || error.Error != 0) return false;

  std::uint32_t initValue = 0;
  // Only the presence of the value matters. It is read before anything is created, so that
  // createRoot writes "Init" when it was absent and leaves an existing value alone.
  const bool initExisted = RegReadDword(plat::HKeyCurrentUser, kUserPathKey, "Init", initValue);

  m_szAppDataFolder = plat::Utf8ToWide(plat::LocationPath(plat::Location::UserData).string());
  if (m_szAppDataFolder.empty()) m_szAppDataFolder = u"\\";
  // The paths below are joined by plain concatenation, so the folder has to end in a separator;
  // either kind is accepted. An empty location has already become "\", which needs nothing more.
  if (m_szAppDataFolder.back() != u'\\' && m_szAppDataFolder.back() != u'/') m_szAppDataFolder.push_back(u'\\');
  LogInfo("InitCache (Path_MesDocuments): %s", Utf8Of(m_szAppDataFolder));

  const std::u16string makerFolder = m_szAppDataFolder + u"Velmoran";
  const std::u16string rootPath = makerFolder + u"\\" + m_szAppPath;
  // No separator is put in here: m_szAppPath has to bring its own at the end, or the file name
  // would run into the folder name. ShowSetAsideNotices relies on the same when it appends its
  // subfolder.
  const std::u16string configPath = rootPath + m_szCacheConfigFile;
  // The result is only logged. A folder that could not be made shows itself when the root is
  // created or opened below.
  const bool made = plat::MakeFolder(ShellPath(makerFolder));
  ClearReadOnly(makerFolder);
  LogInfo("CAppDatas::InitCache [LCP] - CreateDirectory( %s ) == %i", Utf8Of(makerFolder), made ? 1 : 0);
  LogInfo("CAppDatas::InitCache (ConfigFilePath): %s", Utf8Of(configPath));
  LogInfo("CAppDatas::InitCache (VelmoranPath): %s", Utf8Of(makerFolder));
  LogInfo("CAppDatas::InitCache (RootRepositoryPath): %s", Utf8Of(rootPath));

  // Used in two places: for a missing root file, and by SetUnreadableRootAside after the old file
  // has been moved away. It captures by reference, so it must not outlive this call.
  const auto createRoot = [&] {
    const std::string rootUtf8 = Utf8Of(rootPath);
    const std::string fileUtf8 = Utf8Of(m_szCacheConfigFile);
    LogInfo("CAppDatas::InitCache - KvcCreateRoot [UTF8]: Root=%s, CacheFileName=%s, Temp=%s", rootUtf8, fileUtf8,
            "temp\\");
    if (!m_pCache->KvcCreateRoot(rootUtf8.c_str(), fileUtf8.c_str(), "temp\\", &error)) {
      LogError("CAppDatas::InitCache - Cache creation failed.");
      return false;
    }
    LogInfo("CAppDatas::InitCache - Cache creation succeed.");
    if (!initExisted) (void)RegWriteDword(plat::HKeyCurrentUser, kUserPathKey, "Init", 1);
    (void)RegWriteString(plat::HKeyCurrentUser, kUserPathKey, "AppData", rootPath);
    return true;
  };
  if (!FileExists(configPath, nullptr)) {
    LogInfo("CAppDatas::InitCache - The config file %s doesn't exist.", Utf8Of(configPath));
    if (!createRoot()) {
      LogError("CAppDatas::InitCache - Fail in InitComm - Err: %s ", Utf8Of(LoadString(kErrorCacheFolder)));
      m_nLastErrorId = kErrorCacheFolder;
      return false;
    }
  }

  LogVerbose("bCanContinue before open cache");
  LogVerbose("CAppDatas::InitCache  RootRepositoryPath=%s  ConfigFilePath=%s", Utf8Of(rootPath), Utf8Of(configPath));
  // Named copies, because openRoot hands out their c_str pointers and may run twice.
  const std::string configUtf8 = Utf8Of(configPath);
  const std::string rootUtf8 = Utf8Of(rootPath);
  std::uint32_t root = 0;
  const auto openRoot = [&] {
    // Cleared before each attempt, so a value left by a failed open cannot pass for a valid root
    // in the second one.
    root = 0;
    return m_pCache->KvcOpenCacheRoot(configUtf8.c_str(), rootUtf8.c_str(), &root, &error) && root != 0;
  };
  // At most two attempts: if the first open fails, the file is set aside, a new root made and
  // opened once more. If setting aside fails, the second open is skipped.
  if (!openRoot() && !(SetUnreadableRootAside(configPath, createRoot) && openRoot())) {
    LogError("CAppDatas::InitCache - Open Cache Root fail - Err: %s ", Utf8Of(LoadString(kErrorCacheFolder)));
    m_nLastErrorId = kErrorCacheFolder;
    return false;
  }
  // The handle has to be stored before LoadCacheDevices, which reaches the root through
  // m_nCacheRoot. The folder is kept for NewDevice, which looks for notices there later.
  m_nCacheRoot = root;
  m_szCacheRootFolder = rootPath;
  LoadCacheDevices();
  ShowSetAsideNotices(rootPath);
  return true;
}

void CAppDatas::ShowSetAsideNotices(const std::u16string& rootPath) {
  const std::filesystem::path folder = ShellPath(rootPath + u"set-aside");
  std::error_code ec;
  std::vector<std::filesystem::path> notices;
  // The notices are collected first, because each file is deleted further down and the folder
  // should not change while it is being walked. If the folder is missing, the loop has nothing to
  // visit.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".notice") notices.push_back(entry.path());
  std::sort(notices.begin(), notices.end());
  for (const auto& notice : notices) {
    std::ifstream in(notice);
    std::string line, imei, name, where;
    // Lines are "key=value" in any order; the cut lengths 5, 12 and 7 are those of the keys with
    // their equals sign. Other lines are skipped, and a repeated key keeps its last value.
    while (std::getline(in, line)) {
      if (line.starts_with("imei=")) imei = line.substr(5);
      if (line.starts_with("screen-name=")) name = line.substr(12);
      if (line.starts_with("folder=")) where = line.substr(7);
    }
    // Closed before the box is shown, so that no open handle stands in the way of the deletion
    // below.
    in.close();
    if (name.empty()) name = imei;
    std::string text = plat::WideToUtf8(LoadString(kTextFilesSetAside));
    // Each turn replaces the first "%s" still left, so the text has to name the phone before the
    // folder: "Files of %s are in %s" with P1 and D becomes "Files of P1 are in D". A text with
    // fewer marks is shown without the remaining values.
    for (const std::string& value : {name, where}) {
      const std::size_t at = text.find("%s");
      if (at != std::string::npos) text.replace(at, 2, value);
    }
    LogWarning("CAppDatas::InitCache - files of the phone %s set aside in %s", imei, where);
    (void)plat::ui::MessageBox(nullptr, text, kMessageBoxCaption, plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
    // Deleted only after the message was shown, so a notice is not lost unseen. One that cannot be
    // deleted appears again at the next call.
    std::filesystem::remove(notice, ec);
  }
}

bool CAppDatas::InitCache() {
  // Safe to call from several entry points in turn: once the cache is ready this returns at once,
  // and after a failure it tries the whole start again.
  if (m_bCacheReady) return true;
  LogVerbose("CAppDatas::InitCache  - Begin InitCache");
  Read_Registry();
  m_szMyDocuments = CutField(DocumentsFolder());
  // Comes before the libraries start, because the failure branches load their error texts through
  // LoadString.
  ChooseResourceModule();

  if (!InitComm()) {
    LogError("CAppDatas::InitCache - Fail in InitComm - Err: %s ", Utf8Of(LoadString(kErrorInstallation)));
    m_nLastErrorId = kErrorInstallation;
  } else {
    try {
      // An exception from the cache is treated like an ordinary failure, so the clean-up below
      // runs in both cases.
      m_bCacheReady = StartCacheRoot();
    } catch (...) {
      m_bCacheReady = false;
      LogError("CAppDatas::InitCache - InitCache Fail - unknown error in the cache.");
    }
  }

  if (m_bCacheReady) {
    LogInfo("CAppDatas::InitCache - Delete the content of the temp folder.");
    CleanCacheTempFolder(true);
    RegisterControls();
    m_nLastErrorId = 0;
    LogVerbose("CAppDatas::InitCache - End InitCache succeed.");
  } else {
    // Undoes whatever part of the start succeeded. Without it the next InitCache would find a
    // nonzero session and skip starting the device library.
    StopLibrariesAfterFailure();
    LogVerbose("CAppDatas::InitCache - End InitCache fail.");
  }
  return m_bCacheReady;
}

// Goes from the inside out: root, cache, detection, session, device library. The cache is closed
// while the session still exists, and both handles end at 0, so a second pass closes neither
// again.
void CAppDatas::StopLibraryStack(const char* origin, bool stopDetection) {
  LogVerbose("%s - close the active cache root %d", origin, m_nCacheRoot);
  if (m_nCacheRoot != 0 && m_pCache != nullptr) {
    KvsErrorRecord error = NewKvsErrorRecord();
    (void)m_pCache->KvcCloseCacheRoot(m_nCacheRoot, &error);
  }
  m_nCacheRoot = 0;
  LogVerbose("%s - dispose the cache.", origin);
  if (m_pCache != nullptr) m_pCache->KvcDispose();
  LogVerbose("%s - dispose the comm session %d ", origin, m_nSession);
  if (m_pComm != nullptr) {
    if (m_nSession != 0) {
      KvsErrorRecord error = NewKvsErrorRecord();
      // The destructor passes false when it has stopped detection itself, which keeps the stop
      // from being asked for twice.
      if (stopDetection) (void)m_pComm->KvsStopDetection(m_nSession, &error);
      (void)m_pComm->KvsTerminateSession(m_nSession, &error);
    }
    (void)m_pComm->KvsDispose();
  }
  m_nSession = 0;
}

void CAppDatas::StopLibrariesAfterFailure() {
  try {
    StopLibraryStack("CAppDatas::InitCache()");
  } catch (...) {
  }
  // Repeated here because an exception may have left StopLibraryStack before it cleared the
  // handles.
  m_nSession = 0;
  m_nCacheRoot = 0;
}

bool CAppDatas::StartDetection() {
  // Returns the present state: a repeated call reports true without registering the callback
  // again.
  if (!m_bCacheReady || m_bDetectionStarted) return m_bDetectionStarted;
  KvsErrorRecord error = NewKvsErrorRecord();
  // The updater's thread starts before detection, so there is someone to take the first report.
  // The context goes along as the user pointer and comes back in pfnSessionCallBack.
  if (m_pDeviceUpdater) (void)m_pDeviceUpdater->StartThread();
  if (m_pComm != nullptr && m_pComm->KvsStartDetection(m_nSession, &pfnSessionCallBack, this, &error)) {
    m_bDetectionStarted = true;
    LogVerbose("CAppDatas::StartDetection - Detection Started.");
    m_nLastErrorId = 0;
  } else {
    LogError("CAppDatas::StartDetection - Fail in KvsStartDetection - Err: %s ",
             Utf8Of(LoadString(kErrorInstallation)));
    m_nLastErrorId = kErrorInstallation;
    m_bDetectionStarted = false;
  }
  return m_bDetectionStarted;
}

// The meaning of the arguments depends on the code. For a device report a1 is the device
// reference, a2 points to the serial number and a3 is the support flag; for a lost channel a2 is
// the channel reference and a3 points to the serial number.
void pfnSessionCallBack(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                        std::uintptr_t a3) {
  const auto* context = static_cast<const CAppDatas*>(user);
  if (context == nullptr) return;
  LogVerbose("pfnSessionCallBack [Device]");
  // The range test relies on the device codes lying without foreign codes between kDeviceDetected
  // and kDeviceBusy.
  if (code >= kDeviceDetected && code <= kDeviceBusy) {
    // a2: the serial number, at most 63 bytes; longer or unterminated counts as empty.
    const char* text = reinterpret_cast<const char*>(a2);
    // Null gets the length 64 as well, so the one test below covers null, too long and
    // unterminated. A number of 63 bytes passes; with 64 bytes and no terminator among them the
    // result is empty.
    const std::size_t length = text != nullptr ? strnlen(text, 64) : 64;
    const std::string imei = length < 64 ? std::string(text, length) : std::string();
    const bool supported = a3 == kDeviceSupportedFlag;
    LogInfo("pfnSessionCallBack [Device] - device operation[%d]: %s, DevRef=%u, isSupported=%s", code,
            MaskImei(imei), std::uint32_t(a1), supported ? "TRUE" : "FALSE");
    const std::u16string wide = plat::Utf8ToWide(imei);
    // Checked before an event is built, so the updater receives no refused number from here. An
    // empty number from the step above goes through the same check.
    if (!IsAcceptedPhoneImei(wide)) {
      LogWarning("pfnSessionCallBack [Device] - the serial number is refused (%d bytes).", int(imei.size()));
      return;
    }
    CDeviceUpdater* updater = context->GetDeviceUpdater();
    if (updater == nullptr) return;
    auto event = std::make_shared<KvcDeviceEvent>();
    event->DevRef = std::uint32_t(a1);
    std::copy_n(wide.data(), std::min<std::size_t>(wide.size(), 259), event->IMEI.data());
    event->Kind = kDetectionDeviceKind;
    event->Code = code;
    event->IsSupported = supported;
    updater->NewDevice(std::move(event), false);
  } else if (code == kChannelLost) {
    // A lost channel is only logged; the updater gets no event for it.
    const char* text = reinterpret_cast<const char*>(a3);
    const std::size_t length = text != nullptr ? strnlen(text, 64) : 64;
    LogInfo("pfnSessionCallBack [Channel] - device operation[%d]: DevRef=%u, ChanRef=%u, IMEI=%s", code,
            std::uint32_t(a1), std::uint32_t(a2), length < 64 ? MaskImei(std::string(text, length)) : std::string());
  }
}

void CAppDatas::ShowDetectionDialog() {
  if (m_pDeviceUpdater) m_pDeviceUpdater->ShowDetectDlg();
}

void CAppDatas::OfferPendingDevices() {
  // Runs only while exactly one view is open, so devices passed over before are offered as the
  // first view comes up and not again for a second one beside it.
  if (m_nOpenViews.load() == 1 && m_pDeviceUpdater) m_pDeviceUpdater->PopNotInstalledOrCancelledDevices();
}

void CAppDatas::OnDeviceLost(std::u16string_view screenName) {
  // Reports may come on another thread while Synchronize sets the dialog or the destructor takes
  // it away; the lock keeps the pointer valid for the length of the call.
  std::lock_guard<std::mutex> hold(m_SynchroLock);
  if (m_pSynchroDlg) m_pSynchroDlg->OnDeviceLost(screenName);
}

bool CAppDatas::Synchronize(std::u16string_view screenName, const std::uint32_t* categories, std::uint32_t count) {
  LogVerbose("CAppDatas::Synchronize - %s, %d categories", plat::WideToUtf8(screenName), count);
  if (!m_pSynchroDlg) {
    // The dialog and its pictures are built outside the lock, which is then held just for the
    // move, so OnDeviceLost does not wait for the loading.
    auto dialog = std::make_unique<CSynchroDlg>(*this, GetInterfaceImage(u"deg.png"), GetInterfaceImage(u"bandhaut.png"),
                                                GetInterfaceImage(u"teskor.png"));
    std::lock_guard<std::mutex> hold(m_SynchroLock);
    m_pSynchroDlg = std::move(dialog);
  }
  // One synchronisation at a time: a request during a running one is turned down, as is one
  // without categories.
  if (count == 0 || categories == nullptr || m_pSynchroDlg->IsActive()) return false;
  // The views are disabled before the start, so they do not change things under a run that has
  // begun. If the start fails both steps are taken back here; after a success they are still in
  // force on return.
  put_SynchroRunning(true);
  BroadcastToViews(MSG_NOTIFY_DISABLE_SHELLVIEW, 0, 0);
  if (!m_pSynchroDlg->StartSynchronization(screenName, categories, count)) {
    put_SynchroRunning(false);
    BroadcastToViews(MSG_NOTIFY_ENABLE_SHELLVIEW, 0, 0);
    return false;
  }
  return true;
}

bool CAppDatas::SynchronizeAll(std::u16string_view screenName) {
  if (m_pCache == nullptr) return false;
  const std::string name = plat::WideToUtf8(screenName);
  std::shared_ptr<IDeviceRepositoryLink> repository = m_pCache->KvcGetDevicePtr(m_nCacheRoot, name.c_str());
  if (!repository) {
    LogWarning("CAppDatas::SynchronizeAll - no repository for %s", name);
    return false;
  }
  std::vector<std::uint32_t> categories;
  // Asks for just what the phone supports: with 1 and 8 supported, the list is {1, 8} and the
  // count 2. With none the count is 0, and Synchronize returns false.
  for (const std::uint32_t category : {1u, 2u, 8u}) {
    if (repository->IsCategorySupported(category)) categories.push_back(category);
  }
  // The link is let go before the synchronisation starts, so this method holds no reference of its
  // own during it.
  repository.reset();
  return Synchronize(screenName, categories.data(), std::uint32_t(categories.size()));
}

bool CAppDatas::SynchronizeCategory(std::u16string_view screenName, std::uint32_t category) {
  // A category outside 1, 2 and 8 widens the request to everything the phone supports instead of
  // failing.
  if (category != 1 && category != 2 && category != 8) return SynchronizeAll(screenName);
  // The address of the parameter serves as a list of one; it is valid only until this method
  // returns.
  return Synchronize(screenName, &category, 1);
}

bool CAppDatas::NewDevice(const std::string& manufacturer, const std::string& model, const std::string& imei,
                          const std::string& screenName, std::uint32_t devRef) {
  LogVerbose("CAppDatas::NewDevice - Manu=%s * Model=%s * IMEI=%s * ScreenName=%s * ref=%d", manufacturer, model,
             MaskImei(imei), screenName, devRef);
  if (m_pCache == nullptr) return false;
  const std::u16string wideName = plat::Utf8ToWide(screenName);
  // The dialog refuses such names; a name from elsewhere is checked again
  // before a folder is named after it.
  if (!IsAcceptedPhoneImei(plat::Utf8ToWide(imei)) || wideName.empty() || wideName.size() > kMaxFieldChars ||
      wideName.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos) {
    LogWarning("CAppDatas::NewDevice - refused: serial number or screen name not acceptable.");
    return false;
  }
  std::shared_ptr<IRootRepositoryLink> root = m_pCache->KvcGetCachePtr(m_nCacheRoot);
  if (!root) {
    LogError("CAppDatas::NewDevice - no cache root (%d).", m_nCacheRoot);
    return false;
  }
  KvsDevInfoRecord info{};
  // The record carries its own size, set by the caller before the library fills it in.
  info.cbSize = sizeof info;
  KvsErrorRecord error = NewKvsErrorRecord();
  if (m_pComm == nullptr || !m_pComm->KvsGetDeviceInfo(m_nSession, devRef, &info, &error)) {
    LogError("CAppDatas::NewDevice - the device library does not know device %d.", devRef);
    return false;
  }
  // DriverRef has to come from the device library, which is why the phone must still be known
  // there: an unknown devRef ends the method before the cache is touched.
  const bool added = root->NewDevice(imei, manufacturer, model, screenName, m_nSession, info.DriverRef);
  if (!added) LogError("CAppDatas::NewDevice - the cache refused the phone %s.", screenName);
  // A phone whose old list could not be read starts afresh: the cache set
  // its old folder aside, and the user learns where at once.
  if (!m_szCacheRootFolder.empty()) ShowSetAsideNotices(m_szCacheRootFolder);
  // Stored before the broadcast, so a view that handles the message can already read the name.
  SetLastNewDeviceName(wideName);
  BroadcastToViews(WM_SV_UPDATE_MOBILES, 0, kMobileAdded);
  if (added && m_pDeviceUpdater) {
    // The new phone's record, so that it is known as connected at once.
    if (std::shared_ptr<IDeviceRepositoryLink> repository = m_pCache->KvcGetDevicePtr(m_nCacheRoot, screenName.c_str())) {
      auto record = std::make_unique<CDevice>(*repository);
      record->SetConnection(devRef, kDeviceConnected);
      (void)m_pDeviceUpdater->AddDevice(record);
    }
  }
  return added;
}

bool CAppDatas::StorePhoneIdentity(std::u16string_view screenName, std::u16string_view manufacturer,
                                   std::u16string_view model) {
  if (m_pCache == nullptr) return false;
  const std::string name = plat::WideToUtf8(screenName);
  const std::shared_ptr<IDeviceRepositoryLink> repository = m_pCache->KvcGetDevicePtr(m_nCacheRoot, name.c_str());
  const std::shared_ptr<IRootRepositoryLink> root = m_pCache->KvcGetCachePtr(m_nCacheRoot);
  // The chain stops at the first failure: the configuration is written only after the identity was
  // accepted, and a missing repository or root gives false without a call through null.
  const bool stored = repository && root && repository->PutIdentity(manufacturer, model) && root->UpdateConfig();
  if (!stored) LogWarning("CAppDatas::StorePhoneIdentity - the maker and model of %s were not stored.", name);
  return stored;
}

void CAppDatas::LoadCacheDevices() {
  if (m_pCache == nullptr || !m_pDeviceUpdater) return;
  std::shared_ptr<IRootRepositoryLink> root = m_pCache->KvcGetCachePtr(m_nCacheRoot);
  if (!root) return;
  const std::uint32_t count = root->GetDeviceCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::shared_ptr<IDeviceRepositoryLink> repository = root->GetDeviceAt(i);
    // One missing or invalid entry is passed over, and the phones after it are still loaded.
    if (!repository || !repository->IsValidObject()) continue;
    const std::u16string name = repository->ScreenName();
    // The screen name is the key. Skipping known names keeps a second start, which meets the same
    // updater, from entering a phone twice.
    if (name.empty() || m_pDeviceUpdater->GetDeviceByScreenName(name) != nullptr) continue;
    auto record = std::make_unique<CDevice>(*repository);
    (void)m_pDeviceUpdater->AddDevice(record);
  }
}

void CAppDatas::InitDirectX() {
  // Only when all three parts exist is there nothing to do; otherwise a later call makes just
  // those still missing.
  if (m_pFilterEnumerator && m_pMediaProbe && m_pMediaConverter) return;
  LogVerbose("CAppDatas::InitDirectX - Begin InitDirectX");
  nuvgprs::CLogClient* log = m_pLogClient.get();
  if (!m_pFilterEnumerator && m_MediaFactory.makeFilterEnumerator) {
    m_pFilterEnumerator = m_MediaFactory.makeFilterEnumerator(log);
  }
  // The probe and the converter work with the enumerator's bare pointer, so neither is made
  // without it and both have to be released before it.
  if (!m_pMediaProbe && m_pFilterEnumerator && m_MediaFactory.makeMediaProbe) {
    m_pMediaProbe = m_MediaFactory.makeMediaProbe(m_pFilterEnumerator.get(), log);
  }
  if (!m_pMediaConverter && m_pFilterEnumerator && m_MediaFactory.makeMediaConverter) {
    m_pMediaConverter = m_MediaFactory.makeMediaConverter(m_pFilterEnumerator.get(), log);
  }
  LogVerbose("CAppDatas::InitDirectX - End InitDirectX");
  const std::uint32_t version = m_MediaFactory.directXVersion ? m_MediaFactory.directXVersion() : 0;
  // Judged by the version alone, whether or not the parts could be made: 0x90000 gives 1 and
  // 0x70000 gives 0. Without a version function the version is 0, so the result is 0 too.
  m_bDirectXUsable = version >= 0x80000 ? 1 : 0;
  if (!m_pFilterEnumerator || !m_pMediaProbe || !m_pMediaConverter) LogError("CAppDatas::InitDirectX - Init Fail.");
}

bool CAppDatas::InitGDIPlus() {
  // The token guards the loading, so the interface pictures are fetched once however often this is
  // called.
  if (m_nGdiplusToken == 0) {
    LogVerbose("CAppDatas::InitGDIPlus - Begin InitGDIPlus");
    // The platform's pictures need no start of their own: the token only
    // records that the pictures were asked for.
    m_nGdiplusToken = 1;
    LoadBitmapsInterface();
    LogVerbose("AppDatas::InitGDIPlus - End InitGDIPlus");
  }
  return true;
}

void CAppDatas::OpenTraceLog() {
  if (m_pLogSink || m_pLogClient) return;
  const std::filesystem::path path = plat::LocationPath(plat::Location::Temp) / "Pelxan.rlg";
  m_szLogPath = plat::Utf8ToWide(path.string());
  m_pLogSink = nuvgprs::CLogSink::Start(nuvgprs::kRotatedLogFlags, path, {}, nuvgprs::kRotatedLogUnits,
                                        [](std::string_view) {});
  // Without a sink there is no client either; both stay empty, and a later call tries again.
  if (!m_pLogSink) return;
  // The client keeps the sink's bare pointer, which fixes the order of release in CloseTraceLog.
  m_pLogClient = std::make_unique<nuvgprs::CLogClient>(0, m_pLogSink.get());
  // The channel's texts follow the language the context uses now; the
  // media engine's own trace texts (graph, engine, player) are in the
  // library's tables, in no language bundle.
  m_pLogClient->SetStringLoader([](std::uint32_t id) -> std::optional<std::string> {
    // Looked up at each request and not captured, and by PeekInstance, so that fetching a log text
    // cannot create a context.
    const CAppDatas* context = CAppDatas::PeekInstance();
    const CResourceModule* module = context != nullptr ? context->GetResourceModule() : nullptr;
    if (module == nullptr && context != nullptr) module = context->GetModuleInstance();
    std::optional<std::string> text = module != nullptr ? module->LoadStringUtf8(id) : std::nullopt;
    // Only a missing text falls back to the library's table; an empty one found in the module is
    // returned as it is, unlike in LoadStringOrOwn.
    return text ? text : plat::LoadResourceString(id);
  });
  m_pLogClient->SetDateFlag(true);
  m_pLogClient->SetTickFlag(true);
}

void CAppDatas::CloseTraceLog() {
  if (!m_pLogSink || !m_pLogClient) return;
  // The closing lines need a running sink. After them the client goes first, since it points to
  // the sink, and the sink is stopped before it is freed.
  m_pLogClient->WriteResString('T', 2, kStringApplicationTerminated);
  m_pLogClient->WriteStatistics();
  m_pLogClient.reset();
  m_pLogSink->Stop();
  m_pLogSink.reset();
}

CAppDatas::~CAppDatas() {
  LogVerbose("Begin CAppDatas::~CAppDatas()");
  try {
    // The synchronisation goes first: its channel released, its synchroniser ended.
    {
      // The dialog is moved out under the lock but destroyed after it is released. A device report
      // arriving meanwhile finds a null pointer and returns, instead of waiting for the dialog to
      // end.
      std::unique_ptr<CSynchroDlg> dialog;
      {
        std::lock_guard<std::mutex> hold(m_SynchroLock);
        dialog = std::move(m_pSynchroDlg);
      }
    }
    // No report may reach the detection object once it is gone: detection
    // stops first (kvcomml waits for the deliveries under way), then the
    // detection thread ends.
    const bool stopDetection = m_bDetectionStarted && m_pComm != nullptr && m_nSession != 0;
    // Holds only if detection was really running. The negated value goes to StopLibraryStack
    // below, so with detection stopped here that call gets false and leaves it alone.
    if (stopDetection) {
      KvsErrorRecord error = NewKvsErrorRecord();
      (void)m_pComm->KvsStopDetection(m_nSession, &error);
    }
    m_pDeviceUpdater.reset();
    // A failed start stopped the libraries already; they are stopped once.
    if (m_bCacheReady) StopLibraryStack("CAppDatas::~CAppDatas()", !stopDetection);
  } catch (...) {
    LogError("CAppDatas::~CAppDatas - Terminate Kvs fail.");
  }
  // The reverse of the order in InitDirectX: converter and probe hold the enumerator's pointer,
  // and all three were given the log client, so they go before CloseTraceLog.
  m_pMediaConverter.reset();
  m_pMediaProbe.reset();
  m_pFilterEnumerator.reset();
  CloseTraceLog();
  m_nGdiplusToken = 0;
  m_pResourceHolder.reset();
  LogVerbose("End CAppDatas::~CAppDatas()");
  // Last of all, because the steps above still write to this log.
  StopFrameworkLog();
}

// --- shared state ------------------------------------------------------------

void CAppDatas::put_ObjectCount(std::uint32_t count) {
  MonitorScope scope(m_Monitor);
  m_nObjectCount = count;
}

void CAppDatas::AddObjectCount(int delta) {
  MonitorScope scope(m_Monitor);
  // The count stops at 0 instead of wrapping round: 2 with a delta of -5 gives 0, while 2 with -1
  // gives 1.
  if (delta < 0 && m_nObjectCount < std::uint32_t(-delta)) {
    m_nObjectCount = 0;
  } else {
    // Added in 64 bits with sign, so a negative delta is a true subtraction.
    m_nObjectCount = std::uint32_t(std::int64_t(m_nObjectCount) + delta);
  }
}

std::uint32_t CAppDatas::get_ObjectCount() {
  MonitorScope scope(m_Monitor);
  return m_nObjectCount;
}

void CAppDatas::put_ShellViewWindow(HWND hWnd) {
  // The monitor protects the stored handle, not the window: a handle read through a getter may
  // belong to a window that has closed since.
  MonitorScope scope(m_Monitor);
  m_hShellViewWindow = hWnd;
}
void CAppDatas::put_ContentWindow(HWND hWnd) {
  MonitorScope scope(m_Monitor);
  m_hContentWindow = hWnd;
}
void CAppDatas::put_PanelWindow(HWND hWnd) {
  MonitorScope scope(m_Monitor);
  m_hPanelWindow = hWnd;
}
void CAppDatas::put_DisplayWindow(HWND hWnd) {
  MonitorScope scope(m_Monitor);
  m_hDisplayWindow = hWnd;
}
HWND CAppDatas::get_ShellViewWindow() {
  MonitorScope scope(m_Monitor);
  return m_hShellViewWindow;
}
HWND CAppDatas::get_ContentWindow() {
  MonitorScope scope(m_Monitor);
  return m_hContentWindow;
}
HWND CAppDatas::get_PanelWindow() {
  MonitorScope scope(m_Monitor);
  return m_hPanelWindow;
}
void CAppDatas::put_DragWindow(HWND hWnd) {
  MonitorScope scope(m_Monitor);
  m_hDragWindow = hWnd;
}
HWND CAppDatas::get_DragWindow() {
  MonitorScope scope(m_Monitor);
  return m_hDragWindow;
}
void CAppDatas::SetBusy(bool busy) {
  MonitorScope scope(m_Monitor);
  // A flag and not a counter: one SetBusy(false) ends the busy state however many times it was
  // set.
  m_bBusy = busy ? 1 : 0;
}
bool CAppDatas::IsBusy() {
  MonitorScope scope(m_Monitor);
  return m_bBusy != 0;
}

void CAppDatas::ViewOpened() {
  // Tested before the count goes up, so it is true for the first view only. While a
  // synchronisation runs, the state is kept for the view that opens into it.
  if (m_nOpenViews == 0 && m_bSynchroRunning == 0) m_nInterfaceState = 0;
  ++m_nOpenViews;
}

void CAppDatas::ViewClosed() {
  // An extra close leaves the count at 0, which OfferPendingDevices and ViewOpened depend on.
  if (m_nOpenViews > 0) --m_nOpenViews;
}

void CAppDatas::SetCurrentFolderName(std::u16string_view text) { m_szCurrentFolder = CutField(text); }
void CAppDatas::SetLastNewDeviceName(std::u16string_view text) { m_szLastNewDevice = CutField(text); }
void CAppDatas::SetImportTargetName(std::u16string_view text) { m_szImportTarget = CutField(text); }


std::u16string CAppDatas::GetResourceFolder() {
  std::u16string folder = m_szTolviPath;
  for (const std::u16string* part : {&m_szAppPath, &m_szAppResRoot, &m_szAppRes}) {
    // Stops adding once the path is past the bound, since CutField would drop the rest anyway. The
    // parts are joined as they are, so they bring their own separators.
    if (folder.size() <= kMaxFieldChars + 1) folder += *part;
  }
  m_szResourceFolder = CutField(folder);
  return m_szResourceFolder;
}

std::u16string CAppDatas::GetDriversFolder() {
  // Joined without separators as well; the result is both kept in the member and returned.
  m_szDriversFolder = CutField(m_szTolviPath + m_szCommPath + m_szDriversPath);
  return m_szDriversFolder;
}

// --- views -------------------------------------------------------------------

void CAppDatas::RegisterViewWindow(std::int64_t key, HWND hWnd, const char16_t* name, std::uint32_t length) {
  std::u16string text;
  // The name ends at the first zero or at length, whichever comes first: "AB", a zero and "C" with
  // length 4 gives "AB". Null, or a length with the top bit set, registers the view with an empty
  // name.
  if (name != nullptr && length < 0x80000000u) {
    std::size_t n = 0;
    while (n < length && name[n] != 0) ++n;
    text.assign(name, n);
  }
  MonitorScope scope(m_Monitor);
  // An existing key keeps its first window and name; to change them the view has to be
  // unregistered first.
  m_Views.try_emplace(key, ViewEntry{hWnd, CutField(text)});
}

void CAppDatas::UnregisterViewWindow(std::int64_t key) {
  MonitorScope scope(m_Monitor);
  m_Views.erase(key);
}

void CAppDatas::BroadcastToViews(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  std::vector<HWND> windows;
  {
    MonitorScope scope(m_Monitor);
    for (const auto& [key, entry] : m_Views) {
      // Views registered without a window stay in the table but get no messages.
      if (entry.hWnd) windows.push_back(entry.hWnd);
    }
  }
  // Posted outside the monitor: a view's thread may be registering.
  for (HWND hWnd : windows) (void)plat::PostMessage(hWnd, message, wParam, lParam);
}

bool CAppDatas::GetViewPhoneName(HWND hWnd, std::u16string& name, std::size_t bytes) {
  MonitorScope scope(m_Monitor);
  for (const auto& [key, entry] : m_Views) {
    if (entry.hWnd != hWnd) continue;
    // The size is that of a caller's buffer in bytes, with room for the terminator: 520 bytes are
    // 260 units and give up to 259 of the name. Sizes 0 to 3 give an empty name, and the result is
    // still true because the view was found.
    const std::size_t characters = bytes / 2;
    name = characters == 0 ? std::u16string() : entry.name.substr(0, characters - 1);
    return true;
  }
  return false;
}

int CAppDatas::CountViewsOfPhone(std::u16string_view screenName) {
  // Views without a phone are stored with an empty name; without this test an empty request would
  // count them all.
  if (screenName.empty()) return 0;
  MonitorScope scope(m_Monitor);
  return int(std::count_if(m_Views.begin(), m_Views.end(),
                           [&](const auto& view) { return view.second.name == screenName; }));
}

// --- list settings -----------------------------------------------------------

bool CAppDatas::GetViewSettings(std::uint32_t category, CViewSettings* record) const {
  // On false the caller's record is left untouched.
  if (category >= kViewCategories || record == nullptr) return false;
  *record = m_ViewSettings[category];
  return true;
}

void CAppDatas::SetSortDirection(std::uint32_t category, std::int32_t value) {
  // Here and in the two setters below, an index out of range is dropped silently, so the array is
  // not written outside its bounds.
  if (category < kViewCategories) m_ViewSettings[category].m_nSortDirection = value;
}

void CAppDatas::SetSortColumn(std::uint32_t category, std::int32_t value) {
  if (category < kViewCategories) m_ViewSettings[category].m_nSortColumn = value;
}

void CAppDatas::SetColumnWidth(std::uint32_t category, std::uint32_t column, std::int32_t width) {
  if (category < kViewCategories && column < kViewColumns) m_ViewSettings[category].m_nColumnWidths[column] = width;
}

}  // namespace kvshx
