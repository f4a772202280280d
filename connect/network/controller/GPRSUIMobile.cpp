// The controller's work on the recorded mobile: is it there and the same
// (OpenAndCheckMobile), with the questions and the wait window
// (PrepareMobile, InitMobile), the detection of a new one through the
// add-device wizard (DetectMobile), the SIM dialogue (CheckSim) and the
// radio (ApplyRadioState).
#include <memory>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/PinCodeDlg.h"
#include "connect/app/views/ChildView.h"
#include "connect/app/dialogs/StatusLineDlgs.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/device/ATPhoneChannel.h"
#include "connect/device/BackGSMInfo.h"
#include "connect/device/DeviceConnection.h"
#include "connect/device/DeviceIdentifier.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/device/GSMInfoAnswers.h"
#include "connect/network/controller/ControllerTexts.h"
#include "connect/network/controller/GPRSUI.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

// A serial port that went away (a phone unplugged): every later step would
// only fail, so the flows stop at once.
bool MobilePortGone(IPortChannel* channel) {
  return channel == nullptr || (channel->IsSerial() != 0 && channel->CanChangeSpeed() == 0);
}

// The "Mobile initialisation..." window while a flow works, on the stack.
class MobileInitWindow {
 public:
  MobileInitWindow(CGPRSUI& controller, plat::ui::Window* centreOver, bool show) : controller_(controller) {
    if (!show) return;
    window_ = std::make_unique<CMobileInitDlg>(centreOver);
    if (!window_->Create()) {
      window_.reset();
      return;
    }
    window_->ShowWindow(plat::ui::SW_SHOW);
    controller_.PushDialog(window_.get());
  }
  ~MobileInitWindow() {
    if (!window_) return;
    controller_.PopDialog();
    window_->DestroyWindow();
  }
  MobileInitWindow(const MobileInitWindow&) = delete;
  MobileInitWindow& operator=(const MobileInitWindow&) = delete;

 private:
  CGPRSUI& controller_;
  std::unique_ptr<CMobileInitDlg> window_;
};

// Puts the channel's answer time-out back on every way out.
class AnswerTimeoutScope {
 public:
  AnswerTimeoutScope(CATChannel& channel, std::uint32_t ms) : channel_(channel), previous_(channel.SetTimeout(ms)) {}
  ~AnswerTimeoutScope() { (void)channel_.SetTimeout(previous_); }
  AnswerTimeoutScope(const AnswerTimeoutScope&) = delete;
  AnswerTimeoutScope& operator=(const AnswerTimeoutScope&) = delete;

 private:
  CATChannel& channel_;
  std::uint32_t previous_;
};

constexpr std::uint32_t kSimAnswerTimeoutMs = 20000;

}  // namespace

int CGPRSUI::OpenAndCheckMobile(std::uint32_t& speed, std::unique_ptr<CDeviceConnection>* connection) {
  if (connection != nullptr) connection->reset();
  // A flow that checks the mobile on its way (Connect) stays busy after the
  // check: an idle state would let the poller read while the flow goes on to
  // the dial, which then finds the port taken.
  const int before = GetState();
  bool resume = false;
  if (poller_) {
    resume = !poller_->IsSuspended();
    if (resume) poller_->Suspend();
    const CSkinOptions* skin = app_.GetSkinOptions();
    if (skin != nullptr && skin->IsSkinnedWindow()) SetState(kStateBusy);
    (void)poller_->WaitCurrentReading();
  }
  auto device = std::make_unique<CDeviceConnection>(log_, app_.GetLine());
  const int result = CheckOpenedMobile(speed, *device);
  const bool handedOver = result == 1 && connection != nullptr;
  if (handedOver) {
    *connection = std::move(device);
  } else {
    device.reset();
  }
  // The poller reads again once the port is given back, whatever the check
  // found (a suspended poller would freeze the status the windows show); a
  // caller that keeps the connection releases the poller when it is done.
  if (poller_ && resume && !handedOver) poller_->Release();
  SetState(before == kStateBusy ? kStateBusy : kStateIdle);
  return result;
}

int CGPRSUI::CheckOpenedMobile(std::uint32_t& speed, CDeviceConnection& device) {
  const CMobileDescription mobile = LoadMobileDescription(app_);
  std::uint32_t code = 0;
  IPortChannel* channel = device.Open(&code);
  if (channel == nullptr) {
    LogTrace(log_, 'W', 1, "CGPRSUI::OpenAndCheckMobile : the port of the mobile could not be opened (%lu)",
             static_cast<unsigned long>(code));
    return 0;
  }
  DeviceIdentity identity;
  {
    CATPhoneChannel at(channel);
    if ((at.Identify(&identity) == 0 || identity.found == 0) && !MobilePortGone(channel)) {
      (void)at.IdentifyFlowSafe(&identity);
    }
  }
  // A maker or model the phone left unanswered is no other mobile: only
  // what it told can differ from what was recorded.
  const bool unanswered = (identity.manufacturer.empty() && !mobile.manufacturer.empty()) ||
                          (identity.model.empty() && !mobile.model.empty());
  if (identity.found == 0 || unanswered || MobilePortGone(channel)) {
    LogTrace(log_, 'W', 1, "CGPRSUI::OpenAndCheckMobile : no answer from the mobile");
    return 0;
  }
  if (identity.manufacturer != mobile.manufacturer || identity.model != mobile.model) {
    LogTrace(log_, 'L', 1, "CGPRSUI::OpenAndCheckMobile : another mobile answers (%s / %s)", identity.manufacturer,
             identity.model);
    return -1;
  }
  const CNUVLine& line = device.line();
  const CNUVGPRSSettings& settings = app_.Settings();
  const bool fast = settings.speedConnexion != 0;
  bool ready = false;
  if (line.devType() == nuvline::kTypeCom || line.devType() == nuvline::kTypeTapi) {
    CDeviceIdentifier identifier(channel);
    GPRS_Generic* driver = identifier.Identify(mobile.manufacturer, mobile.model);
    if (driver == nullptr) return 0;
    CGSMInfo_Generic& gsm = driver->Gsm();
    if (line.devType() == nuvline::kTypeCom) {
      if (mobile.counters[CMobileDescription::kRadioCounter] == 0 && gsm.NeedsRadioOn() != 0) {
        (void)ApplyRadioState(gsm, true);
      }
      if (!fast) {
        if (gsm.UsesTapiLine() != 0) OpenTapiModemLine(line);
        if (!device.simCheckDone()) {
          CheckSim(gsm, line);
          device.SetSimCheckDone(true);
        }
      }
      if (MobilePortGone(channel)) return 0;
      if (speed != 0 && speed == line.parameter2()) {
        ready = true;
      } else {
        ready = gsm.SetSpeed(&speed, mobile.autoBauds != 0) == 1;
      }
    } else {
      if (gsm.UsesTapiLine() != 0) OpenTapiModemLine(line);
      ready = true;
    }
    if (ready && fast && settings.syncClock != 0) (void)gsm.SetClock(nullptr, CGSMInfo_Generic::kZoneOfComputer);
    if (MobilePortGone(channel)) ready = false;
  } else {
    ready = true;
  }
  return ready ? 1 : 0;
}

bool CGPRSUI::PrepareMobile(std::uint32_t speed, bool showWaitWindow, std::unique_ptr<CDeviceConnection>* connection) {
  HostWaitCursor cursor(app_.GetHost());
  MobileInitWindow wait(*this, DialogParent(), showWaitWindow);
  CMobileDescription mobile = LoadMobileDescription(app_);
  std::uint32_t question = ctrltext::kMobileUnknown;
  bool ready = false;
  if (mobile.HoldsDevice()) {
    const int checked = OpenAndCheckMobile(speed, connection);
    ready = checked == 1;
    if (checked == -1) question = ctrltext::kMobileChanged;
  }
  if (!ready) {
    if (MessageBoxRes(DialogParent(), question, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) == plat::ui::IDYES &&
        DetectMobile(&mobile, nullptr)) {
      StoreMobileDescription(app_, mobile);
      app_.SetSettingsChanged();
      ready = OpenAndCheckMobile(speed, connection) == 1;
    }
    if (!ready) {
      (void)MessageBoxRes(DialogParent(), ctrltext::kPeripheralUnavailable,
                          plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    }
  }
  if (ready) {
    app_.SetSettingsChanged();
    RecordCheckedSpeed(speed);
    app_.SaveSettings();
  }
  return ready;
}

bool CGPRSUI::InitMobile(std::uint32_t speed, bool showWaitWindow, std::unique_ptr<CDeviceConnection>* connection) {
  HostWaitCursor cursor(app_.GetHost());
  MobileInitWindow wait(*this, DialogParent(), showWaitWindow);
  if (!app_.GetLine().HoldsDevice()) return false;
  if (OpenAndCheckMobile(speed, connection) != 1) return false;
  // The check may have moved the phone to another speed (its driver's
  // +IPR): the line records it, as after a check with questions, or the
  // poller and the next check would talk at the old speed and get no answer.
  RecordCheckedSpeed(speed);
  return true;
}

void CGPRSUI::RecordCheckedSpeed(std::uint32_t speed) {
  CNUVLine& line = app_.GetLine();
  if (line.devType() != nuvline::kTypeCom || speed == 0 || speed == line.parameter2()) return;
  line.SetComDevice(line.GetPort(), speed);
  app_.SetSettingsChanged();
  app_.SaveSettings();
  // The poller talks at the phone's new speed too: at the old one it would
  // get no answer (and hold the port) until the next detection.
  if (poller_) (void)poller_->SetDTESpeed(speed);
}

bool CGPRSUI::DetectMobile(CMobileDescription* mobileOut, CMobileInfo* wireless) {
  if (poller_) poller_->Terminate();
  poller_.reset();
  SetState(kStateBusy);
  LogTraceRes(log_, 'L', 1, ctrltext::kMobileDetection);
  if (wireless != nullptr) wireless->Reset();
  AddWizardOutcome outcome;
  outcome.line = app_.GetLine();
  if (addWizard_) outcome = addWizard_(ctrltext::kDetectionCaption, DialogParent());
  if (outcome.code != AddWizardOutcome::kFinish) {
    SetState(kStateIdle);
    return false;
  }
  HostWaitCursor cursor(app_.GetHost());
  MobileInitWindow wait(*this, DialogParent(), true);
  const CNUVLine& line = outcome.line;
  bool found = false;
  if (line.devType() == CNUVLine::kTypeWirelessLan) {
    LogTrace(log_, 'L', 1, "WiFi : Device %s was detected.", line.devName());
    if (wireless != nullptr) {
      wireless->deviceName = line.devName().substr(0, 127);
      (void)wireless->line.CopyFrom(line);
      found = true;
    } else {
      LogTrace(log_, 'W', 1, "CGPRSUI::DetectMobile : Null WiFi pointer (%s:%d).", __FILE__, __LINE__);
    }
    // The poller of the line the wizard chose: it tells the window when a
    // mobile answers there.
    EnsurePoller(line, 0, line.parameter2(), {}, {});
    ResumeAndRead();
    SetState(kStateIdle);
    return found;
  }
  CMobileDescription mobile;
  (void)mobile.CopyFrom(line);
  ResetMobileIdentity(mobile);
  std::uint32_t port = 0;
  {
    CDeviceConnection device(log_, line);
    std::uint32_t code = 0;
    IPortChannel* channel = device.Open(&code);
    if (channel != nullptr) found = DescribeDetectedMobile(channel, line, mobile);
    port = device.GetPort();
  }
  // The poller talks at the speed the phone answered the detection at:
  // nothing told the phone to move to the recorded GSM speed, so a poller
  // at that speed would get no answer and grey every status. A port that
  // did not open gets its poller too: it sees the mobile when it comes.
  const bool comLine = line.devType() == nuvline::kTypeCom && line.parameter2() != 0;
  EnsurePoller(line, port, comLine ? line.parameter2() : mobile.gsmSpeed, mobile.manufacturer, mobile.model);
  ResumeAndRead();
  if (found && mobileOut != nullptr) *mobileOut = mobile;
  SetState(kStateIdle);
  return found;
}

bool CGPRSUI::DescribeDetectedMobile(IPortChannel* channel, const CNUVLine& line, CMobileDescription& mobile) {
  CDeviceIdentifier identifier(channel);
  GPRS_Generic* driver = identifier.IdentifyAndCreateDevice(true);
  if (driver == nullptr) return false;
  CGSMInfo_Generic& gsm = driver->Gsm();
  GPRSInfo_Generic& gprs = driver->Gprs();
  const int pcCard = gsm.NeedsRadioOn() != 0 ? 1 : 0;
  if (pcCard != 0) (void)ApplyRadioState(gsm, true);
  mobile.counters[CMobileDescription::kRadioCounter] = 1;
  mobile.pcCard = static_cast<std::uint32_t>(pcCard);
  if (gsm.UsesTapiLine() != 0) OpenTapiModemLine(line);
  CheckSim(gsm, line);

  mobile.manufacturer = identifier.manufacturer().substr(0, CMobileDescription::kTextChars);
  mobile.model = identifier.model().substr(0, CMobileDescription::kTextChars);
  char imsi[128] = {};
  (void)gsm.GetIMSI(imsi, sizeof imsi);
  mobile.identity = imsi;
  mobile.imsi = mobile.identity.substr(0, CMobileDescription::kImsiChars);
  mobile.packetData = gprs.IsPdpContextSupported() == 1 ? 1 : 0;
  mobile.umts = gprs.IsR99QosSupported() == 1 ? 1 : 0;
  mobile.autoBauds = gsm.IsAutoBaudSupported() == 1 ? 1 : 0;
  LogTrace(log_, 'L', 1, "Mobile : GPRS = %u ; Autobauds = %u", mobile.packetData, mobile.autoBauds);

  const bool comLine = line.devType() == nuvline::kTypeCom;
  auto speedWithFallbacks = [&](std::uint32_t first) {
    std::uint32_t value = first;
    if (value == 0) value = gsm.GetMaxSpeed();
    if (value == 0 && comLine) value = line.parameter2();
    return value;
  };
  mobile.gsmSpeed = speedWithFallbacks(gsm.GetDefaultSpeed());
  LogTrace(log_, 'L', 1, "Mobile : GSM DTE Speed  = %lu bps", static_cast<unsigned long>(mobile.gsmSpeed));
  if (mobile.packetData != 0) {
    mobile.gprsSpeed = speedWithFallbacks(gprs.GetDataSpeed());
    LogTrace(log_, 'L', 1, "Mobile : GPRS DTE Speed = %lu bps", static_cast<unsigned long>(mobile.gprsSpeed));
  }
  mobile.gsmModemName = std::string(gsm.GetTapiModemName().substr(0, CMobileDescription::kTextChars));
  mobile.gprsModemName = std::string(gprs.GetTapiModemName().substr(0, CMobileDescription::kTextChars));

  // A phone the multimedia explorer serves, while the explorer is not set up.
  if (gsm.GsmFlagC() != 0 && app_.GetExplorerViewCommand().empty()) {
    if (!app_.IsAdministrator()) {
      (void)MessageBoxStr(DialogParent(), LoadAppText(ctrltext::kMultimediaNeedsAdmin),
                          plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    } else {
      // The explorer's library registers itself; the companion rows, the
      // list and the skinned window then offer its view.
      const std::string quoted = app_.GetExplorerExtensionPath();
      std::string library = quoted;
      if (library.size() >= 2 && library.front() == '"' && library.back() == '"') library = library.substr(1, library.size() - 2);
      const bool registered = !library.empty() && app_.RegisterServer(library, true);
      LogTraceRes(log_, registered ? 'T' : 'W', 2, ctrltext::kSelfRegistering, quoted);
      if (registered) {
        app_.AddExplorerViewShortcut();
        if (listView_ != nullptr) listView_->RefreshList();
        if (skinnedWindow_ && hooks_.refreshSkinnedShortcuts) hooks_.refreshSkinnedShortcuts();
      }
    }
  }
  return true;
}

bool CGPRSUI::CheckSim(CGSMInfo_Generic& gsm, const CNUVLine& line) {
  const bool usable = CheckSimUsable(gsm, line);
  simLeftLocked_ = !usable;
  return usable;
}

bool CGPRSUI::CheckSimUsable(CGSMInfo_Generic& gsm, const CNUVLine& line) {
  (void)line;
  AnswerTimeoutScope timeout(gsm, kSimAnswerTimeoutMs);
  if (gsm.IsPinQuerySupported() != 1) return true;
  int state = gsm.GetPinState();
  bool codeEntered = false;
  bool startUpQuestion = false;
  bool usable = true;
  while (state != gsminfo::kPinReady) {
    if (MobilePortGone(gsm.transport())) return true;
    if (state == gsminfo::kPinBlocked) {
      codeEntered = true;
      (void)MessageBoxRes(DialogParent(), ctrltext::kSimLocked, plat::ui::MB_OK);
      startUpQuestion = false;
      usable = false;
      break;
    }
    if (state == gsminfo::kPinUnknown) {
      (void)MessageBoxRes(DialogParent(), ctrltext::kSimUnreadable, plat::ui::MB_OK);
      state = gsm.GetPinState();
      if (state != gsminfo::kPinReady && state != gsminfo::kPinUnknown) return true;
      startUpQuestion = codeEntered;
      break;
    }
    codeEntered = true;
    CPinCodeDlg pin(state, &gsm, DialogParent());
    PushDialog(&pin);
    const int answer = pin.DoModal();
    PopDialog();
    // The user chose not to give the code: the SIM stays locked, and
    // nothing may go on to use it (a dial would only fail on the phone's
    // refusal, told as an answer not understood).
    if (answer != plat::ui::IDOK) return false;
    const int asked = state;
    state = gsm.GetPinState();
    startUpQuestion = state == gsminfo::kPinReady;
    // The phone still asks for a code (the same, or the PUK after the last
    // attempt): the code was refused, and the user is told so and how many
    // attempts are left before the dialog asks again.
    if (!gsminfo::PinCounterName(state).empty() && !MobilePortGone(gsm.transport())) ShowRefusedCode(gsm, asked, state);
  }
  if (MobilePortGone(gsm.transport())) return usable;
  // Ready at once, locked or unreadable: the start-up question only for the
  // models whose modem line is held.
  if (!startUpQuestion && gsm.UsesTapiLine() == 0) return usable;
  const int startUp = gsm.CheckSimReady();
  if (startUp == 1 || startUp == 2) ShowStartUpMessage();
  return usable;
}

void CGPRSUI::ShowRefusedCode(CGSMInfo_Generic& gsm, int asked, int state) {
  std::string text = LoadAppText(ctrltext::kIncorrectPin);
  const int left = gsm.GetPinAttemptsLeft(state);
  // After the last attempt the phone asks another code (the PUK): the
  // attempts left are that code's, and the user is told which it is.
  const bool other = asked != state && (state == gsminfo::kPinPuk || state == gsminfo::kPinPuk2);
  if (other) {
    text += "\n" + (left >= 0 ? plat::Format(LoadAppText(ctrltext::kPukNowAttempts), left) : LoadAppText(ctrltext::kPukNow));
  } else if (left >= 0) {
    text += "\n" + plat::Format(LoadAppText(ctrltext::kAttemptsLeft), left);
  }
  LogTrace(log_, 'W', 1, "CGPRSUI::CheckSim : the code was refused (%d attempt(s) left)", left);
  (void)MessageBoxStr(DialogParent(), text, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

void CGPRSUI::ShowStartUpMessage() {
  (void)MessageBoxRes(DialogParent(), ctrltext::kStartUpMode, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
}

int CGPRSUI::ApplyRadioState(CGSMInfo_Generic& gsm, bool on) {
  const int radio = gsm.IsRadioOn() != 0 ? 1 : 0;
  if (on && radio == 0) {
    if (gsm.SetFunctionLevel(1) != 1) {
      app_.SetRecordedRadioState(0);
      return 0;
    }
    app_.SetRecordedRadioState(1);
    const int phase = gsm.GetStartupState();
    if (phase == 1 || phase == 2) ShowStartUpMessage();
    return 1;
  }
  if (!on && radio == 1) {
    if (gsm.SetFunctionLevel(0) != 1) {
      app_.SetRecordedRadioState(1);
      return 1;
    }
    app_.SetRecordedRadioState(0);
    return 0;
  }
  app_.SetRecordedRadioState(static_cast<std::uint32_t>(radio));
  return radio;
}

}  // namespace nuvgprs
