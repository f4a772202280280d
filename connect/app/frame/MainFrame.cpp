/*
 * Runs the application's main window: it builds the menus, toolbar, list and status bar, creates
 * the connection controller with its WiFi, statistics and wizard helpers, and stores the window's
 * place. A menu choice, toolbar button or key ends in OnCommand, which offers the id to the list's
 * message map first and then to the frame's, where most handlers pass a controller command id to
 * OnCmde. Update handlers in the same maps decide what is enabled or checked, for opening menus,
 * the toolbar timer and keys alike. The constructor binds the commands before a controller exists
 * and teardown drops it early, so many methods test controller_ first. Window messages arrive in
 * WindowProc, which also defers a requested reload until no command is running.
 */
#include "connect/app/frame/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <functional>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/dialogs/ChooseConnDlg.h"
#include "connect/app/dialogs/ShortCutDlg.h"
#include "connect/app/frame/MenuEditing.h"
#include "connect/app/frame/SkinMainDlg.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/app/wizard/ProfileWizardRuns.h"
#include "connect/device/BackGSMInfo.h"
#include "connect/device/DeviceLayerServices.h"
#include "connect/network/WiFiFlow.h"
#include "connect/network/controller/ConnectPeers.h"
#include "connect/network/controller/ConnectionManagerServices.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/controller/GPRSUIWiFi.h"
#include "connect/network/stats/ConnStatsDlg.h"
#include "connect/network/stats/ConnStatsHost.h"
#include "connect/network/stats/ConnStatsWindow.h"
#include "connect/network/stats/LogDlg.h"
#include "platform/core/SystemVersion.h"
#include "platform/skin/SkinKit.h"
#include "platform/messages/Messages.h"
#include "platform/text/Format.h"
#include "platform/ui/Accelerators.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/CommandProbe.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/StandInTray.h"
#include "platform/ui/UiTypes.h"

namespace nuvgprs {
namespace {

// Text ids for LoadAppText, as far as kToolbarCaption.
constexpr std::uint32_t kTrayTip = 1001;
constexpr std::uint32_t kTitle = 57344;
constexpr std::uint32_t kSkinMenuTitle = 1063;
constexpr std::uint32_t kPowerUp = 980;
constexpr std::uint32_t kPowerDown = 981;
constexpr std::uint32_t kDefaultConnection = 951;
constexpr std::uint32_t kEstablishing = 950;
constexpr std::uint32_t kEmpty = 952;
constexpr std::uint32_t kNoProfile = 7010;
constexpr std::uint32_t kToolbarCaption = 5002;
// Holds the window's edges, its show command and the list's view mode: SavePlacement writes them,
// ApplyPlacement and Create read them back.
constexpr char kPlacementSection[] = "WNDSTATUS";
// The phone manager's address book, dialling.
constexpr std::uint32_t kDialNumberView = 12353;

// Virtual-key codes for the accelerator table; the other special keys there come from plat::ui.
constexpr int kVkF6 = 0x75;
constexpr int kVkF7 = 0x76;

// Frame commands.
namespace fcmd {
// These ids belong to the frame's menus and are mostly not the ones the controller knows.
// BindCommands pairs them, so kNewConnection 32799 reaches OnCmde as 32774, while the skin, speed
// and band ids are passed on unchanged.
constexpr unsigned kNewConnection = 32799;
constexpr unsigned kNewShortCut = 32800;
constexpr unsigned kClose = 57665;
constexpr unsigned kExit = 32818;
constexpr unsigned kModify = 32801;
constexpr unsigned kDelete = 32802;
constexpr unsigned kConnect = 32803;
constexpr unsigned kDisconnect = 32804;
constexpr unsigned kDetect = 32805;
constexpr unsigned kImportConnection = 32806;
constexpr unsigned kImportShortCut = 32824;
constexpr unsigned kExport = 32807;
constexpr unsigned kHistory = 32808;
constexpr unsigned kDiagnostic = 32809;
constexpr unsigned kPowerCard = 32837;
constexpr unsigned kSyncClock = 32848;
constexpr unsigned kOperator = 32833;
constexpr unsigned kWiFi = 32842;
constexpr unsigned kDialNumber = 32849;
constexpr unsigned kToolbar = 59392;
constexpr unsigned kStatusBar = 59393;
constexpr unsigned kWindowsSkin = 32838;
constexpr unsigned kCustomSkin = 32839;
constexpr unsigned kDefaultSkin = 32840;
// The three view commands must stay consecutive, since the display mode is the id minus kViewAll:
// 32810 gives mode 0, 32811 (written kViewAll + 1) gives 1 and kViewShortCuts 32812 gives 2.
constexpr unsigned kViewAll = 32810;
constexpr unsigned kViewShortCuts = 32812;
constexpr unsigned kStatsOnConnection = 32813;
constexpr unsigned kStatsVisible = 32814;
constexpr unsigned kShowStats = 32815;
constexpr unsigned kHideStats = 32816;
constexpr unsigned kHelp = 32770;
constexpr unsigned kAbout = 57664;
constexpr unsigned kSystemHelp = 57670;
constexpr unsigned kConnectDefault = 32832;
constexpr unsigned kReliable = 32820;
constexpr unsigned kFast = 32819;
constexpr unsigned kBand1800 = 32828;
constexpr unsigned kBand1900 = 32829;
constexpr unsigned kDefineDefault = 32999;
}  // namespace fcmd

QString MenuItemText(const std::string& text) { return plat::ui::ToQString(text); }

// A popup holding the menu resource `id`'s first popup.
std::unique_ptr<plat::ui::Menu> LoadPopupOf(std::uint32_t id) {
  // The loaded resource is local, so its first popup is copied into one the caller can own. An id
  // that does not load gives an empty popup, not null, and callers can insert the result untested.
  plat::ui::Menu resource;
  auto popup = std::make_unique<plat::ui::Menu>();
  if (resource.LoadMenu(id)) {
    if (plat::ui::Menu* first = resource.GetSubMenu(0)) popup->CopyFrom(*first);
  }
  return popup;
}

using menuedit::IsSeparatorAt;
using menuedit::PositionOfCommand;
using menuedit::TidySeparators;

}  // namespace

// The frame's widget: the close box asks the frame (which hides).
class CMainFrame::FrameWidget : public QMainWindow {
 public:
  // Keeps a plain reference, so the widget must not outlive the frame's members that the event
  // handlers use.
  explicit FrameWidget(CMainFrame& frame) : frame_(frame) {}
  // One way only: nothing here sets closing_ back. Both teardown paths call it just before
  // Window::DestroyWindow, as closeEvent would otherwise refuse the close and hand it to OnClose.
  void AllowClose() { closing_ = true; }

 protected:
  // The desktop's colours or theme changed: the list is filled again, its
  // program icons taken anew from the theme now in use.
  void changeEvent(QEvent* event) override {
    // The base class handles the event first. The widget test covers events that arrive before the
    // list has been created.
    QMainWindow::changeEvent(event);
    if ((event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange) &&
        frame_.view_.widget() != nullptr) {
      frame_.view_.RefreshList();
    }
  }
  void closeEvent(QCloseEvent* event) override {
    // Until AllowClose has run, the event is ignored, which keeps the widget alive, and OnClose
    // chooses between hiding and minimizing.
    if (closing_) {
      event->accept();
      return;
    }
    event->ignore();
    frame_.OnClose();
  }

 private:
  CMainFrame& frame_;
  bool closing_ = false;
};

// The device layer gets its services object here, still without a controller; Create supplies that
// later. Commands are bound once, before there is a window, so their handlers must cope with
// controller_ being null.
CMainFrame::CMainFrame(CNUVGPRSApp& app) : app_(app), view_(app, this) {
  RegisterConnectionMenus();
  services_ = std::make_unique<CConnectionManagerServices>(app_);
  SetDeviceLayerServices(services_.get());
  BindCommands();
}

// Works whether or not DestroyWindow ran before, hence the tests on controller_. The three runs go
// first because their lambdas capture this frame and use its members.
CMainFrame::~CMainFrame() {
  app_.SetModemDeclarationRun(nullptr);
  app_.SetDeviceDetectionRun(nullptr);
  app_.SetFirstStartDetectionRun(nullptr);
  accelerators_.reset();
  // The WiFi object was built on a reference to the controller, so it must go first; before that,
  // the controller and wifiFlow_ drop their plain pointers to it.
  if (controller_) controller_->SetWiFiFlow(nullptr);
  wifiFlow_ = nullptr;
  wifi_.reset();
  if (controller_) controller_->SetListView(nullptr);
  controller_.reset();
  skinned_.reset();
  services_->SetController(nullptr);
  // The device layer holds a plain pointer to services_, so it is cleared while the object still
  // exists.
  SetDeviceLayerServices(nullptr);
  if (auto* window = dynamic_cast<FrameWidget*>(mainWindow())) window->AllowClose();
  Window::DestroyWindow();
}

// Gives null when there is no widget, so it is of use only after Create has attached one.
QMainWindow* CMainFrame::mainWindow() const { return qobject_cast<QMainWindow*>(widget()); }

// Builds everything in dependency order: window, list, controller, the helpers that refer to the
// controller, then menus and keys. It returns false when the window handle, the list or a wanted
// skinned window cannot be made, and leaves what exists by then to the destructor. The title
// argument is ignored; the text comes from kTitle.
bool CMainFrame::Create(const std::string& /*title*/) {
  auto* window = new FrameWidget(*this);
  window->setObjectName("NUVGPRSMainFrame");
  // The program's icon in the task bar and the title, as the skinned face has it.
  window->setWindowIcon(QIcon(QPixmap::fromImage(plat::ui::LoadIconResource(128))));
  // Must come before BuildToolBar and BuildMenuBar, which reach the window through mainWindow()
  // and use the result untested.
  Attach(window);
  SetOwnsWidget(true);
  plat::ui::SetWindowForWidget(window, this);
  if (!CreateHandleOfClass(CNUVGPRSApp::kWindowClass)) return false;

  // The list over the client area.
  if (!view_.Create(window, kListId)) return false;
  view_.SetParentWindow(this);
  window->setCentralWidget(view_.widget());
  BuildToolBar();
  statusPane_ = new QLabel(window);
  // The stretch factor 1 gives the label the status bar's spare width.
  window->statusBar()->addWidget(statusPane_, 1);
  SetWindowText(LoadAppText(kTitle));

  // The controller carries the tray icon (the small picture on the
  // systems whose taskbars draw it).
  const plat::SystemVersion version = plat::SystemVersion::Current();
  // True for NT versions 5.1 and up within 5, and for the whole of 6: 5.0 gives false, 5.1, 5.2
  // and 6.0 give true.
  const bool smallIcon = version.ntPlatform && ((version.major == 5 && version.minor >= 1) || version.major == 6);
  const std::string tip = LoadAppText(kTrayTip);
  controller_ = std::make_unique<CGPRSUI>(app_, this, tip.c_str(), smallIcon);
  // From here the services, the controller and the list are tied together by plain pointers, which
  // both teardown paths set back to null before or after dropping the controller.
  services_->SetController(controller_.get());
  controller_->SetListView(&view_);
  controller_->SetConnectionsWindow(this);
  // As an observer, the frame is told of state changes through OnUIStateChanged and greys its
  // controls while the controller is busy.
  controller_->AddObserver(this);
  // The lambda reads controller_ at each call instead of keeping a pointer, so a question asked
  // after the controller is gone answers false.
  statsHost_ = MakeAppConnStatsHost(app_, [this] { return controller_ && controller_->IsWiFiConnected(); });
  statsWindow_ = std::make_unique<CConnStatsWindow>(*statsHost_, this);
  controller_->SetStatsWindow(statsWindow_.get());
  // The wireless side of the connections, its link timer on this window.
  wifi_ = std::make_unique<CGPRSUIWiFi>(*controller_, GetSafeHwnd(), this);
  // The WiFi side reports back through these hooks instead of knowing the frame: one ends the
  // command mark, one moves the list's connected mark, and one starts the statistics, the last
  // only when the showStats setting is not 0.
  CGPRSUIWiFi::Hooks& wifiHooks = wifi_->hooks();
  wifiHooks.clearCommandInProgress = [this] {
    if (controller_) controller_->SetCommandInProgress(false);
  };
  wifiHooks.markConnected = [this](const std::string& name, bool connected) { view_.SetConnected(name, connected); };
  wifiHooks.statisticsStart = [this](const std::string& name) {
    if (app_.Settings().showStats != 0) statsWindow_->StartWiFi(name);
  };
  controller_->SetWiFiFlow(wifi_.get());
  // The controller asks for a wireless board by this hook, and the detection's result is dropped.
  // The test on wifi_ matters because teardown releases it before the controller that owns the
  // hook.
  controller_->CommandHooks().wirelessBoardDetection = [this](const std::string& model) {
    if (wifi_) (void)wifi_->DetectWiFiBoard(model);
  };
  // Does not own the object; it must be cleared whenever wifi_ is. DisconnectWireless and the link
  // timer go through it.
  wifiFlow_ = wifi_.get();
  controller_->CommandHooks().connectionsLog = [this] {
    CLogDlg dialog(*statsHost_, app_.GetDialogParent(this));
    // PushDialog and PopDialog bracket the modal run. The dialog lives on the stack, so it has to
    // be popped before the lambda returns.
    controller_->PushDialog(&dialog);
    (void)dialog.DoModal();
    controller_->PopDialog();
  };
  // The profile wizard for the new-connection and properties commands and
  // the connection's repair.
  profileWizard_ = std::make_unique<CProfileWizardRuns>(app_, *controller_, [this] { return app_.GetDialogParent(this); });
  // The wizard object keeps a reference to the controller, so it can only be made once that
  // exists. The runs set on the application below lead back into this frame until the destructor
  // clears them.
  profileWizard_->Install();
  app_.SetModemDeclarationRun([this](const CONNPROFILE& record) { return profileWizard_->RunDriverOnly(record); });
  app_.SetDeviceDetectionRun([this] { return controller_->DetectAndRecordMobile(); });
  app_.SetFirstStartDetectionRun([this] { controller_->DetectAndImport(false); });
  controller_->CommandHooks().shortCutDialog = [this](ShortCutDialogRequest& request) {
    CShortCutDlg dialog(app_, app_.GetDialogParent(this));
    // The dialog is filled from the caller's record and written back only after OK; any other
    // result leaves the record and exportChosen as they were.
    dialog.SetShortCut(*request.shortcut);
    dialog.SetExcludedIndex(request.excludeIndex);
    controller_->PushDialog(&dialog);
    const int result = dialog.DoModal();
    controller_->PopDialog();
    if (result == plat::ui::IDOK) {
      dialog.GetShortCut(*request.shortcut);
      request.exportChosen = dialog.GetExport();
    }
    return result;
  };

  BuildMenuBar();
  accelerators_ = std::make_unique<plat::ui::AcceleratorTable>();
  using plat::ui::FCONTROL;
  using plat::ui::FSHIFT;
  using plat::ui::FVIRTKEY;
  // A key arrives in OnCommand with code 1 and is dropped while its command is disabled. Import
  // and new each have a pair on one letter, told apart by FSHIFT alone. Ctrl+X runs kClose, which
  // hides the window and does not quit.
  accelerators_->Attach(*this, {{FVIRTKEY | FCONTROL, 'D', fcmd::kDetect},
                                {FVIRTKEY | FCONTROL, 'E', fcmd::kExport},
                                {FVIRTKEY | FCONTROL, 'I', fcmd::kImportConnection},
                                {FVIRTKEY | FCONTROL | FSHIFT, 'I', fcmd::kImportShortCut},
                                {FVIRTKEY | FCONTROL, 'L', fcmd::kConnectDefault},
                                {FVIRTKEY | FCONTROL, 'M', fcmd::kModify},
                                {FVIRTKEY | FCONTROL, 'N', fcmd::kNewConnection},
                                {FVIRTKEY | FCONTROL | FSHIFT, 'N', fcmd::kNewShortCut},
                                {FVIRTKEY, plat::ui::VK_DELETE, fcmd::kDelete},
                                {FVIRTKEY, plat::ui::VK_F1, fcmd::kHelp},
                                {FVIRTKEY | FSHIFT, plat::ui::VK_F5, fcmd::kDisconnect},
                                {FVIRTKEY, kVkF6, fcmd::kHistory},
                                {FVIRTKEY, kVkF7, fcmd::kDiagnostic},
                                {FVIRTKEY, plat::ui::VK_RETURN, fcmd::kConnect},
                                {FVIRTKEY | FCONTROL, 'X', fcmd::kClose}});

  // The stored view mode, the list filled.
  const int viewCommand = app_.GetProfileInt(kPlacementSection, "VIEW", static_cast<int>(fcmd::kViewAll));
  // VIEW holds a command id, not a mode: 32812 becomes mode 2, while a value outside 32810 to
  // 32812, such as 0, falls back to mode 0. The mode is set before RefreshList so that the first
  // filling already follows it.
  view_.SetDisplayMode(viewCommand >= 32810 && viewCommand <= 32812 ? viewCommand - 32810 : 0);
  view_.RefreshList();
  SetStatusText(LoadAppText(viewtext::kDisconnected));
  // The skinned face, where this display allows skins.
  const CSkinOptions* skins = app_.GetSkinOptions();
  // Absent options or a display without skins just leave the plain frame. Where skins are
  // possible, a skinned window that cannot be made fails the whole of Create.
  if (skins != nullptr && !skins->IsSkinModeUnavailable() && !CreateSkinnedWindow()) {
    (void)MessageBoxStr(this, "Error creating Dialog", plat::ui::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

// Does nothing without a controller or while the line holds no device, so an early call is
// harmless but starts no polling.
void CMainFrame::StartStatusPolling() {
  // The recorded mobile's status is read in the background from here on.
  if (controller_ && app_.GetLine().HoldsDevice()) controller_->StartBackGSM();
}

// Calling it again is harmless: it answers true once the window exists, and false while there is
// no controller. The window is built in a local pointer and stored only after its own Create
// succeeded, so a failed attempt leaves skinned_ null and can be repeated. It starts hidden;
// BringForward shows it when it is the face in use.
bool CMainFrame::CreateSkinnedWindow() {
  if (skinned_ || !controller_) return skinned_ != nullptr;
  auto skinned = std::make_unique<CSkinMainDlg>(app_, *this);
  if (!skinned->Create(nullptr)) return false;
  skinned->SetWindowText(LoadAppText(kTitle));
  (void)plat::SkinDialogWindow(skinned.get(), kWelcomeSkin);
  (void)skinned->ShowWindow(plat::ui::SW_HIDE);
  skinned_ = std::move(skinned);
  controller_->AddObserver(skinned_.get());
  controller_->SetSkinnedWindowInUse(true);
  // Gives the controller and ReloadWhenIdle a way to renew the shortcut slots without knowing the
  // skinned window.
  controller_->CommandHooks().refreshSkinnedShortcuts = [this] {
    if (skinned_) skinned_->RefreshShortcutSlots();
  };
  return true;
}

// An existing skinned window is not enough; the options must also select it. The answer decides
// which face comes forward, what the connect command does, how closing behaves and whose placement
// is stored.
bool CMainFrame::SkinnedInUse() const {
  const CSkinOptions* skins = app_.GetSkinOptions();
  return skinned_ != nullptr && skins != nullptr && skins->IsSkinnedWindow();
}

plat::ui::Window* CMainFrame::skinnedWindow() { return skinned_.get(); }

// Null until the statistics window really exists, so a caller never gets one that was not created
// or is gone.
plat::ui::Window* CMainFrame::statisticsWindow() {
  return statsWindow_ && statsWindow_->Exists() ? statsWindow_->Window() : nullptr;
}

// Adds nothing itself: the controller has carried the icon since Create, and this only reports
// whether it still does. OnClose relies on the answer before it hides the window.
bool CMainFrame::AddTrayIcon() { return controller_ && !controller_->IsRemoved(); }

// Without stored values the edges 100, 100, 500 and 400 give a window 400 wide and 300 high. Edges
// that enclose no area, such as RIGHT equal to LEFT, are ignored and the window keeps the geometry
// it has. The show command applies in either case, and values without a case of their own show the
// window normally.
void CMainFrame::ApplyPlacement() {
  QMainWindow* window = mainWindow();
  if (window == nullptr) return;
  const int left = app_.GetProfileInt(kPlacementSection, "LEFT", 100);
  const int top = app_.GetProfileInt(kPlacementSection, "TOP", 100);
  const int right = app_.GetProfileInt(kPlacementSection, "RIGHT", 500);
  const int bottom = app_.GetProfileInt(kPlacementSection, "BOTTOM", 400);
  const int showCommand = app_.GetProfileInt(kPlacementSection, "SHOWCMD", plat::ui::SW_SHOW);
  if (right > left && bottom > top) window->setGeometry(left, top, right - left, bottom - top);
  switch (showCommand) {
    case plat::ui::SW_SHOWMAXIMIZED: window->showMaximized(); break;
    case plat::ui::SW_SHOWMINIMIZED:
    case plat::ui::SW_MINIMIZE: window->showMinimized(); break;
    default: window->show(); break;
  }
}

// The stored placement is applied only on the first call that shows the plain frame. Clearing
// firstActivation_ also tells DestroyWindow that there is a placement to save; the skinned face
// returns before that, leaving the flag alone.
void CMainFrame::BringForward() {
  LogTrace(app_.GetLog(), 'T', 2, "Asked to come to the front (WM_USER+3)");
  if (SkinnedInUse()) {
    skinned_->ShowWindowAtPlacement();
    return;
  }
  QMainWindow* window = mainWindow();
  if (window == nullptr) return;
  if (firstActivation_) {
    firstActivation_ = false;
    ApplyPlacement();
  } else if (window->isMinimized()) {
    window->showNormal();
  } else {
    window->show();
  }
  // raise only changes the stacking order; activateWindow is what asks for the keyboard focus.
  window->raise();
  window->activateWindow();
}

void CMainFrame::RefreshConnections() { view_.RefreshList(); }

void CMainFrame::RefreshShortCutButtons() {
  if (skinned_) skinned_->RefreshShortcutSlots();
}

void CMainFrame::SetConnected(std::string_view profileName, bool connected) { view_.SetConnected(profileName, connected); }

// Sends the same controller command as the detect menu item, but without asking its update handler
// first.
void CMainFrame::DetectDevices() {
  if (controller_) (void)controller_->OnCmde(32775);
}

// The pane does not exist before Create, so an earlier text is dropped and GetStatusText answers
// with an empty string.
void CMainFrame::SetStatusText(const std::string& text) {
  if (statusPane_ != nullptr) statusPane_->setText(plat::ui::ToQString(text));
}

std::string CMainFrame::GetStatusText() const {
  return statusPane_ != nullptr ? statusPane_->text().toStdString() : std::string();
}

// Stores edges, not sizes, in the form ApplyPlacement reads: left 100 and width 400 are written as
// RIGHT 500, and 500 - 100 gives 400 again. QRect::right() would be one too small here, as it is
// left + width - 1. VIEW is written as a command id, so display mode 2 becomes 32812.
void CMainFrame::SavePlacement() {
  QMainWindow* window = mainWindow();
  if (window == nullptr) return;
  // A maximized or minimized window stores the geometry it would return to, so that the normal
  // size survives the next start; the state itself goes into SHOWCMD.
  const QRect normal = window->isMaximized() || window->isMinimized() ? window->normalGeometry() : window->geometry();
  const int showCommand = window->isMaximized()   ? plat::ui::SW_SHOWMAXIMIZED
                          : window->isMinimized() ? plat::ui::SW_SHOWMINIMIZED
                                                  : plat::ui::SW_SHOWNORMAL;
  (void)app_.WriteProfileInt(kPlacementSection, "FLAG", 0);
  (void)app_.WriteProfileInt(kPlacementSection, "SHOWCMD", showCommand);
  (void)app_.WriteProfileInt(kPlacementSection, "VIEW", static_cast<int>(fcmd::kViewAll) + view_.GetDisplayMode());
  (void)app_.WriteProfileInt(kPlacementSection, "LEFT", normal.left());
  (void)app_.WriteProfileInt(kPlacementSection, "TOP", normal.top());
  (void)app_.WriteProfileInt(kPlacementSection, "RIGHT", normal.left() + normal.width());
  (void)app_.WriteProfileInt(kPlacementSection, "BOTTOM", normal.top() + normal.height());
}

// Only the first call on an existing window does the work; later ones return false. The window is
// destroyed last because SavePlacement still needs its geometry.
bool CMainFrame::DestroyWindow() {
  if (destroyed_ || !IsWindow()) return false;
  destroyed_ = true;
  // Must be read now: SkinnedInUse depends on skinned_, which is released before the answer is
  // needed.
  const bool skinnedFace = SkinnedInUse();
  accelerators_.reset();
  // The same order as in the destructor: the WiFi object refers to the controller, so it has to go
  // first.
  if (controller_) controller_->SetWiFiFlow(nullptr);
  wifiFlow_ = nullptr;
  wifi_.reset();
  if (controller_) controller_->SetListView(nullptr);
  // reset() empties the pointer before it deletes the object, so lambdas that run during the
  // controller's destruction and test controller_ find null. The controller also goes before
  // skinned_, which it holds as an observer.
  controller_.reset();
  // Both faces keep their place in the same values: the skinned one
  // writes first, the frame after it only when it is the face in use, so
  // the place stored is that of the window the user had at the end.
  if (skinned_) (void)skinned_->DestroyWindow();
  skinned_.reset();
  // Only a frame that was shown has a placement of the user's.
  if (!firstActivation_ && !skinnedFace) SavePlacement();
  services_->SetController(nullptr);
  // Without this the widget would refuse a close event and call OnClose in the middle of the
  // teardown.
  if (auto* window = dynamic_cast<FrameWidget*>(mainWindow())) window->AllowClose();
  return Window::DestroyWindow();
}

void CMainFrame::OnClose() {
  // Without an icon in a notification area nothing could bring a hidden
  // window back: it goes to the task bar instead, as the skinned one does.
  QMainWindow* window = mainWindow();
  // The visibility test keeps a window that is already hidden from reappearing in the task bar as
  // a minimized one.
  if (window != nullptr && !SkinnedInUse() && IsWindowVisible() && !AddTrayIcon()) {
    window->showMinimized();
    return;
  }
  (void)ShowWindow(plat::ui::SW_HIDE);
}

// ---- menus and toolbar ------------------------------------------------------

void CMainFrame::BuildMenuBar() {
  (void)menuBar_.LoadMenu(kMenu);
  SubstituteMenuTexts(menuBar_);
  // Counted once for the bar itself; the edits below happen inside its popups, so positions on the
  // bar stay valid. With 7 popups, for example, count - 3 is position 4 and count - 1 is position
  // 6.
  const int count = menuBar_.GetMenuItemCount();
  // The skin popup's title, which the substitution leaves alone.
  if (plat::ui::Menu* display = menuBar_.GetSubMenu(3)) {
    for (int i = 0; i < display->GetMenuItemCount(); ++i) {
      // Only entries that open a popup are renamed; when no text is found, the old title is
      // written back.
      if (display->GetSubMenu(i) != nullptr) {
        (void)display->SetItemText(i, LoadAppText(kSkinMenuTitle).empty() ? display->GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION)
                                                                         : LoadAppText(kSkinMenuTitle));
      }
    }
  }
  if (plat::ui::Menu* tools = menuBar_.GetSubMenu(count - 3)) {
    // The popup takes the detect item's place and the separator follows it: with detect at 4, the
    // popup lands at 4, the separator at 5 and detect moves to 6. A menu without the command gives
    // a negative position and is left alone.
    const int detect = PositionOfCommand(*tools, fcmd::kDetect);
    if (detect >= 0) {
      auto popup = LoadPopupOf(192);
      // The pointer has to be taken before the popup is moved into the tools menu, after which
      // popup is empty. It does not own the menu; RebuildDefaultConnectionMenu refills it through
      // this pointer.
      defaultMenu_ = popup.get();
      (void)tools->InsertPopup(static_cast<unsigned>(detect), plat::ui::MF_BYPOSITION, std::move(popup),
                               LoadAppText(kDefaultConnection));
      (void)tools->InsertMenu(static_cast<unsigned>(detect + 1), plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
    }
    (void)tools->RemoveMenu(fcmd::kSyncClock, plat::ui::MF_BYCOMMAND);
    // A removed item can leave two separators side by side or one at an end.
    TidySeparators(*tools);
  }
  if (plat::ui::Menu* help = menuBar_.GetSubMenu(count - 1)) {
    // With the error code argument, a path that cannot be examined counts as no file instead of
    // throwing, and the help item is removed.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(app_.GetHelpFilePath(), ec)) {
      (void)help->RemoveMenu(fcmd::kHelp, plat::ui::MF_BYCOMMAND);
      TidySeparators(*help);
    }
  }
  if (plat::ui::Menu* connection = menuBar_.GetSubMenu(2)) {
    if (app_.GetNUVDiagPath().empty()) (void)connection->RemoveMenu(fcmd::kDiagnostic, plat::ui::MF_BYCOMMAND);
    // Looked up after the diagnostic item may have been removed, because a removal can shift the
    // positions behind it.
    const int history = PositionOfCommand(*connection, fcmd::kHistory);
    if (history >= 0) {
      (void)connection->InsertPopup(static_cast<unsigned>(history), plat::ui::MF_BYPOSITION, LoadPopupOf(191),
                                    LoadAppText(kEstablishing));
      (void)connection->InsertMenu(static_cast<unsigned>(history + 1), plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
    }
  }
  QMenuBar* bar = mainWindow()->menuBar();
  bar->clear();
  for (int i = 0; i < menuBar_.GetMenuItemCount(); ++i) {
    plat::ui::Menu* popup = menuBar_.GetSubMenu(i);
    // Entries without a popup get no Qt menu. The object name keeps the position in menuBar_, so
    // the numbers can have gaps.
    if (popup == nullptr) continue;
    QMenu* menu = bar->addMenu(MenuItemText(menuBar_.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION)));
    menu->setObjectName(QString("menu%1").arg(i));
    // Runs just before the menu opens: the profiles may have changed, and enabled and checked
    // states are worked out afresh on the source menu, then copied into the Qt one. The lambda
    // keeps the popup's address, so the popups of menuBar_ must stay in place as long as the Qt
    // menus.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, popup] {
      RebuildDefaultConnectionMenu();
      UpdateMenuItems(*popup, true);
      FillMenu(*menu, *popup);
    });
    FillMenu(*menu, *popup);
  }
}

// Mirrors a source menu into a Qt menu, replacing what was there, so it can be repeated at each
// opening. The source holds the states that UpdateMenuItems wrote; the Qt menu only shows them.
// Submenus are filled by recursion and refreshed again when they open themselves.
void CMainFrame::FillMenu(QMenu& menu, plat::ui::Menu& source) {
  menu.clear();
  for (int i = 0; i < source.GetMenuItemCount(); ++i) {
    const unsigned state = source.GetMenuState(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION);
    if ((state & plat::ui::MF_SEPARATOR) != 0) {
      menu.addSeparator();
      continue;
    }
    const QString text = MenuItemText(source.GetMenuString(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION));
    if (plat::ui::Menu* sub = source.GetSubMenu(i)) {
      QMenu* child = menu.addMenu(text);
      QObject::connect(child, &QMenu::aboutToShow, child, [this, child, sub] {
        UpdateMenuItems(*sub, true);
        FillMenu(*child, *sub);
      });
      FillMenu(*child, *sub);
      continue;
    }
    const unsigned id = source.GetMenuItemID(i);
    QAction* action = menu.addAction(text);
    // The id travels with the action, but triggering uses the copy captured by the lambda below.
    action->setData(id);
    action->setEnabled((state & plat::ui::MF_GRAYED) == 0);
    // Only a checked item is made checkable, so unchecked ones show no empty box.
    if ((state & plat::ui::MF_CHECKED) != 0) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    // Code 0 marks a menu choice, which OnCommand does not check again: Qt triggers no disabled
    // action. The action is the connection's context, so the connection ends when menu.clear()
    // deletes it.
    QObject::connect(action, &QAction::triggered, action, [this, id] { (void)OnCommand(id, 0); });
  }
}

// Brings the whole source tree up to date at once, without a menu being opened. The Qt menus are
// not touched here; they take the new states at their next FillMenu. The std::function is there so
// that the lambda can call itself for nested popups.
void CMainFrame::UpdateMenuBar() {
  RebuildDefaultConnectionMenu();
  // Each popup as it would be opened, its own popups too.
  std::function<void(plat::ui::Menu&)> update = [&](plat::ui::Menu& menu) {
    UpdateMenuItems(menu, true);
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      if (plat::ui::Menu* sub = menu.GetSubMenu(i)) update(*sub);
    }
  };
  for (int i = 0; i < menuBar_.GetMenuItemCount(); ++i) {
    if (plat::ui::Menu* popup = menuBar_.GetSubMenu(i)) update(*popup);
  }
}

void CMainFrame::BuildToolBar() {
  toolBar_ = mainWindow()->addToolBar(plat::ui::ToQString(LoadAppText(kToolbarCaption)));
  toolBar_->setObjectName("toolbar");
  toolBar_->setMovable(true);
  toolBar_->setIconSize(QSize(16, 16));
  // image is an index into CChildView::kImageResources, not a resource id. An entry whose text is
  // null stands for a separator.
  struct Button {
    unsigned id;
    int image;
    const char* text;
    const char* prompt;
  };
  static constexpr Button kButtons[] = {
      {fcmd::kConnect, CChildView::kImageConnected, "Connect", "Opens the selected connection or runs the selected shortcut"},
      {fcmd::kDisconnect, CChildView::kImagePacketData, "Disconnect", "Closes the open connection"},
      {0, 0, nullptr, nullptr},
      {fcmd::kModify, CChildView::kImageNewShortcut, "Modify", "Modifies the selected connection or shortcut"},
      {fcmd::kDelete, CChildView::kImageProgramMissing, "Delete", "Deletes the selected connection or shortcut"},
      {0, 0, nullptr, nullptr},
      {fcmd::kDetect, CChildView::kImageNewConnection, "Detect", "Detects the mobile phone"},
      {fcmd::kHistory, CChildView::kImageNoIcon, "Connection history", "Shows the connections made"},
      {0, 0, nullptr, nullptr},
      {fcmd::kViewAll, CChildView::kImageDefaultPacketData, "Display all", "Displays connections and shortcuts"},
      {fcmd::kViewAll + 1, CChildView::kImageCircuitData, "Display connections", "Displays the connections only"},
      {fcmd::kViewShortCuts, CChildView::kImageNewShortcut, "Display shortcuts", "Displays the shortcuts only"},
  };
  for (const Button& button : kButtons) {
    if (button.text == nullptr) {
      toolBar_->addSeparator();
      continue;
    }
    const QImage picture = plat::ui::LoadIconResource(CChildView::kImageResources[button.image]);
    QAction* action = toolBar_->addAction(QIcon(QPixmap::fromImage(picture)), QString::fromUtf8(button.text));
    action->setData(button.id);
    // The tip over the button, and the fly-by prompt in the status bar.
    action->setToolTip(QString::fromUtf8(button.text));
    action->setStatusTip(QString::fromUtf8(button.prompt));
    // The id is copied into the lambda because button refers only to the current entry of the
    // loop.
    QObject::connect(action, &QAction::triggered, action, [this, id = button.id] {
      if (CommandEnabled(id)) (void)OnCommand(id, 0);
    });
  }
  // The buttons follow the selection and the connection as the menu does
  // when it opens; a press of a stale one is refused above.
  auto* refresh = new QTimer(toolBar_);
  QObject::connect(refresh, &QTimer::timeout, toolBar_, [this] { UpdateToolBar(); });
  // Five times a second each button's update handler runs, so those handlers must stay cheap and
  // must not open dialogs. The timer belongs to the toolbar and ends with it.
  refresh->start(200);
}

// Works from the command states alone, so the next tick replaces the blanket setting that
// OnUIStateChanged made. A disconnect button greyed while busy can thus be enabled again if there
// is a connection.
void CMainFrame::UpdateToolBar() {
  if (toolBar_ == nullptr) return;
  for (QAction* action : toolBar_->actions()) {
    if (!action->isSeparator()) action->setEnabled(CommandEnabled(action->data().toUInt()));
  }
}

// Runs a command's update handler on a probe instead of a menu item and reads back the enabled
// state. The list is asked before the frame, the same order as in OnCommand, so the answer comes
// from the side that would run the command.
bool CMainFrame::CommandEnabled(unsigned id) {
  plat::ui::CommandProbe probe(id);
  if (!view_.messageMap().DispatchUpdate(probe)) (void)messageMap().DispatchUpdate(probe);
  return probe.enabled();
}

// Each item's id is kDefaultConnectionBase plus the profile's index, and the list is cut at
// kMaxCommandProfiles because the command range bound for it ends there. With no profiles a
// placeholder takes the base id; its update handler keeps it disabled, as the profile count is 0.
void CMainFrame::RebuildDefaultConnectionMenu() {
  if (defaultMenu_ == nullptr) return;
  while (defaultMenu_->GetMenuItemCount() > 0) (void)defaultMenu_->RemoveMenu(0, plat::ui::MF_BYPOSITION);
  const int profiles = std::min(app_.GetProfileCount(), CGPRSUI::kMaxCommandProfiles);
  for (int i = 0; i < profiles; ++i) {
    (void)defaultMenu_->AppendMenu(plat::ui::MF_STRING, kDefaultConnectionBase + static_cast<unsigned>(i),
                                   ProfileText(app_.GetProfile(i).szName));
  }
  if (profiles == 0) (void)defaultMenu_->AppendMenu(plat::ui::MF_STRING, kDefaultConnectionBase, LoadAppText(kEmpty));
}

// ---- commands ----------------------------------------------------------------

bool CMainFrame::IsBusy() const { return controller_ && controller_->StateValue() == CGPRSUI::kStateBusy; }

// Covers dial-up only; IsConnected adds WiFi. Some commands are barred by both kinds and others by
// dial-up alone, so the two are not interchangeable.
bool CMainFrame::IsDialUpConnected(std::string* name) const { return app_.IsRASConnected(name, nullptr, nullptr); }

bool CMainFrame::IsConnected() const {
  return IsDialUpConnected() || (controller_ && controller_->IsWiFiConnected());
}

// Kind 0 is a connection, barred by its read-only flag; kind 1 is a shortcut, barred by its
// built-in flag. No selection, or an index past the end of a list that has shrunk, answers false.
bool CMainFrame::SelectionEditable() const {
  const int kind = view_.GetSelectedKind();
  const int index = view_.GetSelectedIndex();
  if (kind == 0 && index >= 0 && index < app_.GetProfileCount()) return app_.GetProfile(index).bReadOnly == 0;
  if (kind == 1 && index >= 0 && index < static_cast<int>(app_.ShortCuts().size())) {
    return app_.ShortCuts()[static_cast<std::size_t>(index)].bBuiltIn == 0;
  }
  return false;
}

// Binds a frame command to a controller command. With ignoreBusy false the item is disabled while
// the controller is busy; with true no update handler is bound, and each such call in BindCommands
// is followed by one of its own.
void CMainFrame::Forward(unsigned frameId, unsigned controllerId, bool ignoreBusy) {
  plat::ui::MessageMap& map = messageMap();
  map.OnCommand(frameId, [this, controllerId] {
    if (controller_) (void)controller_->OnCmde(controllerId);
  });
  if (!ignoreBusy) {
    map.OnUpdateCommand(frameId, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsBusy()); });
  }
}

// Pairs each command with what runs it and, in nearly all cases, with what enables and checks it.
// A new command that needs more than the busy test should pass true to Forward and bind its own
// update handler.
void CMainFrame::BindCommands() {
  plat::ui::MessageMap& map = messageMap();
  Forward(fcmd::kNewConnection, 32774);
  Forward(fcmd::kNewShortCut, 32797);
  Forward(fcmd::kHistory, 32790);
  Forward(fcmd::kOperator, 32830);
  Forward(fcmd::kAbout, 32772, true);
  map.OnUpdateCommand(fcmd::kAbout, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
  Forward(fcmd::kDiagnostic, 32792, true);
  map.OnUpdateCommand(fcmd::kDiagnostic, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
  Forward(fcmd::kHelp, 32825);
  // The skinned face answers F1 itself.
  map.OnCommand(fcmd::kSystemHelp, [this] {
    if (controller_ && !SkinnedInUse()) (void)controller_->OnCmde(32825);
  });
  map.OnUpdateCommand(fcmd::kSystemHelp, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsBusy()); });
  Forward(fcmd::kDetect, 32775, true);
  // An open dial-up connection bars detection; a WiFi connection does not.
  map.OnUpdateCommand(fcmd::kDetect, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsBusy() && !IsDialUpConnected()); });
  Forward(fcmd::kImportConnection, 32791, true);
  // Mode 2 lists shortcuts only, so importing a connection is barred there; mode 1 lists
  // connections only and bars importing a shortcut in the same way.
  map.OnUpdateCommand(fcmd::kImportConnection,
                      [this](plat::ui::CmdUI& ui) { ui.Enable(!IsBusy() && view_.GetDisplayMode() != 2); });
  Forward(fcmd::kImportShortCut, 32823, true);
  map.OnUpdateCommand(fcmd::kImportShortCut,
                      [this](plat::ui::CmdUI& ui) { ui.Enable(!IsBusy() && view_.GetDisplayMode() != 1); });
  Forward(fcmd::kPowerCard, 32831, true);
  map.OnUpdateCommand(fcmd::kPowerCard, [this](plat::ui::CmdUI& ui) {
    // The label names what the command will do, not the present state: a recorded radio state
    // other than 0 shows the power-down text.
    const bool on = app_.GetRecordedRadioState() != 0;
    ui.SetText(LoadAppText(on ? kPowerDown : kPowerUp));
    ui.Enable(!IsBusy() && app_.IsRecordedPCCard());
  });
  Forward(fcmd::kWiFi, 32841, true);
  map.OnUpdateCommand(fcmd::kWiFi, [this](plat::ui::CmdUI& ui) {
    ui.Enable(!IsBusy() && app_.GetWiFiOption());
    // The check needs both the option and the detection switched on.
    ui.SetCheck(app_.GetWiFiOption() && app_.IsWiFiDetectOn() ? 1 : 0);
  });
  for (unsigned id : {fcmd::kWindowsSkin, fcmd::kCustomSkin, fcmd::kDefaultSkin}) {
    map.OnCommand(id, [this, id] {
      if (controller_) (void)controller_->OnCmde(id);
    });
    map.OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) {
      const CSkinOptions* skins = app_.GetSkinOptions();
      const bool skinned = skins != nullptr && skins->IsSkinnedWindow();
      const std::uint32_t inUse = app_.Settings().skinInUse;
      // Exactly one of the three is checked: the Windows one when the skinned face is not
      // selected, otherwise the custom one for skinInUse 2 and the default one for other values. A
      // connection of either kind bars changing the skin.
      const unsigned checked = !skinned ? fcmd::kWindowsSkin : inUse == 2 ? fcmd::kCustomSkin : fcmd::kDefaultSkin;
      ui.SetCheck(id == checked ? 1 : 0);
      ui.Enable(!IsConnected());
    });
  }
  for (unsigned id : {fcmd::kStatsOnConnection, fcmd::kStatsVisible}) {
    map.OnCommand(id, [this, id] {
      // Each of the two switches has its own controller command and its own setting, showStats or
      // topStats, which the update handler reads for the check.
      if (controller_) (void)controller_->OnCmde(id == fcmd::kStatsOnConnection ? 32786 : 32789);
      BringForward();
    });
    map.OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) {
      ui.Enable(!IsBusy());
      ui.SetCheck((id == fcmd::kStatsOnConnection ? app_.Settings().showStats : app_.Settings().topStats) != 0 ? 1 : 0);
    });
  }
  Forward(fcmd::kShowStats, 32787, true);
  map.OnUpdateCommand(fcmd::kShowStats, [this](plat::ui::CmdUI& ui) {
    // Showing needs an existing statistics window with something to show, which a WiFi connection
    // also provides. Looked up at each update, since the controller can be gone.
    IConnectionStatsWindow* stats = controller_ ? controller_->StatsWindow() : nullptr;
    ui.Enable(!IsBusy() && stats != nullptr && stats->Exists() &&
              (stats->HasConnectionToShow() || (controller_ && controller_->IsWiFiConnected())));
  });
  Forward(fcmd::kHideStats, 32788, true);
  map.OnUpdateCommand(fcmd::kHideStats, [this](plat::ui::CmdUI& ui) {
    IConnectionStatsWindow* stats = controller_ ? controller_->StatsWindow() : nullptr;
    ui.Enable(!IsBusy() && (!controller_ || (stats != nullptr && stats->Exists() && stats->IsVisible())));
  });
  for (unsigned id : {fcmd::kReliable, fcmd::kFast, fcmd::kBand1800, fcmd::kBand1900}) {
    map.OnCommand(id, [this, id] {
      if (controller_) (void)controller_->OnCmde(id);
      BringForward();
    });
    map.OnUpdateCommand(id, [this, id](plat::ui::CmdUI& ui) {
      ui.Enable(!IsBusy());
      // Two independent pairs share this handler. speedConnexion 0 checks kReliable and other
      // values kFast; the band value 4 checks kBand1800 and 5 checks kBand1900, while another
      // value leaves both bands unchecked.
      const std::uint32_t band = app_.MobileCounters()[2];
      const bool on = id == fcmd::kFast       ? app_.Settings().speedConnexion != 0
                      : id == fcmd::kReliable ? app_.Settings().speedConnexion == 0
                      : id == fcmd::kBand1800 ? band == 4
                                              : band == 5;
      ui.SetCheck(on ? 1 : 0);
    });
  }
  map.OnCommand(fcmd::kDialNumber, [this] {
    if (controller_) controller_->RunApplication(kDialNumberView);
  });
  map.OnUpdateCommand(fcmd::kDialNumber, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
  // Closing only puts the window away through OnClose and is allowed at any time; kExit below ends
  // the program and waits until the controller is not busy.
  map.OnCommand(fcmd::kClose, [this] { OnClose(); });
  map.OnUpdateCommand(fcmd::kClose, [](plat::ui::CmdUI& ui) { ui.Enable(true); });
  map.OnCommand(fcmd::kExit, [this] { app_.PostQuit(); });
  map.OnUpdateCommand(fcmd::kExit, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsBusy()); });
  map.OnCommand(fcmd::kModify, [this] { ModifyOrDeleteSelected(true); });
  map.OnUpdateCommand(fcmd::kModify, [this](plat::ui::CmdUI& ui) {
    ui.Enable(!IsBusy() && SelectionEditable() && !IsConnected());
  });
  map.OnCommand(fcmd::kDelete, [this] { ModifyOrDeleteSelected(false); });
  // Looser than modifying: a WiFi connection does not bar deletion, only a dial-up one does.
  map.OnUpdateCommand(fcmd::kDelete, [this](plat::ui::CmdUI& ui) {
    ui.Enable(!IsBusy() && SelectionEditable() && !IsDialUpConnected());
  });
  map.OnCommand(fcmd::kConnect, [this] {
    if (SkinnedInUse()) ConnectDefaultAsked();
    else ConnectSelected();
  });
  map.OnUpdateCommand(fcmd::kConnect, [this](plat::ui::CmdUI& ui) {
    // The skinned face connects the default connection, busy or not.
    if (SkinnedInUse()) ui.Enable(!IsConnected());
    else ui.Enable(!IsBusy() && view_.HasProfileOrShortcutSelected() && !IsConnected());
  });
  map.OnCommand(fcmd::kDisconnect, [this] {
    if (controller_) (void)controller_->OnCmde(32776);
  });
  map.OnUpdateCommand(fcmd::kDisconnect, [this](plat::ui::CmdUI& ui) {
    // An empty name, as when no dial-up connection supplied one, leaves the mark alone; WiFi
    // connections are marked through the markConnected hook. As the toolbar timer runs this
    // handler too, the list follows a dropped connection without any menu being opened.
    std::string name;
    const bool dialUp = IsDialUpConnected(&name);
    const bool connected = dialUp || (controller_ && controller_->IsWiFiConnected());
    ui.Enable(connected);
    // The list's mark follows the connection.
    if (connected && view_.GetConnectedName() != name && !name.empty()) {
      view_.SetConnected(name, true);
    } else if (!connected && !view_.GetConnectedName().empty()) {
      view_.SetConnected(std::string(view_.GetConnectedName()), false);
    }
  });
  map.OnCommand(fcmd::kExport, [this] { ExportSelected(); });
  map.OnUpdateCommand(fcmd::kExport, [this](plat::ui::CmdUI& ui) {
    // A shortcut can be exported during a connection, a connection entry cannot.
    ui.Enable(!IsBusy() && SelectionEditable() && (view_.GetSelectedKind() == 1 || !IsConnected()));
  });
  map.OnCommandRange(fcmd::kViewAll, fcmd::kViewShortCuts, [this](unsigned id) {
    view_.SetDisplayMode(static_cast<int>(id - fcmd::kViewAll));
    view_.RefreshList();
  });
  map.OnUpdateCommandRange(fcmd::kViewAll, fcmd::kViewShortCuts, [this](plat::ui::CmdUI& ui) {
    ui.Enable(!IsBusy());
    ui.SetCheck(static_cast<int>(ui.m_nID - fcmd::kViewAll) == view_.GetDisplayMode() ? 1 : 0);
  });
  // The range's last id is included, hence the - 1. The index is checked again in
  // SetDefaultConnection, so the placeholder's id does nothing when there are no profiles.
  map.OnCommandRange(kDefaultConnectionBase, kDefaultConnectionBase + CGPRSUI::kMaxCommandProfiles - 1,
                     [this](unsigned id) { SetDefaultConnection(static_cast<int>(id - kDefaultConnectionBase)); });
  map.OnUpdateCommandRange(kDefaultConnectionBase, kDefaultConnectionBase + CGPRSUI::kMaxCommandProfiles - 1,
                           [this](plat::ui::CmdUI& ui) {
                             ui.Enable(!IsBusy() && app_.GetProfileCount() > 0 && !IsDialUpConnected());
                             ui.SetCheck(static_cast<int>(ui.m_nID - kDefaultConnectionBase) ==
                                                 app_.Settings().defaultConn
                                             ? 1
                                             : 0);
                           });
  map.OnCommand(fcmd::kDefineDefault, [this] {
    // The index counts within the selected kind, so without this test a shortcut's index would be
    // taken for a profile's.
    if (view_.GetSelectedKind() == 0) SetDefaultConnection(view_.GetSelectedIndex());
  });
  map.OnUpdateCommand(fcmd::kDefineDefault, [this](plat::ui::CmdUI& ui) {
    ui.Enable(!IsBusy() && view_.GetSelectedKind() == 0 && !IsDialUpConnected());
    ui.SetCheck(view_.GetSelectedKind() == 0 && view_.GetSelectedIndex() == app_.Settings().defaultConn ? 1 : 0);
  });
  map.OnCommand(fcmd::kConnectDefault, [this] { ConnectDefault(); });
  map.OnCommand(fcmd::kToolbar, [this] {
    if (toolBar_ != nullptr) toolBar_->setVisible(!toolBar_->isVisible());
  });
  map.OnUpdateCommand(fcmd::kToolbar, [this](plat::ui::CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(toolBar_ != nullptr && toolBar_->isVisible() ? 1 : 0);
  });
  map.OnCommand(fcmd::kStatusBar, [this] {
    if (QMainWindow* window = mainWindow()) window->statusBar()->setVisible(!window->statusBar()->isVisible());
  });
  map.OnUpdateCommand(fcmd::kStatusBar, [this](plat::ui::CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(mainWindow() != nullptr && mainWindow()->statusBar()->isVisible() ? 1 : 0);
  });
}

// The common way in for menus, toolbar and keys. True means dealt with, and a key refused because
// its command is disabled counts as that, so it goes no further.
bool CMainFrame::OnCommand(unsigned id, unsigned code) {
  // A key (code 1) runs a command only as its menu item would.
  if (code == 1 && !CommandEnabled(id)) return true;
  // The list's own commands first, then the frame's.
  if (view_.messageMap().DispatchCommand(id, code)) return true;
  return Window::OnCommand(id, code);
}

// Does nothing unless WiFi is connected. Only a nonzero result from Disconnect clears the
// controller's connected mark; with a result of 0, or no flow, it stays set.
void CMainFrame::DisconnectWireless() {
  if (!controller_ || !controller_->IsWiFiConnected()) return;
  const std::string name = controller_->WiFiProfileName();
  LogTrace(app_.GetLog(), 'T', 2, "WiFi : These is a WiFi connection (%s), disconnect it.", name);
  if (wifiFlow_ != nullptr && wifiFlow_->Disconnect(name) != 0) controller_->SetWiFiConnected(false);
}

// An index outside the profiles, such as -1 for no selection, is ignored. The old index is kept
// before it is overwritten because the list needs both to move its default mark, and the change is
// marked before the settings are saved.
void CMainFrame::SetDefaultConnection(int index) {
  if (index < 0 || index >= app_.GetProfileCount()) return;
  const int old = app_.Settings().defaultConn;
  app_.Settings().defaultConn = index;
  app_.SetSettingsChanged();
  app_.SaveSettings();
  view_.UpdateDefaultConnection(index, old);
}

// Row, kind and index are read first, since the controller's work can change the list and its
// selection. The command mark set around the work makes ReloadWhenIdle wait and
// ConnectDefaultAsked refuse. After a modification the same row is selected again; after a
// deletion that row may be another entry.
void CMainFrame::ModifyOrDeleteSelected(bool modify) {
  if (!controller_) return;
  const int item = view_.GetSelectedItem();
  const int kind = view_.GetSelectedKind();
  const int index = view_.GetSelectedIndex();
  if (kind < 0 || index < 0) return;
  controller_->SetCommandInProgress(true);
  if (kind == 1) {
    if (modify) controller_->ModifyShortCut(index);
    else controller_->DeleteShortCut(index);
  } else {
    if (modify) controller_->ModifyProfile(index);
    else controller_->DeleteProfile(index);
  }
  controller_->SetCommandInProgress(false);
  if (modify) view_.SelectItem(item);
}

// The host may be absent, so it is tested both times around the wait cursor. A selection that is
// neither a connection nor a shortcut exports nothing.
void CMainFrame::ExportSelected() {
  const int kind = view_.GetSelectedKind();
  const int index = view_.GetSelectedIndex();
  if (IAppHost* host = app_.GetHost()) host->BeginWaitCursor();
  if (kind == 0) (void)app_.ExportProfileWithDialog(index);
  else if (kind == 1) (void)app_.ExportShortCutWithDialog(index);
  if (IAppHost* host = app_.GetHost()) host->EndWaitCursor();
}

// Suspends the poller, marks a command in progress, runs the selected entry, then undoes these
// steps and sets the state to idle. An index past the end of its list runs nothing but still
// passes through the closing steps.
void CMainFrame::ConnectSelected() {
  if (!controller_) return;
  // The poller gives the port up first (its reading waited for, 20 s at most).
  const bool suspended = controller_->SuspendBackGSM() != 0;
  const int kind = view_.GetSelectedKind();
  const int index = view_.GetSelectedIndex();
  controller_->SetCommandInProgress(true);
  if (kind == 1 && index < static_cast<int>(app_.ShortCuts().size())) {
    // Taken as a copy so that the run holds no reference into ShortCuts(), which an import or a
    // sort can rearrange.
    const SHORTCUTINFO copy = app_.ShortCuts()[static_cast<std::size_t>(index)];
    // A hook, when one is set, replaces the controller's own way of running the shortcut.
    if (controller_->CommandHooks().runShortCut) {
      controller_->CommandHooks().runShortCut(copy);
    } else {
      controller_->RunShortCut(copy);
    }
  } else if (kind == 0 && index < app_.GetProfileCount()) {
    (void)controller_->ConnectWithFallback(index, true);
  }
  controller_->SetCommandInProgress(false);
  // Only a poller that this call suspended is released; one that was not running is left as it
  // was.
  if (suspended) controller_->ReleaseBackGSM();
  controller_->SetState(CGPRSUI::kStateIdle);
}

// Connects without asking: an invalid default index connects nothing and shows no message, but the
// poller is still released and the state set to idle. Note the false passed to
// ConnectWithFallback, where ConnectSelected and ConnectDefaultAsked pass true.
void CMainFrame::ConnectDefault() {
  if (!controller_) return;
  const bool suspended = controller_->SuspendBackGSM() != 0;
  app_.SetSettingsChanged();
  const int index = app_.Settings().defaultConn;
  if (index >= 0 && index < app_.GetProfileCount()) {
    controller_->SetCommandInProgress(true);
    (void)controller_->ConnectWithFallback(index, false);
    controller_->SetCommandInProgress(false);
  }
  if (suspended) controller_->ReleaseBackGSM();
  controller_->SetState(CGPRSUI::kStateIdle);
}

// Finds a usable default before connecting, and returns at once while another command is in
// progress. With no profiles it shows a message and starts detection, one profile is taken without
// asking, and several bring up a dialog. A stored default of 3 with 2 profiles, for example, leads
// to the dialog, and cancelling it connects nothing.
void CMainFrame::ConnectDefaultAsked() {
  if (!controller_ || controller_->IsCommandInProgress()) return;
  const bool suspended = controller_->SuspendBackGSM() != 0;
  if (suspended) controller_->SetState(CGPRSUI::kStateBusy);
  controller_->SetCommandInProgress(true);
  app_.SetSettingsChanged();
  // A lambda because the answer changes on the way: detection can add profiles and the steps below
  // can set a new default.
  auto valid = [this] {
    const int d = app_.Settings().defaultConn;
    return d >= 0 && d < app_.GetProfileCount();
  };
  if (!valid() && app_.GetProfileCount() == 0) {
    (void)MessageBoxStr(app_.GetMainWindow(), LoadAppText(kNoProfile), plat::ui::MB_ICONEXCLAMATION);
    (void)controller_->OnCmde(32775);
  }
  if (!valid() && app_.GetProfileCount() == 1) {
    app_.Settings().defaultConn = 0;
  } else if (!valid() && app_.GetProfileCount() > 1) {
    std::string title = LoadAppText(kDefaultConnection);
    // Menu texts put a key hint after a tab; the dialog's title keeps only the part before it.
    if (const std::size_t tab = title.find('\t'); tab != std::string::npos) title.resize(tab);
    CDefaultConnDlg dialog(app_, title, app_.GetDialogParent(this));
    controller_->PushDialog(&dialog);
    if (dialog.DoModal() == plat::ui::IDOK && dialog.m_nResult >= 0 && dialog.m_nResult < app_.GetProfileCount()) {
      app_.Settings().defaultConn = dialog.m_nResult;
    }
    controller_->PopDialog();
  }
  // Saved before connecting, so the choice is kept even if the connection fails.
  app_.SaveSettings();
  if (valid()) (void)controller_->ConnectWithFallback(app_.Settings().defaultConn, true);
  controller_->SetCommandInProgress(false);
  if (suspended) controller_->ReleaseBackGSM();
  controller_->SetState(CGPRSUI::kStateIdle);
}

// No subject counts as not busy, which enables everything. List, toolbar and the menu titles are
// switched as a whole; the toolbar's next timer tick then sets each button by its own command.
void CMainFrame::OnUIStateChanged(CUISubject* subject) {
  const bool busy = subject != nullptr && subject->GetState() == CGPRSUI::kStateBusy;
  (void)view_.EnableWindow(!busy);
  if (toolBar_ != nullptr) {
    for (QAction* action : toolBar_->actions()) action->setEnabled(!busy);
  }
  if (QMainWindow* window = mainWindow()) {
    for (QAction* action : window->menuBar()->actions()) action->setEnabled(!busy);
    window->menuBar()->update();
  }
}

// ---- messages ------------------------------------------------------------------

void CMainFrame::ReloadWhenIdle() {
  if (!controller_) return;
  // Files placed while a flow or a dialog runs wait for it to end.
  reloadPending_ = false;
  // The flag is already cleared, so a further request during the wait can post its own message.
  // Each retry goes through OnTimer and comes back here, every 500 ms until neither condition
  // holds.
  if (controller_->IsCommandInProgress() || controller_->StateValue() == CGPRSUI::kStateBusy) {
    (void)SetTimer(framemsg::kReloadRetryTimer, 500);
    return;
  }
  // The connection is closed before the imports change the profiles. The handed files are
  // forgotten only after both imports, and sorting comes before the list and the skinned slots are
  // filled again.
  LogTrace(app_.GetLog(), 'L', 1, "WiFi : Call CloseConnection (%s:%d)", __FILE__, __LINE__);
  (void)controller_->CloseConnection();
  app_.ImportDroppedProfiles();
  app_.ImportDroppedShortCuts();
  app_.ForgetHandedFiles();
  app_.SortShortCuts();
  view_.RefreshList();
  // CreateSkinnedWindow sets this hook, so it can be empty and must be tested before the call.
  if (controller_->CommandHooks().refreshSkinnedShortcuts) controller_->CommandHooks().refreshSkinnedShortcuts();
}

void CMainFrame::OnTimer(std::uintptr_t id) {
  // The timer would repeat by itself, so it is killed first. Doing that after ReloadWhenIdle would
  // also cancel the new wait that it may have started.
  if (id == framemsg::kReloadRetryTimer) {
    (void)KillTimer(framemsg::kReloadRetryTimer);
    ReloadWhenIdle();
  } else if (id == framemsg::kWiFiTimer) {
    if (wifiFlow_ != nullptr) wifiFlow_->OnLinkTimer();
  }
}

// Messages that need the controller answer 0 once it is gone, and what is not handled here goes to
// the base class.
plat::LResult CMainFrame::WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  switch (message) {
    case framemsg::kTrayNotify:
      return controller_ ? controller_->OnNotifyMessage(this, wParam, lParam) : 0;
    case framemsg::kPropertiesMenu:
      return controller_ ? controller_->ShowPropertiesMenu() : 0;
    case framemsg::kComeForward:
      BringForward();
      return 0;
    case framemsg::kReload:
      // Answered at once (the deployer waits for the 1); the work follows.
      if (!reloadPending_) {
        reloadPending_ = true;
        (void)PostMessage(framemsg::kReloadWhenIdle);
      }
      return 1;
    case framemsg::kReloadWhenIdle:
      ReloadWhenIdle();
      return 0;
    // The lParam points to the sender's data, which is valid only while this message is handled.
    // The answer is 1 when the files were taken and 0 otherwise, also for a null lParam.
    case plat::WM_COPYDATA:
      // The deployer names the files it hands over before it asks for the reload.
      return lParam != 0 && app_.TakeHandedFiles(*reinterpret_cast<const plat::CopyData*>(lParam)) ? 1 : 0;
    case framemsg::kPollerReading:
      // The skinned main window shows the readings; the lParam is a
      // poller's cookie, never followed.
      if (skinned_ && lParam != 0) (void)skinned_->SendMessage(skinmsg::kStatusReading, 0, lParam);
      return 0;
    case plat::WM_TIMER:
      OnTimer(static_cast<std::uintptr_t>(wParam));
      return 0;
    case kSetMessageString:
      // A wParam of 0 clears the pane; other values are text ids.
      SetStatusText(wParam == 0 ? std::string() : LoadAppText(static_cast<std::uint32_t>(wParam)));
      return 0;
    default:
      break;
  }
  // This message's number is registered at run time, so it cannot be a case label above. The shell
  // sends it when its task bar is made anew, and the controller then has to see to its tray icon.
  if (message == plat::ui::TaskbarCreatedMessage()) {
    if (controller_) (void)controller_->OnTaskbarCreated();
    return 0;
  }
  return Window::WindowProc(message, wParam, lParam);
}

// Lets the application create its frame through IMainFrameWindow without knowing CMainFrame. The
// frame is only constructed here; Create must still be called on it.
MainFrameMaker MakeMainFrameMaker() {
  return [](CNUVGPRSApp& app) -> std::unique_ptr<IMainFrameWindow> { return std::make_unique<CMainFrame>(app); };
}

}  // namespace nuvgprs
