// The controller's commands to the mobile outside a connection: the
// operator selection, the card's radio and the band. Each closes what holds
// the line, suspends the status poller, opens and identifies the recorded
// mobile, works, and resumes the poller on every way out (also when the
// port would not open or the model is unknown, so the indicators never
// freeze).
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/OperatorDlg.h"
#include "connect/app/dialogs/StatusLineDlgs.h"
#include "connect/app/dialogs/WaitDlg.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/device/DeviceConnection.h"
#include "connect/device/DeviceIdentifier.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/controller/MobileDescription.h"
#include "platform/skin/SkinKit.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kOperatorChanged = 8200;
constexpr std::uint32_t kOperatorNotChanged = 8201;
constexpr std::uint32_t kReadingNetworks = 8300;
constexpr std::size_t kMaxOperators = 16;
constexpr std::uint32_t kBandAnswerSize = 1024;

}  // namespace

void CGPRSUI::WithRecordedMobile(const std::function<void(CGSMInfo_Generic& gsm)>& work) {
  if (poller_) {
    if (skinnedWindow_) SetState(kStateBusy);
    (void)SuspendBackGSM();
  }
  const CMobileDescription mobile = LoadMobileDescription(app_);
  IAppHost* host = app_.GetHost();
  if (host != nullptr) host->BeginWaitCursor();
  {
    CDeviceConnection device(log_, mobile);
    std::uint32_t code = 0;
    if (IPortChannel* channel = device.Open(&code)) {
      CDeviceIdentifier identifier(channel);
      if (GPRS_Generic* driver = identifier.Identify(mobile.manufacturer, mobile.model)) work(driver->Gsm());
    }
  }
  ReleaseBackGSM();
  if (host != nullptr) host->EndWaitCursor();
  SetState(kStateIdle);
}

void CGPRSUI::SetRadio(bool on) {
  if (!CloseCompanions(0)) return;
  LogTrace(log_, 'L', 1, "WiFi : Call CloseConnection (%s:%d)", "GPRSUIDeviceCommands.cpp", __LINE__);
  if (CloseConnection() == 0) return;
  WithRecordedMobile([this, on](CGSMInfo_Generic& gsm) {
    if (gsm.NeedsRadioOn() == 0) return;
    SetState(kStateBusy);
    // No parent and off the dialog stack, but over the skinned face when it
    // is in use, as every "Mobile initialisation..." window.
    CMobileInitDlg window(DialogParent());
    const bool shown = window.Create();
    if (shown) window.ShowWindow(plat::ui::SW_SHOW);
    (void)ApplyRadioState(gsm, on);
    SetState(kStateIdle);
    if (shown) (void)window.DestroyWindow();
  });
}

void CGPRSUI::SetBandMode(int mode) {
  LogTrace(log_, 'L', 1, "WiFi : Call CloseConnection (%s:%d)", "GPRSUIDeviceCommands.cpp", __LINE__);
  if (CloseConnection() == 0) return;
  WithRecordedMobile([this, mode](CGSMInfo_Generic& gsm) {
    if (gsm.NeedsRadioOn() != 0) (void)ApplyRadioState(gsm, true);
    char answer[kBandAnswerSize] = {};
    // Recorded only once the card took it: a refused band is not the
    // card's band.
    if (gsm.ExecuteCollect(plat::Format("_OSBM=%d", mode), answer, sizeof answer) == 1) {
      app_.MobileCounters()[CMobileDescription::kBandCounter] = static_cast<std::uint32_t>(mode);
      app_.SetSettingsChanged();
    }
  });
}

void CGPRSUI::SelectOperator() {
  SetState(kStateBusy);
  if (!CloseCompanions(1)) return;
  LogTrace(log_, 'L', 1, "WiFi : Call CloseConnection (%s:%d)", "GPRSUIDeviceCommands.cpp", __LINE__);
  if (CloseConnection() == 0 || !PrepareMobile(0, true, nullptr)) {
    SetState(kStateIdle);
    return;
  }
  bool succeeded = false;
  bool cancelled = false;
  CWaitDlg wait(DialogParent());
  SetState(kStateBusy);
  PushDialog(&wait);
  if (wait.Show(false)) {
    (void)wait.Step(LoadAppText(kReadingNetworks), -1);
    wait.EnableCancel(false);
    // In the skinned face this wait has a skin of its own.
    if (const CSkinOptions* skins = app_.GetSkinOptions(); skins != nullptr && skins->IsSkinnedPopup()) {
      if (plat::SkinIsWindowSkinned(&wait)) (void)plat::SkinChangeWindowSkin(&wait, "DialogCLose", 0);
      else (void)plat::SkinDialogWindow(&wait, "DialogCLose");
    }
    WithRecordedMobile([&](CGSMInfo_Generic& gsm) {
      if (gsm.NeedsRadioOn() != 0) (void)ApplyRadioState(gsm, true);
      std::vector<OperatorRecord> entries(kMaxOperators);
      int count = static_cast<int>(kMaxOperators);
      if (gsm.ListOperators(entries.data(), &count) != 1) return;
      entries.resize(static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(kMaxOperators))));
      COperatorDlg dialog(std::move(entries), nullptr);
      PushDialog(&dialog);
      const int answer = dialog.DoModal();
      PopDialog();
      if (answer != plat::ui::IDOK) {
        cancelled = true;
        return;
      }
      OperatorSelection selection;
      selection.record = dialog.m_Choice;
      selection.mode = dialog.m_Choice.status == COperatorDlg::kAutomaticStatus ? 0 : 1;
      succeeded = gsm.SelectOperator(selection) == 1;
    });
    wait.Close();
  }
  PopDialog();
  if (!cancelled) {
    (void)MessageBoxStr(DialogParent(), LoadAppText(succeeded ? kOperatorChanged : kOperatorNotChanged), 0);
  }
  SetState(kStateIdle);
}

}  // namespace nuvgprs
