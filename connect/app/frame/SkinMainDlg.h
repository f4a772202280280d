#pragma once
// CSkinMainDlg: the connection manager's main window in the skinned
// interface. A modeless dialog (template 220) drawn by the skin section
// "WelcomeSkin2", whose buttons are made at run time, one skin element
// (SkinElements.h) per push-button object of that section: the object's
// name is the control id, DV.FUNCTION what the button does:
//
//   1 / 2     connect / disconnect (the frame's 32803 / 32804), shown by
//             connection state
//   11, 12    the mail program; the browser, or the program DV.PARAMETER names
//   13, 14    a launch element's program, with / without a connection first
//   21        the help (hidden without a help file)
//   22..29    the phone manager on a view (4097, 4099, 4098, 12307, 12323,
//             27: a shortcut slot, 12353, 20739)
//   31, 32, 34  hide, minimise, always on top
//   41..43    the CONNECT, SHORTCUT and OPTIONS menus (menu 219), DV.PARAMETER
//             pixels below the button
//   51, 52    a skin file of the user's / the built-in skin
//   61..64    indicators of signal, network type, battery, registration
//
// The frame (CMainFrame) stays hidden behind it and remains what other
// programs find: it forwards the poller's readings as 0x7E9 and WM_USER+3
// as ShowWindowAtPlacement, and commands this window does not handle go on
// to the frame (its command table and update rules serve this window's
// menus too).
//
// A skin the user picked is outside input: a button of it that names a
// program of its own (functions 12 with a parameter, 13, 14) starts it only
// after the user agreed once for that program in this run; the built-in
// skin's run freely. The programs start as one program each, never through
// a shell.
//
// Placement: section WNDSTATUS (FLAG, SHOWCMD, LEFT, TOP, RIGHT, BOTTOM;
// not VIEW), applied the first time the window shows (centred on the screen
// when nothing is stored, and brought back onto a screen when the stored
// place lies on none), saved at destruction when the window was shown.
//
// UI thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "connect/app/frame/SkinElements.h"
#include "connect/device/UISubject.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CGPRSUI;
class CMainFrame;
class CNUVGPRSApp;
class CSkinPopupMenu;
struct SHORTCUTINFO;

namespace skinmsg {
inline constexpr plat::MessageId kStatusReading = 0x7E9;
}

class CSkinMainDlg : public plat::ui::Dialog, public CUIObserver {
 public:
  static constexpr std::uint32_t kTemplateId = 220;
  static constexpr std::uint32_t kMenu = 219;
  static constexpr std::uintptr_t kStateTimer = 60265;
  static constexpr std::uint32_t kStateTimerMs = 600;
  static constexpr unsigned kFirstSkinButton = 60100;
  static constexpr unsigned kEndSkinButton = 60265;

  CSkinMainDlg(CNUVGPRSApp& app, CMainFrame& frame);
  ~CSkinMainDlg() override;

  // The elements of the skin the kit holds now (fit: shortcut names cut to
  // their buttons).
  void BuildElements(bool fit);
  void ClearElements();
  void UpdateState();
  void UpdateNetworkIndicator();
  // The poller's reading message (its lParam: the poller's cookie; one of a
  // poller that is not the controller's current one is dropped; 0: the
  // current poller's latest reading, as a skin change shows it again).
  void OnStatusReading(plat::LParam cookie);
  void ShowIndicators(bool show);
  void ClearShortcutSlots();
  void FillShortcutSlots(bool fit);
  void RefreshShortcutSlots();
  void ToggleTopMost();
  void ShowWindowAtPlacement();
  void ChooseCustomSkin();
  void UseDefaultSkin();

  // The three menus as shown (built for one showing), and showing them.
  [[nodiscard]] std::unique_ptr<CSkinPopupMenu> BuildConnectMenu();
  [[nodiscard]] std::unique_ptr<CSkinPopupMenu> BuildShortcutMenu();
  [[nodiscard]] std::unique_ptr<CSkinPopupMenu> BuildOptionsMenu();
  void ShowConnectMenu(int buttonId);
  void ShowShortcutMenu(int buttonId);
  void ShowOptionsMenu(int buttonId);
  void ShowMenuAtButton(int buttonId, CSkinPopupMenu& menu);

  // CUIObserver
  void OnUIStateChanged(CUISubject* subject) override;

  plat::LResult WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override;
  bool DestroyWindow() override;

  // What the window holds (tests and the frame).
  [[nodiscard]] const std::vector<std::unique_ptr<CSkinElement>>& Elements() const { return elements_; }
  [[nodiscard]] const std::vector<CSkinElement*>& ConnectedGroup() const { return connected_; }
  [[nodiscard]] const std::vector<CSkinElement*>& DisconnectedGroup() const { return disconnected_; }
  [[nodiscard]] const std::vector<CSkinSlotElement*>& Slots() const { return slots_; }
  [[nodiscard]] const std::vector<CSkinLaunchElement*>& Launchers() const { return launchers_; }
  [[nodiscard]] const std::vector<CSkinIndicator*>& Indicators() const { return indicators_; }
  [[nodiscard]] CSkinElement* ElementOf(int id) const;
  [[nodiscard]] bool IsTopMost() const { return topMost_; }
  [[nodiscard]] bool HasHelp() const { return help_; }
  // The multimedia explorer view's command (by default the application's).
  void SetExplorerViewCommand(std::function<std::string()> command) { explorerCommand_ = std::move(command); }
  [[nodiscard]] bool ExplorerViewAvailable() const;
  // The shortcut every button starting a program runs with (the shortcut
  // runner's copy).
  [[nodiscard]] static SHORTCUTINFO VirtualShortCut(std::uint32_t type);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(unsigned id, unsigned code) override;
  void OnCancel() override;
  void OnTimer(std::uintptr_t id) override;

 private:
  void BindCommands();
  void CreateElement(int id);
  void OnSkinButton(unsigned id);
  void RunVirtual(const SHORTCUTINFO& shortcut);
  // Whether a program the current skin names may start (asked once per
  // program for a skin file of the user's).
  bool MayStart(const std::string& target);
  void SetNetworkIndicator(bool connected, const std::string& name);
  [[nodiscard]] bool Connection(std::string* name) const;
  [[nodiscard]] CSkinIndicator* FirstIndicator(int function, std::optional<int> type = std::nullopt) const;
  [[nodiscard]] CGPRSUI* Controller() const;
  void SwitchToSkinnedMode();
  void SavePlacement();

  CNUVGPRSApp& app_;
  void HideToTray();
  CMainFrame& frame_;
  bool firstShow_ = true;
  bool shown_ = false;
  bool topMost_ = false;
  bool help_ = false;
  bool updating_ = false;
  bool destroyed_ = false;
  std::optional<bool> lastConnected_;
  std::vector<std::unique_ptr<CSkinElement>> elements_;
  std::vector<CSkinElement*> disconnected_;
  std::vector<CSkinElement*> connected_;
  std::vector<CSkinSlotElement*> slots_;
  std::vector<CSkinLaunchElement*> launchers_;
  std::vector<CSkinIndicator*> indicators_;
  std::vector<int> functions_;  // DV.FUNCTION per element, same order
  std::function<std::string()> explorerCommand_;
  std::optional<LaunchPathNames> launchNames_;
  std::set<std::string> agreedTargets_;
};

// The skinned main window's menu resource (219), registered once.
void RegisterSkinWindowMenus();

}  // namespace nuvgprs
