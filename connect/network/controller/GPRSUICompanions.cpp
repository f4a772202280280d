// The suite's companion programs hold the mobile's line while they run: the
// controller asks the user to let it close them before it uses the mobile,
// and closes them (WM_CLOSE to their window, found by class among the
// user's programs).
#include <string>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/CompanionPrograms.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/network/MessagePump.h"
#include "connect/network/controller/ControllerTexts.h"
#include "connect/network/controller/GPRSUI.h"
#include "platform/messages/Messages.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

constexpr int kCompanionCloseSearches = 10;
constexpr std::uint32_t kCompanionSearchPauseMs = 500;

}  // namespace

bool CGPRSUI::AskToCloseCompanion(const std::string& programName) {
  LogTraceRes(log_, 'L', 1, ctrltext::kProfileMustClose, programName);
  return MessageBoxStr(DialogParent(), plat::Format(LoadAppText(ctrltext::kCompanionActive), programName),
                       plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) == plat::ui::IDYES;
}

bool CGPRSUI::CloseCompanions(int setIdleOnRefusal) {
  for (const CompanionProgram& program : kCompanionPrograms) {
    const plat::WindowHandle window = plat::FindWindow(program.windowClass);
    if (!window) continue;
    const std::string name = LoadAppText(program.nameId);
    if (!AskToCloseCompanion(name) || !CloseCompanion(window, program.windowClass, name)) {
      if (setIdleOnRefusal != 0) SetState(kStateIdle);
      return false;
    }
  }
  return true;
}

bool CGPRSUI::CloseCompanion(plat::WindowHandle window, std::string_view windowClass, const std::string& programName) {
  if (!window || !plat::IsWindow(window)) {
    LogTraceRes(log_, 'W', 1, ctrltext::kCompanionNotClosed);
    return false;
  }
  IAppHost* host = app_.GetHost();
  bool result = true;
  while (result) {
    if (host != nullptr) host->BeginWaitCursor();
    (void)plat::PostMessage(window, plat::WM_CLOSE, 0, 0);
    LogTraceRes(log_, 'T', 1, ctrltext::kCompanionCloseAsked);
    plat::WindowHandle found;
    for (int search = 0; search < kCompanionCloseSearches; ++search) {
      found = plat::FindWindow(windowClass);
      if (!found) break;
      // The window keeps handling its messages meanwhile.
      WaitPumping(kCompanionSearchPauseMs);
    }
    if (host != nullptr) host->EndWaitCursor();
    if (!found) break;
    // Still there: the user closes it, or gives up, which ends the wait.
    if (MessageBoxStr(DialogParent(), plat::Format(LoadAppText(ctrltext::kCompanionNotClosing), programName),
                      plat::ui::MB_RETRYCANCEL | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_DEFBUTTON2) !=
        plat::ui::IDRETRY) {
      // The user closes it: its program brings it back and to the front.
      RaiseCompanion(found);
      result = false;
      break;
    }
    window = found;
  }
  LogTraceRes(log_, result ? 'T' : 'W', 1, result ? ctrltext::kCompanionClosed : ctrltext::kCompanionNotClosed);
  return result;
}

void CGPRSUI::CloseAll() {
  for (const CompanionProgram& program : kCompanionPrograms) {
    const plat::WindowHandle window = plat::FindWindow(program.windowClass);
    if (!window) continue;
    const std::string name = LoadAppText(program.nameId);
    if (AskToCloseCompanion(name)) (void)CloseCompanion(window, program.windowClass, name);
  }
  LogTrace(log_, 'L', 1, "WiFi : Call CloseConnection (%s:%d)", "GPRSUICompanions.cpp", __LINE__);
  (void)CloseConnection();
}

void CGPRSUI::RaiseCompanion(plat::WindowHandle window) {
  // Only its own program may raise a window: it is asked to, as the
  // system's restore command asks a program, across processes too.
  (void)plat::PostMessage(window, plat::WM_SYSCOMMAND, plat::SC_RESTORE, 0);
}

std::uint32_t CGPRSUI::FindRunningCompanion() {
  for (const CompanionProgram& program : kCompanionPrograms) {
    if (plat::FindWindow(program.windowClass)) return program.nameId;
  }
  return 0;
}

}  // namespace nuvgprs
