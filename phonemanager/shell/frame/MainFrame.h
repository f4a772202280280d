#pragma once
// CMainFrame: the phone manager's one top-level window, of the window class
// "NUV_DRAVINSEL" so that the connection manager, the uninstaller and a
// second start of the program find it. It holds the menu bar (main menu
// 128), the toolbar, the status bar (CMainStatusBar), the tab view with its
// information view (CTabView, CInfoView) and, after new messages with the
// tray reaction, the tray icon (CTrayIcon).
//
// It is the real owner of the interfaces the layers below wait on: the
// dialogs' MainFrameServices, the device objects' IMainFrame (the window
// their poll and ring threads post to, the code and operator dialogs), the
// synchronisation manager's ISyncShell, and the document's IDocumentPrompts.
//
// Private messages: WM_USER + 1000 from the poll thread (lParam 0: a reading
// begins; else the cookie of the poll object that read), WM_USER + 1001 from
// the tray icon, WM_USER + 1002 from the ring thread. Results are taken only
// from the document's own poll object (its cookie); a message from another
// updates the bar from the previous snapshot and nothing else.
//
// Placement: section "MainFrame" of the application key (flags, showCmd,
// MinX, MinY, MaxX, MaxY, NormalLeft, NormalTop, NormalRight, NormalBottom),
// saved at close (not in emergency mode) and restored at start-up; the
// toolbar's state goes under "Toolbar" (Visible).
//
// Threads: main thread only, except IsCallWindowOpen and IsEmergencyView,
// which the device threads read (atomics).
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <filesystem>
#include <vector>
#include <memory>
#include <string>
#include <string_view>

#include "phonemanager/access/device/CallWindows.h"
#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/data/document/DocumentPrompts.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/frame/MainStatusBar.h"
#include "phonemanager/shell/frame/TabView.h"
#include "phonemanager/sync/SyncShell.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/messages/MessageComposer.h"
#include "phonemanager/ui/messages/MessageEdit.h"
#include "platform/sound/MidiOut.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

class QDockWidget;
class QToolBar;

namespace dravinsel {

class CFrameExchange;
class CFrameMessageHost;
class CMessageList;
class CPhonePanel;
class CPhoneDevice;
class CTrayIcon;
class FrameApp;

namespace framemsg {
inline constexpr plat::MessageId kGSMInfo = plat::WM_USER + 1000;
inline constexpr plat::MessageId kTrayNotify = plat::WM_USER + 1001;
inline constexpr plat::MessageId kRing = plat::WM_USER + 1002;
}  // namespace framemsg

// String ids of the frame's texts (frame.strings).
namespace frametext {
inline constexpr std::uint32_t kAppTitle = 57344;
inline constexpr std::uint32_t kReady = 57345;
inline constexpr std::uint32_t kToolbar = 276;
inline constexpr std::uint32_t kBackgroundReading = 278;
inline constexpr std::uint32_t kNewMessagesQuestion = 279;
inline constexpr std::uint32_t kNewMessages = 280;
inline constexpr std::uint32_t kMemoryExhausted = 1100;
inline constexpr std::uint32_t kEnableUserManagement = 275;
inline constexpr std::uint32_t kSaveDone = 410;
inline constexpr std::uint32_t kSaveFailed = 411;
inline constexpr std::uint32_t kRestoreBackupOf = 412;
inline constexpr std::uint32_t kRestorePlain = 413;
inline constexpr std::uint32_t kOverwriteBackupOf = 420;
inline constexpr std::uint32_t kHelpFailed = 1000;
inline constexpr std::uint32_t kSupportMailSubject = 64101;
inline constexpr std::uint32_t kMailUnavailable = 64102;
inline constexpr std::uint32_t kSupportMailContents = 64103;
inline constexpr std::uint32_t kPhoneStillRead = 64104;
inline constexpr std::uint32_t kCloseForDiagnostic = 64105;
inline constexpr std::uint32_t kRecordMigration = 17101;
}  // namespace frametext

// Commands the frame carries out itself or forwards to the shown list.
namespace framecmd {
inline constexpr unsigned kNewNumber = 32785;
inline constexpr unsigned kNewContact = 32792;
inline constexpr unsigned kNewMms = 32900;
inline constexpr unsigned kSendMms = 32901;
inline constexpr unsigned kBackup = 32852;
inline constexpr unsigned kRestore = 32851;
inline constexpr unsigned kSynchronizeNow = 32783;
inline constexpr unsigned kImport = 32935;
inline constexpr unsigned kFileImport = 57601;
inline constexpr unsigned kPaste = 57637;
inline constexpr unsigned kUserManagement = 32811;
inline constexpr unsigned kProfiles = 32815;
inline constexpr unsigned kCallNumber = 32849;
inline constexpr unsigned kCallButton = 32899;
inline constexpr unsigned kOperator = 32896;
inline constexpr unsigned kHelp = 32874;
inline constexpr unsigned kDiagnostic = 32886;
inline constexpr unsigned kEmergencyCall = 32895;
inline constexpr unsigned kChangeCodeBase = 40000;
inline constexpr unsigned kLockCodeBase = 45000;
inline constexpr unsigned kLockCodeLast = 45010;
inline constexpr unsigned kTelephonyOptions = 32934;
inline constexpr unsigned kViewNumbers = 17026;
inline constexpr unsigned kViewContacts = 17027;
inline constexpr unsigned kViewMixed = 17028;
// Toolbar buttons with a menu of their own.
inline constexpr unsigned kNewButton = 32833;
inline constexpr unsigned kNumbersButton = 32782;
inline constexpr unsigned kUsersButton = 32780;
inline constexpr unsigned kMessagesButton = 32816;
inline constexpr unsigned kHiddenButton = 32894;
inline constexpr unsigned kEventsButton = 32919;
inline constexpr unsigned kTasksButton = 32920;
}  // namespace framecmd

// A command's state after the frame's update pass: what the menu item or
// the button would show.
struct FrameCommandState {
  bool present = true;  // false: the update removed the item
  bool enabled = true;
  bool checked = false;
  std::string text;
};

// The view menus the bar holds between Tools and Display: the address
// book's numbers and users menus, or the menu of a message or calendar
// tab (0: none).
struct ViewMenuSet {
  unsigned numbers = 0;
  unsigned users = 0;
  unsigned other = 0;
};
// The calendar tabs' menus.
inline constexpr unsigned kEventMenu = 330;
inline constexpr unsigned kTaskMenu = 331;
// The phone status panel's command and bar id.
inline constexpr unsigned kCmdPhonePanel = 32776;

// "Manage insertion fields for SMS messages".
inline constexpr unsigned kCmdInsertionFields = 32864;

inline constexpr char kFrameClassName[] = "NUV_DRAVINSEL";
inline constexpr unsigned kSysCommandRestore = 0xF120;  // SC_RESTORE

class CMainFrame : public plat::ui::Window,
                   public MainFrameServices,
                   public IMainFrame,
                   public ICallWindows,
                   public ISyncShell,
                   public IDocumentPrompts,
                   public IMainDropTargetHolder,
                   public TabViewHost {
 public:
  explicit CMainFrame(FrameApp& app);
  ~CMainFrame() override;

  // Builds the window (menus, toolbar, status bar, tab and info views) and
  // its handle of class NUV_DRAVINSEL; false when the handle cannot be made.
  bool Create();
  [[nodiscard]] QMainWindow* mainWindow() const;
  void SetEmergencyMode(bool on) { emergency_ = on; }
  [[nodiscard]] bool IsEmergencyMode() const { return emergency_; }

  void RestoreWindowPlacement(int showCommand, int view);
  void SaveWindowPlacement();
  [[nodiscard]] bool IsFrameVisible() const { return IsWindowVisible(); }
  // The view menus of the tab (numbers and users menus of the address
  // book by its view mode and user grouping, the message and calendar
  // menus), trimmed of the Edit menu's commands, put into the bar.
  void UpdateViewMenus(int tab);
  [[nodiscard]] const ViewMenuSet& CurrentViewMenus() const { return viewMenus_; }
  // "&Modify codes" and "&Lock codes" in Tools, after "Call a &number":
  // popups of the codes the phone lets change or lock (a lock checked while
  // it is on), or the disabled placeholders 40000 and 45000. Only while the
  // frame is visible.
  void UpdateCodeMenus(const CodeStateBlock& block);
  // Restores a minimised window and brings it to the front, and with it
  // its last active pop-up (a dialog left open): a second start.
  void ActivateFrame();

  [[nodiscard]] CTabView* GetTabView() const { return tabView_.get(); }
  [[nodiscard]] CMainStatusBar& GetStatusBar() { return statusBar_; }
  // The phone status panel docked at the right (command 32776 shows and
  // hides it).
  [[nodiscard]] CPhonePanel* GetPhonePanel() const { return phonePanel_.get(); }
  [[nodiscard]] bool IsPhonePanelShown() const;
  // File > Import (57601) and 32935: the "Change of mobile" wizard, its
  // source preset when `sourceMode` is 0 or more; after Finish the data goes
  // into the document and the user is reminded to synchronise (17101).
  // Polling is paused meanwhile.
  void OnFileImport(int sourceMode, const std::filesystem::path& path);
  [[nodiscard]] CTrayIcon* GetTrayIcon() const { return tray_.get(); }
  [[nodiscard]] plat::ui::Menu& GetMenuBar() { return menuBar_; }
  [[nodiscard]] QToolBar* GetToolBar() const { return toolBar_; }
  // The EMS media libraries, filled when the frame is made, and the one MIDI
  // output (null: sounds are unavailable); the document's view of them.
  [[nodiscard]] const CEMSPictureList& GetEmsPictures() const { return emsPictures_; }
  [[nodiscard]] const CEMSAnimationList& GetEmsAnimations() const { return emsAnimations_; }
  [[nodiscard]] CEMSMelodyList& GetEmsMelodies() { return emsMelodies_; }
  [[nodiscard]] plat::MidiOutHandle GetMidiOut() const { return midiOut_; }
  // Gives the document the libraries its composer tags and received
  // elements name.
  void HandEmsMediaTo(CGSMSyncDoc& document) const;
  // The message composers as the frame opens them (FrameComposer.cpp):
  // their services from the synchronisation manager (free SMS slots), the
  // connected phone (EMS ability), the application (insertion field display
  // flags) and the phone profile given; ComposeMessage runs one over the
  // frame for the active document, on the connected phone's profile
  // (nothing without a document, or after Cancel). The lists' hosts call
  // it; the caller queues the result (AddSentMessage) and synchronises the
  // messages.
  [[nodiscard]] SmsComposerServices ComposerServices(CPhoneProfile* profile);
  [[nodiscard]] std::optional<ComposerResult> ComposeMessage(const ComposerRequest& request);
  // Dialog 219 without a result (command 32864).
  void ManageInsertionFields();
  // The Options sheet (32832); the address book is refilled when the number
  // display or the vCard association changed.
  void OnOptions();
  // The memory-full warning is armed again and the first poll counts the
  // unread messages (the document opened a profile).
  void OnProfileOpening();
  // Messages left the phone: the next full memory is told again.
  void RearmMemoryWarning() { memoryWarningArmed_ = true; }
  // "Telephony options" (CCallOptionSheet) for the model of the current
  // phone, run modally; the call window, which holds the port, calls it.
  void ShowCallOptions(CGSMInfo_Generic* model);

  // Handlers of the private messages (each returns 0).
  plat::LResult OnGSMInfo(plat::WParam wParam, plat::LParam lParam);
  plat::LResult OnTrayNotify(plat::WParam wParam, plat::LParam lParam);
  plat::LResult OnRing(plat::WParam wParam, plat::LParam lParam);

  // MainFrameServices
  plat::ui::Window* MainWindow() override { return this; }
  const nuvedition::CEditionTexts& EditionTexts() override;
  int MessageBoxRes(std::uint32_t textId, unsigned type) override;
  int MessageBoxStr(std::string_view text, unsigned type) override;
  SyncManagerServices* ActiveSyncManager() override;
  CAppSettings& Settings() override;
  void SaveSettings() override;
  std::string PresetNewPin() override;
  void ShowBusyPrompt(std::string_view text) override;

  // IMainFrame
  int MessageBoxRes(std::uint32_t stringId, std::uint32_t type, int helpId) override;
  plat::WindowHandle GetSafeHwnd() const override { return hwnd_; }
  int ShowPinCodeDialog(int simState, CGSMInfo_Generic& model) override;
  int ShowOperatorDialog(const std::vector<OperatorEntry>& operators, OperatorEntry* chosen) override;
  bool IsCallWindowOpen() const override { return callWindowOpen_.load(); }
  bool IsEmergencyView() const override { return emergency_.load(); }

  // ICallWindows (MainFrameCalls.cpp): modal, with the poll thread kept off
  // the port; a journal change refreshes the call lists and saves the
  // profile's file.
  void RunVoiceCallWindow(CPhoneDevice& device, std::string_view number, std::string_view name, bool dialAtOnce) override;
  void RunCallDialog(CBackGSMInfo* poll, CGSMInfo_Generic* model, std::string_view number,
                     std::string_view name) override;
  // The voice call window over a ringing call (a ring of the ring thread).
  void RunIncomingCallWindow(CPhoneDevice& device, std::string_view number, std::string_view name);

  // ISyncShell
  ProfileWizardChoice RunProfileWizard(CSyncManager& manager, bool firstOpening) override;
  bool RunAddDeviceWizard(CNUVLine& line) override;
  void OnProfileOpened(bool isVirtual) override;
  void ShowCodeStates(const CodeStateBlock& block) override;
  // The import a new profile asked for.
  void RunImport() override;

  // IDocumentPrompts
  PromptAnswer Ask(int stringId, std::string_view text) override;
  void Tell(std::string_view text) override;
  // The number dialog (161) on the document, for a number of a call or a message.
  [[nodiscard]] std::optional<NumberDialogResult> EditNumber(const NumberDialogRequest& request) override;

  // IMainDropTargetHolder: the EMS composer's editor stands in for the
  // window's drop target while its page lives.
  void RevokeMainDropTarget() override;
  bool RegisterMainDropTarget() override;
  // What takes the data dropped on the window or pasted (Edit > Paste).
  [[nodiscard]] CFrameExchange& Exchange() { return *exchange_; }

  // TabViewHost
  CGSMSyncDoc* Document() override;
  [[nodiscard]] AddressListServices AddressServices() override;
  void SendCommand(unsigned id) override;
  void OnTabShown(int tab) override;
  void ShowCallCounts(int completed, int missed, int total) override;
  void ShowCalendarCounts(bool tasks, MemoryCounter phone, int computerOnly) override;
  void ShowContactCounters(MemoryCounter sim, MemoryCounter phone, MemoryCounter vCard) override;
  void ShowMessageCounters(MemoryCounter sim, MemoryCounter phone, bool onStatusBar) override;
  // The phone's accepted categories (every one while it names none),
  // messages-only mode, this window for the message boxes.
  [[nodiscard]] CalendarUiEnvironment CalendarEnvironment() override;
  [[nodiscard]] IMessageListHost* MessageListHost() override;
  [[nodiscard]] ICallListHost* CallListHost() override;
  [[nodiscard]] EmsMediaLibraries EmsMedia() override {
    return {&emsAnimations_, &emsPictures_, &emsMelodies_, midiOut_};
  }

  // The update pass over one command, as a menu holding only it would run
  // it (a command nobody handles is disabled, as in the menus).
  [[nodiscard]] FrameCommandState CommandState(unsigned id);
  // Whether the toolbar button of `id` is shown.
  [[nodiscard]] bool IsToolbarButtonShown(unsigned id) const;
  // The help file (the program's name with .chm, in the program folder).
  [[nodiscard]] static std::filesystem::path HelpFilePath();
  // Whether that file can be opened for reading.
  [[nodiscard]] static bool HelpFileReadable();
  // How long the diagnostic command waits for a reading of the poll thread.
  static constexpr std::uint32_t kDiagnosticPollWaitMs = 10000;
  [[nodiscard]] bool IsClosed() const { return closed_; }

  // Whether the update pass over `id` (the frame's, then the shown list's)
  // leaves it enabled; commands from menus, keys and buttons run only then.
  [[nodiscard]] bool IsCommandEnabled(unsigned id);
  // A command the frame does not handle goes to the list of the shown tab
  // (Delete, Properties, Copy, Select all through the list's operations,
  // the rest to the list itself).
  bool OnCommand(unsigned id, unsigned code) override;

 protected:
  void OnClose() override;

 private:
  class FrameWidget;
  // The message for a code the phone refused: its error text and, when
  // the phone tells, the tries left (FrameSimDialogs.cpp).
  void ShowRefusedCode(int simState, int enterResult, CGSMInfo_Generic& model);
  void BuildMenuBar();
  void BuildToolBar();
  void BuildPhonePanel();
  // The panel's profile, device and counter texts from the manager.
  void FeedPhonePanel();
  // The docked panel at the user's width, or as wide as its texts need.
  void FitPhonePanel();
  // The Qt bar made again from menuBar_ (after a view or code menu change).
  void RefreshMenuBar();
  [[nodiscard]] ViewMenuSet WantedViewMenus(int tab) const;
  [[nodiscard]] std::unique_ptr<plat::ui::Menu> MakeViewMenu(unsigned id, std::string& title);
  [[nodiscard]] plat::ui::Menu* ToolsMenu() const;
  // The view menu a toolbar button's drop-down shows (none: nothing).
  [[nodiscard]] plat::ui::Menu* ToolbarButtonMenu(unsigned button) const;
  void BindCalendarCommands();
  void BindImportCommands();

  void LoadAccelerators();
  void UpdateToolBar();
  void FillMenu(QMenu& menu, plat::ui::Menu& source);
  void BindCommands();
  void RunVoiceWindow(CPhoneDevice& device, std::string_view number, std::string_view name, bool incoming,
                      bool dialAtOnce = false);
  // File, Tools and Display commands the frame carries out itself
  // (MainFrameCommands.cpp).
  void BindFrameCommands();
  void OnBackup();
  void OnRestoreBackup();
  void OnNewContact();
  void OnCallCommand();
  void OnContactViewMode(int mode);
  void OnHelp();
  // The diagnostic tool, after the frame closed; without it, the support
  // mail with the trace log (MainFrameDiagnostic.cpp).
  void OnDiagnostic();
  // The emergency number, read from the settings again, dialled on the
  // connected phone (in the emergency view, on a device of its own).
  void OnEmergencyCall();
  void HandOverToDiagnosticTool(const std::filesystem::path& tool);
  void SendSupportMail();
  // The buttons of the view the display command `id` shows.
  void ShowToolbarButtonsFor(unsigned id);
  [[nodiscard]] bool IsMessagesOnly() const;
  [[nodiscard]] bool IsVirtualProfile() const;
  // The synchronisation manager works with the phone (a call window, a
  // synchronisation): the phone commands wait.
  [[nodiscard]] bool IsManagerBusy() const;
  [[nodiscard]] CPhoneDevice* Device() const;
  // The message lists' commands, File > Export (MainFrameMessages.cpp).
  void BindMessageCommands();
  bool RouteToMessageList(unsigned id);
  // The enabling of "Delete from phone" and "Store in the phone" over the
  // message list's selection.
  bool AnySelectedInPhone(const CMessageList& list);
  // Whether the connected phone takes EMS (no phone: as if it did).
  [[nodiscard]] bool PhoneTakesEms() const;
  bool CanStoreSelected(const CMessageList& list);
  // A list command to the shown tab's list (its CReportList operations, or
  // the list's own command map).
  bool RouteToShownList(unsigned id, unsigned code);
  void SetTab(int tab);
  void UpdateCounters(int tab);
  void ShowAddressBookCounters(MemoryCounter sim, MemoryCounter phone, MemoryCounter vCard);
  void ApplySnapshot(const GSMInfoSnapshot& info, bool valid, bool own);
  // The reaction the settings choose to new messages (OnNewMsg): the event
  // sound, the question or the note, the tray icon or the received tab.
  // `first` is the first new message of the document (null: none known).
  void ReactToNewMessages(unsigned count, CMessageRecord* first, bool firstPoll);
  // The event sound "MailBeep" of the default scheme, traced.
  void PlayNewMessageSound();
  // Yes on the question: the received tab at the front with its panel, and
  // the message focused in the received list and shown in the preview.
  void ShowNewMessage(CMessageRecord* message);
  void ShowTrayIcon(std::string_view tip);
  [[nodiscard]] StatusCaps Caps() const;
  [[nodiscard]] CBackGSMInfo* PollObject() const;
  [[nodiscard]] std::string LoadText(std::uint32_t id) const;

  FrameApp& app_;
  CEMSAnimationList emsAnimations_;
  CEMSPictureList emsPictures_;
  CEMSMelodyList emsMelodies_;
  plat::MidiOutHandle midiOut_ = nullptr;
  CMainStatusBar statusBar_;
  std::unique_ptr<CTabView> tabView_;
  std::unique_ptr<CFrameMessageHost> messageHost_;
  std::unique_ptr<CFrameExchange> exchange_;
  std::unique_ptr<CTrayIcon> tray_;
  std::unique_ptr<ICallListHost> callListHost_;
  plat::ui::Menu menuBar_;
  QToolBar* toolBar_ = nullptr;
  // Accelerator table 128.
  plat::ui::AcceleratorTable accelerators_;
  plat::WindowHandle hwnd_;
  std::atomic<bool> emergency_{false};
  std::atomic<bool> callWindowOpen_{false};
  bool memoryWarningArmed_ = true;
  bool firstPollDone_ = false;
  GSMInfoSnapshot snapshot_;
  bool snapshotValid_ = false;
  int viewMenuTab_ = -1;
  ViewMenuSet viewMenus_;
  int viewMenuCount_ = 0;
  std::unique_ptr<CPhonePanel> phonePanel_;
  QDockWidget* panelDock_ = nullptr;
  // The panel's width the user chose by dragging its edge (0: none yet;
  // the panel then opens as wide as its texts need).
  int panelUserWidth_ = 0;
  // While set, the document's own notices are kept here instead of shown
  // (a command reports the failure in its own words).
  bool holdDocumentNotices_ = false;
  bool closed_ = false;
  std::vector<std::string> heldNotices_;
  // The frame's own window that had the focus last (a dialog, the call
  // window), while it lives.
  QPointer<QWidget> lastPopup_;
};

}  // namespace dravinsel
