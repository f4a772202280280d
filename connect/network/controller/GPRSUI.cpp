/*
 * Holds the controller's shared state and the small operations its flows build on: state changes,
 * the stack of open windows, the background poller, the held TAPI line and a few menu and list
 * updates. A state change goes through SetState, which stores it, refreshes the tip and then tells
 * the observers. The poller is created suspended by EnsurePoller and set going by ResumeAndRead;
 * without one, the other poller calls do nothing. TAPI objects are kept only as a pair,
 * application and line.
 */
#include "connect/network/controller/GPRSUI.h"

#include <QApplication>
#include <QWidget>

#include "connect/app/application/AboutDlg.h"
#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/device/BackGSMInfo.h"
#include "connect/device/DeviceConnection.h"
#include "connect/device/TAPIApp.h"
#include "connect/network/controller/ConnectPeers.h"
#include "connect/network/WiFiFlow.h"
#include "connect/device/TAPIModemChannel.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/tapi/TapiTypes.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace nuvgprs {

CGPRSUI::CGPRSUI(CNUVGPRSApp& app, plat::ui::Window* owner, const char* tip, bool smallIcon)
    : CTrayIcon(owner, kTrayIconId, kTrayIconResource, tip, plat::WM_USER + 1, smallIcon), app_(app), owner_(owner) {
  Construct();
}

CGPRSUI::CGPRSUI(CNUVGPRSApp& app, std::unique_ptr<plat::ui::TrayIcon> area, plat::ui::Window* owner, const char* tip,
                 bool smallIcon)
    : CTrayIcon(std::move(area), owner, kTrayIconId, kTrayIconResource, tip, plat::WM_USER + 1, smallIcon),
      app_(app),
      owner_(owner) {
  Construct();
}

// Shared by both constructors. SetState comes last because it refreshes the tip and calls the
// observers, which may look at the members set before it.
void CGPRSUI::Construct() {
  log_ = app_.GetLog();
  lastTipRefresh_ = plat::TickCount();
  if (owner_ != nullptr) pollerTarget_ = owner_->GetSafeHwnd();
  shortInitString_ = app_.IsWindows2000();
  app_.SortShortCuts();
  addWizard_ = MakeAddWizardRunner(*this);
  SetState(kStateIdle);
}

CGPRSUI::~CGPRSUI() {
  // The timer is killed while the window it belongs to still exists.
  if (clickTimerWindow_) {
    if (clickTimer_ != 0) (void)plat::KillTimer(clickTimerWindow_, clickTimer_);
    (void)plat::DestroyWindow(clickTimerWindow_);
  }
  if (poller_) poller_->Terminate();
  poller_.reset();
  dialogs_.clear();
  // The line was built on a raw pointer to the TAPI application, so it has to go first.
  tapiLine_.reset();
  tapiApp_.reset();
}

// ---- state ----

void CGPRSUI::SetState(int state) {
  // Stored before the tip and the observers run, so that both read the new state.
  state_ = state;
  RefreshTip();
  NotifyObservers();
}

// ---- dialog stack ----

void CGPRSUI::PopDialog() {
  if (!dialogs_.empty()) dialogs_.pop_back();
}

void CGPRSUI::BringDialogToFront() {
  if (dialogs_.empty()) return;
  plat::ui::Window* last = dialogs_.back();
  // Only the top entry is considered: when it is null, closed or hidden, nothing is raised, even
  // if an entry below it is visible.
  if (last == nullptr || !last->IsWindow() || !last->IsWindowVisible()) return;
  QWidget* window = last->widget();
  // The beep sounds only when the user was in another window; if the dialog is already active it
  // is raised silently.
  if (QApplication::activeWindow() != window) plat::ui::MessageBeep(plat::ui::MB_ICONASTERISK);
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}

plat::ui::Window* CGPRSUI::DialogParent() const { return app_.GetDialogParent(nullptr); }

// ---- poller ----

void CGPRSUI::TerminateBackGSM() {
  if (poller_) poller_->Terminate();
}

// Returns 1 only when this very call suspended the poller, and 0 when there is none or it was
// already suspended. A caller can thus tell whether the suspension is its own to release. The
// outcome of the wait is dropped, so 1 does not prove that the reading has ended.
int CGPRSUI::SuspendBackGSM() {
  if (!poller_ || poller_->IsSuspended()) return 0;
  poller_->Suspend();
  (void)poller_->WaitCurrentReading();
  return 1;
}

std::uint32_t CGPRSUI::WiFiSupervisionTimer() const {
  // Read once from the atomic, because the poller's thread may ask while the interface thread
  // changes the flow.
  const IWiFiFlow* flow = wifiFlow_.load();
  return flow != nullptr ? flow->SupervisionTimer() : 0;
}

void CGPRSUI::ReleaseBackGSM() {
  if (poller_) poller_->Release();
}

void CGPRSUI::SetBackGSMFreq(std::uint32_t ms) {
  if (poller_) (void)poller_->SetNewFreq(ms);
}

void CGPRSUI::ReadBackGSMNow() {
  if (poller_) (void)poller_->ReadNow();
}

void CGPRSUI::EnsurePoller(const CNUVLine& line, std::uint32_t port, std::uint32_t dteSpeed,
                           std::string_view manufacturer, std::string_view model) {
  // An existing poller is kept as it is, even if the line, port or speed passed now differ from
  // those it was made with.
  if (poller_) return;
  // Created with an infinite period and then suspended, so it does no periodic reading until
  // ResumeAndRead gives it kPollerPeriodMs.
  poller_ = std::make_unique<CBackGSMInfo>(log_, pollerTarget_, kPollerMessage, plat::kInfinite, line, manufacturer,
                                           model);
  poller_->SetPort(port);
  poller_->Suspend();
  (void)poller_->SetDTESpeed(dteSpeed);
}

// Needs an existing poller, which is why StartBackGSM calls EnsurePoller first.
void CGPRSUI::ResumeAndRead() {
  poller_->Release();
  (void)poller_->ReadNow();
  (void)poller_->SetNewFreq(kPollerPeriodMs);
  (void)poller_->ReadNow();
}

void CGPRSUI::StartBackGSM() {
  std::unique_ptr<CDeviceConnection> device;
  // When the mobile cannot be prepared, no poller is created and an existing one is not resumed
  // from here.
  if (!InitMobile(0, false, &device)) return;
  const CMobileDescription mobile = LoadMobileDescription(app_);
  const std::uint32_t port = device->GetPort();
  // The port goes back before the poller may read: a reading started while
  // this check still held it would find it in use and empty the status.
  device.reset();
  EnsurePoller(mobile, port, mobile.parameter2(), mobile.manufacturer, mobile.model);
  ResumeAndRead();
}

// ---- TAPI ----

void CGPRSUI::OpenTapiModemLine(const CNUVLine& line) {
  if (line.devType() != nuvline::kTypeTapi) return;
  // A held line that has since been closed is dropped together with its application, so the code
  // below can open a fresh pair. A line that is still open is kept, and the call ends at the next
  // test.
  if (tapiApp_ && tapiLine_ && tapiLine_->lineClosed()) {
    tapiLine_.reset();
    tapiApp_.reset();
  }
  if (tapiApp_ || tapiLine_) return;
  const std::string product = LoadAppText(apptext::kProductName);
  tapiApp_ = std::make_unique<CTAPIApp>(log_, product.c_str());
  // The success values differ: Initialize reports failure with 0, FindDeviceByPermanentID with a
  // negative number, and Open with 0. Each failure leaves tapiLine_ empty, which makes the last
  // line release the application too.
  if (tapiApp_->Initialize() != 0) {
    const int device = tapiApp_->FindDeviceByPermanentID(line.parameter1());
    if (device >= 0) {
      tapiLine_ = std::make_unique<CTAPIModemChannel>(log_, tapiApp_.get(), static_cast<std::uint32_t>(device));
      if (tapiLine_->Open(plat::tapi::kPrivilegeOwner, plat::tapi::kMediaDataModem) == 0) tapiLine_.reset();
    }
  }
  // Nothing held: nothing kept either, so that a later call can try again.
  if (!tapiLine_) tapiApp_.reset();
}

// ---- small commands ----

void CGPRSUI::ShowAbout() {
  CAboutDlg about(DialogParent());
  // The stack holds the address of this local dialog, so it must be popped before the function
  // returns. While the dialog is modal, BringDialogToFront can find it there.
  PushDialog(&about);
  (void)about.DoModal();
  PopDialog();
}

void CGPRSUI::UpdateSkinMenu(plat::ui::Menu& menu, int skinChoice) {
  struct SkinPair {
    int choice;
    unsigned first;
    unsigned second;
  };
  // Each skin choice has two command ids, and both get the same mark. With skinChoice 1, 32840 and
  // 60097 are checked and the other four unchecked; a value outside 0 to 2 leaves all six
  // unchecked.
  static constexpr SkinPair kSkinPairs[] = {{2, 32839, 60098}, {1, 32840, 60097}, {0, 32838, 60099}};
  // A dial-up connection or the wireless link alone is enough to grey the items.
  const bool open = app_.IsRASConnected(nullptr, nullptr, nullptr) || wifiConnected_;
  for (const SkinPair& pair : kSkinPairs) {
    const unsigned mark = pair.choice == skinChoice ? plat::ui::MF_CHECKED : plat::ui::MF_UNCHECKED;
    (void)menu.CheckMenuItem(pair.first, plat::ui::MF_BYCOMMAND | mark);
    (void)menu.CheckMenuItem(pair.second, plat::ui::MF_BYCOMMAND | mark);
    const unsigned enable = open ? plat::ui::MF_GRAYED : plat::ui::MF_ENABLED;
    (void)menu.EnableMenuItem(pair.first, plat::ui::MF_BYCOMMAND | enable);
    (void)menu.EnableMenuItem(pair.second, plat::ui::MF_BYCOMMAND | enable);
  }
}

void CGPRSUI::SetWiFiConnected(bool connected, std::string_view profileName) {
  wifiConnected_ = connected;
  // Keeps at most the first 64 bytes of the name. Called without a name, as the default argument
  // allows, it clears the stored one.
  wifiProfileName_ = std::string(profileName.substr(0, 64));
}

void CGPRSUI::ClearConnectedMark(const std::string& name) {
  LogTrace(log_, 'L', 1, "Call SetConnected(%s, FALSE)", name);
  // Recorded even when the name is empty or no connections window is set, so this history can hold
  // more entries than the window was told of.
  clearedMarks_.push_back(name);
  // The list forgets the connection before it is refilled: a refill puts
  // the mark back on the name it still holds as connected.
  if (!name.empty() && connectionsWindow_ != nullptr) connectionsWindow_->SetConnected(name, false);
  if (IAppHost* host = app_.GetHost()) host->RefreshConnections();
}

}  // namespace nuvgprs
