#pragma once
// CGPRSUI: the connection manager's controller, one per main window. It
// carries the tray icon, the state the windows follow (0 idle, 2 a wireless
// link is up, 16 busy), the background status poller, the stack of windows
// it has open, and the TAPI line some modems need held. Its flows check and
// prepare the recorded mobile (GPRSUIMobile.cpp), send a profile's
// supplementary init commands (GPRSUIInitCommands.cpp) and close the open
// connection (GPRSUIClose.cpp).
//
//   CGPRSUI controller(app, &mainWindow, tip);
//   std::unique_ptr<CDeviceConnection> device;
//   std::uint32_t speed = 0;
//   if (controller.PrepareMobile(speed, true, &device)) ...use device->channel()...
//
// Port use follows one order everywhere: suspend the poller and wait for its
// reading (at most 20000 ms, the thread's messages handled meanwhile), open
// the line under the suite's port lock, identify, work, close, resume the
// poller - on every way out.
//
// State: every flow sets 16 at its start and 0 (or 2) on every way out; each
// change tells the observers of the application's list (DeviceLayerServices)
// in the order they were added.
//
// Threads: the user-interface thread only. The poller runs its own thread
// and is reached only through its locked operations.
#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/application/TrayIcon.h"
#include "connect/device/NUVLine.h"
#include "connect/device/UISubject.h"
#include "connect/network/controller/AddWizardRunner.h"
#include "connect/network/controller/CommandHooks.h"
#include "connect/network/controller/MobileDescription.h"
#include "platform/messages/MessageTypes.h"
#include "platform/ui/UiTypes.h"

namespace plat::ui {
class Menu;
class TrayIcon;
class Window;
}  // namespace plat::ui

namespace nuvgprs {

class CBackGSMInfo;
class CChildView;
class CDeviceConnection;
class CDialStatusDlg;
class IConnectionStatsWindow;
class IConnectionsWindow;
class IProfileWizardRuns;
struct CONNPROFILE;
union RasEntryBuffer;
class CGSMInfo_Generic;
class CIconMenu;
class COwnerDrawMenu;
class CLogClient;
class CNUVGPRSApp;
class CTAPIApp;
class CTAPIModemChannel;
class IPortChannel;
class IWiFiFlow;

class CGPRSUI : public CTrayIcon, public CUISubject {
 public:
  static constexpr int kStateIdle = 0;
  static constexpr int kStateConnected = 2;
  static constexpr int kStateBusy = 16;
  static constexpr std::uint32_t kTrayIconId = 101;
  static constexpr std::uint32_t kTrayIconResource = 129;
  static constexpr plat::MessageId kPollerMessage = 0x7E8;
  static constexpr std::uint32_t kPollerPeriodMs = 30000;
  // The init string's length on the Windows 2000 rule.
  static constexpr std::size_t kShortInitStringChars = 40;

  CGPRSUI(CNUVGPRSApp& app, plat::ui::Window* owner, const char* tip, bool smallIcon = true);
  // For tests: the notification area to use (null: none).
  CGPRSUI(CNUVGPRSApp& app, std::unique_ptr<plat::ui::TrayIcon> area, plat::ui::Window* owner, const char* tip,
          bool smallIcon = true);
  ~CGPRSUI() override;

  // ---- state and observers ----
  // Every change also brings the icon's tip up to date: the desktops of
  // Linux tell no mouse move over a tray icon.
  void SetState(int state);
  [[nodiscard]] int GetState() override { return state_.load(); }
  // The same from any thread (the status poller asks).
  [[nodiscard]] int StateValue() const { return state_.load(); }

  // ---- dialog stack ----
  void PushDialog(plat::ui::Window* window) { dialogs_.push_back(window); }
  void PopDialog();
  [[nodiscard]] const std::vector<plat::ui::Window*>& DialogStack() const { return dialogs_; }
  void BringDialogToFront();

  // ---- background poller ----
  virtual void TerminateBackGSM();
  virtual int SuspendBackGSM();
  virtual void ReleaseBackGSM();
  virtual void SetBackGSMFreq(std::uint32_t ms);
  virtual void ReadBackGSMNow();
  virtual void StartBackGSM();
  [[nodiscard]] CBackGSMInfo* poller() const { return poller_.get(); }
  // Where the poller posts its readings (by default the owner's handle).
  void SetPollerTarget(plat::WindowHandle target) { pollerTarget_ = target; }

  // ---- TAPI line held for the models that need it ----
  void OpenTapiModemLine(const CNUVLine& line);
  [[nodiscard]] CTAPIModemChannel* heldTapiLine() const { return tapiLine_.get(); }
  [[nodiscard]] CTAPIApp* heldTapiApp() const { return tapiApp_.get(); }

  // ---- small commands ----
  void ShowAbout();
  // Marks one item of each skin pair (2 custom, 1 default, 0 Windows) and
  // greys all six while a connection of the suite is open.
  void UpdateSkinMenu(plat::ui::Menu& menu, int skinChoice);

  // ---- the mobile (GPRSUIMobile.cpp) ----
  // 1 the recorded mobile answered and is ready; 0 no device, no port or no
  // answer; -1 another mobile answers. The connection is handed over with 1;
  // the poller then stays suspended until the caller, done with the port,
  // releases it (ReleaseBackGSM). Otherwise it is resumed here.
  int OpenAndCheckMobile(std::uint32_t& speed, std::unique_ptr<CDeviceConnection>* connection);
  bool PrepareMobile(std::uint32_t speed, bool showWaitWindow, std::unique_ptr<CDeviceConnection>* connection);
  bool InitMobile(std::uint32_t speed, bool showWaitWindow, std::unique_ptr<CDeviceConnection>* connection);
  // A COM line records the speed a successful check left the phone at.
  void RecordCheckedSpeed(std::uint32_t speed);
  bool DetectMobile(CMobileDescription* mobile, CMobileInfo* wireless);
  // The detection a profile import needs: the device found becomes the
  // current one and is saved; 1006 or 1007 tells the user. True when found.
  bool DetectAndRecordMobile();
  // The detection command's work (DetectPhone) without its refusal while
  // the line is in use; `tell` adds 1006 / 1007 (the first start says
  // nothing of them).
  void DetectAndImport(bool tell);
  // What follows an operator import that found nothing for the mobile:
  // "SkipDetectUserMsg" of "Settings" is 0 for the new-connection wizard at
  // once, 2 for nothing (the user said No for good), any other value (1 by
  // default) for dialog 217, whose answer and "Do not ask again" are stored
  // (Yes: 0 ticked, else 1; No: 2 ticked, else unchanged). True when the
  // wizard is to run.
  static constexpr std::int32_t kOperatorWizardAtOnce = 0;
  static constexpr std::int32_t kOperatorAsk = 1;
  static constexpr std::int32_t kOperatorNeverAsk = 2;
  bool WantsManualProfile();
  // False when the SIM stays locked (the user cancelled the code, or it is blocked).
  bool CheckSim(CGSMInfo_Generic& gsm, const CNUVLine& line);
  bool CheckSimUsable(CGSMInfo_Generic& gsm, const CNUVLine& line);
  int ApplyRadioState(CGSMInfo_Generic& gsm, bool on);
  void SetAddWizardRunner(AddWizardRunner runner) { addWizard_ = std::move(runner); }

  // ---- init commands (GPRSUIInitCommands.cpp) ----
  // `initString` none: the model cannot chain commands.
  std::uint32_t SendInitCommands(IPortChannel* transport, std::string_view commands, std::string* initString);
  // Whether the Windows 2000 rule (an init string of 40 characters at most)
  // applies to the string being built; by default the application's system.
  void SetShortInitString(bool on) { shortInitString_ = on; }

  // ---- closing (GPRSUIClose.cpp) ----
  int CloseConnection();
  void SetWiFiFlow(IWiFiFlow* flow) { wifiFlow_ = flow; }
  // The wireless flow's supervision timer (0 when no wireless link is
  // watched); the status poller asks it from its thread.
  [[nodiscard]] std::uint32_t WiFiSupervisionTimer() const;
  // The application's wireless link state (the flow sets it).
  void SetWiFiConnected(bool connected, std::string_view profileName = {});
  [[nodiscard]] bool IsWiFiConnected() const { return wifiConnected_; }
  // The profile of the wireless link that is up (empty when none).
  [[nodiscard]] const std::string& WiFiProfileName() const { return wifiProfileName_; }
  // The profiles whose connected mark was cleared, in order (the list view's).
  [[nodiscard]] const std::vector<std::string>& ClearedConnectedMarks() const { return clearedMarks_; }

  // ---- connecting (GPRSUIConnect.cpp) ----
  // Opens the profile at `index`: > 0 connected (the wireless flow's own
  // result, or 1 after a dial); 0 the user took the profile's fallback; -1
  // failed, refused or given up (nothing open); -2 the dial reported an
  // error; -3 no dial-up profile and no mobile found either. Whatever path
  // reached the dial-up attempts ends with the modem's own init string put
  // back, the status window gone and the state idle.
  int Connect(int index);
  void SetStatsWindow(IConnectionStatsWindow* window) { statsWindow_ = window; }
  void SetConnectionsWindow(IConnectionsWindow* window) { connectionsWindow_ = window; }
  void SetProfileWizard(IProfileWizardRuns* wizard) { profileWizard_ = wizard; }
  // Non-zero while the wireless flow runs a profile's fallback.
  void SetWiFiFallbackContext(std::uint32_t value) { wifiFallbackContext_ = value; }

  // ---- companion programs (GPRSUICompanions.cpp) ----
  // Each running companion program, in the table's order, closed after the
  // user agreed: FALSE at the first the user keeps or that stays open (the
  // state set idle then when `setIdleOnRefusal`).
  bool CloseCompanions(int setIdleOnRefusal);
  // WM_CLOSE until the program's window is gone: TRUE then; FALSE when the
  // window is no window or the user gave up waiting.
  bool CloseCompanion(plat::WindowHandle window, std::string_view windowClass, const std::string& programName);
  // Each running companion program offered for closing (No goes on with the
  // next), then the open connection closed.
  void CloseAll();
  // The name text id of the first running companion program in the table's
  // order; 0 when none runs.
  [[nodiscard]] static std::uint32_t FindRunningCompanion();

  // ---- the phone manager and the companion programs (GPRSUILaunch.cpp) ----
  // FALSE for a mobile the phone manager cannot serve (manufacturer and
  // model compared without regard to case).
  [[nodiscard]] static bool IsMobileCompliant(std::string_view manufacturer, std::string_view model);
  // The phone manager on the view a code names (LaunchCommands.h), after
  // the other companion programs and the open connection were closed and
  // the mobile prepared; a running phone manager keeps its own view.
  void RunApplication(std::uint32_t viewCode);
  // The start itself: the line handed over, the program started.
  void RunDravinsel(std::uint32_t viewCode);
  void RunEmergencyCall();
  // Any companion program by its name text id (the phone manager for an
  // unknown one).
  void RunCompanion(std::uint32_t nameId);
  void StartCompanionProcess(int row);

  // ---- application shortcuts (GPRSUIShortCuts.cpp) ----
  // Runs a copy: a new profile choice made on the way is never saved.
  void RunShortCut(SHORTCUTINFO shortcut);
  void RunShortCut(int index);
  // Dialog 187: -1 no connection, -2 the default profile, else a profile
  // index; -3 when it ended otherwise than with OK.
  int ChooseConnection(std::string_view profileName, std::string_view shortcutName);

  // ---- device commands (GPRSUIDeviceCommands.cpp) ----
  void SelectOperator();
  void SetRadio(bool on);
  // The band (4 GSM900-DCS1800, 5 GSM900-PCS1900), recorded once the card
  // answered OK.
  void SetBandMode(int mode);

  // ---- the tray icon's menus (GPRSUIMenus.cpp) ----
  static constexpr plat::MessageId kComeForwardMessage = plat::WM_USER + 3;
  // The icon's mouse: the tip (at most once a second), the single-click
  // menu once the double-click time passed, the window on a double click,
  // the context menu on the right button; nothing while busy.
  int OnTrayNotification(plat::LParam mouseMessage) override;
  void TrayClickTimerProc();
  void ShowTrayMenu();
  // The frame's WM_USER + 2: the single-click menu with the context menu
  // as its "Properties" popup; the dispatcher's answer.
  int ShowPropertiesMenu();
  // The menus as they are shown (built for one showing).
  [[nodiscard]] std::unique_ptr<CIconMenu> BuildTrayMenu();
  [[nodiscard]] std::unique_ptr<CIconMenu> BuildContextMenu();
  [[nodiscard]] std::unique_ptr<CIconMenu> BuildPropertiesMenu();
  // Checks, greyed and removed items and texts of any menu holding the ids.
  void UpdateMenuStates(plat::ui::Menu& menu);
  // Mode 0: shortcuts and profiles inserted at `position`; 0x2000 / 0x4000
  // modify / delete profile, 0x8000 / 0xA000 modify / delete shortcut,
  // 0xC000 the default connection: `submenu` filled and put at `position`.
  // Any icon menu: the tray's (CIconMenu) and the skinned window's (CSkinPopupMenu).
  void UpdateDynamicMenus(COwnerDrawMenu& menu, std::unique_ptr<COwnerDrawMenu> submenu, int position, unsigned mode,
                          bool filter);
  void AddShortCutItems(COwnerDrawMenu& menu, COwnerDrawMenu* submenu, int position, int& count, unsigned mode,
                        bool filter);
  // "Active connection : "name" (device)", "Running application : ...", or empty.
  [[nodiscard]] std::string GetActiveText();
  // The icon's tip: GetActiveText, or "Access to mobile features".
  void RefreshTip();
  // How menu texts are measured (tests give a fixed measure).
  void SetMenuTextMeasure(std::function<plat::ui::Size(std::string_view)> measure) { menuMeasure_ = std::move(measure); }
  [[nodiscard]] bool ClickTimerRunning() const { return clickTimer_ != 0; }

  [[nodiscard]] CNUVGPRSApp& app() const { return app_; }
  [[nodiscard]] CLogClient* log() const { return log_; }

  // ---- command dispatcher (GPRSUICommands.cpp) ----
  // 1 for a command it knows (whatever the action's outcome; the settings
  // are saved after it), 0 for any other id (nothing saved). Profile and
  // shortcut commands carry the index above their base; an index beyond
  // the list, or beyond kMaxCommandProfiles / kMaxCommandShortCuts, is no
  // command.
  static constexpr int kMaxCommandProfiles = 400;
  static constexpr int kMaxCommandShortCuts = 500;
  int OnCmde(unsigned id);
  // Connects profile `index` and then, by the result, its fallback: after
  // 0 the profile its fallback name names (unless that one falls back on
  // itself); after -2 the one the fallback question chooses, for a
  // packet-data profile with a fallback name, and with `wirelessFallback`
  // for a wireless profile too. The profiles are found again by name after
  // each flow, which may have re-sorted the list. The first result.
  int ConnectWithFallback(int index, bool wirelessFallback = false);
  void DeleteProfile(int index);
  void ModifyProfile(int index);
  void ModifyShortCut(int index);
  void DeleteShortCut(int index);
  [[nodiscard]] bool IsCommandInProgress() const { return commandInProgress_; }
  void SetCommandInProgress(bool on) { commandInProgress_ = on; }
  // The connections list the commands refresh (the classic frame's), or none.
  void SetListView(CChildView* view) { listView_ = view; }
  [[nodiscard]] CChildView* ListView() const { return listView_; }
  [[nodiscard]] ControllerCommandHooks& CommandHooks() { return hooks_; }
  [[nodiscard]] IConnectionStatsWindow* StatsWindow() const { return statsWindow_; }
  // Whether the skinned main window is in use (its shortcut buttons follow
  // the shortcut commands).
  void SetSkinnedWindowInUse(bool on) { skinnedWindow_ = on; }

 protected:
 private:
  void Construct();
  [[nodiscard]] plat::ui::Window* DialogParent() const;
  // Creates the poller for `line` when there is none (port, suspended, speed).
  void EnsurePoller(const CNUVLine& line, std::uint32_t port, std::uint32_t dteSpeed, std::string_view manufacturer,
                    std::string_view model);
  void ResumeAndRead();
  void ShowStartUpMessage();
  // The phone refused the code just entered: message 327 with the attempts
  // left for the code it asks now.
  void ShowRefusedCode(CGSMInfo_Generic& gsm, int asked, int state);
  // The last SIM check left the SIM locked (the user gave no code, or it is
  // blocked): the connection that follows dials nothing.
  bool simLeftLocked_ = false;
  void ClearConnectedMark(const std::string& name);
  // OpenAndCheckMobile's work on the opened line: 1, 0 or -1.
  int CheckOpenedMobile(std::uint32_t& speed, CDeviceConnection& device);
  // The detection's identification and description of the mobile on `channel`.
  bool DescribeDetectedMobile(IPortChannel* channel, const CNUVLine& line, CMobileDescription& mobile);

  // Connect's pieces: the dial-up attempts (kAttemptEnd, or kAttemptRestart
  // after the modem was declared on the phone's port), the mobile's set-up
  // for one dial, and a new SIM.
  static constexpr int kAttemptEnd = 0;
  static constexpr int kAttemptRestart = 1;
  struct ConnectOutcome {
    bool connected = false;
    int fallbackChosen = 0;
    bool dialErrorShown = false;
  };
  struct SetUpResult {
    std::string initString;
    std::uint32_t contextId = 1;
    std::uint32_t dialDelayMs = 0;
    std::string portText;
    bool stop = false;
    int fallbackChosen = 0;
  };
  bool HasDialUpProfile();
  // Asks a running companion's program to restore and raise its window.
  static void RaiseCompanion(plat::WindowHandle window);
  bool AskToCloseCompanion(const std::string& programName);
  int DialAttempts(CONNPROFILE& profile, int& index, const std::string& name, const std::string& operatorCode,
                   const std::string& recordedManufacturer, const std::string& recordedModel, CDialStatusDlg& status,
                   std::unique_ptr<CDeviceConnection>& device, ConnectOutcome& outcome);
  SetUpResult SetUpMobile(const CONNPROFILE& profile, int index, const std::string& operatorCode,
                          const std::string& recordedManufacturer, const std::string& recordedModel,
                          const RasEntryBuffer& entry, std::unique_ptr<CDeviceConnection>& device);
  void NewSim(const std::string& imsi);
  // Whether the mobile on the handed-over connection answers the context
  // test, recorded when it does (a description that never asked it reads as
  // "no packet data").
  bool AnswersPacketData(CDeviceConnection* device);
  // The launcher's and the shortcut runner's pieces.
  bool RefuseUnsupportedMobile();
  bool HandOverLine();
  bool LaunchCommand(const std::string& command, const std::vector<std::string>& arguments, std::uint32_t nameId);
  int ChooseDefaultConnection(std::string_view shortcutName);
  void MakeDefaultConnection(int index);
  bool PrepareShortCutConnection(SHORTCUTINFO& shortcut, const std::string& shortcutName);
  void StartShortCutProgram(const SHORTCUTINFO& shortcut);
  // Suspends the poller, opens and identifies the recorded mobile, runs
  // `work` on it (not when it would not open), resumes the poller, idle.
  void WithRecordedMobile(const std::function<void(CGSMInfo_Generic& gsm)>& work);
  // The menus' pieces.
  void SortForMenus();
  void StartClickTimer();
  void KillClickTimer();
  void AddProfileAndShortCutPopups(CIconMenu& menu);
  int TrackAndDispatch(CIconMenu& menu, bool centreWhenUnknown);
  [[nodiscard]] QImage ShortCutMenuIcon(const SHORTCUTINFO& shortcut) const;
  std::function<plat::ui::Size(std::string_view)> menuMeasure_;
  plat::WindowHandle clickTimerWindow_{};
  std::uintptr_t clickTimer_ = 0;

  CNUVGPRSApp& app_;
  plat::ui::Window* owner_;
  CLogClient* log_;
  std::unique_ptr<CBackGSMInfo> poller_;
  plat::WindowHandle pollerTarget_{};
  bool commandInProgress_ = false;
  std::uint32_t lastTipRefresh_ = 0;
  std::vector<plat::ui::Window*> dialogs_;
  std::unique_ptr<CTAPIApp> tapiApp_;
  std::unique_ptr<CTAPIModemChannel> tapiLine_;
  std::atomic<int> state_{kStateIdle};
  AddWizardRunner addWizard_;
  std::atomic<IWiFiFlow*> wifiFlow_{nullptr};
  bool wifiConnected_ = false;
  std::string wifiProfileName_;
  std::vector<std::string> clearedMarks_;
  bool shortInitString_ = false;
  CChildView* listView_ = nullptr;
  ControllerCommandHooks hooks_;
  bool skinnedWindow_ = false;
  // The dispatcher's flows (GPRSUICommands.cpp).
  bool DispatchFixed(unsigned id);
  bool DispatchDynamic(unsigned id);
  void NewConnection();
  void DetectPhone();
  void StartDiagnostic();
  void ShowHelp();
  void NewShortCut();
  [[nodiscard]] bool RefuseWhileLineInUse();
  void RefreshListView(int modeToLeave);
  IConnectionStatsWindow* statsWindow_ = nullptr;
  IConnectionsWindow* connectionsWindow_ = nullptr;
  IProfileWizardRuns* profileWizard_ = nullptr;
  std::uint32_t wifiFallbackContext_ = 0;
};

}  // namespace nuvgprs
