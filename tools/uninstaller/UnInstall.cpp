/*
 * Drives an uninstall from the system check to the restart question. Prepare accepts and loads the
 * script, removes the product's uninstall entry and schedules the running program's own deletion;
 * Undo then optionally removes user data and has the script undone. Undo fills the restart flag
 * that Restart reads, so the calls belong in that order. Data folders and dial-up entries are
 * removed directly, while registry trees and the trace log are appended to the script and go with
 * its other records. Paths read from the registry are tested before they are used.
 */
#include "tools/uninstaller/UnInstall.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "connect/app/dynalink/RasLink.h"
#include "platform/files/Locations.h"
#include "platform/files/MachineAdministrator.h"
#include "platform/registry/RegKey.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"
#include "tools/uninstaller/RemovalScope.h"
#include "tools/uninstaller/UninstallTexts.h"
#include "tools/uninstaller/Win32App.h"

namespace uninstaller {
namespace fs = std::filesystem;
namespace {

constexpr char kUninstallEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s";
constexpr char kProfilesKey[] = "Software\\NUV\\NUVGPRS\\Profiles";
constexpr char kConnectionManagerInstall[] = "SOFTWARE\\NUV\\NUVGPRS\\Install";
constexpr char kMultimediaKey[] = "Software\\Velmoran\\DVMultimedia";
constexpr std::uint32_t kProfileBufferStep = 4096;
constexpr std::size_t kProfileNameOffset = 4;
constexpr std::uint32_t kMaxDataFolderBytes = 260;
// The final box lists what stayed up to this many lines, then a count.
constexpr std::size_t kMaxListedLeft = 20;

// A location that cannot be determined is skipped and the other still counts. With no roots at
// all, IsRemovableDataFolder accepts nothing.
std::vector<fs::path> SuiteDataRoots() {
  std::vector<fs::path> roots;
  for (plat::Location location : {plat::Location::UserData, plat::Location::CommonData}) {
    try {
      roots.push_back(plat::LocationPath(location));
    } catch (const std::system_error&) {
    }
  }
  return roots;
}

}  // namespace

// The name begins after the first four bytes, so a value of four bytes or fewer gives an empty
// name. The stored text need not end in a NUL; the value's size bounds it.
std::string StoredProfileName(const std::vector<std::uint8_t>& value) {
  if (value.size() <= kProfileNameOffset) return {};
  const char* start = reinterpret_cast<const char*>(value.data() + kProfileNameOffset);
  return std::string(start, strnlen(start, value.size() - kProfileNameOffset));
}

// The folder must already be in its resolved form: a link anywhere along the path makes the
// canonical path differ and gives false, as does a folder that cannot be resolved. The roots are
// resolved too, so that both sides of the comparison are free of links.
bool IsRemovableDataFolder(const fs::path& folder, const std::vector<fs::path>& dataRoots) {
  if (!IsCanonicalPath(folder.string())) return false;
  std::error_code ec;
  const fs::path resolved = fs::canonical(folder, ec);
  if (ec || resolved != folder) return false;  // a link itself is no data folder of ours
  for (const fs::path& root : dataRoots) {
    const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
    if (!ec && IsStrictlyInside(folder, canonicalRoot)) return true;
  }
  return false;
}

std::string SomeDataLeftText(const std::string& message, const std::vector<std::string>& left) {
  std::string text = message;
  if (left.empty()) return text;
  text += "\n";
  // With 25 entries, 20 are listed and the last line reads "(+5)".
  const std::size_t shown = std::min(left.size(), kMaxListedLeft);
  for (std::size_t i = 0; i < shown; ++i) text += "\n" + left[i];
  if (left.size() > shown) text += plat::Format("\n(+%u)", static_cast<unsigned>(left.size() - shown));
  return text;
}

CUnInstall::CUnInstall(CWin32App& app)
    : app_(app), log_(kComponentId, app.sink()), script_(app.sink(), app.system()) {
  log_.SetStringLoader({});
  log_.WriteControl(nuvgprs::CLogClient::kControlTitle, 0, "UnInstall");
}

void CUnInstall::ErrorBox(std::uint32_t stringId) { app_.ErrorBox(app_.LoadString(stringId)); }

// The administrator is required on NT systems only. Each failed test shows its own box before
// returning false, so the caller need not report it again.
bool CUnInstall::CheckSystem() {
  const VersionRecord& version = app_.system().version;
  if (version.platform == kPlatformWin32s) {
    ErrorBox(text::kSystemNotHandled);
    return false;
  }
  if (version.IsNt() && version.major < 4) {
    ErrorBox(text::kNeedsNt4);
    return false;
  }
  if (version.IsNt() && !app_.system().administrator) {
    ErrorBox(text::kNeedsAdministrator);
    return false;
  }
  nuvgprs::LogTraceRes(&log_, 'T', 1, text::kConfigurationDetected);
  return true;
}

bool CUnInstall::Prepare(const fs::path& scriptFolder) {
  IUninstallUi& ui = app_.ui();
  ui.SetProgressPos(0);
  ui.SetItemText("");
  const std::string step = app_.LoadString(text::kSettingUp);
  ui.SetStepText(step);
  ui.ShowProgressBar(false);
  log_.Write('T', 1, step);

  // Only the install folder recorded at installation holds the script the
  // uninstaller may trust.
  std::error_code ec;
  // Both sides are resolved, so different spellings of one folder compare equal. A path that fails
  // to resolve comes back empty, and the test below then refuses it.
  const fs::path given = fs::weakly_canonical(scriptFolder, ec);
  const fs::path recorded = app_.installFolder().empty() ? fs::path() : fs::weakly_canonical(app_.installFolder(), ec);
  if (recorded.empty() || given != recorded) {
    nuvgprs::LogTraceRes(&log_, 'E', 2, text::kRefused, scriptFolder.string(), "not the recorded install folder");
    ErrorBox(text::kScriptNotLoaded);
    return false;
  }
  if (!script_.Load(scriptFolder)) {
    ErrorBox(text::kScriptNotLoaded);
    return false;
  }
  (void)script_.Unify();
  // Reached only once the script is loaded, so the earlier failures return without touching the
  // entry. If it cannot be deleted, that is traced and the uninstall goes on.
  const std::string entry = plat::Format(kUninstallEntry, "Dravinsel");
  if (const plat::ErrorCode error = plat::RegDeleteKey(plat::HKeyLocalMachine, entry.c_str()); error != plat::err::Success)
    nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, "RegDeleteKey", "CUnInstall::Prepare");
  // The running program goes at the next start (its folder too, when it is
  // the private copy's); that alone needs no restart now. A program run
  // from anywhere else (a build folder) is nothing the product installed.
  const bool installed = IsStrictlyInside(fs::weakly_canonical(app_.modulePath(), ec), recorded);
  if (!installed && !app_.runsFromPrivateCopy()) {
    nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRefused, app_.modulePath().string(), "not in the install folder");
    return true;
  }
  // No new name means deletion. The program is scheduled before its folder because a folder can go
  // only once it is empty. A failure here is traced and does not make Prepare fail.
  if (!script_.Mv(app_.modulePath(), std::nullopt, kMoveDelayUntilReboot))
    nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, plat::LastError(), "MoveFileEx",
                              "CUnInstall::Prepare");
  if (app_.runsFromPrivateCopy() && !script_.Mv(app_.programFolder(), std::nullopt, kMoveDelayUntilReboot))
    nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, plat::LastError(), "MoveFileEx",
                              "CUnInstall::Prepare");
  return true;
}

void CUnInstall::RemoveDataFolder(const std::string& folder) {
  if (folder.empty()) return;
  const std::vector<fs::path> roots = SuiteDataRoots();
  if (!IsRemovableDataFolder(folder, roots)) {
    nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRefused, folder, "not one of the product's data folders");
    // A link in the product's own data folders is the product's and stays;
    // a folder anywhere else is nothing the user should be told to remove.
    if (IsCanonicalPath(folder) && std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
          std::error_code ec;
          return IsStrictlyInside(folder, fs::weakly_canonical(root, ec));
        }))
      app_.AddStayed(folder);
    return;
  }
  (void)app_.RemoveTree(folder, true);
}

// Must run before the script is undone, because the folder names are read from a key that a
// registry tree record removes later. A missing key is normal and not traced.
void CUnInstall::RemoveDataFolders(std::string_view keyPath) {
  plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, std::string(keyPath) + "\\Path");
  if (!key) {
    if (key.error() != plat::err::FileNotFound)
      nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, key.error(), "RegOpenKeyEx", "CUnInstall::Undo");
    return;
  }
  for (const char* name : {"AppData", "CommonAppData"}) {
    std::string folder;
    const plat::ErrorCode error = key.QueryString(name, &folder);
    // A text of 260 bytes or more is refused even when the query succeeded, and is then traced as
    // MoreData. The other value is still tried.
    if (error != plat::err::Success || folder.size() >= kMaxDataFolderBytes) {
      nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction,
                                error != plat::err::Success ? error : plat::err::MoreData, "RegQueryValueEx",
                                "CUnInstall::Undo");
      continue;
    }
    RemoveDataFolder(folder);
  }
}

// Deletes nothing itself: a log that passes the tests becomes a file record without flags, so the
// script's undo handles it like an installed file.
void CUnInstall::AddConnectionManagerLog() {
  const std::string logName =
      plat::RegKey::Open(plat::HKeyLocalMachine, kConnectionManagerInstall).GetString("LogFileName", "");
  if (logName.empty()) return;
  // Only a trace log of the temporary or the install folder.
  const fs::path path(logName);
  const bool traceLog = path.has_extension() && plat::AnsiEqualNoCase(path.extension().string(), ".rlg");
  bool inPlace = false;
  for (const fs::path& folder : {app_.system().tempFolder, app_.installFolder()}) {
    std::error_code ec;
    // The log must lie directly in one of the two folders; one in a subfolder has a different
    // parent and is refused.
    if (!folder.empty() && path.parent_path() == fs::weakly_canonical(folder, ec)) inPlace = true;
  }
  if (!traceLog || !inPlace || !IsCanonicalPath(logName)) {
    nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRefused, logName, "not a trace log of the suite's folders");
    return;
  }
  script_.AddCmde(kScriptCreateFile, logName, 0);
}

bool CUnInstall::Undo() {
  IUninstallUi& ui = app_.ui();
  ui.SetProgressPos(0);
  ui.SetItemText("");
  ui.ShowProgressBar(false);
  const std::string step = app_.LoadString(text::kUninstallingData);
  ui.SetStepText(step);
  log_.Write('T', 1, step);

  // A quiet run never asks and so keeps the user data.
  if (!app_.quiet() &&
      app_.AskBox(app_.LoadString(text::kRemoveUserData), plat::ui::MB_YESNO | plat::ui::MB_ICONWARNING) ==
          plat::ui::IDYES) {
    const std::string product = app_.LoadString(text::kProductName);
    const std::string productKey = "Software\\NUV\\" + product;
    RemoveDataFolders(productKey);
    // This only appends a record, so the profiles and paths under these keys can still be read by
    // the steps below. As undoing starts from the last record, the trees added here go before
    // anything the installer recorded.
    script_.AddRegTree(kScriptRootUser, productKey);
    script_.AddRegTree(kScriptRootUser, "Software\\NUV\\NUVGPRS");
    AddConnectionManagerLog();
    RemoveGPRSConnections();
    RemoveDataFolders(kMultimediaKey);
    script_.AddRegTree(kScriptRootUser, kMultimediaKey);
  }
  // The result depends on what is listed as left, by the application or by the script, and not on
  // undone alone. The records are cleared only when the script reports full success.
  const bool undone = script_.Undo(restart_);
  std::vector<std::string> left = app_.stayed();
  left.insert(left.end(), script_.leftInPlace().begin(), script_.leftInPlace().end());
  if (undone) script_.Clear();
  if (left.empty()) return true;
  app_.ErrorBox(SomeDataLeftText(app_.LoadString(text::kSomeDataLeft), left));
  return false;
}

// Removes the dial-up entry named by each numbered profile, counting from Profile1 to the first
// number missing: with Profile1 and Profile3 present, only the first is handled. It must run
// before the script removes the profiles key. Without the RAS library nothing is deleted.
void CUnInstall::RemoveGPRSConnections() {
  plat::RegKey profiles = plat::RegKey::Open(plat::HKeyCurrentUser, kProfilesKey);
  if (!profiles) {
    if (profiles.error() != plat::err::FileNotFound)
      nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, profiles.error(), "RegOpenKeyEx",
                                "CUnInstall::RemoveGPRSConnections");
    return;
  }
  nuvgprs::CRasLink ras(&log_, text::kErrorMethod);
  if (!ras.IsLoaded()) return;
  std::vector<std::uint8_t> buffer(kProfileBufferStep);
  for (std::uint32_t n = 1;; ++n) {
    const std::string name = plat::Format("Profile%u", n);
    std::uint32_t size = 0;
    const plat::ErrorCode error = ReadProfileValue(profiles.handle(), name, buffer, size);
    if (error == plat::err::FileNotFound) break;
    if (error != plat::err::Success) {
      nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, error, "RegQueryValueEx",
                                "CUnInstall::RemoveGPRSConnections");
      break;
    }
    // The buffer is reused and may hold the tail of a longer earlier value, so only the size just
    // read is passed on.
    const std::string entry =
        StoredProfileName(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + size));
    nuvgprs::LogTraceRes(&log_, 'T', 1, text::kRemovingRasEntry, entry);
    // The null phone book selects the default one. A missing function is reported like a failed
    // deletion, and the loop goes on to the next profile.
    const std::uint32_t deleted =
        ras.pRasDeleteEntry != nullptr ? ras.pRasDeleteEntry(nullptr, entry.c_str()) : nuvgprs::kNotImplemented;
    if (deleted != 0)
      nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, deleted, "RasDeleteEntry",
                                "CUnInstall::RemoveGPRSConnections");
  }
  lastProfileBuffer_ = buffer.size();
}

// Returns the flag whatever the user answers, so the result tells whether a restart is needed and
// not whether one was started. A quiet run leaves the restart to the caller.
int CUnInstall::Restart() {
  if (restart_ == 0 || app_.quiet()) return restart_;
  nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRestartRequired);
  if (app_.AskBox(app_.LoadString(text::kRestartQuestion), plat::ui::MB_YESNO | plat::ui::MB_ICONWARNING) !=
      plat::ui::IDYES)
    return restart_;
  nuvgprs::LogTraceRes(&log_, 'W', 1, text::kRestartInProgress);
  // The right to shut the machine down is the administrator's, which the
  // system check already required; the platform asks for the restart.
  if (!plat::RequestSystemRestart())
    nuvgprs::LogTraceResError(&log_, 'E', 2, text::kErrorInFunction, plat::LastError(), "ExitWindowsEx",
                              "CUnInstall::Restart");
  return restart_;
}

// Grows the buffer in steps of 4096 until the value fits: a 5000-byte value fails with MoreData,
// the buffer becomes 8192 and the next query succeeds. On success size is the number of valid
// bytes, while the buffer may be longer.
std::uint32_t ReadProfileValue(plat::HKey key, const std::string& name, std::vector<std::uint8_t>& buffer,
                                 std::uint32_t& size) {
  for (;;) {
    plat::RegValueType type{};
    // Set again on every pass, because the query replaces the capacity with the size of the value.
    size = static_cast<std::uint32_t>(buffer.size());
    const plat::ErrorCode error = plat::RegQueryValue(key, name.c_str(), &type, buffer.data(), &size);
    if (error != plat::err::MoreData) return error;
    while (buffer.size() < size) buffer.resize(buffer.size() + kProfileBufferStep);
  }
}

}  // namespace uninstaller
