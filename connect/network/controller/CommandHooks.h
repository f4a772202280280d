#pragma once
// What the command dispatcher (CGPRSUI::OnCmde) asks of the flows and
// windows other parts of the controller own: the connection flow, the
// shortcut runner, the profile wizard, the shortcut dialog, the
// connections log, the device commands (the statistics window is the
// controller's, SetStatsWindow). Each is a function
// (or an interface) the program fills in when it builds the controller, or
// a test in place of the real flow. An empty connection, shortcut runner,
// device command, emergency call or close-all runs the controller's own
// flow; the other empty ones make their command do nothing (traced), so the
// dispatcher's own frame - the flag, the save, the answer - holds for
// every command.
//
// UI thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "connect/app/records/ProfileRecord.h"

namespace nuvgprs {

// The profile wizard for a new profile or one to modify: the record is the
// wizard's start and, after Finish (12325), its result. `excludeIndex`: the
// profile being modified, which the wizard's duplicate-name test skips
// (the stored record keeps its name while the wizard runs).
struct ProfileWizardRequest {
  CONNPROFILE* profile = nullptr;
  bool modify = false;
  int excludeIndex = -1;
  bool exportChosen = false;
};

// The shortcut dialog (143) on a record: OK (1) or Cancel (2); the
// duplicate-name test skips `excludeIndex`.
struct ShortCutDialogRequest {
  SHORTCUTINFO* shortcut = nullptr;
  int excludeIndex = -1;
  bool exportChosen = false;
};

struct ControllerCommandHooks {
  static constexpr int kWizardFinish = 12325;
  // In place of the connection state machine (CGPRSUI::Connect) when set:
  // its result (0, -2 ...) on profile i.
  std::function<int(int profileIndex)> connect;
  // A copy of a shortcut, run.
  std::function<void(const SHORTCUTINFO& shortcut)> runShortCut;
  std::function<int(ProfileWizardRequest& request)> profileWizard;
  std::function<int(ShortCutDialogRequest& request)> shortCutDialog;
  std::function<void()> connectionsLog;
  std::function<void(int bandMode)> setBandMode;
  std::function<void()> selectOperator;
  std::function<void(bool on)> setRadio;
  std::function<void()> emergencyCall;
  // Every companion program, then the open connection, closed.
  std::function<void()> closeAll;
  // A wireless LAN board the detection found, by its adapter's name.
  std::function<void(const std::string& model)> wirelessBoardDetection;
  // In place of the phone manager's start on a view (CGPRSUI::RunApplication).
  std::function<void(std::uint32_t viewCode)> runApplication;
  // The skinned main window's shortcut buttons, refreshed.
  std::function<void()> refreshSkinnedShortcuts;
  // Whether a companion program holds the line (its window exists).
  std::function<bool()> companionRunning;
};

}  // namespace nuvgprs
