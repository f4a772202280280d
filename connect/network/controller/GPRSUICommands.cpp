// CGPRSUI::OnCmde, the one place every user command of the connection
// manager ends: the settings toggles, the dialogs, the flows, and the
// profile and shortcut commands whose index rides above a base id; and the
// four editing commands of profiles and shortcuts.
#include <filesystem>
#include <fstream>
#include <string>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/OperatorUndetectedDlg.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/app/views/ChildView.h"
#include "connect/device/DeviceLayerServices.h"
#include "connect/network/controller/ConnectPeers.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/controller/MobileDescription.h"
#include "platform/core/Errors.h"
#include "platform/files/Locations.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

// The dispatcher's texts (commands.strings).
namespace cmdtext {
// Texts shown through plat::Format must keep their placeholder: kMobileDetected takes the device
// name, kLaunchError the program's path, the two delete questions the entry's name, and
// kTooManyShortCuts the limit as a number.
constexpr std::uint32_t kExitQuestion = 1004;
constexpr std::uint32_t kMobileDetected = 1006;
constexpr std::uint32_t kNoMobileDetected = 1007;
constexpr std::uint32_t kLineInUse = 1009;
constexpr std::uint32_t kLaunchError = 1010;
constexpr std::uint32_t kDeleteProfileQuestion = 1024;
constexpr std::uint32_t kMobileNotRecognised = 1029;
constexpr std::uint32_t kSkinsUnavailable = 1064;
constexpr std::uint32_t kDeleteShortCutQuestion = 7006;
constexpr std::uint32_t kTooManyShortCuts = 7011;
constexpr std::uint32_t kHelpError = 9000;
constexpr std::uint32_t kAutomaticProfile = 62512;
}  // namespace cmdtext

// Fixed command ids.
namespace cmdid {
// DispatchFixed tries these before any indexed command, so a fixed id wins where it falls inside
// an indexed range. kTopMost, for example, lies 4244 above kDefaultProfileBase.
constexpr unsigned kExit = 32771;
constexpr unsigned kAbout = 32772;
constexpr unsigned kAutoStart = 32773;
constexpr unsigned kNewConnection = 32774;
constexpr unsigned kDetect = 32775;
constexpr unsigned kCloseAll = 32776;
constexpr unsigned kShowStatsOnConnection = 32786;
constexpr unsigned kShowStats = 32787;
constexpr unsigned kHideStats = 32788;
constexpr unsigned kTopStats = 32789;
constexpr unsigned kHistory = 32790;
constexpr unsigned kImportConnection = 32791;
constexpr unsigned kDiagnostic = 32792;
constexpr unsigned kNewShortCut = 32797;
constexpr unsigned kFast = 32819;
constexpr unsigned kReliable = 32820;
constexpr unsigned kImportShortCut = 32823;
constexpr unsigned kHelp = 32825;
constexpr unsigned kBand1800 = 32828;
constexpr unsigned kBand1900 = 32829;
constexpr unsigned kOperator = 32830;
constexpr unsigned kRadio = 32831;
constexpr unsigned kNothing = 32835;
constexpr unsigned kWindowsSkin = 32838;
constexpr unsigned kCustomSkin = 32839;
constexpr unsigned kDefaultSkin = 32840;
constexpr unsigned kWiFi = 32841;
constexpr unsigned kSyncClock = 32847;
constexpr unsigned kEmergencyCall = 32895;
constexpr unsigned kTopMost = 60096;
}  // namespace cmdid

// Bases of the commands that carry an index.
constexpr unsigned kConnectBase = 6000;
// Only 500 ids separate this base from kConnectBase, enough for profiles 0 to 499. From 6500 up,
// DispatchDynamic tests for a shortcut before it tests for a profile to connect.
constexpr unsigned kRunShortCutBase = 6500;
constexpr unsigned kModifyProfileBase = 14192;
constexpr unsigned kDeleteProfileBase = 22384;
constexpr unsigned kModifyShortCutBase = 39268;
constexpr unsigned kDeleteShortCutBase = 47460;
constexpr unsigned kDefaultProfileBase = 55852;

// The index `id` carries above `base` when it names an entry of a list of
// `count` (capped), else -1.
int IndexAbove(unsigned id, unsigned base, int count, int cap) {
  // Tested before the subtraction, because an unsigned difference would wrap for an id below the
  // base.
  if (id < base) return -1;
  const unsigned index = id - base;
  // With base 14192 and a list of 5, id 14195 gives index 3; with a list of 3 it gives -1, since
  // the last valid index is 2. The count must not be negative, as the cast would turn it into a
  // huge limit.
  if (index >= static_cast<unsigned>(std::min(count, cap))) return -1;
  return static_cast<int>(index);
}

// Any nonzero value counts as on and becomes 0. The change is only marked here; for a user
// command, OnCmde does the saving once the dispatcher returns.
void ToggleSetting(std::uint32_t& value, CNUVGPRSApp& app) {
  value = value != 0 ? 0 : 1;
  app.SetSettingsChanged();
}

}  // namespace

// Returns 1 for a recognised command and 0 otherwise. Recognised does not mean carried out: a
// command the user cancels still counts, and the settings are saved after it. An indexed id past
// the end of its list is unknown, so it returns 0 and saves nothing.
int CGPRSUI::OnCmde(unsigned id) {
  // A command run from inside another (a shortcut's detection, the wizard
  // a new SIM asks for) leaves the outer one's mark: the tray keeps
  // refusing menus and bringing the open dialog forward until the outer
  // command ends.
  const bool outer = commandInProgress_;
  commandInProgress_ = true;
  const bool known = DispatchFixed(id) || DispatchDynamic(id);
  if (known) app_.SaveSettings();
  commandInProgress_ = outer;
  return known ? 1 : 0;
}

// Returns true for each id it has a case for, whatever came of the command, and false only to let
// DispatchDynamic try the id. Where a hook exists for a command that also has a built-in method,
// the hook replaces the method and the two are not both run.
bool CGPRSUI::DispatchFixed(unsigned id) {
  CNUVGPRSSettings& settings = app_.Settings();
  switch (id) {
    case cmdid::kExit:
      if (MessageBoxStr(owner_, LoadAppText(cmdtext::kExitQuestion),
                        plat::ui::MB_OKCANCEL | plat::ui::MB_ICONINFORMATION | plat::ui::MB_DEFBUTTON2) ==
          plat::ui::IDOK) {
        app_.PostQuit();
      }
      return true;
    case cmdid::kAbout:
      ShowAbout();
      return true;
    case cmdid::kAutoStart:
      ToggleSetting(settings.autoStart, app_);
      return true;
    case cmdid::kNewConnection:
      NewConnection();
      return true;
    case cmdid::kDetect:
      DetectPhone();
      return true;
    case cmdid::kCloseAll:
      if (hooks_.closeAll) {
        hooks_.closeAll();
      } else {
        CloseAll();
      }
      return true;
    case cmdid::kShowStatsOnConnection:
      ToggleSetting(settings.showStats, app_);
      return true;
    case cmdid::kShowStats:
      // The window is raised only if it has a connection to show; otherwise the command does
      // nothing and still counts as handled.
      if (statsWindow_ != nullptr && statsWindow_->HasConnectionToShow()) statsWindow_->ShowOnTop();
      return true;
    case cmdid::kHideStats:
      if (statsWindow_ != nullptr && statsWindow_->Exists()) statsWindow_->Hide();
      return true;
    case cmdid::kTopStats:
      ToggleSetting(settings.topStats, app_);
      // An existing window takes the new setting at once; without one, only the stored setting
      // changes.
      if (statsWindow_ != nullptr && statsWindow_->Exists()) statsWindow_->SetTopMost(settings.topStats != 0);
      return true;
    case cmdid::kHistory:
      if (hooks_.connectionsLog) hooks_.connectionsLog();
      return true;
    case cmdid::kImportConnection:
      app_.ImportProfileWithDialog();
      if (listView_ != nullptr) listView_->RefreshList();
      return true;
    case cmdid::kDiagnostic:
      StartDiagnostic();
      return true;
    case cmdid::kNewShortCut:
      NewShortCut();
      return true;
    case cmdid::kFast:
      settings.speedConnexion = 1;
      app_.SetSettingsChanged();
      return true;
    case cmdid::kReliable:
      settings.speedConnexion = 0;
      app_.SetSettingsChanged();
      return true;
    case cmdid::kImportShortCut:
      app_.ImportShortCutWithDialog();
      if (listView_ != nullptr) listView_->RefreshList();
      return true;
    case cmdid::kHelp:
      ShowHelp();
      return true;
    case cmdid::kBand1800:
    case cmdid::kBand1900:
      if (hooks_.setBandMode) {
        hooks_.setBandMode(id == cmdid::kBand1800 ? 4 : 5);
      } else {
        SetBandMode(id == cmdid::kBand1800 ? 4 : 5);
      }
      return true;
    case cmdid::kOperator:
      if (hooks_.selectOperator) {
        hooks_.selectOperator();
      } else {
        SelectOperator();
      }
      return true;
    case cmdid::kRadio:
      {
        // The command carries no on or off, so the recorded radio state decides: the hook or
        // SetRadio is asked for the opposite of it.
        const bool on = app_.GetRecordedRadioState() != 0;
        if (hooks_.setRadio) {
          hooks_.setRadio(!on);
        } else {
          SetRadio(!on);
        }
      }
      return true;
    // Accepted without any action, which keeps the id from reaching DispatchDynamic and being
    // reported as unknown.
    case cmdid::kNothing:
      return true;
    case cmdid::kWindowsSkin:
      settings.skinInUse = 0;
      app_.SetSettingsChanged();
      // Saved here, ahead of the switch to the classic look, and not left to the save in OnCmde
      // that follows the whole command.
      app_.SaveSettings();
      if (CSkinOptions* skins = app_.GetSkinOptions()) skins->SetClassic(true);
      return true;
    case cmdid::kCustomSkin:
    case cmdid::kDefaultSkin: {
      CSkinOptions* skins = app_.GetSkinOptions();
      if (skins == nullptr || skins->IsSkinModeUnavailable()) {
        (void)MessageBoxStr(owner_, LoadAppText(cmdtext::kSkinsUnavailable), plat::ui::MB_ICONEXCLAMATION);
        return true;
      }
      // Posted, not sent: the skinned window handles the change from its message queue, and this
      // command does not wait for the outcome.
      if (plat::ui::Window* skinned = app_.GetSkinnedWindow()) {
        (void)skinned->PostMessage(plat::WM_COMMAND, id == cmdid::kCustomSkin ? 60098u : 60097u, 0);
      }
      return true;
    }
    case cmdid::kWiFi: {
      // Reduced to 0 or 1 so that the trace and the new value are exact opposites.
      const std::uint32_t old = app_.IsWiFiDetectOn() ? 1 : 0;
      const std::uint32_t now = old != 0 ? 0 : 1;
      LogTrace(log_, 'T', 1, "WiFi : The user changes the WiFiDetectEnabled state %x to %x.", old, now);
      app_.SetWiFiDetect(now);
      return true;
    }
    case cmdid::kSyncClock:
      ToggleSetting(settings.syncClock, app_);
      return true;
    case cmdid::kEmergencyCall:
      if (hooks_.emergencyCall) {
        hooks_.emergencyCall();
      } else {
        RunEmergencyCall();
      }
      return true;
    case cmdid::kTopMost:
      ToggleSetting(settings.topMost, app_);
      return true;
    default:
      return false;
  }
}

// Both counts are taken once, before any command runs, and each test is limited by the current
// list as well as by a cap. An id that passes one test goes no further, so the order matters where
// ranges could meet. With 5 profiles, id 14195 fails the tests before kModifyProfileBase unless
// the shortcut list is far longer than usual commands need, and then modifies profile 3.
bool CGPRSUI::DispatchDynamic(unsigned id) {
  const int profiles = app_.GetProfileCount();
  const int shortcuts = static_cast<int>(app_.ShortCuts().size());
  if (const int i = IndexAbove(id, kDefaultProfileBase, profiles, kMaxCommandProfiles); i >= 0) {
    // The previous default is kept because the list view is told both indexes, the new one and the
    // one that loses the mark.
    const int old = app_.Settings().defaultConn;
    app_.Settings().defaultConn = i;
    app_.SetSettingsChanged();
    app_.SaveSettings();
    if (listView_ != nullptr) listView_->UpdateDefaultConnection(i, old);
    return true;
  }
  if (const int j = IndexAbove(id, kRunShortCutBase, shortcuts, kMaxCommandShortCuts); j >= 0) {
    // A copy, not a reference: running a shortcut can start other commands that change the list,
    // and a reference into the vector could then dangle.
    const SHORTCUTINFO copy = app_.ShortCuts()[static_cast<std::size_t>(j)];
    if (hooks_.runShortCut) {
      hooks_.runShortCut(copy);
    } else {
      RunShortCut(copy);
    }
    return true;
  }
  if (const int j = IndexAbove(id, kModifyShortCutBase, shortcuts, kMaxCommandShortCuts); j >= 0) {
    ModifyShortCut(j);
    // The skinned window's shortcuts are refreshed even when the user cancelled the edit, since
    // ModifyShortCut does not report what happened.
    if (skinnedWindow_ && hooks_.refreshSkinnedShortcuts) hooks_.refreshSkinnedShortcuts();
    return true;
  }
  if (const int j = IndexAbove(id, kDeleteShortCutBase, shortcuts, kMaxCommandShortCuts); j >= 0) {
    DeleteShortCut(j);
    if (skinnedWindow_ && hooks_.refreshSkinnedShortcuts) hooks_.refreshSkinnedShortcuts();
    return true;
  }
  if (const int i = IndexAbove(id, kConnectBase, profiles, kMaxCommandProfiles); i >= 0) {
    (void)ConnectWithFallback(i);
    return true;
  }
  if (const int i = IndexAbove(id, kModifyProfileBase, profiles, kMaxCommandProfiles); i >= 0) {
    ModifyProfile(i);
    return true;
  }
  if (const int i = IndexAbove(id, kDeleteProfileBase, profiles, kMaxCommandProfiles); i >= 0) {
    DeleteProfile(i);
    return true;
  }
  return false;
}

// Connects the profile at index and, depending on the result, its fallback. A result of 0 starts
// the fallback without a question; -2 asks first, and only for a GPRS profile that names a
// fallback, or for a wireless one when wirelessFallback is set. Other results end here. The value
// returned is that of the first attempt, even if the fallback was tried. The index must be valid,
// as it is used unchecked.
int CGPRSUI::ConnectWithFallback(int index, bool wirelessFallback) {
  // Both the first attempt and the fallback go through this, so a connect hook covers the two
  // alike.
  auto connect = [this](int i) { return hooks_.connect ? hooks_.connect(i) : Connect(i); };
  // The list may be re-sorted, grown or shrunk while the flow runs: the
  // profile is found again by its name afterwards.
  const std::string name(ProfileText(app_.GetProfile(index).szName));
  const int result = connect(index);
  const int now = app_.FindProfileIndex(name);
  // The profile was deleted or renamed meanwhile, so its fallback can no longer be read.
  if (now < 0) return result;
  const CONNPROFILE& profile = app_.GetProfile(now);
  const std::string fallback(ProfileText(profile.szFallback));
  if (result == 0) {
    const int j = app_.FindProfileIndex(fallback);
    // A candidate that names itself as its own fallback is not tried. If A falls back to B and B's
    // fallback is B, nothing is connected after A fails with 0.
    if (j >= 0 && ProfileText(app_.GetProfile(j).szFallback) != ProfileText(app_.GetProfile(j).szName)) {
      (void)connect(j);
    }
  } else if (result == -2 && ((!fallback.empty() && profile.dwType == kProfileGprs) ||
                              (wirelessFallback && profile.dwType == kProfileWlan))) {
    if (app_.AskFallback(now) != 0) {
      // The question may have changed the list or the profile's fallback, so both are looked up
      // afresh; the name read into fallback above is not used here.
      const int again = app_.FindProfileIndex(name);
      if (again < 0) return result;
      const int j = app_.FindProfileIndex(ProfileText(app_.GetProfile(again).szFallback));
      if (j >= 0) (void)connect(j);
    }
  }
  return result;
}

// True means the user has been told and the caller must stop. A running companion is enough on its
// own, in which case the dial-up state is not queried.
bool CGPRSUI::RefuseWhileLineInUse() {
  const bool companion = hooks_.companionRunning ? hooks_.companionRunning() : DeviceLayerServices().FindSuiteWindow() != 0;
  std::string name;
  if (companion || app_.IsRASConnected(&name, nullptr, nullptr)) {
    (void)MessageBoxStr(owner_, LoadAppText(cmdtext::kLineInUse), plat::ui::MB_ICONEXCLAMATION);
    return true;
  }
  return false;
}

// The mode passed is the one the list must not stay in: NewConnection passes 2 and NewShortCut 1.
// In that mode the view goes back to mode 0 before it is rebuilt; in another mode it is only
// rebuilt.
void CGPRSUI::RefreshListView(int modeToLeave) {
  if (listView_ == nullptr) return;
  if (listView_->GetDisplayMode() == modeToLeave) listView_->SetDisplayMode(0);
  listView_->RefreshList();
}

// The wizard runs at once if a device is held or wireless detection is on. Otherwise the user is
// offered a phone detection first, and the wizard follows only if that succeeds. Sorting and
// refreshing happen on every path except when the line is in use, which returns early.
void CGPRSUI::NewConnection() {
  auto runWizard = [this] {
    if (!hooks_.profileWizard) {
      LogTrace(log_, 'W', 1, "CGPRSUI::NewProfile : no profile wizard.");
      return;
    }
    CONNPROFILE profile{};
    InitProfile(profile);
    ProfileWizardRequest request;
    request.profile = &profile;
    // A finished wizard that left the name empty adds nothing, because profiles are found again by
    // name elsewhere.
    if (hooks_.profileWizard(request) == ControllerCommandHooks::kWizardFinish && !ProfileText(profile.szName).empty()) {
      app_.AddProfile(profile);
      (void)app_.SaveProfiles();
      // The export takes the last index as the profile just added, which holds only until
      // SortProfiles runs at the end of the method. Keep the sort after it.
      if (request.exportChosen) (void)app_.ExportProfileWithDialog(app_.GetProfileCount() - 1);
    }
  };
  const std::string question = LoadAppText(cmdtext::kMobileNotRecognised);
  if (app_.GetLine().HoldsDevice() || app_.GetWiFiDetect() != nullptr) {
    runWizard();
  } else if (MessageBoxStr(owner_, question, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) == plat::ui::IDYES) {
    if (RefuseWhileLineInUse()) return;
    CMobileDescription mobile;
    if (DetectMobile(&mobile, nullptr)) {
      app_.SetSettingsChanged();
      // Stored before the wizard starts, so the wizard runs with the detected phone already on
      // record.
      StoreMobileDescription(app_, mobile);
      runWizard();
    } else {
      (void)MessageBoxStr(owner_, LoadAppText(cmdtext::kNoMobileDetected), plat::ui::MB_ICONEXCLAMATION);
    }
  }
  app_.SortProfiles();
  RefreshListView(2);
}

void CGPRSUI::DetectPhone() {
  if (RefuseWhileLineInUse()) return;
  DetectAndImport(true);
}

// Records the phone without importing profiles or opening the wizard, and tells the user the
// outcome either way. It saves the settings itself, so the record does not depend on OnCmde's
// save. Returns false only when no phone was found.
bool CGPRSUI::DetectAndRecordMobile() {
  CMobileDescription mobile;
  if (!DetectMobile(&mobile, nullptr)) {
    (void)MessageBoxStr(DialogParent(), LoadAppText(cmdtext::kNoMobileDetected), plat::ui::MB_ICONEXCLAMATION);
    return false;
  }
  app_.SetSettingsChanged();
  StoreMobileDescription(app_, mobile);
  app_.SaveSettings();
  (void)MessageBoxStr(DialogParent(), plat::Format(LoadAppText(cmdtext::kMobileDetected), mobile.devName()),
                      plat::ui::MB_ICONINFORMATION);
  return true;
}

// With tell false, the method's own messages are left out, but the question in WantsManualProfile
// and the wizard can still appear.
void CGPRSUI::DetectAndImport(bool tell) {
  CMobileDescription mobile;
  CMobileInfo wireless;
  if (!DetectMobile(&mobile, &wireless)) {
    if (tell) (void)MessageBoxStr(owner_, LoadAppText(cmdtext::kNoMobileDetected), plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  // A device name here means the detection found a wireless board and not a phone. It goes to its
  // own hook, and no phone is recorded or imported.
  if (!wireless.deviceName.empty()) {
    if (hooks_.wirelessBoardDetection) hooks_.wirelessBoardDetection(wireless.deviceName);
    return;
  }
  app_.SetSettingsChanged();
  StoreMobileDescription(app_, mobile);
  // The order matters: the user is asked about a manual profile only after the import for this
  // subscriber has yielded nothing, and NewConnection runs only on a yes.
  if (!app_.ImportOperatorProfiles(mobile.imsi) && WantsManualProfile()) NewConnection();
  if (listView_ != nullptr) listView_->RefreshList();
  if (!tell) return;
  (void)MessageBoxStr(owner_, plat::Format(LoadAppText(cmdtext::kMobileDetected), mobile.devName()),
                      plat::ui::MB_ICONINFORMATION);
}

// The stored choice can answer without a dialog: start the wizard at once, or never ask. Any other
// value, including the default when nothing is stored, shows the dialog.
bool CGPRSUI::WantsManualProfile() {
  constexpr const char* kSetting = "SkipDetectUserMsg";
  const std::int32_t choice = app_.GetProfileInt("Settings", kSetting, kOperatorAsk);
  if (choice == kOperatorWizardAtOnce) return true;
  if (choice == kOperatorNeverAsk) {
    LogTrace(log_, 'T', 1, "CGPRSUI : no profile for the mobile's operator; the user asked not to be asked again.");
    return false;
  }
  COperatorUndetectedDlg dialog(DialogParent());
  dialog.m_strCause = app_.MissingOperatorDatabase();
  PushDialog(&dialog);
  const int answer = dialog.DoModal();
  PopDialog();
  // Stored before the wizard runs, so that the choice holds whatever the
  // wizard does; a plain No leaves the question as it was.
  if (answer == plat::ui::IDOK) {
    (void)app_.WriteProfileInt("Settings", kSetting, dialog.m_bDoNotAskAgain ? kOperatorWizardAtOnce : kOperatorAsk);
    return true;
  }
  // Only a No with the box ticked is stored. The next detection without a matching profile then
  // returns false above, without asking.
  if (dialog.m_bDoNotAskAgain) (void)app_.WriteProfileInt("Settings", kSetting, kOperatorNeverAsk);
  return false;
}

// The diagnostic is not started while the line is in use. An empty path gives only a beep, whereas
// a failed launch shows the path with the system's error.
void CGPRSUI::StartDiagnostic() {
  if (RefuseWhileLineInUse()) return;
  const std::string path = app_.GetNUVDiagPath();
  if (path.empty()) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  if (!plat::LaunchProgram(path, {})) {
    (void)app_.ShowError(plat::Format(LoadAppText(cmdtext::kLaunchError), path), plat::LastError(),
                         plat::ui::MB_ICONEXCLAMATION);
  }
}

void CGPRSUI::ShowHelp() {
  // The help is an HTML page shipped beside the program; a missing one
  // shows nothing (its menu entries are not offered then).
  const std::filesystem::path help = app_.GetHelpFilePath();
  {
    // The inner block closes the probe before the page is opened, so this program does not hold
    // the file while the viewer reads it.
    std::ifstream probe(help);
    if (help.empty() || !probe) return;
  }
  if (!plat::OpenDocument(help.string())) {
    (void)MessageBoxStr(owner_, LoadAppText(cmdtext::kHelpError), plat::ui::MB_ICONEXCLAMATION);
  }
}

void CGPRSUI::NewShortCut() {
  // Shortcuts are run, edited and deleted through an index capped at this same limit in
  // DispatchDynamic. One beyond it could not be reached by a command.
  if (static_cast<int>(app_.ShortCuts().size()) >= kMaxCommandShortCuts) {
    (void)MessageBoxStr(owner_, plat::Format(LoadAppText(cmdtext::kTooManyShortCuts), kMaxCommandShortCuts),
                        plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  if (!hooks_.shortCutDialog) return;
  SHORTCUTINFO shortcut{};
  shortcut.nSortKey = 1000;
  ShortCutDialogRequest request;
  request.shortcut = &shortcut;
  if (hooks_.shortCutDialog(request) != plat::ui::IDOK) return;
  app_.AddShortCut(shortcut);
  (void)app_.SaveShortCuts();
  // The new shortcut is taken to be the last entry, which is true only before the sort below.
  if (request.exportChosen) (void)app_.ExportShortCutWithDialog(static_cast<int>(app_.ShortCuts().size()) - 1);
  // Sorted before the list is rebuilt, so the list's indexes are the array's.
  app_.SortShortCuts();
  RefreshListView(1);
  if (skinnedWindow_ && hooks_.refreshSkinnedShortcuts) hooks_.refreshSkinnedShortcuts();
}

void CGPRSUI::DeleteProfile(int index) {
  if (index < 0 || index >= app_.GetProfileCount()) return;
  // Name and type are copied now because both are needed after RemoveProfile, when the index no
  // longer stands for this profile.
  const std::string name(ProfileText(app_.GetProfile(index).szName));
  const std::uint32_t kind = app_.GetProfile(index).dwType;
  if (MessageBoxStr(owner_, plat::Format(LoadAppText(cmdtext::kDeleteProfileQuestion), name),
                    plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_DEFBUTTON2) != plat::ui::IDYES) {
    return;
  }
  app_.RemoveProfile(index);
  (void)app_.SaveProfiles();
  // A wireless profile has no phone-book entry.
  if (kind != kProfileWlan && !app_.DeleteRASConnection(name)) plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  if (listView_ != nullptr) listView_->RefreshList();
}

void CGPRSUI::ModifyProfile(int index) {
  if (index < 0 || index >= app_.GetProfileCount()) return;
  // The wizard edits a copy, so cancelling leaves the stored profile untouched.
  CONNPROFILE edited = app_.GetProfile(index);
  // Wireless profiles the user did not define are refused with a message; user-defined ones go on
  // to the wizard.
  if (edited.dwType == kProfileWlan && edited.wlan.bUserDefined == 0) {
    (void)MessageBoxStr(owner_, LoadAppText(cmdtext::kAutomaticProfile), plat::ui::MB_OK);
    return;
  }
  if (!hooks_.profileWizard) {
    LogTrace(log_, 'W', 1, "CGPRSUI::ModifyProfile : no profile wizard.");
    return;
  }
  // The stored record keeps its name while the wizard runs (files imported
  // meanwhile save the list): the wizard's duplicate test skips this index.
  const std::string name(ProfileText(edited.szName));
  ProfileWizardRequest request;
  request.profile = &edited;
  request.modify = true;
  request.excludeIndex = index;
  if (hooks_.profileWizard(request) != ControllerCommandHooks::kWizardFinish) return;
  // Looked up by the old name, since the edited copy may carry a new one and the position may have
  // shifted. If the profile has gone, the edit is dropped.
  const int now = app_.FindProfileIndex(name);
  if (now < 0) return;
  app_.GetProfile(now) = edited;
  (void)app_.SaveProfiles();
  if (request.exportChosen) (void)app_.ExportProfileWithDialog(now);
  if (listView_ != nullptr) listView_->RefreshList();
}

void CGPRSUI::ModifyShortCut(int index) {
  std::vector<SHORTCUTINFO>& shortcuts = app_.ShortCuts();
  if (index < 0 || index >= static_cast<int>(shortcuts.size()) || !hooks_.shortCutDialog) return;
  SHORTCUTINFO edited = shortcuts[static_cast<std::size_t>(index)];
  ShortCutDialogRequest request;
  request.shortcut = &edited;
  request.excludeIndex = index;
  if (hooks_.shortCutDialog(request) != plat::ui::IDOK) return;
  // The list may have become shorter while the dialog was open; an index now past its end drops
  // the edit instead of writing outside the vector.
  if (index >= static_cast<int>(app_.ShortCuts().size())) return;
  app_.ShortCuts()[static_cast<std::size_t>(index)] = edited;
  (void)app_.SaveShortCuts();
  // Exported by index, so this has to come before the sort, which may move the entry.
  if (request.exportChosen) (void)app_.ExportShortCutWithDialog(index);
  app_.SortShortCuts();
  if (listView_ != nullptr) listView_->RefreshList();
}

void CGPRSUI::DeleteShortCut(int index) {
  std::vector<SHORTCUTINFO>& shortcuts = app_.ShortCuts();
  if (index < 0 || index >= static_cast<int>(shortcuts.size())) return;
  // An own copy of the name, so the question's text does not depend on the list entry.
  const std::string name(ProfileText(shortcuts[static_cast<std::size_t>(index)].szName));
  if (MessageBoxStr(owner_, plat::Format(LoadAppText(cmdtext::kDeleteShortCutQuestion), name),
                    plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_DEFBUTTON2) != plat::ui::IDYES) {
    return;
  }
  // Erasing keeps the order of the remaining entries, so no sort is needed. Later shortcuts move
  // down by one, and the refresh below brings the list view in line with the new indexes.
  app_.ShortCuts().erase(app_.ShortCuts().begin() + index);
  (void)app_.SaveShortCuts();
  if (listView_ != nullptr) listView_->RefreshList();
}

}  // namespace nuvgprs
