// The connection manager as the suite's launcher: the phone manager on one
// of its views (the line handed over under HKCU "SOFTWARE\NUV\NUVGPRS\Line"
// and named on its command line with /RegLine), its emergency-call view,
// and the other companion programs. Every program starts with an argument
// vector: no shell reads any word of it.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/CompanionPrograms.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/network/controller/ControllerTexts.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/controller/LaunchCommands.h"
#include "platform/core/Errors.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kPhoneManagerNameId = 2003;
constexpr std::uint32_t kExplorerViewNameId = 2014;
// Indexed by a program's row and handed to PrepareMobile. RunCompanion does not check the index,
// so a program added to the table needs an entry here, unless it skips PrepareMobile as the
// explorer view does.
constexpr std::uint32_t kCompanionSpeeds[] = {0, 19200, 19200, 0};

// A mobile is refused only when both fields match in full, letter case aside.
struct RefusedMobile {
  std::string_view manufacturer;
  std::string_view model;
};
// Mobiles the phone manager cannot serve.
constexpr std::array<RefusedMobile, 3> kRefusedMobiles{{
    {"Nokia", "Nokia 6680"},
    {"Nokia", "Nokia N70"},
    {"SAMSUNG ELECTRONICS CORPORATION", "129"},
}};

// Finds a program by the id of its display name, which serves as its identity in these methods.
// Null means no row carries it; RunCompanion then falls back to row 0.
const CompanionProgram* RowOfName(std::uint32_t nameId) {
  for (const CompanionProgram& program : kCompanionPrograms) {
    if (program.nameId == nameId) return &program;
  }
  return nullptr;
}

}  // namespace

// Whatever is not listed passes, empty and unknown names included. "nokia" with "NOKIA N70" is
// refused, while "Nokia" with plain "N70" passes, since the model must match as a whole.
bool CGPRSUI::IsMobileCompliant(std::string_view manufacturer, std::string_view model) {
  for (const RefusedMobile& refused : kRefusedMobiles) {
    if (plat::AnsiCompareNoCase(manufacturer, refused.manufacturer) == 0 &&
        plat::AnsiCompareNoCase(model, refused.model) == 0) {
      return false;
    }
  }
  return true;
}

// True means the user has been told and the caller must stop. The maker and model judged are those
// held in the settings.
bool CGPRSUI::RefuseUnsupportedMobile() {
  if (IsMobileCompliant(app_.Settings().manufacturer, app_.Settings().model)) return false;
  (void)MessageBoxStr(DialogParent(), LoadAppText(launchtext::kNotCompliant), plat::ui::MB_ICONERROR);
  return true;
}

// Clears the way in a fixed order: running companions are closed with the user's consent, then the
// connection, then the mobile is prepared, and only then does RunDravinsel start the program. A
// refusal on the way ends it, and companions closed by then stay closed.
void CGPRSUI::RunApplication(std::uint32_t viewCode) {
  if (RefuseUnsupportedMobile()) return;
  for (const CompanionProgram& program : kCompanionPrograms) {
    const plat::WindowHandle window = plat::FindWindow(program.windowClass);
    if (!window) continue;
    if (program.nameId == kPhoneManagerNameId) {
      // Already running: it comes to the front and keeps its own view.
      RaiseCompanion(window);
      return;
    }
    const std::string name = LoadAppText(program.nameId);
    if (MessageBoxStr(DialogParent(), plat::Format(LoadAppText(ctrltext::kCompanionActive), name),
                      plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) != plat::ui::IDYES) {
      return;
    }
    if (!CloseCompanion(window, program.windowClass, name)) return;
  }
  LogTrace(log_, 'L', 1, "WiFi : Call CloseConnection (%s:%d)", "GPRSUILaunch.cpp", __LINE__);
  if (CloseConnection() == 0) return;
  // The question comes up only when PrepareMobile fails; Yes starts the program all the same.
  if (PrepareMobile(kCompanionSpeeds[0], true, nullptr) ||
      MessageBoxStr(DialogParent(), LoadAppText(launchtext::kNotSetUp), plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) ==
          plat::ui::IDYES) {
    RunDravinsel(viewCode);
  }
}

// Writes the current line to the registry for the phone manager, so it must succeed before the
// program is started. On failure it has already logged and beeped, and the caller just gives up.
// RunEmergencyCall uses it too, though the log lines name only RunDravinsel.
bool CGPRSUI::HandOverLine() {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kLineKeyPath);
  if (!key) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, key.error(), "CGPRSUI::RunDravinsel", "RegCreateKeyEx");
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return false;
  }
  app_.SetSettingsChanged();
  // Set before the write below, so that the line is handed over with this title in place.
  app_.GetLine().SetTitle(CNUVGPRSApp::kInstanceName);
  if (const plat::ErrorCode rc = app_.GetLine() >> key.handle(); rc != plat::err::Success) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CGPRSUI::RunDravinsel", "CNUVLine::operator >> (HKEY)");
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

bool CGPRSUI::LaunchCommand(const std::string& command, const std::vector<std::string>& arguments,
                            std::uint32_t nameId) {
  if (plat::LaunchProgram(command, arguments)) return true;
  // Read at once, before loading the texts or showing the box can overwrite it.
  const std::uint32_t error = plat::LastError();
  (void)app_.ShowError(plat::Format(LoadAppText(launchtext::kLaunchError), LoadAppText(nameId)), error,
                       plat::ui::MB_ICONEXCLAMATION);
  return false;
}

void CGPRSUI::RunDravinsel(std::uint32_t viewCode) {
  // Checked here as well, because RunCompanion comes here for row 0 without the check that
  // RunApplication makes.
  if (RefuseUnsupportedMobile()) return;
  const PhoneManagerView view = DecodeViewCode(viewCode);
  // A view code that is not one of the phone manager's is taken as a row of the companion table.
  const std::string command =
      view.phoneManager ? app_.GetPhoneSuiteCommand() : app_.GetCompanionCommand(static_cast<int>(viewCode));
  LogTraceRes(log_, 'T', 1, launchtext::kRunningModule, command);
  if (command.empty()) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  if (!HandOverLine()) return;
  const std::vector<std::string> arguments = PhoneManagerArguments(view);
  LogTraceRes(log_, 'T', 1, launchtext::kRunningModule, command + " " + ArgumentsText(arguments));
  // Needed only for the error text. The size test keeps the table index in range; a code past the
  // end is reported under the phone manager's name.
  const std::uint32_t nameId = view.phoneManager || viewCode >= kCompanionPrograms.size()
                                   ? kPhoneManagerNameId
                                   : kCompanionPrograms[viewCode].nameId;
  if (!LaunchCommand(command, arguments, nameId)) plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
}

// Unlike RunApplication, this neither consults the list of refused mobiles nor prepares the
// mobile. Companions are closed first, the connection after them.
void CGPRSUI::RunEmergencyCall() {
  SetState(kStateBusy);
  if (!CloseCompanions(0)) {
    SetState(kStateIdle);
    return;
  }
  LogTrace(log_, 'L', 1, "WiFi : Call CloseConnection (%s:%d)", "GPRSUILaunch.cpp", __LINE__);
  if (CloseConnection() == 0) return;
  SetState(kStateBusy);
  const std::string command = app_.GetPhoneSuiteCommand();
  LogTraceRes(log_, 'T', 1, launchtext::kRunningModule, command);
  if (command.empty()) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  } else if (HandOverLine()) {
    const std::vector<std::string> arguments = EmergencyCallArguments();
    LogTraceRes(log_, 'T', 1, launchtext::kRunningModule, command + " " + ArgumentsText(arguments));
    if (!LaunchCommand(command, arguments, kPhoneManagerNameId)) plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  }
  // Reached after a launch, an empty command or a failed hand-over alike, so none of these leaves
  // the controller busy.
  SetState(kStateIdle);
}

void CGPRSUI::RunCompanion(std::uint32_t nameId) {
  const CompanionProgram* target = RowOfName(nameId);
  if (target == nullptr) target = &kCompanionPrograms[0];
  const std::string targetName = LoadAppText(target->nameId);
  LogTraceRes(log_, 'T', 1, launchtext::kRunningApplication, targetName);
  for (const CompanionProgram& program : kCompanionPrograms) {
    const plat::WindowHandle window = plat::FindWindow(program.windowClass);
    if (!window) continue;
    if (program.nameId == target->nameId) {
      RaiseCompanion(window);
      LogTraceRes(log_, 'L', 1, launchtext::kAlreadyRunning);
      return;
    }
    const std::string name = LoadAppText(program.nameId);
    // Both the user's consent and a successful close are needed for each other program that runs;
    // otherwise the target is not started.
    if (!AskToCloseCompanion(name) || !CloseCompanion(window, program.windowClass, name)) return;
  }
  LogTrace(log_, 'L', 1, "WiFi : Call CloseConnection (%s:%d)", "GPRSUILaunch.cpp", __LINE__);
  if (CloseConnection() == 0) return;
  // The explorer view starts without a prepared mobile, and testing for it first also keeps its
  // row from being used as an index into kCompanionSpeeds.
  if (target->nameId != kExplorerViewNameId &&
      !PrepareMobile(kCompanionSpeeds[static_cast<std::size_t>(target->row)], true, nullptr) &&
      MessageBoxStr(DialogParent(), LoadAppText(launchtext::kNotSetUp), plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) !=
          plat::ui::IDYES) {
    return;
  }
  // Row 0 goes through RunDravinsel so that the line is handed over; the other rows start without
  // it.
  if (target->row == 0) {
    RunDravinsel(0);
    return;
  }
  if (target->row == kExplorerViewRow) {
    StartCompanionProcess(kExplorerViewRow);
    return;
  }
  const std::string command = app_.GetCompanionCommand(target->row);
  LogTraceRes(log_, 'T', 1, launchtext::kRunningModule, command);
  if (command.empty()) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    return;
  }
  (void)LaunchCommand(command, {}, target->nameId);
}

// Unlike LaunchCommand, this ends quietly: an empty command, one that cannot be split or a failed
// start brings no message box.
void CGPRSUI::StartCompanionProcess(int row) {
  const std::string command = app_.GetCompanionCommand(row);
  if (command.empty()) return;
  LogTraceRes(log_, 'T', 1, launchtext::kRunningModule, command);
  // The row's command is a program and its words, as a command line.
  std::string program;
  std::vector<std::string> arguments;
  if (!SplitProgramAndWords(command, program, arguments)) return;
  (void)plat::LaunchProgram(program, arguments);
}

}  // namespace nuvgprs
