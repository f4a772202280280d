// The connection of a profile, from the user's choice to a running dial-up
// connection or back to nothing open: the wireless flow's first chance,
// the companion programs and the open connection closed, the mobile
// checked (and a new SIM recognised), the init string built with the
// context, QoS and authentication or the bearer service, the dial in the
// status window, the statistics window, and the modem's own init string
// put back on every way out of the dial-up loop.
//
// The profile is a copy for the whole flow: what the user types at dial
// time (the credentials) never reaches the stored record. The profile is
// found again by its name after everything that may change the list.
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>
#include <string>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/InitCommandSafety.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/AuthInfoDlg.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/device/ATPhoneChannel.h"
#include "connect/device/BackGSMInfo.h"
#include "connect/device/DeviceConnection.h"
#include "connect/device/DeviceIdentifier.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/device/SerialChannel.h"
#include "connect/network/WiFiFlow.h"
#include "connect/network/controller/ConnectPeers.h"
#include "connect/network/controller/ControllerTexts.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/dialstatus/DialStatusDlg.h"
#include "connect/network/ProxyMngr.h"
#include "platform/clock/Clock.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kWiFiKind = 3;
constexpr int kHighestContextId = 10;
constexpr int kMostPortRestarts = 2;
constexpr std::size_t kImsiReadChars = 20;

void EnableDialCancel(CDialStatusDlg& dialog, bool on) {
  if (dialog.FindControl(plat::ui::IDCANCEL) != nullptr) dialog.Control(plat::ui::IDCANCEL).setEnabled(on);
}

void ShowDialStep(CDialStatusDlg& dialog, std::uint32_t stringId) {
  if (dialog.IsStopped()) return;
  dialog.SetStatusText(stringId);
  // The window's own events too (its paint, a click on Cancel): the step
  // that follows may keep this thread on the phone.
  plat::ui::PumpWaitingMessages();
  dialog.UpdateWindow();
}

// Waits, running the window's messages, until the display shows the new
// window (at most a moment): painted before the flow's first step, it is
// never an empty frame while the mobile is prepared.
void WaitUntilShown(plat::ui::Window& window) {
  constexpr std::uint64_t kMostWaitMs = 500;
  QWidget* widget = window.widget();
  const std::uint64_t end = plat::TickCount64() + kMostWaitMs;
  while (widget != nullptr && (widget->windowHandle() == nullptr || !widget->windowHandle()->isExposed()) &&
         plat::TickCount64() < end) {
    plat::ui::PumpWaitingMessages();
    plat::Sleep(5);
  }
  plat::ui::PumpWaitingMessages();
}

// The dial status window of the flow, on the controller's dialog stack
// while it exists.
class ConnectStatusWindow {
 public:
  ConnectStatusWindow(CGPRSUI& controller, plat::ui::Window* parent, const std::string& title)
      : controller_(controller), window_(std::make_unique<CDialStatusDlg>(controller.app().DialStatusHost(), parent)) {
    created_ = window_->Create();
    if (created_) {
      window_->SetWindowText(title);
      window_->ShowWindow(plat::ui::SW_SHOW);
      WaitUntilShown(*window_);
    }
    controller_.PushDialog(window_.get());
  }
  ~ConnectStatusWindow() { Close(); }
  ConnectStatusWindow(const ConnectStatusWindow&) = delete;
  ConnectStatusWindow& operator=(const ConnectStatusWindow&) = delete;

  void Close() {
    if (!window_) return;
    if (created_) window_->DestroyWindow();
    controller_.PopDialog();
    window_.reset();
  }
  void EnableCancel(bool on) {
    if (created_) EnableDialCancel(*window_, on);
  }
  [[nodiscard]] CDialStatusDlg& dialog() { return *window_; }
  // The step's text shown now: the flow works on this thread, so the
  // window (and the main window under it) gets its waiting messages before
  // the step starts, the user's Cancel among them.
  void ShowStep(std::uint32_t stringId) { ShowDialStep(*window_, stringId); }

 private:
  CGPRSUI& controller_;
  std::unique_ptr<CDialStatusDlg> window_;
  bool created_ = false;
};

// Appends `piece` after the separator when both it and the string beyond
// the prefix are not empty.
void AppendInitPiece(GPRSInfo_Generic& gprs, std::string& initString, std::size_t prefixLength,
                     const std::string& piece) {
  if (piece.empty()) return;
  if (initString.size() > prefixLength) {
    std::string separator;
    initString += gprs.FormatCommandSeparator(separator);
  }
  initString += piece;
}

GPRSInfo_Generic::QosR97 RequestedR97(const CONNPROFILE::GprsQos& q) {
  return {q.dwQosReqPrecedence, q.dwQosReqDelay, q.dwQosReqReliability, q.dwQosReqPeak, q.dwQosReqMean};
}

GPRSInfo_Generic::QosR97 MinimumR97(const CONNPROFILE::GprsQos& q) {
  return {q.dwQosMinPrecedence, q.dwQosMinDelay, q.dwQosMinReliability, q.dwQosMinPeak, q.dwQosMinMean};
}

// One side of the UMTS block: 0 the minimum, 1 the requested values.
GPRSInfo_Generic::QosR99 UmtsSide(const CONNPROFILE::UmtsQos& u, int side) {
  GPRSInfo_Generic::QosR99 q;
  q.trafficClass = u.dwTrafficClass[side];
  q.maxBitRateUp = u.dwMaxBitrateUl[side];
  q.maxBitRateDown = u.dwMaxBitrateDl[side];
  q.guaranteedBitRateUp = u.dwGuaranteedBitrateUl[side];
  q.guaranteedBitRateDown = u.dwGuaranteedBitrateDl[side];
  q.deliveryOrder = u.dwDeliveryOrder[side];
  q.maxSduSize = u.dwMaxSduSize[side];
  q.sduErrorRatio = std::string(ProfileText(u.szSduErrorRatio[side]));
  q.residualBitErrorRatio = std::string(ProfileText(u.szResidualBer[side]));
  q.deliveryOfErroneousSdus = u.dwDeliveryErroneousSdu[side];
  q.transferDelay = u.dwTransferDelay[side];
  q.trafficHandlingPriority = u.dwTrafficHandlingPriority[side];
  return q;
}

// Init commands a modem may be given: no control character but the line
// ends that separate them, and for a profile that came from a file (read
// only) only the commands of the safe set.
bool InitCommandsAcceptable(const CONNPROFILE& profile, std::string_view commands) {
  for (const char c : commands) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F) return false;
  }
  return profile.bReadOnly == 0 || IsSafeInitCommandList(commands);
}

std::uint32_t NetworkWordText(std::uint32_t kind) {
  if (kind == kProfileGprs) return ctrltext::kNetworkPacketData;
  if (kind == kProfileCdma) return ctrltext::kNetworkCdma;
  return ctrltext::kNetworkGsm;
}

}  // namespace

bool CGPRSUI::HasDialUpProfile() {
  for (int i = 0; i < app_.GetProfileCount(); ++i) {
    if (app_.GetProfile(i).dwType != kWiFiKind) return true;
  }
  return false;
}

int CGPRSUI::Connect(int index) {
  CNUVGPRSSettings& settings = app_.Settings();
  // Stage 1: what is recorded of the mobile when the flow starts.
  const std::string operatorCode = settings.imsi.substr(0, 6);
  const std::string recordedManufacturer = settings.manufacturer;
  const std::string recordedModel = settings.model;
  SetState(kStateBusy);
  if (app_.GetProfileCount() == 0) {
    SetState(kStateIdle);
    return -1;
  }
  CONNPROFILE profile = app_.GetProfile(index);
  const std::string name(ProfileText(profile.szName));
  {
    std::string openEntry;
    const bool dialUpOpen = app_.IsRASConnected(&openEntry, nullptr, nullptr);
    if ((dialUpOpen && plat::AnsiCompareNoCase(openEntry, name) == 0) || wifiConnected_) {
      const std::string shown = dialUpOpen ? openEntry : wifiProfileName_;
      (void)MessageBoxStr(DialogParent(), plat::Format(LoadAppText(ctrltext::kAlreadyOpen), shown),
                          plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
      SetState(kStateIdle);
      return -1;
    }
  }
  LogTrace(log_, 'T', 1, "WiFi : Falback context: %x.", static_cast<unsigned>(wifiFallbackContext_));

  // Stage 2: the wireless flow first.
  if (wifiFallbackContext_ == 0) {
    int result = 0;
    {
      HostWaitCursor cursor(app_.GetHost());
      LogTrace(log_, 'T', 1, "WiFi : Call WiFiProcessConnection(%d, {...}, %s", index, name);
      SetState(kStateBusy);
      const std::string title =
          profile.dwType == kWiFiKind
              ? plat::Format(LoadAppText(ctrltext::kConnectingHotspot), std::string(ProfileText(profile.szSSID)))
              : LoadAppText(ctrltext::kSearchingHotspot);
      ConnectStatusWindow searching(*this, DialogParent(), title);
      searching.EnableCancel(false);
      if (IWiFiFlow* flow = wifiFlow_.load(); flow != nullptr) {
        // The flow's steps on the window's status line as they come.
        flow->SetStatusSink([&searching](std::uint32_t textId) { searching.ShowStep(textId); });
        result = flow->Connect(index);
        flow->SetStatusSink({});
      } else {
        // No wireless flow: nothing for a wireless profile, dial-up for the rest.
        result = profile.dwType == kWiFiKind ? -1 : 0;
      }
      searching.Close();
      LogTrace(log_, 'T', 1, "WiFi : WiFiProcessConnection return %d (%d)", result, index);
    }
    if (result > 0) return result;
    if (result == -1 || result == -2) {
      if (!HasDialUpProfile()) {
        LogTrace(log_, 'T', 1, "WiFi : No GPRS/GSM/CDMA profiles found, call OnToolsDetect().");
        if (connectionsWindow_ != nullptr) connectionsWindow_->DetectDevices();
        if (!HasDialUpProfile()) {
          LogTrace(log_, 'T', 1, "WiFi : No GPRS/GSM/CDMA mobiles found, nothing to do.");
          SetState(kStateIdle);
          return -3;
        }
      }
      SetState(kStateIdle);
      return result;
    }
    if (result != 0) {
      SetState(kStateIdle);
      return result;
    }
    int again = -1;
    if (app_.FindProfile(name, &again) != nullptr) {
      index = again;
      profile = app_.GetProfile(index);
    }
  }

  // Stage 3: dial-up preparation.
  if (!app_.IsRASInstalled()) {
    app_.ShowDialUpMissing(DialogParent());
    SetState(kStateIdle);
    return -1;
  }
  {
    std::string openEntry;
    if (app_.IsRASConnected(&openEntry, nullptr, nullptr) && plat::AnsiCompareNoCase(openEntry, name) == 0) {
      (void)MessageBoxStr(DialogParent(), plat::Format(LoadAppText(ctrltext::kAlreadyOpen), name),
                          plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
      SetState(kStateIdle);
      return -1;
    }
  }
  SetState(kStateBusy);
  ConnectStatusWindow status(*this, DialogParent(), plat::Format(LoadAppText(ctrltext::kConnectingTo), name));
  ConnectOutcome outcome;
  int portRestarts = 0;
  for (;;) {
    // The restart point after the modem was declared on the phone's port.
    // Cancel stays usable through every step: the user may give up while
    // the mobile is prepared, not only once the dial runs.
    status.EnableCancel(true);
    status.ShowStep(ctrltext::kInitializingConnection);
    LogTraceRes(log_, 'T', 1, ctrltext::kOpeningConnection, LoadAppText(NetworkWordText(profile.dwType)), name);
    bool closed = CloseCompanions(0);
    LogTrace(log_, 'L', 1, "WiFi : Call CloseConnection (%s:%d)", "GPRSUIConnect.cpp", __LINE__);
    if (closed) closed = CloseConnection() == 1;
    SetState(kStateBusy);
    LogTraceRes(log_, 'L', 1, settings.speedConnexion != 0 ? ctrltext::kFastConnection : ctrltext::kReliableConnection);

    std::uint32_t speedHint = 0;
    if (app_.GetLine().devType() == nuvline::kTypeCom) {
      // A model object for the recorded identity on a channel without a
      // port: it answers from its tables and sends nothing.
      CSerialChannel portless(log_, std::shared_ptr<plat::SerialPort>());
      CDeviceIdentifier identifier(&portless);
      if (GPRS_Generic* driver = identifier.Identify(recordedManufacturer, recordedModel)) {
        speedHint = profile.dwType == kProfileGprs || profile.dwType == kProfileCdma ? driver->Gprs().GetDataSpeed()
                                                                                     : driver->Gsm().GetMaxSpeed();
      }
    }
    std::unique_ptr<CDeviceConnection> device;
    status.ShowStep(ctrltext::kOpeningPort);
    bool ready = closed && !status.dialog().IsStopped() && PrepareMobile(speedHint, false, &device);
    if (ready && profile.dwType == kProfileGprs && settings.gprs == 0 && !AnswersPacketData(device.get())) {
      ready = MessageBoxStr(DialogParent(), LoadAppText(ctrltext::kNoPacketData),
                            plat::ui::MB_YESNO | plat::ui::MB_ICONEXCLAMATION) == plat::ui::IDYES;
    }
    if (!ready || status.dialog().IsStopped()) {
      if (device) {
        device.reset();
        ReleaseBackGSM();
      }
      status.Close();
      SetState(kStateIdle);
      return -1;
    }

    // Stage 4: the dial-up attempts.
    const int step = DialAttempts(profile, index, name, operatorCode, recordedManufacturer, recordedModel, status.dialog(),
                                  device, outcome);
    if (step == kAttemptRestart && ++portRestarts <= kMostPortRestarts) continue;
    if (step == kAttemptRestart) {
      // The modem was declared again and is still not on the phone's port.
      LogTrace(log_, 'W', 1, "CGPRSUI::Connect : the modem's port changed %d times, given up", portRestarts);
      (void)MessageBoxRes(DialogParent(), ctrltext::kComponentsChanged, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    }
    break;
  }

  // Stage 6: the end of every way through the dial-up loop.
  app_.RestoreUserInitString();
  status.Close();
  SetState(kStateIdle);
  if (outcome.connected) return 1;
  if (outcome.fallbackChosen != 0) return 0;
  if (outcome.dialErrorShown) return -2;
  return -1;
}

int CGPRSUI::DialAttempts(CONNPROFILE& profile, int& index, const std::string& name, const std::string& operatorCode,
                          const std::string& recordedManufacturer, const std::string& recordedModel,
                          CDialStatusDlg& status, std::unique_ptr<CDeviceConnection>& device,
                          ConnectOutcome& outcome) {
  CNUVGPRSSettings& settings = app_.Settings();
  for (;;) {
    int found = -1;
    if (app_.FindProfile(name, &found) != nullptr) {
      index = found;
      profile = app_.GetProfile(index);
    }
    const bool modemOk = app_.CheckWindowsModem(profile.dwType);
    RasEntryBuffer entry{};
    std::uint32_t entrySize = 0;
    int dialResult = -1;
    if (!modemOk || !app_.GetRASConnection(name, entry, &entrySize)) {
      if (device) device.reset();
      ReleaseBackGSM();
    } else {
      ShowDialStep(status, ctrltext::kPreparingMobile);
      if (status.IsStopped()) {
        device.reset();
        ReleaseBackGSM();
        return kAttemptEnd;
      }
      const SetUpResult setUp = SetUpMobile(profile, index, operatorCode, recordedManufacturer, recordedModel,
                                            entry, device);
      if (setUp.stop || status.IsStopped()) return kAttemptEnd;
      if (setUp.fallbackChosen != 0) {
        outcome.fallbackChosen = setUp.fallbackChosen;
        return kAttemptEnd;
      }
      if (setUp.dialDelayMs != 0) plat::Sleep(setUp.dialDelayMs);
      if (statsWindow_ != nullptr) statsWindow_->Recreate(settings.topStats != 0, setUp.portText);
      LogTraceRes(log_, 'L', 0, ctrltext::kOpeningWithMobile, app_.GetLine().title());
      // Credentials asked now stay in this copy of the profile.
      if (profile.bAskCredentials != 0) {
        CAuthInfoDlg credentials(DialogParent());
        credentials.m_strUser = std::string(ProfileText(profile.szUserName));
        credentials.m_strPassword = std::string(ProfileText(profile.szPassword));
        credentials.m_strDomain = std::string(ProfileText(profile.szDomain));
        PushDialog(&credentials);
        const int answer = credentials.DoModal();
        PopDialog();
        if (answer == plat::ui::IDOK) {
          SetProfileText(profile.szUserName, credentials.m_strUser);
          SetProfileText(profile.szPassword, credentials.m_strPassword);
          SetProfileText(profile.szDomain, credentials.m_strDomain);
        }
      }
      plat::ui::PumpWaitingMessages();
      if (status.IsStopped()) return kAttemptEnd;
      dialResult = app_.PrepareAndDial(profile, &status, setUp.initString, setUp.contextId);
    }

    if (dialResult == 1) {
      const std::uint64_t startTick = plat::TickCount64();
      if (statsWindow_ != nullptr) statsWindow_->MarkConnected(startTick);
      EnableDialCancel(status, true);
      status.WaitForEnd();
      if (!status.IsConnected()) {
        outcome.dialErrorShown = status.IsFailed();
        return kAttemptEnd;
      }
      LogTrace(log_, 'L', 1, "Call SetConnected(%s, TRUE)", name);
      if (connectionsWindow_ != nullptr) connectionsWindow_->SetConnected(name, true);
      if (CProxyMngr* proxy = app_.GetProxyManager(); proxy != nullptr) proxy->AnnounceConnected();
      if (statsWindow_ != nullptr && statsWindow_->Start(app_.GetCurrentConnection(), profile.dwType) &&
          settings.showStats != 0) {
        statsWindow_->ShowOnTop();
      }
      // A link whose names go nowhere looks connected and is not: the user
      // is told why, once.
      if (const std::string note = app_.RASNameServerNote(app_.GetCurrentConnection()); !note.empty()) {
        LogTrace(log_, 'W', 1, "Name servers of %s not given to the system: %s", name, note);
        (void)MessageBoxStr(DialogParent(), plat::Format(LoadAppText(ctrltext::kNameServersNotGiven), name, note),
                            plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
      }
      outcome.connected = true;
      return kAttemptEnd;
    }
    if (dialResult == -1) {
      if (MessageBoxRes(DialogParent(), ctrltext::kComponentsChanged,
                        plat::ui::MB_YESNO | plat::ui::MB_ICONEXCLAMATION) != plat::ui::IDYES) {
        return kAttemptEnd;
      }
      if (profileWizard_ == nullptr) {
        LogTrace(log_, 'W', 1, "CGPRSUI::Connect : no profile wizard to repair the connection");
      } else if (modemOk) {
        profileWizard_->ModifyProfile(index);
      } else {
        profileWizard_->RepairRun();
      }
      continue;
    }
    if (dialResult == -2) return kAttemptRestart;
    if (dialResult == 0) return kAttemptEnd;
  }
}

CGPRSUI::SetUpResult CGPRSUI::SetUpMobile(const CONNPROFILE& profile, int index, const std::string& operatorCode,
                                          const std::string& recordedManufacturer, const std::string& recordedModel,
                                          const RasEntryBuffer& entry, std::unique_ptr<CDeviceConnection>& device) {
  CNUVGPRSSettings& settings = app_.Settings();
  SetUpResult result;
  (void)SuspendBackGSM();
  const CSkinOptions* skin = app_.GetSkinOptions();
  if (skin != nullptr && skin->IsSkinnedWindow()) SetState(kStateBusy);
  IPortChannel* channel = device ? device->channel() : nullptr;
  if (!device) {
    device = std::make_unique<CDeviceConnection>(log_, app_.GetLine());
    std::uint32_t code = 0;
    channel = device->Open(&code);
  }
  // The init string and the context the dial uses, also when the mobile
  // cannot be set up.
  result.initString = "AT";
  result.contextId = 1;
  if (channel == nullptr) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    device.reset();
    ReleaseBackGSM();
    return result;
  }
  bool warning = false;
  {
    CDeviceIdentifier identifier(channel);
    GPRS_Generic* driver = identifier.Identify(recordedManufacturer, recordedModel);
    if (driver == nullptr) {
      plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
      device.reset();
      ReleaseBackGSM();
      return result;
    }
    CGSMInfo_Generic& gsm = driver->Gsm();
    GPRSInfo_Generic& gprs = driver->Gprs();
    result.dialDelayMs = gprs.GetPortReleaseDelay();
    const CNUVLine& line = device->line();
    if (gsm.NeedsRadioOn() != 0) (void)ApplyRadioState(gsm, true);
    if (gsm.UsesTapiLine() != 0) OpenTapiModemLine(line);
    // The check of this connection's device, made here or by the mobile's
    // preparation just before.
    const bool simUsable = device->simCheckDone() ? !simLeftLocked_ : CheckSim(gsm, line);
    if (!simUsable) {
      // A SIM left locked can't carry a call: nothing is dialled.
      LogTrace(log_, 'W', 1, "CGPRSUI::Connect : the SIM stays locked, no dial");
      result.stop = true;
      device.reset();
      ReleaseBackGSM();
      return result;
    }
    device->SetSimCheckDone(true);

    // Another SIM: an empty answer tells nothing, so it is never compared
    // nor recorded.
    std::string imsi;
    if (gsm.SupportsIMSI() != 0) {
      char buffer[kImsiReadChars + 1] = {};
      (void)gsm.GetIMSI(buffer, sizeof buffer);
      imsi = buffer;
    }
    bool changed = false;
    if (!imsi.empty()) {
      changed = operatorCode != imsi.substr(0, 6);
    } else if (operatorCode.empty()) {
      changed = recordedManufacturer != gsm.GetManufacturer() || recordedModel != gsm.GetModel();
    }
    if (changed) {
      NewSim(imsi);
      result.stop = true;
      device.reset();
      ReleaseBackGSM();
      return result;
    }
    if (result.stop) {
      device.reset();
      ReleaseBackGSM();
      return result;
    }

    result.portText = plat::Format("COM%u", static_cast<unsigned>(line.GetPort()));
    if (settings.speedConnexion == 0 && line.devType() == nuvline::kTypeCom && gsm.SetFlowControl(1) != 1) {
      warning = true;
    }
    std::string& init = result.initString;
    init = gsm.GetSyntax().prefix;
    const std::size_t prefix = init.size();
    const bool chain = gprs.IsQosSupported() == 1;
    const auto auth = static_cast<int>(profile.dwModemAuth);
    if (profile.dwType == kProfileGprs) {
      if (gprs.IsPdpContextSupported() != 1) {
        if (!ProfileText(profile.szFallback).empty()) {
          result.fallbackChosen = app_.AskFallback(index);
          result.stop = result.fallbackChosen == 0;
        } else if (MessageBoxStr(DialogParent(), LoadAppText(ctrltext::kNoPacketData),
                                 plat::ui::MB_YESNO | plat::ui::MB_ICONEXCLAMATION) != plat::ui::IDYES) {
          result.stop = true;
        }
      }
      if (result.stop || result.fallbackChosen != 0) {
        device.reset();
        ReleaseBackGSM();
        return result;
      }
      const std::string apn(ProfileText(profile.szAPN));
      const int dataCompression = (entry.entry.dwfOptions & plat::ras::RASEO_SwCompression) != 0 ? 1 : 0;
      const int headerCompression = (entry.entry.dwfOptions & plat::ras::RASEO_IpHeaderCompression) != 0 ? 1 : 0;
      const GPRSInfo_Generic::Address address{entry.entry.ipaddr.a, entry.entry.ipaddr.b, entry.entry.ipaddr.c,
                                              entry.entry.ipaddr.d};
      int contextId = gprs.GetDefaultContextId();
      if (contextId > kHighestContextId || contextId < 1) {
        contextId = 1;
        warning = true;
      } else {
        bool defined = false;
        for (int id = contextId; id <= kHighestContextId && !defined; ++id) {
          if (gprs.SetPdpContext(static_cast<std::uint16_t>(id), apn, dataCompression, headerCompression, address) == 1) {
            contextId = id;
            defined = true;
          }
        }
        if (!defined) {
          contextId = 1;
          warning = true;
        }
      }
      result.contextId = static_cast<std::uint32_t>(contextId);
      const auto cid = static_cast<std::uint16_t>(contextId);
      const GPRSInfo_Generic::QosR97 requested = RequestedR97(profile.qos);
      const GPRSInfo_Generic::QosR97 minimum = MinimumR97(profile.qos);
      if (gprs.SetQosR97Request(cid, requested) != 1) warning = true;
      if (gprs.SetQosR97Minimum(cid, minimum) != 1) warning = true;
      const bool umts = settings.threeG != 0;
      const GPRSInfo_Generic::QosR99 umtsRequested = UmtsSide(profile.umts, 1);
      const GPRSInfo_Generic::QosR99 umtsMinimum = UmtsSide(profile.umts, 0);
      bool umtsRequestedSet = false;
      bool umtsMinimumSet = false;
      if (umts) {
        umtsRequestedSet = gprs.SetQosR99Request(cid, umtsRequested) == 1;
        umtsMinimumSet = gprs.SetQosR99Minimum(cid, umtsMinimum) == 1;
      }
      if (gsm.IsAuthTypeSupported(auth) != 1) warning = true;
      std::string piece;
      if (shortInitString_ || app_.IsWindows2000()) {
        AppendInitPiece(gprs, init, prefix, gprs.FormatPdpContextApn(piece, cid, apn));
        if (chain) {
          std::string command;
          (void)gsm.FormatGprsAuth(command, auth);
          std::string candidate = init;
          AppendInitPiece(gprs, candidate, prefix, command);
          if (candidate.size() <= CGPRSUI::kShortInitStringChars) {
            init = std::move(candidate);
          } else if (!command.empty()) {
            LogTrace(log_, 'W', 1, "CGPRSUI::Connect : \"%s\" left out of the init string, which takes %u characters",
                     command, static_cast<unsigned>(CGPRSUI::kShortInitStringChars));
          }
        }
      } else {
        AppendInitPiece(gprs, init, prefix,
                        gprs.FormatPdpContext(piece, cid, apn, dataCompression, headerCompression, address));
        if (chain) {
          piece.clear();
          AppendInitPiece(gprs, init, prefix, gprs.FormatQosR97Request(piece, cid, requested));
          piece.clear();
          AppendInitPiece(gprs, init, prefix, gprs.FormatQosR97Minimum(piece, cid, minimum));
          if (umts && umtsRequestedSet) {
            piece.clear();
            AppendInitPiece(gprs, init, prefix, gprs.FormatQosR99Request(piece, cid, umtsRequested));
          }
          if (umts && umtsMinimumSet) {
            piece.clear();
            AppendInitPiece(gprs, init, prefix, gprs.FormatQosR99Minimum(piece, cid, umtsMinimum));
          }
          piece.clear();
          AppendInitPiece(gprs, init, prefix, gsm.FormatGprsAuth(piece, auth));
        }
      }
    } else if (profile.dwType == kProfileGsmData) {
      const int speed = profile.dwDataCallType != 0 ? 71 : 7;
      if (gprs.SetBearerService(speed, 0, 1) != 1) warning = true;
      if (gsm.IsAuthTypeSupported(auth) != 1) warning = true;
      std::string piece;
      AppendInitPiece(gprs, init, prefix, gprs.FormatBearerService(piece, speed, 0, 1));
      if (chain) {
        piece.clear();
        AppendInitPiece(gprs, init, prefix, gsm.FormatGprsAuth(piece, auth));
      }
    }
    const std::string commands(ProfileText(profile.szInitCommands));
    if (!commands.empty()) {
      if (InitCommandsAcceptable(profile, commands)) {
        (void)SendInitCommands(channel, commands, chain ? &init : nullptr);
      } else {
        LogTrace(log_, 'W', 1, "CGPRSUI::Connect : the profile's init commands are refused (not sent)");
        warning = true;
      }
    }
  }
  if (warning) plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  device.reset();
  ReleaseBackGSM();
  return result;
}

bool CGPRSUI::AnswersPacketData(CDeviceConnection* device) {
  IPortChannel* channel = device != nullptr ? device->channel() : nullptr;
  if (channel == nullptr) return false;
  CNUVGPRSSettings& settings = app_.Settings();
  CDeviceIdentifier identifier(channel);
  GPRS_Generic* driver = identifier.Identify(settings.manufacturer, settings.model);
  if (driver == nullptr || driver->Gprs().IsPdpContextSupported() != 1) return false;
  LogTrace(log_, 'L', 1, "CGPRSUI::Connect : the mobile answers the packet-data context test, recorded");
  settings.gprs = 1;
  app_.SetSettingsChanged();
  app_.SaveSettings();
  return true;
}

void CGPRSUI::NewSim(const std::string& imsi) {
  app_.SetSettingsChanged();
  // An empty answer never replaces the recorded IMSI.
  if (!imsi.empty()) app_.Settings().imsi = imsi.substr(0, CMobileDescription::kImsiChars);
  LogTrace(log_, 'L', 1, "CGPRSUI::Connect : another SIM card or mobile (operator %s)", imsi.substr(0, 6));
  if (!imsi.empty() && app_.ImportOperatorProfiles(imsi)) {
    (void)MessageBoxStr(DialogParent(), LoadAppText(ctrltext::kNewSimImported),
                        plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  if (WantsManualProfile() && profileWizard_ != nullptr) profileWizard_->NewProfile();
}

}  // namespace nuvgprs
