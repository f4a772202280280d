// CNUVGPRSApp's life as a program: construction with the instance marker
// and the trace log, InitInstance, ExitInstance and destruction; the error
// boxes; the system tests.
#include <grp.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/application/StandInFrame.h"
#include "connect/app/application/VersionStatic.h"
#include "connect/app/dialogs/DroppedFilesDlg.h"
#include "connect/app/dialogs/FallbackDlg.h"
#include "connect/app/dialogs/TaskbarHintDlg.h"
#include "connect/app/dynalink/RasLink.h"
#include "connect/app/edition/EditionTexts.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/registry/RegistryKey.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "connect/app/tracelog/LogSinkFlags.h"
#include "connect/network/ProxyMngr.h"
#include "connect/network/wifi/SetTCPIPConfig.h"
#include "connect/network/wifi/WIFIDetect.h"
#include "connect/network/wifi/WiFiHandOver.h"
#include "platform/core/Errors.h"
#include "platform/core/SystemVersion.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/skin/SkinKit.h"
#include "platform/text/Format.h"
#include "platform/ui/FileDialog.h"
#include "platform/text/StringUtil.h"
#include "platform/ui/Beep.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kDeclareModemQuestion = 1031;

// The host of the running program: boxes over the main window, the drop
// folders' files listed before anything is imported.
class CProgramAppHost : public IAppHost {
 public:
  explicit CProgramAppHost(CNUVGPRSApp& app) : app_(app) {}

  void ShowErrorRes(std::uint32_t stringId, std::uint32_t error) override {
    (void)app_.ShowErrorRes(stringId, error, plat::ui::MB_ICONEXCLAMATION);
  }
  void ShowMessageRes(std::uint32_t stringId, const std::string& text) override {
    (void)MessageBoxStr(app_.GetMainWindow(), plat::Format(LoadAppText(stringId), text), plat::ui::MB_ICONEXCLAMATION);
  }
  void Beep() override { plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION); }
  void RefreshConnections() override {
    if (IMainFrameWindow* frame = app_.GetMainFrame()) frame->RefreshConnections();
  }
  void RebuildShortCutButtons() override {
    if (IMainFrameWindow* frame = app_.GetMainFrame()) frame->RefreshShortCutButtons();
  }
  bool ConfirmDroppedImport(const std::vector<DroppedFileSummary>& files) override {
    // Listed with what they would change; nothing without a desktop to ask.
    return ConfirmDroppedFiles(files, app_.GetDialogParent(app_.GetMainWindow()));
  }
  int RunFallbackDialog(const std::string& failedProfile, std::string& fallback, bool mayChange) override {
    CFallbackDlg dialog(app_, app_.GetDialogParent(app_.GetMainWindow()));
    dialog.m_strProfileName = failedProfile;
    dialog.m_strFallback = fallback;
    dialog.m_bLocked = !mayChange;
    dialog.m_dwProfileKind = static_cast<std::uint32_t>(std::max(0, app_.GetProfileType(failedProfile)));
    if (dialog.DoModal() != plat::ui::IDOK || !dialog.m_bAnswer) return 0;
    fallback = dialog.m_strFallback;
    return 1;
  }
  bool ConfirmMissingProgram(const std::string& target) override {
    return MessageBoxStr(app_.GetMainWindow(), plat::Format(LoadAppText(7030), target),
                         plat::ui::MB_OKCANCEL | plat::ui::MB_ICONEXCLAMATION) == plat::ui::IDOK;
  }
  // The platform's file dialogs, over the program's window.
  std::optional<std::filesystem::path> AskFileName(const FileDialogRequest& request) override {
    plat::ui::FileDialog dialog(!request.save, request.filter, app_.GetDialogParent(app_.GetMainWindow()));
    if (!request.initialFolder.empty()) dialog.SetFolder(request.initialFolder);
    if (!request.initialName.empty()) dialog.SetFileName(request.initialName);
    if (dialog.DoModal() != plat::ui::IDOK || dialog.GetPathName().empty()) return std::nullopt;
    std::filesystem::path path = dialog.GetPathName();
    // A name typed without its extension gets the one of the file's kind,
    // as the framework's save dialog gives it.
    if (request.save && !request.defaultExtension.empty() && !path.has_extension()) path += request.defaultExtension;
    return path;
  }
  bool ConfirmExportSecrets(const std::string& profileName) override {
    const std::string text = "The connection \"" + profileName +
                             "\" holds a password or keys. Put them in the exported file too?\n\n"
                             "Anyone who gets the file can read them.";
    return MessageBoxStr(app_.GetMainWindow(), text, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION | plat::ui::MB_DEFBUTTON2) ==
           plat::ui::IDYES;
  }

 private:
  CNUVGPRSApp& app_;
};

}  // namespace

std::unique_ptr<IAppHost> MakeProgramHost(CNUVGPRSApp& app) { return std::make_unique<CProgramAppHost>(app); }

namespace {

const char* WindowsTypeName(const plat::SystemVersion& v) {
  if (v.ntPlatform) return "Windows NT/2000/XP";
  if (v.major != 4) return "?";
  switch (v.minor) {
    case 0: return "Windows 95";
    case 10: return "Windows 98";
    case 90: return "Windows ME";
    default: return "?";
  }
}

std::string SystemText() {
  utsname names{};
  if (uname(&names) != 0) return {};
  return std::string(names.sysname) + " " + names.release;
}

}  // namespace

CNUVGPRSApp::CNUVGPRSApp(CLogClient* log, IAppHost* host) : log_(log), host_(host) {
  std::error_code ec;
  programPath_ = std::filesystem::read_symlink("/proc/self/exe", ec);
}

CNUVGPRSApp::CNUVGPRSApp(ProgramStart) : CNUVGPRSApp(nullptr, nullptr) {
  // A second instance finds the mutex and logs to a file of its own.
  instance_ = ChooseInstanceLogFile(kInstanceName, kInstanceName);
  ownedSink_ = CLogSink::Start(kRotatedLogFlags, instance_.path, {}, kRotatedLogUnits);
  ownedLog_ = std::make_unique<CLogClient>(0, ownedSink_.get());
  ownedLog_->SetStringLoader([](std::uint32_t id) { return plat::LoadResourceString(id); });
  log_ = ownedLog_.get();
  ownedHost_ = std::make_unique<CProgramAppHost>(*this);
  host_ = ownedHost_.get();
  // The current folder is left as it is: nothing is ever loaded from it.
  administrator_ = IsUserAdministrator();
  SetDialUpErrorText([this](std::uint32_t error) { return RasErrorText(error); });
  dialUp_ = &DialUpPhoneBook();
  autoOperatorNames_.clear();
}

CNUVGPRSApp::~CNUVGPRSApp() {
  StopWiFi();
  frame_.reset();
  if (ownedLog_) {
    ownedLog_->WriteResString('T', 2, apptext::kTerminated);
    ownedLog_->WriteStatistics();
  }
  ownedLog_.reset();
  if (ownedSink_) ownedSink_->Stop();
  ownedSink_.reset();
}

std::filesystem::path CNUVGPRSApp::GetLogFilePath() const {
  return ownedSink_ ? ownedSink_->FilePath() : instance_.path;
}

plat::ui::Window* CNUVGPRSApp::GetMainWindow() const { return frame_ ? &frame_->window() : nullptr; }

plat::ui::Window* CNUVGPRSApp::GetDialogParent(plat::ui::Window* window) const {
  plat::ui::Window* skinned = GetSkinnedWindow();
  if (skinned != nullptr && skinOptions_ && skinOptions_->IsSkinnedWindow()) return skinned;
  return window;
}

plat::ui::Window* CNUVGPRSApp::GetSkinnedWindow() const { return frame_ ? frame_->skinnedWindow() : nullptr; }

CNUVGPRSApp::CommandLine CNUVGPRSApp::ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool haveFileName = false;
  for (const std::string& argument : arguments) {
    const bool isSwitch = !argument.empty() && (argument.front() == '/' || argument.front() == '-');
    if (!isSwitch && !haveFileName) {
      haveFileName = true;
      // "tray" counts only at the very start of the file-name argument.
      if (argument.rfind("tray", 0) == 0) {
        line.tray = true;
        continue;
      }
    }
    line.ignored.push_back(argument);
  }
  return line;
}

void CNUVGPRSApp::TraceSystem() {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  LogTrace(log_, 'L', 1, "WindowsType            : %s", WindowsTypeName(v));
  LogTrace(log_, 'L', 1, "WindowsVersion         : %u.%u build %u (%s)", v.major, v.minor, 0u, SystemText());
  const std::uint32_t comCtl = GetComCtlVersion(true);
  LogTrace(log_, 'L', 2, "CommCtl32.dll Version  : %hu.%hu", static_cast<unsigned short>(comCtl >> 16),
           static_cast<unsigned short>(comCtl & 0xFFFFu));
  const CVersionStatic version;
  LogTrace(log_, 'L', 1, "%s %s [%s]", ProductName(), version.GetVersionText(false, false, true),
           version.GetVersionText(false, true, true));
}

void CNUVGPRSApp::ReadWiFiOption() {
  // An install value: read here, never written back (the installer owns it,
  // and a user who is no administrator could not write it anyway).
  const CRegistryKey install(plat::HKeyLocalMachine, kSuiteInstallKey, plat::regaccess::Read, false);
  wifiOption_ = install.GetDWORD("WiFiOption", 0) == 1;
  LogTrace(log_, 'T', 1, "WiFi : option is %sset.", wifiOption_ ? "" : "not ");
  if (!wifiOption_) return;
  SetSettingsChanged();
  LogTrace(log_, 'T', 1, "WiFi : CODE_WIFI_OEM is not set.");
}

bool CNUVGPRSApp::CreateMainWindow() {
  if (frameMaker_) {
    frame_ = frameMaker_(*this);
  } else {
    frame_ = std::make_unique<CStandInFrame>(*this);
  }
  return frame_ != nullptr && frame_->Create(LoadAppText(apptext::kFrameTitle));
}

bool CNUVGPRSApp::InitInstance(const std::vector<std::string>& arguments) {
  TraceSystem();
  LogTrace(log_, 'T', 1, "WiFi : Compilation time %s at %s.", __DATE__, __TIME__);
  LogTrace(log_, 'T', 1, "WiFi : CODE_WIFI is set.");
  LogTrace(log_, 'T', 1, "WiFi : DETECT_WIFI_CARD is set.");
  ReadWiFiOption();
  // A second start only hands over to the running one, before it reads
  // anything of the user's: what it read it would save back at its exit,
  // over what the running one stored meanwhile.
  if (instance_.anotherInstance) {
    LogTraceRes(log_, 'T', 2, apptext::kMultipleInstances);
    const plat::WindowHandle first = plat::FindWindow(kWindowClass);
    if (first) (void)plat::PostMessage(first, CStandInFrame::kShowMessage, 0, 0);
    return false;
  }
  LoadSettings();

  skinOptions_ = std::make_unique<CSkinOptions>(*this);
  if (displayDepth_ > 0) {
    skinOptions_->ChooseSkin(displayDepth_, plat::SystemVersion::Current());
  } else {
    skinOptions_->ChooseSkin();
  }

  (void)LoadProfiles();
  SortProfiles(CompareProfilesForList);
  (void)LoadShortCuts();
  (void)AddCompanionShortcuts();
  // Put back the modem string a crash left (only the first instance gets
  // here: a second start would take it from under the first one's
  // connection).
  RestoreUserInitString();

  LogTraceRes(log_, 'T', 2, apptext::kRunningAsIcon);
  CreateProxyManager();
  StartWiFi();
  if (!plat::RegisterClass(plat::WindowClass{std::string(kWindowClass), plat::ui::Window::ClassWindowProc, true})) {
    LogTraceResError(log_, 'E', 2, apptext::kErrorMethod, plat::LastError(), "CNUVGPRSApp::InitInstance",
                     "RegisterClass");
    return false;
  }
  classRegistered_ = true;
  if (!skinOptions_->IsSkinModeUnavailable() && skinOptions_->IsSkinnedPopup()) (void)plat::SkinDialogsDefault("Dialog");
  if (!CreateMainWindow()) {
    LogTraceResError(log_, 'E', 2, apptext::kErrorMethod, plat::LastError(), "CNUVGPRSApp::InitInstance",
                     "CreateWindow");
    return false;
  }
  skinOptions_->SetWindows(
      &frame_->window(), frame_->skinnedWindow(),
      [this] {
        if (frame_) frame_->BringForward();
      },
      [this] { return frame_ ? frame_->statisticsWindow() : nullptr; });
  // The frame stays behind the skinned face.
  if (frame_->skinnedWindow() != nullptr && skinOptions_->IsSkinnedWindow()) {
    (void)frame_->window().ShowWindow(plat::ui::SW_HIDE);
  }

  const CommandLine line = ParseCommandLine(arguments);
  trayStart_ = line.tray;
  if (!line.ignored.empty()) {
    LogTrace(log_, 'W', 1, "Command line: \"%s\" not understood, ignored.", plat::Join(line.ignored, " "));
  }

  // The notification-area icon; where the desktop has none, a start in the
  // tray still shows the window, or the user could not reach the program.
  const bool iconShown = frame_->AddTrayIcon();
  if (!trayStart_ || !iconShown) frame_->BringForward();

  // The first-run hint, until the user asks not to see it again.
  if (settings_.hidePreview == 0) {
    // Over the skinned face when it is in use, so that it comes up with it.
    plat::ui::Window* face = skinOptions_->IsSkinnedWindow() ? frame_->skinnedWindow() : nullptr;
    CTaskbarHintDlg hint(face);
    (void)hint.DoModal();
    settings_.hidePreview = hint.m_bDoNotShowAgain ? 1 : 0;
    SetSettingsChanged();
    SaveSettings();
  }

  // An administrator declares the phone's modem once, for the users who may not.
  if (IsWin2000OrLater() && administrator_ && line_.devType() == nuvline::kTypeCom && !IsWindowsModemDeclared(kProfileGprs) &&
      MessageBoxStr(GetDialogParent(GetMainWindow()), LoadAppText(kDeclareModemQuestion),
                    plat::ui::MB_OKCANCEL | plat::ui::MB_ICONQUESTION) == plat::ui::IDOK) {
    CONNPROFILE record{};
    InitProfile(record);
    (void)RunModemDeclaration(record);
  }

  ImportDroppedProfiles();
  ImportDroppedShortCuts();

  if (settings_.isFirstLaunch != 0) {
    if (!settings_.imsi.empty()) {
      (void)ImportOperatorProfiles(settings_.imsi);
    } else if (!(plat::SystemVersion::Current().ntPlatform && !administrator_) &&
               (line_.devType() == -1 || line_.devType() == 0) && firstStartDetection_) {
      firstStartDetection_();
    }
    settings_.isFirstLaunch = 0;
    SetSettingsChanged();
    SaveSettings();
  }
  if (settings_.defaultConn == -1 && !profiles_.empty()) {
    settings_.defaultConn = 0;
    for (std::size_t i = 0; i < profiles_.size(); ++i) {
      if (profiles_[i].dwType == 0) {
        settings_.defaultConn = static_cast<std::int32_t>(i);
        break;
      }
    }
    SetSettingsChanged();
  }
  frame_->RefreshConnections();
  SaveSettings();
  // The skinned window's buttons were made before the dropped files came
  // in: they show the shortcuts in their order from here on.
  if (frame_->skinnedWindow() != nullptr) {
    SortShortCuts(CompareShortCuts);
    frame_->RefreshShortCutButtons();
  }
  frame_->StartStatusPolling();
  return true;
}

int CNUVGPRSApp::ExitInstance() {
  if (frame_) frame_->DisconnectWireless();
  // A second start read nothing of the user's and writes nothing back.
  if (!instance_.anotherInstance) {
    RestoreNetworkConfiguration();
    SetSettingsChanged();
    SaveSettings();
  }
  nuvedition::FreeEditionTexts();
  if (frame_) (void)frame_->window().DestroyWindow();
  frame_.reset();
  // The wireless side goes with the windows that used it.
  if (tcpipConfig_) {
    LogTrace(log_, 'T', 2, "WiFi : Free CSetTCP_IPConfigWin instance (%08x) (%s:%d).",
             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(tcpipConfig_.get())), "NUVGPRSAppStart.cpp", __LINE__);
    StopWiFi();
    LogTrace(log_, 'T', 2, "WiFi : CSetTCP_IPConfigWin instance freed (%s:%d).", "NUVGPRSAppStart.cpp", __LINE__);
  }
  if (classRegistered_) (void)plat::UnregisterClass(kWindowClass);
  classRegistered_ = false;
  if (skinOptions_) (void)skinOptions_->Shutdown();
  skinOptions_.reset();
  return 0;
}

// ---- services --------------------------------------------------------------

std::string CNUVGPRSApp::FormatErrorText(std::string_view text, std::uint32_t error) const {
  std::string description;
  if (error >= 600 && error <= 799 && dialUpErrorText_) description = dialUpErrorText_(error).value_or("");
  if (description.empty()) {
    // The platform's text is "error <n>: <what>"; the box shows the what.
    description = plat::ErrorText(static_cast<plat::ErrorCode>(error));
    if (const auto colon = description.find(": "); colon != std::string::npos) description.erase(0, colon + 2);
    if (description.empty() || description == "unknown error") description = "?";
  }
  return plat::Format(plat::LoadResourceString(apptext::kSystemError).value_or("%s ( System error %lu : %s)"), text,
                      static_cast<unsigned long>(error), description);
}

int CNUVGPRSApp::ShowError(std::string_view text, std::uint32_t error, unsigned flags) {
  const std::string message = FormatErrorText(text, error);
  if (log_) log_->Write('E', 2, message);
  return MessageBoxStr(GetMainWindow(), message, flags);
}

int CNUVGPRSApp::ShowErrorRes(std::uint32_t stringId, std::uint32_t error, unsigned flags) {
  return ShowError(LoadAppText(stringId), error, flags);
}

// ---- system ----------------------------------------------------------------

bool CNUVGPRSApp::IsWin95() const {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  return !v.ntPlatform && v.major == 4 && v.minor == 0;
}

bool CNUVGPRSApp::IsWin98() const {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  return !v.ntPlatform && v.major == 4 && v.minor == 10;
}

bool CNUVGPRSApp::IsWinME() const {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  return !v.ntPlatform && v.major == 4 && v.minor == 90;
}

bool CNUVGPRSApp::IsWinNT4() const {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  return v.ntPlatform && v.major == 4 && v.minor == 0;
}

bool CNUVGPRSApp::IsWindows2000() const {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  return v.ntPlatform && v.major == 5 && v.minor == 0;
}

bool CNUVGPRSApp::IsWinXPOrLater() const {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  return v.ntPlatform && (v.major > 5 || (v.major == 5 && v.minor >= 1));
}

bool CNUVGPRSApp::IsWin2000OrLater() const {
  const plat::SystemVersion v = plat::SystemVersion::Current();
  return v.ntPlatform && v.major > 4;
}

void CNUVGPRSApp::PostQuit() {
  if (plat::ui::Window* main = GetMainWindow()) (void)main->PostMessage(plat::WM_QUIT);
}

bool CNUVGPRSApp::IsAdministratorsMember(unsigned uid, const std::vector<std::string>& groups) {
  if (uid == 0) return true;
  return std::any_of(groups.begin(), groups.end(),
                     [](const std::string& name) { return name == "sudo" || name == "wheel" || name == "admin"; });
}

bool CNUVGPRSApp::IsUserAdministrator() {
  // The process's groups, its effective group among them.
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> ids(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (count > 0 && ::getgroups(count, ids.data()) != count) ids.clear();
  ids.push_back(::getegid());
  std::vector<std::string> names;
  std::vector<char> buffer(16384);
  for (const gid_t id : ids) {
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
      names.emplace_back(found->gr_name);
    }
  }
  return IsAdministratorsMember(static_cast<unsigned>(::geteuid()), names);
}

std::uint32_t CNUVGPRSApp::GetComCtlVersion(bool reRead) {
  // The common controls are the UI layer's, which has everything the
  // program asks of version 6.0 of the system's.
  if (reRead) comCtlVersion_ = 0x00060000u;
  return comCtlVersion_;
}

}  // namespace nuvgprs
