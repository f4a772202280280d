// Closing what is open before the controller uses the phone or the network:
// the wireless LAN link through the wireless flow, or the program's own
// dial-up connection, hung up until it is gone or the user gives up.
#include <string>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/CloseLineDlg.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/network/WiFiFlow.h"
#include "connect/network/controller/ControllerTexts.h"
#include "connect/network/controller/GPRSUI.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {

// Returns nonzero when nothing stays open and 0 when the user keeps the link or it cannot be
// ended. A wireless link is handled first and returns from its own branch, so the dial-up check
// below is reached only when wifiConnected_ is false. A dial-up connection is hung up after a Yes,
// then checked again until it is gone or the user cancels. The state is busy throughout and ends
// idle, except that a refused wireless disconnect puts it back to connected.
int CGPRSUI::CloseConnection() {
  SetState(kStateBusy);
  int result = 1;
  const std::string wifiName = wifiProfileName_.substr(0, 64);
  if (wifiConnected_) {
    LogTrace(log_, 'L', 1, "WiFi : Process disconnect for profile %s.", wifiName);
    LogTraceRes(log_, 'L', 1, ctrltext::kProfileMustClose, wifiName);
    const std::string question = plat::Format(LoadAppText(ctrltext::kHangUpNow), wifiName);
    // A link the watch found lost is ended without asking whether to.
    const IWiFiFlow* flow = wifiFlow_.load();
    if ((flow != nullptr && flow->LinkLost()) ||
        MessageBoxStr(DialogParent(), question, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) == plat::ui::IDYES) {
      // With no flow to ask, the result is 0, so the flag and the connected mark stay as they
      // were.
      result = wifiFlow_.load() != nullptr ? wifiFlow_.load()->Disconnect(wifiName) : 0;
      if (result != 0) {
        wifiConnected_ = false;
        ClearConnectedMark(wifiName);
      }
      SetState(kStateIdle);
      return result;
    }
    LogTrace(log_, 'L', 1, "WiFi : User refuses to disconnect %s.", wifiName);
    SetState(kStateConnected);
    return 0;
  }

  std::string entry;
  plat::ras::HRASCONN handle = nullptr;
  if (app_.IsRASConnected(&entry, &handle, nullptr)) {
    LogTraceRes(log_, 'L', 1, ctrltext::kProfileMustClose, entry);
    const std::string question = plat::Format(LoadAppText(ctrltext::kHangUpNow), entry);
    if (MessageBoxStr(DialogParent(), question, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES) {
      result = 0;
    } else {
      // The hang-up below runs whether or not the notice could be created; only showing and
      // destroying it depend on that. PushDialog and PopDialog stay paired in both cases.
      CCloseLineDlg closing(DialogParent());
      closing.m_strName = entry;
      const bool shown = closing.Create();
      if (shown) closing.ShowWindow(plat::ui::SW_SHOW);
      PushDialog(&closing);
      app_.HangUpAndWait(handle);
      if (shown) closing.DestroyWindow();
      PopDialog();
    }
  }
  if (result == 1) {
    // Each round fills in entry and handle again, so the question and the next hang-up concern the
    // connection that is open now.
    while (app_.IsRASConnected(&entry, &handle, nullptr)) {
      const std::string question = plat::Format(LoadAppText(ctrltext::kHangUpNow), entry);
      if (MessageBoxStr(DialogParent(), question, plat::ui::MB_RETRYCANCEL | plat::ui::MB_ICONQUESTION) !=
          plat::ui::IDRETRY) {
        result = 0;
        break;
      }
      app_.HangUpAndWait(handle);
    }
    if (result == 1) ClearConnectedMark(entry);
  }
  SetState(kStateIdle);
  return result;
}

}  // namespace nuvgprs
