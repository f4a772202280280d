// CNUVGPRSApp's dial: the Windows modem that stands for the phone (found
// among the TAPI lines, or declared on the phone's port with the suite's
// driver), the modem's user init string replaced by the flow's, the
// profile's phone-book entry brought up to date, and the asynchronous dial
// whose notifications go to the dial status window.
#include <algorithm>
#include <cstring>
#include <optional>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/PortMismatchDlg.h"
#include "connect/app/dialogs/StatusLineDlgs.h"
#include "connect/app/dynalink/NewDevLink.h"
#include "connect/app/dynalink/RasLink.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/device/DeviceIdentifier.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/device/InstModem.h"
#include "connect/device/SerialChannel.h"
#include "connect/device/TAPIModem.h"
#include "connect/device/TAPISerialDev.h"
#include "connect/network/ProxyMngr.h"
#include "platform/core/Errors.h"
#include "platform/core/SystemVersion.h"
#include "platform/messages/Messages.h"
#include "platform/tapi/Tapi.h"
#include "platform/tapi/TapiRecords.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace nuvgprs {
namespace {

// The message numbers here go through LoadAppText, and some texts take arguments in a fixed order:
// this one takes the INF path, kModemNotDeclared the modem name and then the port,
// kRemoveModemRequest the modem name.
constexpr std::uint32_t kDriverByHand = 1026;
constexpr std::uint32_t kModemNotShared = 1032;
constexpr std::uint32_t kModemNotDeclared = 1536;
// The modem installer's error when the device installer provider is missing.
constexpr std::uint32_t kNoDeviceInstaller = 4301;
// The wizard's Finish.
constexpr int kWizardFinish = 12325;
constexpr std::uint32_t kDialFailed = 1037;
constexpr std::uint32_t kEntryWriteFailed = 1023;
// Used as the dial's result when the RAS link has no pRasDial, so that a missing entry point runs
// through the same cleanup and error message as a refused dial.
constexpr std::uint32_t kDialRasMissing = 120;
constexpr std::uint32_t kRestartQuestion = 1018;
constexpr std::uint32_t kRemoveModemRequest = 1046;

// The record is a plain byte buffer, so its fixed head is copied out before the offset and size of
// the name are read. The record must hold at least that head; callers pass only records for which
// GetDevCaps returned non-zero.
std::string DeviceCapsLineName(const TapiRecord& caps) {
  plat::tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  return plat::tapi::RecordText(caps, head.lineNameOffset, head.lineNameSize);
}

// The id by which IsWindowsModemDeclared recognises the line when the phone is reached through
// TAPI; the name is not compared in that case.
std::uint32_t DeviceCapsPermanentId(const TapiRecord& caps) {
  plat::tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  return head.permanentLineId;
}

// A field filled to its last byte has no terminator, so the search stops at N and the whole field
// is then taken as text.
template <std::size_t N>
std::string DialEntryText(const char (&field)[N]) {
  const void* end = std::memchr(field, '\0', N);
  return std::string(field, end != nullptr ? static_cast<const char*>(end) - field : N);
}

// Clears the whole field first, so nothing of a longer old value stays behind, then copies at most
// N - 1 bytes so that a terminator remains. Longer text is cut without notice. The text must not
// point into the field itself, which is already zeroed when the copy starts.
template <std::size_t N>
void PutDialEntryText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Dispatches what is already queued for this thread and returns once the queue is empty; it does
// not wait for new messages.
void PumpDialMessages() {
  plat::Message message;
  while (plat::PeekMessage(message, {}, 0, 0, plat::PM_REMOVE)) (void)plat::DispatchMessage(message);
}

}  // namespace

// A path set in modemInf_ wins; otherwise the INF is expected beside the program.
std::filesystem::path CNUVGPRSApp::ModemDriverInf() const {
  if (!modemInf_.empty()) return modemInf_;
  return programPath_.parent_path() / "NUV000.inf";
}

// Returns true on both paths: a failure shows in the message to the user and in failureText, which
// is written only then and may be null. DeclareModemOnPhonePort therefore ignores the result and
// lets the declaration itself decide.
bool CNUVGPRSApp::InstallModemDriver(std::string* failureText) {
  HostWaitCursor cursor(host_);
  const std::filesystem::path inf = ModemDriverInf();
  CInstModem installer(log_, GetMainWindow() != nullptr);
  // An INF already in the store is replaced until one installation of this
  // run has succeeded.
  if (installer.InstallDriver(inf, !driverInstalled_) != 0) {
    driverInstalled_ = true;
    return true;
  }
  const std::string text = plat::Format(LoadAppText(kDriverByHand), inf.string());
  (void)MessageBoxStr(GetMainWindow(), text, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
  if (failureText != nullptr) *failureText = text;
  return true;
}

// Installs the driver, then declares the modem on the phone's port, for example "COM5" for port 5.
// Returns the installer's result, where 0 means not declared and the user has already been told.
int CNUVGPRSApp::DeclareModemOnPhonePort(std::string_view modemName) {
  // Over the skinned face when it is in use (the frame is hidden then);
  // otherwise the window keeps its place.
  CDriverInstallDlg installing(GetDialogParent(nullptr));
  // The progress window is optional: when it cannot be created, the installation goes on without
  // it and the later DestroyWindow is skipped.
  const bool shown = installing.Create();
  if (shown) installing.ShowWindow(plat::ui::SW_SHOW);
  (void)InstallModemDriver(nullptr);
  CInstModem installer(log_, GetMainWindow() != nullptr);
  const std::string port = plat::Format("COM%u", static_cast<unsigned>(line_.GetPort()));
  const int declared = installer.DeclareDriver(modemName, port, ModemDriverInf());
  // Read straight after the declaration, because closing the progress window may overwrite the
  // last error.
  const std::uint32_t error = plat::LastError();
  if (shown) installing.DestroyWindow();
  if (declared == 0) {
    // The repair cannot go on without the modem: the user is told which
    // modem, on which port and why, instead of a loop of questions.
    std::string text = plat::Format(LoadAppText(kModemNotDeclared), std::string(modemName), port);
    if (error == kNoDeviceInstaller) {
      // The link is made only to learn why the provider did not load; its reason is added to the
      // message.
      const CNewDevLink installerProvider(nullptr);
      if (!installerProvider.LoadFailure().empty()) text += " (" + installerProvider.LoadFailure() + ")";
    }
    (void)ShowError(text, error, plat::ui::MB_ICONEXCLAMATION);
  }
  return declared;
}

// May show windows and install a driver, so it is more than a query. A modem that is absent is
// declared here only for a line that is not TAPI and on a system other than NT 4; in the other
// cases the answer is simply false.
bool CNUVGPRSApp::CheckWindowsModem(std::uint32_t kind) {
  if (IsWindowsModemDeclared(kind)) return true;
  if (line_.devType() == nuvline::kTypeTapi || IsWinNT4()) return false;
  HostWaitCursor cursor(host_);
  return DeclareModemOnPhonePort(GetModemName(kind)) != 0;
}

// Without a declaration callback the result counts as 0, which is handled like a wizard left
// before Finish: the message is shown and false returned.
bool CNUVGPRSApp::RunModemDeclaration(const CONNPROFILE& record) {
  const int result = modemDeclaration_ ? modemDeclaration_(record) : 0;
  if (result == kWizardFinish) return true;
  (void)MessageBoxStr(GetDialogParent(GetMainWindow()), LoadAppText(kModemNotShared), plat::ui::MB_ICONEXCLAMATION);
  return false;
}

// Goes through the TAPI lines until one matches: by permanent id on a TAPI line, otherwise by
// modem name without regard to case. Devices whose capabilities cannot be read are passed over,
// and a failed TAPI start gives false.
bool CNUVGPRSApp::IsWindowsModemDeclared(std::uint32_t kind) {
  HostWaitCursor cursor(host_);
  const std::string modemName = GetModemName(kind);
  bool found = false;
  {
    CTAPIApp tapi(log_);
    if (tapi.Initialize() != 0) {
      for (std::uint32_t device = 0; device < tapi.lineDevices() && !found; ++device) {
        TapiRecord caps;
        if (tapi.GetDevCaps(device, &caps) == 0) continue;
        if (line_.devType() == nuvline::kTypeTapi) {
          found = DeviceCapsPermanentId(caps) == line_.parameter1();
        } else {
          found = plat::AnsiCompareNoCase(DeviceCapsLineName(caps), modemName) == 0;
        }
      }
    }
  }
  return found;
}

// Returns -2 once the phone's port has been changed and saved or the modem control panel has been
// opened, and 0 when the user cancels, declines the restart or has asked for it. PrepareAndDial
// hands the value on unchanged and does not dial in either case.
int CNUVGPRSApp::AskPortMismatch(CTAPISerialDev& tapi, std::uint32_t device, std::uint32_t kind,
                                 const std::string& modemName, std::uint32_t modemPort, plat::ui::Window* parent) {
  // The dial-up networking of this system takes a modem's new port only
  // after a restart: the user chooses how the two come together.
  CPortMismatchDlg dialog(parent != nullptr ? parent : GetMainWindow());
  dialog.m_dwProfileKind = kind;
  dialog.m_dwModemPort = modemPort;
  dialog.m_dwPhonePort = line_.GetPort();
  dialog.m_strModemName = modemName;
  if (dialog.DoModal() != plat::ui::IDOK) return 0;
  switch (dialog.m_nChoice) {
    case 0:
      // The user plugs the phone on the modem's port.
      line_.SetPort(modemPort);
      SetSettingsChanged();
      SaveSettings();
      return -2;
    case 1:
      // The modem's port is changed only after the user agrees to restart, and before Reboot,
      // since the new port takes effect with the restart.
      if (MessageBoxRes(GetMainWindow(), kRestartQuestion, plat::ui::MB_OKCANCEL | plat::ui::MB_ICONQUESTION) ==
          plat::ui::IDOK) {
        (void)tapi.ChangePort(device, line_.GetPort());
        Reboot();
      }
      return 0;
    case 2:
      (void)OpenModemControlPanel(parent);
      (void)MessageBoxStr(GetMainWindow(), plat::Format(LoadAppText(kRemoveModemRequest), modemName),
                          plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
      return -2;
    default:
      return 0;
  }
}

// Returns 1 when the dial was accepted, -1 when the line, the modem or the phone-book entry is not
// available, -2 when the port setup was changed instead of dialling, and 0 for the other failures
// and for a cancelled choice.
int CNUVGPRSApp::PrepareAndDial(const CONNPROFILE& profile, plat::ui::Window* parent, std::string_view initCommand,
                                std::uint32_t contextId) {
  const std::string modemName = GetModemName(profile.dwType);
  // The line type is tested first so that CheckWindowsModem, which may install a driver, does not
  // run without a chosen line.
  if (line_.devType() == -1 || line_.devType() == 0 || !CheckWindowsModem(profile.dwType)) return -1;
  {
    HostWaitCursor cursor(host_);
    CTAPISerialDev tapi(log_);
    std::vector<std::int32_t> modems;
    if (tapi.Initialize() != 0 && tapi.ListModems(&modems) > 0) {
      for (const std::int32_t index : modems) {
        // A negative index ends the list.
        if (index < 0) break;
        const auto device = static_cast<std::uint32_t>(index);
        TapiRecord caps;
        if (tapi.GetDevCaps(device, &caps) == 0) continue;
        if (plat::AnsiCompareNoCase(DeviceCapsLineName(caps), modemName) != 0) continue;
        const std::uint32_t modemPort = tapi.GetCommPort(device);
        if (line_.devType() == nuvline::kTypeCom && modemPort != line_.GetPort()) {
          LogTrace(log_, 'L', 1, "Modem %s is on COM%lu, the mobile on COM%lu", modemName,
                   static_cast<unsigned long>(modemPort), static_cast<unsigned long>(line_.GetPort()));
          // With the modem on COM3 and the phone on COM5, a system not of the NT family gets the
          // port changed in place and goes on to dial; version 4 asks the user; later ones declare
          // the modem anew on COM5 and return without dialling.
          const plat::SystemVersion v = plat::SystemVersion::Current();
          if (!v.ntPlatform) {
            (void)tapi.ChangePort(device, line_.GetPort());
          } else if (v.major == 4) {
            return AskPortMismatch(tapi, device, profile.dwType, modemName, modemPort, parent);
          } else {
            return DeclareModemOnPhonePort(modemName) != 0 ? -2 : 0;
          }
        }
        if (line_.devType() == nuvline::kTypeCom || line_.devType() == nuvline::kTypeTapi) {
          CTAPIModem modem(log_, &tapi, device);
          std::string key;
          if (modem.GetDriverKey(&key) != 0) {
            // Saved on both kinds of line, so that the end of the flow puts
            // the modem's own string back (a pending save is kept as it is).
            (void)SaveUserInitString(key);
            (void)SetUserInitString(key, initCommand);
          }
        }
        // Only the first modem bearing the name is handled.
        break;
      }
    }
    PumpDialMessages();
  }

  if (!IsRASAvailable()) return 0;
  HostWaitCursor cursor(host_);
  const std::string name(ProfileText(profile.szName));
  RasEntryBuffer buffer{};
  std::uint32_t size = 0;
  if (!GetRASConnection(name, buffer, &size)) return -1;
  // The entry is written over itself: a failed write leaves the user's
  // entry as it was.
  RASENTRYA& e = buffer.entry;
  PutDialEntryText(e.szDeviceName, modemName);
  PutDialEntryText(e.szDeviceType, "modem");
  if (profile.dwType == kProfileGprs || profile.dwType == kProfileCdma) {
    // Context 1 gives "*99***1#". This is the default, which the phone's driver may rewrite below.
    std::string number = profile.dwType == kProfileGprs ? plat::Format("*99***%u#", static_cast<unsigned>(contextId))
                                                        : std::string("#777");
    if (!(settings_.manufacturer.empty() && settings_.model.empty())) {
      // The channel has no serial port behind it: the driver is chosen from the stored
      // manufacturer and model, and is used only to format the number.
      CSerialChannel channel(log_, std::shared_ptr<plat::SerialPort>());
      CDeviceIdentifier identifier(&channel);
      if (GPRS_Generic* driver = identifier.Identify(settings_.manufacturer, settings_.model)) {
        if (profile.dwType == kProfileGprs) {
          (void)driver->Gprs().FormatGprsDialString(number, static_cast<std::int32_t>(contextId));
        } else {
          (void)driver->Gprs().FormatCdmaDialString(number);
        }
      }
    }
    if (DialEntryText(e.szLocalPhoneNumber) != number) PutDialEntryText(e.szLocalPhoneNumber, number);
  }
  if (IsWin2000OrLater()) {
    // The flags start from the entry's present values, so whatever the profile does not touch is
    // written back as it was.
    EntrySecurity security{e.dwfOptions, e.dwfOptions2, e.dwEncryptionType};
    ApplySecurityFlags(profile, security);
    if (IsWinXPOrLater()) ApplyMultilinkFlag(profile, security);
    e.dwfOptions = security.dwfOptions;
    e.dwfOptions2 = security.dwfOptions2;
    e.dwEncryptionType = security.dwEncryptionType;
  }
  if (!SetASConnection(name, buffer, size)) {
    (void)MessageBoxStr(GetMainWindow(), LoadAppText(kEntryWriteFailed), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    return 0;
  }

  RASDIALPARAMSA params{};
  params.dwSize = sizeof params;
  PutDialEntryText(params.szEntryName, name);
  PutDialEntryText(params.szUserName, ProfileText(profile.szUserName));
  PutDialEntryText(params.szPassword, ProfileText(profile.szPassword));
  PutDialEntryText(params.szDomain, ProfileText(profile.szDomain));
  HangUpAndWait(nullptr);
  // The entry name is remembered only when the proxy was really set.
  if (proxy_) {
    if (proxy_->SetIEProxy(ProfileText(profile.szProxyAddress), profile.dwProxyPort, name)) proxyEntry_ = name;
  }
  // With a parent window RasDial returns at once and reports to that window; without one it
  // returns only when the connection is made or has failed.
  void* notifier = nullptr;
  if (parent != nullptr) {
    notifier = reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent->GetSafeHwnd().value));
  }
  plat::ras::HRASCONN connection = nullptr;
  const std::uint32_t rc = ras_->pRasDial == nullptr
                               ? kDialRasMissing
                               : ras_->pRasDial(nullptr, nullptr, &params,
                                                notifier != nullptr ? plat::ras::kNotifierWindow : 0, notifier,
                                                &connection);
  std::memset(params.szPassword, 0, sizeof params.szPassword);
  // Stored before the result is tested, because RasDial can hand back a handle even when it fails,
  // and that connection still has to be hung up.
  currentConnection_ = connection;
  if (rc == 0) return 1;
  HangUpAndWait(nullptr);
  PutProxyBack();
  if (host_ != nullptr) host_->ShowErrorRes(kDialFailed, rc);
  return 0;
}

}  // namespace nuvgprs
