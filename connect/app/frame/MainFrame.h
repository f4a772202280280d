#pragma once
// CMainFrame: the connection manager's main window, of the window class
// "NUVGPRS" that a second start, the deployer and the uninstaller find. In
// the classic interface it is what the user sees: the menu bar (menu 128),
// the toolbar, a one-pane status bar and the connections list (CChildView)
// as its client. It creates the connection controller (CGPRSUI), which
// carries the notification-area icon, and the connection manager's answers
// to its device layer (installed while the frame lives).
//
// Commands: most menu commands go to the controller's dispatcher under its
// own ids (CGPRSUI::OnCmde); the frame handles the view mode, the default
// connection, connecting, exporting, modify and delete of the selected
// item, the bars and the window's placement. While the controller is busy
// (state 16) the list, the toolbar and the menu bar are disabled, and every
// update rule starts from "disabled".
//
// In the skinned interface the frame stays hidden behind CSkinMainDlg:
// "come forward" shows that window, the poller's readings go on to it as
// 0x7E9, and its commands and menu updates it does not handle come here.
//
// Messages: WM_USER + 1 the tray icon's mouse (to the controller), + 2 the
// controller's combined Properties menu, + 3 come
// forward, + 4 the deployer's "new files placed" (answered 1 at once; the
// files are imported once the controller is idle, after the user confirmed
// them), 0x7E8 the status poller's reading (one of another poller is
// dropped), "TaskbarCreated" (the icon added again), WM_TIMER 0xCAFEDECA
// the wireless link's supervision. WM_CLOSE hides the window; "&Exit"
// (and the uninstaller's WM_QUIT) ends the program.
//
// Placement: section WNDSTATUS of the application key (FLAG, SHOWCMD, VIEW,
// LEFT, TOP, RIGHT, BOTTOM; defaults 0, 5, 32810, 100, 100, 500, 400),
// applied the first time the window comes forward, saved when it is
// destroyed.
//
// UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "connect/app/application/MainFrameWindow.h"
#include "connect/app/views/ChildView.h"
#include "connect/device/UISubject.h"
#include "connect/network/controller/ConnectPeers.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

class QLabel;
class QMainWindow;
class QMenu;
class QToolBar;

namespace plat::ui {
class AcceleratorTable;
}

namespace nuvgprs {

class CConnectionManagerServices;
class CConnStatsWindow;
class IConnStatsHost;
class CGPRSUI;
class CGPRSUIWiFi;
class CNUVGPRSApp;
class CProfileWizardRuns;
class CSkinMainDlg;
class IWiFiFlow;

namespace framemsg {
inline constexpr plat::MessageId kTrayNotify = plat::WM_USER + 1;
inline constexpr plat::MessageId kPropertiesMenu = plat::WM_USER + 2;
inline constexpr plat::MessageId kComeForward = plat::WM_USER + 3;
inline constexpr plat::MessageId kReload = plat::WM_USER + 4;
inline constexpr plat::MessageId kPollerReading = 0x7E8;
// The reload's deferred work, posted to itself.
inline constexpr plat::MessageId kReloadWhenIdle = plat::WM_USER + 100;
inline constexpr std::uintptr_t kWiFiTimer = 0xCAFEDECA;
inline constexpr std::uintptr_t kReloadRetryTimer = 2;
}  // namespace framemsg

class CMainFrame : public plat::ui::Window,
                   public IMainFrameWindow,
                   public IChildViewHost,
                   public IConnectionsWindow,
                   public CUIObserver {
 public:
  static constexpr std::uint32_t kMenu = 128;
  static constexpr int kListId = 0xE900;
  static constexpr unsigned kDefaultConnectionBase = 33000;

  explicit CMainFrame(CNUVGPRSApp& app);
  ~CMainFrame() override;

  // IMainFrameWindow
  plat::ui::Window& window() override { return *this; }
  bool Create(const std::string& title) override;
  bool AddTrayIcon() override;
  void BringForward() override;
  void RefreshConnections() override;
  void RefreshShortCutButtons() override;
  void DisconnectWireless() override;
  void StartStatusPolling() override;
  [[nodiscard]] plat::ui::Window* skinnedWindow() override;
  [[nodiscard]] plat::ui::Window* statisticsWindow() override;

  // IChildViewHost
  void SetStatusText(const std::string& text) override;
  // CUIObserver
  void OnUIStateChanged(CUISubject* subject) override;
  // IConnectionsWindow (the connection flow's view of the frame)
  void SetConnected(std::string_view profileName, bool connected) override;
  void DetectDevices() override;

  [[nodiscard]] CGPRSUI* GetController() const { return controller_.get(); }
  // The skinned main window (made at creation when this display allows
  // skins; hidden in the classic interface), or none.
  [[nodiscard]] CSkinMainDlg* GetSkinnedWindow() const { return skinned_.get(); }
  // Makes it now (the frame and its controller exist): its elements from the
  // skin the kit holds, drawn by "WelcomeSkin2", hidden. False when the
  // dialog cannot be made.
  bool CreateSkinnedWindow();
  // Whether the skinned main window is the program's face.
  [[nodiscard]] bool SkinnedInUse() const;
  [[nodiscard]] CChildView& GetListView() { return view_; }
  [[nodiscard]] plat::ui::Menu& GetMenuBar() { return menuBar_; }
  [[nodiscard]] QMainWindow* mainWindow() const;
  [[nodiscard]] QToolBar* GetToolBar() const { return toolBar_; }
  [[nodiscard]] std::string GetStatusText() const;
  // The wireless flow whose link timer the frame runs: the frame's own
  // (made with the controller) unless one is given here (tests).
  void SetWiFiFlow(IWiFiFlow* flow) { wifiFlow_ = flow; }

  // The update pass over every popup of the menu bar (what a user opening
  // each would see).
  void UpdateMenuBar();
  void SavePlacement();
  bool DestroyWindow() override;

  plat::LResult WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override;
  bool OnCommand(unsigned id, unsigned code) override;
  // Whether the command's update rule enables it now: what is greyed in
  // the menu is refused on the toolbar and by its key as well.
  [[nodiscard]] bool CommandEnabled(unsigned id);
  // The toolbar's buttons greyed as the menu's items are.
  void UpdateToolBar();

 protected:
  void OnClose() override;
  void OnTimer(std::uintptr_t id) override;

 private:
  class FrameWidget;
  void BuildMenuBar();
  void FillMenu(QMenu& menu, plat::ui::Menu& source);
  void BuildToolBar();
  void BindCommands();
  void Forward(unsigned frameId, unsigned controllerId, bool ignoreBusy = false);
  void RebuildDefaultConnectionMenu();
  void ApplyPlacement();
  void ConnectSelected();
  void ConnectDefault();
  // The skinned face's Connect: the default connection, chosen first when
  // there is none yet.
  void ConnectDefaultAsked();
  void ModifyOrDeleteSelected(bool modify);
  void ExportSelected();
  void SetDefaultConnection(int index);
  void ReloadWhenIdle();
  [[nodiscard]] bool IsBusy() const;
  [[nodiscard]] bool IsConnected() const;
  [[nodiscard]] bool IsDialUpConnected(std::string* name = nullptr) const;
  // Whether the selection may be modified / exported (neither a read-only
  // profile nor a built-in shortcut).
  [[nodiscard]] bool SelectionEditable() const;

  CNUVGPRSApp& app_;
  std::unique_ptr<CConnectionManagerServices> services_;
  // The statistics window and the connections log read the application
  // through this host; both outlive the controller that points at them.
  std::unique_ptr<IConnStatsHost> statsHost_;
  std::unique_ptr<CConnStatsWindow> statsWindow_;
  // The profile wizard's runs, which the controller points at: made after it,
  // gone after it.
  std::unique_ptr<CProfileWizardRuns> profileWizard_;
  std::unique_ptr<CGPRSUI> controller_;
  std::unique_ptr<CGPRSUIWiFi> wifi_;
  std::unique_ptr<CSkinMainDlg> skinned_;
  CChildView view_;
  plat::ui::Menu menuBar_;
  plat::ui::Menu* defaultMenu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QLabel* statusPane_ = nullptr;
  std::unique_ptr<plat::ui::AcceleratorTable> accelerators_;
  IWiFiFlow* wifiFlow_ = nullptr;
  bool firstActivation_ = true;
  bool reloadPending_ = false;
  bool destroyed_ = false;
};

// The program's maker of its main frame (CNUVGPRSApp::SetMainFrameMaker).
[[nodiscard]] MainFrameMaker MakeMainFrameMaker();

}  // namespace nuvgprs
