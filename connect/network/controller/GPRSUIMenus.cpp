// The notification-area icon's mouse and the three menus it opens: the
// single-click menu (shortcuts, profiles, new and close items), the
// right-click context menu (menu 130 with its profile, shortcut, skin and
// speed popups) and the frame's combined "Properties" menu. Each menu is
// built for one showing and destroyed after the dispatcher returned; the
// state rules (checks, greyed and removed items, texts) are
// UpdateMenuStates, which the frames use for their own menus too.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/application/SkinOptions.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/views/ChildView.h"
#include "connect/app/views/IconMenu.h"
#include "connect/network/MessagePump.h"
#include "connect/network/controller/ConnectPeers.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/controller/MobileDescription.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/text/Format.h"
#include "platform/ui/ResourceImages.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Window.h"

namespace nuvgprs {
namespace {

namespace menutext {
constexpr std::uint32_t kTrayTip = 1001;
constexpr std::uint32_t kProperties = 1003;
constexpr std::uint32_t kActiveConnection = 1033;
constexpr std::uint32_t kRunningApplication = 1049;
constexpr std::uint32_t kCloseItem = 1052;
constexpr std::uint32_t kCustomSkinItem = 1058;
constexpr std::uint32_t kDefaultSkinItem = 1059;
constexpr std::uint32_t kWindowsSkinItem = 1060;
constexpr std::uint32_t kSkinPopup = 1063;
constexpr std::uint32_t kEstablishing = 950;
constexpr std::uint32_t kPowerUp = 980;
constexpr std::uint32_t kPowerDown = 981;
}  // namespace menutext

constexpr std::uint32_t kContextMenu = 130;
constexpr std::uint32_t kClickMenu = 132;
constexpr std::uint32_t kEmptyMenu = 136;
constexpr std::uint32_t kSpeedMenu = 191;
// Command id of the placeholder in menu 136. It is removed once a popup has an item of its own, so
// it shows only in popups that stayed empty.
constexpr unsigned kEmptyItem = 32778;
constexpr std::uint32_t kTipRefreshMs = 1000;
constexpr const char* kClickTimerClass = "NUVGPRSClickTimer";

// Strip icons.
constexpr int kIconAbout = 0;
constexpr int kIconNewConnection = 1;
constexpr int kIconNewShortCut = 2;
constexpr int kIconClose = 3;
constexpr int kIconDetect = 4;
constexpr int kIconOperator = 12;
constexpr int kIconEmergency = 13;
constexpr int kIconPowerUp = 14;
constexpr int kIconPowerDown = 15;

int ProfileIcon(std::uint32_t kind) {
  switch (kind) {
    case kProfileGsmData:
    case kProfileWlan: return 10;
    case kProfileGprs: return 11;
    case kProfileCdma: return 16;
    default: return -1;
  }
}

// Popups are skipped, as they have no command id of their own. The result is -1 when the item is
// absent, and it holds only until something is inserted or removed before it.
int PositionOf(const plat::ui::Menu& menu, unsigned id) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    if (menu.GetSubMenu(i) == nullptr && menu.GetMenuItemID(i) == id) return i;
  }
  return -1;
}

// A position outside the menu answers false, so callers can pass one counted from the end without
// checking that the menu is long enough.
bool IsSeparator(const plat::ui::Menu& menu, int position) {
  return position >= 0 && position < menu.GetMenuItemCount() &&
         (menu.GetMenuState(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION) & plat::ui::MF_SEPARATOR) != 0;
}

bool Remove(plat::ui::Menu& menu, unsigned id) { return menu.RemoveMenu(id, plat::ui::MF_BYCOMMAND); }

void Check(plat::ui::Menu& menu, unsigned id, bool on) {
  (void)menu.CheckMenuItem(id, plat::ui::MF_BYCOMMAND | (on ? plat::ui::MF_CHECKED : plat::ui::MF_UNCHECKED));
}

void Enable(plat::ui::Menu& menu, unsigned id, bool on) {
  (void)menu.EnableMenuItem(id, plat::ui::MF_BYCOMMAND | (on ? plat::ui::MF_ENABLED : plat::ui::MF_GRAYED));
}

std::string WithoutAmpersands(std::string text) {
  std::erase(text, '&');
  return text;
}

// A popup made of menu 136 ("< Empty >"), given the strip.
std::unique_ptr<CIconMenu> EmptyPopup(const CIconMenu::TextMeasure& measure) {
  auto popup = std::make_unique<CIconMenu>(kEmptyMenu, 0, measure);
  (void)popup->LoadStrip();
  return popup;
}

// The item at `position` becomes `popup`, keeping its text.
void MakePopupAt(plat::ui::Menu& menu, int position, std::unique_ptr<plat::ui::Menu> popup) {
  if (position < 0 || position >= menu.GetMenuItemCount()) return;
  // The text is read before the item goes. One entry leaves and one arrives at the same place, so
  // the other positions hold and AddProfileAndShortCutPopups can replace several in turn.
  const std::string text = menu.GetMenuString(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION);
  (void)menu.RemoveMenu(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION);
  (void)menu.InsertPopup(static_cast<unsigned>(position), plat::ui::MF_BYPOSITION, std::move(popup), text);
}

// The popup a Qt-less desktop cannot place at the pointer opens at the
// centre of the screen.
plat::ui::Point MenuPoint(bool centreWhenUnknown) {
  // A Wayland client cannot ask for the global pointer position, so QCursor::pos() is no guide
  // there.
  const bool pointerKnown = QGuiApplication::platformName() != "wayland";
  QScreen* screen = QGuiApplication::primaryScreen();
  if (pointerKnown || !centreWhenUnknown || screen == nullptr) {
    const QPoint at = QCursor::pos();
    if (pointerKnown || screen == nullptr) return plat::ui::Point{at.x(), at.y()};
  }
  const QPoint centre = screen->geometry().center();
  return plat::ui::Point{centre.x(), centre.y()};
}

}  // namespace

// ---- the icon's mouse --------------------------------------------------------

int CGPRSUI::OnTrayNotification(plat::LParam mouseMessage) {
  // Mouse moves are handled before the busy and in-progress tests, so the tip stays current while
  // a flow runs.
  if (mouseMessage == plat::WM_MOUSEMOVE) {
    const std::uint32_t now = plat::TickCount();
    // The unsigned difference stays right when the tick counter wraps. After a refresh at 5000, a
    // move at 6000 is ignored and one at 6001 refreshes.
    if (now - lastTipRefresh_ <= kTipRefreshMs) return 0;
    RefreshTip();
    lastTipRefresh_ = now;
    return 1;
  }
  if (commandInProgress_) {
    BringDialogToFront();
    return 0;
  }
  // While a flow is busy nothing opens; the flag is not taken then, so
  // that no later click finds it set by a click that did nothing.
  const bool busy = StateValue() == kStateBusy;
  switch (mouseMessage) {
    // The press only sorts the lists and starts the timer; the menu opens from TrayClickTimerProc
    // once the double-click time has passed. The flag covers the sorting alone and must be cleared
    // again, or the next click would be taken for one made during a command.
    case plat::WM_LBUTTONDOWN: {
      if (busy) return 0;
      commandInProgress_ = true;
      SortForMenus();
      StartClickTimer();
      commandInProgress_ = false;
      return 0;
    }
    case plat::WM_LBUTTONDBLCLK:
      if (busy) return 0;
      // The first press of the double click has started the timer; stopping it keeps the click
      // menu from opening as well.
      KillClickTimer();
      if (owner_ != nullptr) (void)owner_->PostMessage(kComeForwardMessage, 0, 0);
      return 0;
    case plat::WM_RBUTTONUP:
    case plat::ui::WM_CONTEXTMENU: {
      if (busy) return 0;
      // Held until the dispatcher has returned, so that icon clicks arriving while the menu is
      // open do not build a second one.
      commandInProgress_ = true;
      std::unique_ptr<CIconMenu> menu = BuildContextMenu();
      const int result = TrackAndDispatch(*menu, false);
      commandInProgress_ = false;
      return result;
    }
    default: return 0;
  }
}

// Menu items carry list indexes in their ids, so the lists are sorted before a menu is built and
// must keep their order until the choice is dispatched. Updates are off meanwhile so that the list
// view does not repaint between the two sorts.
void CGPRSUI::SortForMenus() {
  QWidget* list = listView_ != nullptr ? listView_->widget() : nullptr;
  if (list != nullptr) list->setUpdatesEnabled(false);
  app_.SortProfiles();
  app_.SortShortCuts();
  if (list != nullptr) list->setUpdatesEnabled(true);
}

void CGPRSUI::StartClickTimer() {
  if (clickTimer_ != 0) return;
  if (!clickTimerWindow_) {
    (void)plat::RegisterClass(plat::WindowClass{
        kClickTimerClass, [](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam, plat::LParam) {
          if (message == plat::WM_TIMER) {
            // The window procedure captures nothing and finds its controller through the window's
            // user data, which is not yet set while the window is being created.
            if (auto* controller = reinterpret_cast<CGPRSUI*>(plat::GetWindowUserData(hwnd))) {
              controller->TrayClickTimerProc();
            }
          }
          return plat::LResult{0};
        }});
    clickTimerWindow_ = plat::CreateWindow(kClickTimerClass);
    (void)plat::SetWindowUserData(clickTimerWindow_, reinterpret_cast<plat::LParam>(this));
  }
  // Waiting for the desktop's double-click time gives a second click the chance to cancel the
  // menu. Without style hints 500 is used, and the interval is kept at 1 or more.
  const int interval = QGuiApplication::styleHints() != nullptr ? QGuiApplication::styleHints()->mouseDoubleClickInterval()
                                                                : 500;
  clickTimer_ = plat::SetTimer(clickTimerWindow_, 1, static_cast<std::uint32_t>(std::max(interval, 1)));
}

void CGPRSUI::KillClickTimer() {
  if (clickTimer_ != 0) (void)plat::KillTimer(clickTimerWindow_, clickTimer_);
  clickTimer_ = 0;
}

void CGPRSUI::TrayClickTimerProc() {
  // Stopped before the menu opens, since a window timer repeats until it is killed and the menu
  // keeps this call from returning.
  KillClickTimer();
  ShowTrayMenu();
}

// ---- the three menus -------------------------------------------------------------

std::unique_ptr<CIconMenu> CGPRSUI::BuildTrayMenu() {
  auto menu = std::make_unique<CIconMenu>(kClickMenu, 0, menuMeasure_);
  (void)menu->LoadStrip();
  (void)menu->SetItemIcon(32774, plat::ui::MF_BYCOMMAND, kIconNewConnection, 0);
  (void)menu->SetItemIcon(32797, plat::ui::MF_BYCOMMAND, kIconNewShortCut, 0);
  (void)menu->SetItemIcon(32776, plat::ui::MF_BYCOMMAND, kIconClose, 0);
  // Mode 0 inserts straight into the menu, here from position 0, so no popup is passed. With the
  // filter off, built-in shortcuts are listed too.
  UpdateDynamicMenus(*menu, nullptr, 0, 0, false);
  UpdateMenuStates(*menu);
  return menu;
}

void CGPRSUI::ShowTrayMenu() {
  // Tested again because a flow may have started between the click and the timer.
  if (StateValue() == kStateBusy) return;
  std::unique_ptr<CIconMenu> menu = BuildTrayMenu();
  // The old value is restored, not just cleared, since the timer can fire while a command that set
  // the flag is still running.
  const bool wasInProgress = commandInProgress_;
  commandInProgress_ = true;
  (void)TrackAndDispatch(*menu, false);
  commandInProgress_ = wasInProgress;
}

// Turns fixed positions of menu 130 into popups, so the items at 2, 3 and 6 to 8 must still be in
// place when this is called. Inserting or removing anything above them beforehand would attach the
// popups to the wrong items.
void CGPRSUI::AddProfileAndShortCutPopups(CIconMenu& menu) {
  // Position 6: the profiles one may modify, by name and kind.
  auto modify = EmptyPopup(menuMeasure_);
  int added = 0;
  const int profiles = std::min(app_.GetProfileCount(), kMaxCommandProfiles);
  for (int i = 0; i < profiles; ++i) {
    const CONNPROFILE& profile = app_.GetProfile(i);
    if (profile.bReadOnly != 0) continue;
    // The id keeps the index in the full list although read-only profiles are skipped: with
    // profile 1 read-only, profiles 0 and 2 get 14192 and 14194.
    const unsigned id = 14192u + static_cast<unsigned>(i);
    (void)modify->AppendMenu(plat::ui::MF_STRING, id, MenuItemTextAsTyped(ProfileText(profile.szName)));
    (void)modify->SetItemIcon(id, plat::ui::MF_BYCOMMAND, ProfileIcon(profile.dwType), 0);
    ++added;
  }
  if (added > 0) (void)Remove(*modify, kEmptyItem);
  MakePopupAt(menu, 6, std::move(modify));
  // Delete profile at 7, modify shortcut at 2, delete shortcut at 3, the
  // default connection at 8 (positions counted before any change moves them).
  UpdateDynamicMenus(menu, EmptyPopup(menuMeasure_), 7, 0x4000, false);
  UpdateDynamicMenus(menu, EmptyPopup(menuMeasure_), 2, 0x8000, false);
  UpdateDynamicMenus(menu, EmptyPopup(menuMeasure_), 3, 0xA000, false);
  UpdateDynamicMenus(menu, EmptyPopup(menuMeasure_), 8, 0xC000, false);
  // "Establishing a connection" and a separator before the statistics.
  const int stats = PositionOf(menu, 32786);
  // The item moves down by two: with the statistics at position 10, the popup takes 10, the
  // separator 11 and the statistics 12.
  if (stats >= 0) {
    auto speed = std::make_unique<CIconMenu>(kSpeedMenu, 0, menuMeasure_);
    (void)menu.InsertPopup(static_cast<unsigned>(stats), plat::ui::MF_BYPOSITION, std::move(speed),
                           LoadAppText(menutext::kEstablishing));
    (void)menu.InsertMenu(static_cast<unsigned>(stats + 1), plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
  }
}

std::unique_ptr<CIconMenu> CGPRSUI::BuildContextMenu() {
  SortForMenus();
  const bool card = app_.IsRecordedPCCard();
  const bool powerUp = card && app_.GetRecordedRadioState() == 0;
  auto menu = std::make_unique<CIconMenu>(kContextMenu, 0, menuMeasure_);
  (void)menu->LoadStrip();
  (void)menu->SetItemIcon(32772, plat::ui::MF_BYCOMMAND, kIconAbout, 0);
  const int power = PositionOf(*menu, 32831);
  if (power >= 0) {
    (void)menu->ModifyMenu(static_cast<unsigned>(power), plat::ui::MF_BYPOSITION | plat::ui::MF_STRING, 32831,
                           LoadAppText(powerUp ? menutext::kPowerUp : menutext::kPowerDown));
  }
  (void)menu->SetItemIcon(32830, plat::ui::MF_BYCOMMAND, kIconOperator, 0);
  (void)menu->SetItemIcon(32895, plat::ui::MF_BYCOMMAND, kIconEmergency, 0);
  (void)menu->SetItemIcon(32831, plat::ui::MF_BYCOMMAND, powerUp ? kIconPowerUp : kIconPowerDown, 0);

  // The skin popup before Help.
  auto skins = std::make_unique<CIconMenu>(kEmptyMenu, 0, menuMeasure_);
  (void)Remove(*skins, kEmptyItem);
  (void)skins->AppendMenu(plat::ui::MF_STRING, 32839, WithoutAmpersands(LoadAppText(menutext::kCustomSkinItem)));
  (void)skins->AppendMenu(plat::ui::MF_STRING, 32840, WithoutAmpersands(LoadAppText(menutext::kDefaultSkinItem)));
  (void)skins->AppendMenu(plat::ui::MF_STRING, 32838, WithoutAmpersands(LoadAppText(menutext::kWindowsSkinItem)));
  if (const int help = PositionOf(*menu, 32825); help >= 0) {
    (void)menu->InsertPopup(static_cast<unsigned>(help), plat::ui::MF_BYPOSITION, std::move(skins),
                            LoadAppText(menutext::kSkinPopup));
  }

  (void)Remove(*menu, 32847);
  (void)Remove(*menu, 32895);
  if (!card) (void)Remove(*menu, 32831);
  (void)menu->SetItemIcon(32775, plat::ui::MF_BYCOMMAND, kIconDetect, 0);
  AddProfileAndShortCutPopups(*menu);

  // The separator is counted from the end after the item is gone: a menu of 20 entries drops to
  // 19, and position 14 is tested. If the item was not there, the separators are left alone. The
  // next step counts on the result of this one, so their order matters.
  if (Remove(*menu, 32843) && IsSeparator(*menu, menu->GetMenuItemCount() - 5)) {
    (void)menu->RemoveMenu(static_cast<unsigned>(menu->GetMenuItemCount() - 5), plat::ui::MF_BYPOSITION);
  }
  if (Remove(*menu, 32846) && IsSeparator(*menu, menu->GetMenuItemCount() - 8)) {
    (void)menu->RemoveMenu(static_cast<unsigned>(menu->GetMenuItemCount() - 8), plat::ui::MF_BYPOSITION);
  }
  // Comes last because it may itself remove items such as 32825, which would upset the counts from
  // the end above.
  UpdateMenuStates(*menu);
  return menu;
}

std::unique_ptr<CIconMenu> CGPRSUI::BuildPropertiesMenu() {
  auto properties = std::make_unique<CIconMenu>(kContextMenu, 0, menuMeasure_);
  (void)properties->LoadStrip();
  (void)properties->SetItemIcon(32772, plat::ui::MF_BYCOMMAND, kIconAbout, 0);
  (void)properties->SetItemIcon(32775, plat::ui::MF_BYCOMMAND, kIconDetect, 0);
  AddProfileAndShortCutPopups(*properties);
  if (Remove(*properties, 32846) && Remove(*properties, 32843) &&
      IsSeparator(*properties, properties->GetMenuItemCount() - 1)) {
    (void)properties->RemoveMenu(static_cast<unsigned>(properties->GetMenuItemCount() - 1), plat::ui::MF_BYPOSITION);
  }
  // BuildTrayMenu applies the state rules to its own menu only, and this one is moved into it
  // below, so it gets them here.
  UpdateMenuStates(*properties);

  std::unique_ptr<CIconMenu> menu = BuildTrayMenu();
  (void)menu->AppendMenu(plat::ui::MF_SEPARATOR);
  (void)menu->AppendPopup(std::move(properties), LoadAppText(menutext::kProperties));
  return menu;
}

int CGPRSUI::ShowPropertiesMenu() {
  if (StateValue() == kStateBusy) return 0;
  if (commandInProgress_) {
    BringDialogToFront();
    return 0;
  }
  commandInProgress_ = true;
  std::unique_ptr<CIconMenu> menu = BuildPropertiesMenu();
  const int result = TrackAndDispatch(*menu, true);
  commandInProgress_ = false;
  return result;
}

int CGPRSUI::TrackAndDispatch(CIconMenu& menu, bool centreWhenUnknown) {
  if (!app_.IsWin2000OrLater()) WaitPumping(300);
  if (owner_ != nullptr && owner_->widget() != nullptr) owner_->widget()->activateWindow();
  const plat::ui::Point at = MenuPoint(centreWhenUnknown);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message, so the
  // choice is carried out here while the menu still exists. A menu closed without a choice gives
  // 0, which still goes to OnCmde.
  const int chosen = menu.TrackPopupMenu(plat::ui::TPM_RIGHTBUTTON | plat::ui::TPM_NONOTIFY | plat::ui::TPM_RETURNCMD,
                                         at.x, at.y, owner_);
  return OnCmde(static_cast<unsigned>(std::max(chosen, 0)));
}

// ---- dynamic items ----------------------------------------------------------------

void CGPRSUI::UpdateDynamicMenus(COwnerDrawMenu& menu, std::unique_ptr<COwnerDrawMenu> submenu, int position,
                                 unsigned mode, bool filter) {
  const int profiles = std::min(app_.GetProfileCount(), kMaxCommandProfiles);
  // The mode picks the kind of menu and, for most popups, is also the offset of their ids. Profile
  // items start at 6000, so 0x2000 gives 14192 and 0x4000 gives 22384; shortcuts start at 6500, so
  // 0x8000 gives 39268 and 0xA000 gives 47460.
  switch (mode) {
    case 0: {
      int count = 0;
      AddShortCutItems(menu, nullptr, position, count, 0, filter);
      int at = position + count;
      // From position 0 with two shortcuts and three profiles, the shortcuts take 0 and 1, this
      // separator 2, the profiles 3 to 5 and the closing separator 6. A group without items gets
      // no separator.
      if (count > 0) (void)menu.InsertMenu(static_cast<unsigned>(at++), plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
      for (int i = 0; i < profiles; ++i) {
        const CONNPROFILE& profile = app_.GetProfile(i);
        const unsigned id = 6000u + static_cast<unsigned>(i);
        (void)menu.InsertMenu(static_cast<unsigned>(at++), plat::ui::MF_BYPOSITION | plat::ui::MF_STRING, id,
                              MenuItemTextAsTyped(ProfileText(profile.szName)));
        (void)menu.SetItemIcon(id, plat::ui::MF_BYCOMMAND, ProfileIcon(profile.dwType), 0);
      }
      if (profiles > 0) (void)menu.InsertMenu(static_cast<unsigned>(at), plat::ui::MF_BYPOSITION | plat::ui::MF_SEPARATOR);
      return;
    }
    case 0x2000:
    case 0x4000: {
      if (!submenu) return;
      const unsigned base = mode == 0x2000 ? 14192u : 22384u;
      int added = 0;
      for (int i = 0; i < profiles; ++i) {
        const CONNPROFILE& profile = app_.GetProfile(i);
        if (profile.bReadOnly != 0) continue;
        const unsigned id = base + static_cast<unsigned>(i);
        (void)submenu->AppendMenu(plat::ui::MF_STRING, id, MenuItemTextAsTyped(ProfileText(profile.szName)));
        (void)submenu->SetItemIcon(id, plat::ui::MF_BYCOMMAND, ProfileIcon(profile.dwType), 0);
        ++added;
      }
      if (added > 0) (void)Remove(*submenu, kEmptyItem);
      // Done even when nothing was added; the item then opens a popup that shows only the
      // placeholder.
      MakePopupAt(menu, position, std::move(submenu));
      return;
    }
    case 0x8000:
    case 0xA000: {
      if (!submenu) return;
      int count = 0;
      AddShortCutItems(menu, submenu.get(), position, count, mode, filter);
      if (count > 0) (void)Remove(*submenu, kEmptyItem);
      MakePopupAt(menu, position, std::move(submenu));
      return;
    }
    case 0xC000: {
      if (!submenu) return;
      // Read-only profiles are listed here too. As none is skipped, an item's position equals its
      // profile index, which the marking below relies on.
      for (int i = 0; i < profiles; ++i) {
        (void)submenu->AppendMenu(plat::ui::MF_STRING, 55852u + static_cast<unsigned>(i),
                                  MenuItemTextAsTyped(ProfileText(app_.GetProfile(i).szName)));
      }
      if (profiles > 0) (void)Remove(*submenu, kEmptyItem);
      // The marking has to follow the removal of the placeholder, which would shift each position
      // by one. A default outside the listed profiles leaves none marked.
      const int defaultConn = app_.Settings().defaultConn;
      // The mark, by position among the profile items.
      for (int i = 0; i < profiles; ++i) {
        (void)submenu->CheckMenuItem(static_cast<unsigned>(i), plat::ui::MF_BYPOSITION |
                                                                   (i == defaultConn ? plat::ui::MF_CHECKED : plat::ui::MF_UNCHECKED));
      }
      MakePopupAt(menu, position, std::move(submenu));
      return;
    }
    default: return;
  }
}

void CGPRSUI::AddShortCutItems(COwnerDrawMenu& menu, COwnerDrawMenu* submenu, int position, int& count,
                               unsigned mode, bool filter) {
  const std::vector<SHORTCUTINFO>& shortcuts = app_.ShortCuts();
  const int total = std::min(static_cast<int>(shortcuts.size()), kMaxCommandShortCuts);
  for (int i = 0; i < total; ++i) {
    const SHORTCUTINFO& shortcut = shortcuts[static_cast<std::size_t>(i)];
    // Built-in shortcuts are listed only in mode 0 with the filter off, so they never reach the
    // modify and delete popups.
    if (shortcut.bBuiltIn != 0 && !(mode == 0 && !filter)) continue;
    COwnerDrawMenu* target = &menu;
    unsigned id = 0;
    const std::string text = MenuItemTextAsTyped(ProfileText(shortcut.szName));
    if (mode == 0) {
      // Skipped before the count grows, so the next shortcut takes the free position while its id
      // still follows its index in the list.
      if (shortcut.dwType == 3) continue;
      id = 6500u + static_cast<unsigned>(i);
      (void)menu.InsertMenu(static_cast<unsigned>(position + count), plat::ui::MF_BYPOSITION | plat::ui::MF_STRING, id,
                            text);
    } else if ((mode == 0x8000 || mode == 0xA000) && submenu != nullptr) {
      target = submenu;
      id = (mode == 0x8000 ? 39268u : 47460u) + static_cast<unsigned>(i);
      (void)submenu->AppendMenu(plat::ui::MF_STRING, id, text);
    } else {
      continue;
    }
    QImage icon = ShortCutMenuIcon(shortcut);
    if (!icon.isNull()) {
      const int index = target->GetItemIconList().Add(std::move(icon));
      (void)target->SetItemIcon(id, plat::ui::MF_BYCOMMAND, index, 1);
    }
    ++count;
  }
}

// A null image means that the item gets no icon. A resource id takes precedence; without one, the
// type decides whose icon is fetched: the shortcut's own target, the default explorer or the
// default mail program.
QImage CGPRSUI::ShortCutMenuIcon(const SHORTCUTINFO& shortcut) const {
  if (shortcut.nIconId > 0) {
    const QImage icon = plat::ui::LoadIconResource(static_cast<std::uint32_t>(shortcut.nIconId));
    return icon.isNull() ? icon : icon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  std::string command;
  switch (shortcut.dwType) {
    case 0: command = std::string(ProfileText(shortcut.szTarget)); break;
    case 1:
      if (!CChildView::GetDefaultExplorerPath(command)) return {};
      break;
    case 2:
      if (!CChildView::GetDefaultMailCommand(command, log_)) return {};
      break;
    default: return {};
  }
  QPixmap picture;
  if (CChildView::GetTargetIcon(command, &picture, true) != 1 || picture.isNull()) return {};
  return picture.toImage().scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// ---- state rules ----------------------------------------------------------------------

void CGPRSUI::UpdateMenuStates(plat::ui::Menu& menu) {
  // One set of rules serves menus with different items, so the results of checking, greying and
  // removing are ignored.
  const CNUVGPRSSettings& settings = app_.Settings();
  Check(menu, 32773, settings.autoStart != 0);
  Check(menu, 32786, settings.showStats != 0);
  Check(menu, 32789, settings.topStats != 0);
  Check(menu, 60096, settings.topMost != 0);
  Check(menu, 32841, app_.IsWiFiDetectOn());
  if (!app_.GetWiFiOption()) Enable(menu, 32841, false);

  const CSkinOptions* skins = app_.GetSkinOptions();
  const bool skinned = skins != nullptr && skins->IsSkinnedWindow();
  // Without a skinned window the choice is 0 whatever the settings hold; a skinInUse other than 1
  // or 2 also gives 0.
  UpdateSkinMenu(menu, !skinned ? 0 : settings.skinInUse == 2 ? 2 : settings.skinInUse == 1 ? 1 : 0);

  Enable(menu, 32788, statsWindow_ != nullptr && statsWindow_->Exists() && statsWindow_->IsVisible());
  Enable(menu, 32787, statsWindow_ != nullptr && statsWindow_->HasConnectionToShow());

  // The close item names what is open.
  const std::string active = GetActiveText();
  if (active.empty()) {
    (void)Remove(menu, 32776);
  } else if (const int at = PositionOf(menu, 32776); at >= 0) {
    std::string what = active;
    // Drops the label up to the first colon and the character after it: "Abc: xyz" has its colon
    // at 3 and leaves "xyz". The size test covers a text that ends at the colon, since substr
    // throws when the start lies beyond the end.
    if (const std::size_t colon = what.find(':'); colon != std::string::npos) what = what.substr(colon + 2 <= what.size() ? colon + 2 : what.size());
    (void)menu.ModifyMenu(static_cast<unsigned>(at), plat::ui::MF_BYPOSITION | plat::ui::MF_STRING, 32776,
                          MenuItemTextAsTyped(plat::Format(LoadAppText(menutext::kCloseItem), what)));
    // The cast gives null for a menu that is not a CIconMenu, which then gets the new text without
    // an icon.
    if (auto* icons = dynamic_cast<CIconMenu*>(&menu)) (void)icons->SetItemIcon(32776, plat::ui::MF_BYCOMMAND, kIconClose, 0);
  }

  if (app_.GetNUVDiagPath().empty()) (void)Remove(menu, 32792);
  {
    const std::filesystem::path help = app_.GetHelpFilePath();
    // The file is opened, not just looked up, so the item also goes when the file exists but
    // cannot be read.
    std::ifstream probe(help);
    if (help.empty() || !probe) (void)Remove(menu, 32825);
  }
  Check(menu, 32819, settings.speedConnexion == 1);
  Check(menu, 32820, settings.speedConnexion != 1);
  if (settings.isPcmciaCard == 0) (void)Remove(menu, 32831);
}

void CGPRSUI::RefreshTip() {
  std::string tip = GetActiveText();
  if (tip.empty()) tip = LoadAppText(menutext::kTrayTip);
  // Mouse moves lead here again and again, so the tip is set only when it is missing or its text
  // has changed.
  if (!HasTip() || tip != GetTip()) (void)SetTip(tip.c_str());
}

std::string CGPRSUI::GetActiveText() {
  std::string text;
  std::string entry;
  // A live connection takes precedence; a running companion is looked for only without one. An
  // empty result means that neither was found: UpdateMenuStates then removes the close item, and
  // RefreshTip shows the default tip.
  if (app_.IsRASConnected(&entry, nullptr, nullptr)) {
    text = LoadAppText(menutext::kActiveConnection) + "\"" + entry + "\"";
  } else if (const std::uint32_t running = FindRunningCompanion(); running != 0) {
    text = LoadAppText(menutext::kRunningApplication) + "\"" + LoadAppText(running) + "\"";
  }
  // Added only to a text that is not empty, so a held device alone does not count as something
  // open. An entry Home on a device named COM3 gives the label followed by "Home" (COM3).
  if (!text.empty() && app_.GetLine().HoldsDevice()) text += " (" + std::string(app_.GetLine().devName()) + ")";
  return text;
}

}  // namespace nuvgprs
